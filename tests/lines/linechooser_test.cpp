/*
 * Tests LineChooser working over the session's line list, with stored area and line indices read
 * from a SettingsStore backed by a simulated registry. buildareabar reads the stored indices and
 * builds the areas, titles and line box without filling the table. areaitemClick and
 * AreaTxt2Change fill the table from an area, linenamesearchClick filters it by name, and
 * applyrefresh replaces the whole list and restores the stored choice. While batchtesting is set,
 * fills are refused but lists, titles and searches still update.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/sessionstate.h"
#include "app/settingsstore.h"
#include "lines/linechooser.h"
#include "platform/protect/protect.h"
#include "platform/registry/registry.h"
#include "protocol/scrambling.h"

namespace vantrel {
namespace {

using Names = std::vector<std::string>;

// Built once and shared, so every value in these tests is scrambled with the same recipe.
const protocol::Recipe& recipe() {
    static const protocol::Recipe r = protocol::ProtocolContract{}.addressrecipe();
    return r;
}

// Each line gets address 127.0.1.n and, by default, the fields of a normal direct line.
std::string line(const std::string& name, int n, const std::string& rest = "90%,1,1|1,") {
    return name + "=" + protocol::scramble("127.0.1." + std::to_string(n), recipe()) + "," + rest +
           "\n";
}

// Four areas: the third has seven lines, one of them without a value; the fourth is empty.
std::string document() {
    std::string d = "[Hong Kong]\n" + line("hk-01", 1) + line("hk-02", 2);
    d += "[Japan]\n" + line("jp-01", 3);
    d += "[Korea]\n";
    for (int i = 1; i <= 6; ++i) d += line("kr-0" + std::to_string(i), 10 + i);
    d += "kr-dead=\n";
    d += "[Empty]\n";
    return d;
}

// The list is loaded in the constructor, and every test then calls buildareabar itself.
struct Fixture {
    Fixture() { session.linelist.load(document()); }

    // Both indices are written as text, which lets the tests store malformed values.
    void store(const std::string& area, const std::string& linevalue) {
        settings.writemachinetext(setting::areaindex, area);
        settings.writemachinetext(setting::lineindex, linevalue);
    }

    // Row names are returned in the table's current order, so they also show the effect of
    // sorting.
    Names rownames() const {
        Names out;
        for (const auto& r : chooser.table.rows()) out.push_back(r.line.name);
        return out;
    }

    platform::SimRegistry registry;
    platform::SimProtect protect;
    SettingsStore settings{registry, protect};
    SessionState session;
    LineChooser chooser{session, settings, recipe()};
};

TEST(LineChooserRestore, StoredAreaAndLineComeBack) {
    Fixture f;
    f.store("2", "5");
    f.chooser.buildareabar();
    EXPECT_EQ(f.chooser.areas, (Names{"Hong Kong", "Japan", "Korea", "Empty"}));
    EXPECT_EQ(f.chooser.areaindex, 2);
    EXPECT_EQ(f.chooser.areatxtindex, 2);
    EXPECT_EQ(f.chooser.linetext(), "kr-06");
    EXPECT_EQ(f.chooser.zz, 2);
    EXPECT_EQ(f.chooser.xz, 2);
    ASSERT_EQ(f.chooser.titles.size(), 4u);
    EXPECT_TRUE(f.rownames().empty());  // building the bar does not fill the table

    // The first show then clicks the current title.
    ASSERT_EQ(f.chooser.areaitemClick(f.chooser.zz), FillResult::filled);
    // Only the six lines with a value get rows, while the line box lists all seven.
    EXPECT_EQ(f.rownames(), (Names{"kr-01", "kr-02", "kr-03", "kr-04", "kr-05", "kr-06"}));
    EXPECT_EQ(f.chooser.lines.size(), 7u);  // the line without a value is still listed
    EXPECT_EQ(f.chooser.linetext(), "kr-06");
    EXPECT_TRUE(f.chooser.titles[2].bold);
    EXPECT_FALSE(f.chooser.titles[2].green);  // the fill turns it back to the text colour
}

// The two indices fall back separately. An unreadable area such as "x", "9" or " 2" gives area 0,
// but line "1" is still applied and gives hk-02; a bad line in Korea gives kr-01.
TEST(LineChooserRestore, BadStoredValuesChooseTheFirstEntries) {
    struct Case {
        const char* area;
        const char* line;
        int areaindex;
        const char* chosen;
    } cases[] = {
        {"", "", 0, "hk-01"},    {"-1", "-1", 0, "hk-01"}, {"x", "1", 0, "hk-02"},
        {"9", "1", 0, "hk-02"},  {"2", "zz", 2, "kr-01"},  {"2", "70", 2, "kr-01"},
        {"-3", "0", 0, "hk-01"}, {" 2", "1", 0, "hk-02"},  {"1", "0", 1, "jp-01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "area '" << c.area << "' line '" << c.line << "'");
        Fixture f;
        f.store(c.area, c.line);
        f.chooser.buildareabar();
        EXPECT_EQ(f.chooser.areaindex, c.areaindex);
        EXPECT_EQ(f.chooser.linetext(), c.chosen);
        EXPECT_EQ(f.chooser.titles.size(), 4u);  // the bar is always built
        EXPECT_EQ(f.chooser.zz, c.areaindex);
    }
}

// With the machine hive denied, both stored indices are unreadable, so the first area and the
// first line are used, and clicking an area later also picks its first line.
TEST(LineChooserRestore, UnreadableMachineKeyChoosesTheFirstEntries) {
    Fixture f;
    f.store("2", "5");
    f.registry.denied.insert(platform::Hive::localmachine);
    f.chooser.buildareabar();
    EXPECT_EQ(f.chooser.areaindex, 0);
    EXPECT_EQ(f.chooser.linetext(), "hk-01");
    f.chooser.areaitemClick(2);
    EXPECT_EQ(f.chooser.linetext(), "kr-01");
}

// Text without sections gives no areas and index -1, yet a fill still reports filled and leaves
// the table empty.
TEST(LineChooserRestore, EmptyListGivesEmptyChooser) {
    Fixture f;
    f.session.linelist.load("no sections here\n");
    f.store("2", "5");
    f.chooser.buildareabar();
    EXPECT_TRUE(f.chooser.areas.empty());
    EXPECT_EQ(f.chooser.areaindex, -1);
    EXPECT_TRUE(f.chooser.lines.empty());
    EXPECT_TRUE(f.chooser.titles.empty());
    EXPECT_EQ(f.chooser.zz, -1);
    EXPECT_EQ(f.chooser.AreaTxt2Change(), FillResult::filled);
    EXPECT_TRUE(f.chooser.table.empty());
}

// The stored line is restored only for the stored area: area 2 gives kr-04, and any other area
// gives its first line.
TEST(LineChooserArea, ClickHighlightsAndRestoresOnlyTheStoredArea) {
    Fixture f;
    f.store("2", "3");
    f.chooser.buildareabar();
    f.chooser.areaitemClick(2);
    EXPECT_EQ(f.chooser.linetext(), "kr-04");

    f.chooser.areaitemClick(0);
    EXPECT_EQ(f.chooser.areaindex, 0);
    EXPECT_EQ(f.chooser.xz, 0);
    EXPECT_EQ(f.rownames(), (Names{"hk-01", "hk-02"}));
    EXPECT_EQ(f.chooser.linetext(), "hk-01");  // another area: the first line
    EXPECT_FALSE(f.chooser.titles[2].bold);    // the old title is plain again
    EXPECT_TRUE(f.chooser.titles[0].bold);

    // An area without lines: the title is green and bold, the table empty, the line box
    // keeps what it listed.
    f.chooser.areaitemClick(3);
    EXPECT_TRUE(f.chooser.table.empty());
    EXPECT_TRUE(f.chooser.titles[3].green);
    EXPECT_TRUE(f.chooser.titles[3].bold);
    EXPECT_FALSE(f.chooser.titles[0].bold);
    EXPECT_EQ(f.chooser.lines, (Names{"hk-01", "hk-02"}));

    // Filling from an area without lines empties the line box but keeps the search text.
    f.chooser.searchtext = "hk";
    f.chooser.AreaTxt2Change();
    EXPECT_TRUE(f.chooser.lines.empty());
    EXPECT_EQ(f.chooser.lineindex, -1);
    EXPECT_EQ(f.chooser.searchtext, "hk");
    // Filling an area that has lines clears the search text and selects that area's first line.
    f.chooser.areaindex = 1;
    f.chooser.AreaTxt2Change();
    EXPECT_EQ(f.chooser.searchtext, "");
    EXPECT_EQ(f.chooser.linetext(), "jp-01");
}

// The two names differ only by case, and the second title still shows the first area's lines, so
// the two are treated as the same area.
TEST(LineChooserArea, DuplicateAreaNamesShowTheFirstAreasLines) {
    Fixture f;
    f.session.linelist.load("[Area]\n" + line("a", 1) + "[AREA]\n" + line("b", 2));
    f.chooser.buildareabar();
    EXPECT_EQ(f.chooser.titles.size(), 2u);
    f.chooser.areaitemClick(1);
    EXPECT_EQ(f.rownames(), (Names{"a"}));
    EXPECT_EQ(f.chooser.xz, 1);
}

// While testing, the click is refused and leaves the area index, the title colours and the rows
// exactly as they were.
TEST(LineChooserRefusal, FillsAreRefusedWhileTesting) {
    Fixture f;
    f.chooser.buildareabar();
    f.chooser.areaitemClick(0);
    const Names rows = f.rownames();
    f.chooser.batchtesting = true;

    EXPECT_EQ(f.chooser.areaitemClick(2), FillResult::refused);
    EXPECT_EQ(f.chooser.areaindex, 0);
    EXPECT_EQ(f.chooser.xz, 0);
    EXPECT_FALSE(f.chooser.titles[2].green);
    EXPECT_EQ(f.rownames(), rows);

    EXPECT_EQ(f.chooser.AreaTxt2Change(), FillResult::refused);
    EXPECT_EQ(f.rownames(), rows);

    // A search still rebuilds the lists and the bar, keeps the rows and picks the first one.
    f.chooser.lineindex = 1;
    f.chooser.searchtext = "zz";
    EXPECT_EQ(f.chooser.linenamesearchClick(), FillResult::refused);
    EXPECT_EQ(f.rownames(), rows);
    EXPECT_EQ(f.chooser.lines, (Names{"hk-01", "hk-02"}));
    EXPECT_EQ(f.chooser.linetext(), "hk-01");
    EXPECT_EQ(f.chooser.focusedrow, f.chooser.table.at(0).id);
    EXPECT_EQ(f.chooser.searchtext, "zz");
}

// The search is a case-sensitive substring test on line names: "-0" matches all six, "05" only
// kr-05, and "KR" nothing. The line box still lists all seven, and a row is focused only when some
// row remains.
TEST(LineChooserSearch, FiltersByNameAndKeepsTheText) {
    struct Case {
        const char* text;
        Names rows;
        const char* chosen;
    } cases[] = {
        {"", {"kr-01", "kr-02", "kr-03", "kr-04", "kr-05", "kr-06"}, "kr-01"},
        {"-0", {"kr-01", "kr-02", "kr-03", "kr-04", "kr-05", "kr-06"}, "kr-01"},
        {"05", {"kr-05"}, "kr-05"},
        {"KR", {}, "kr-01"},    // case-sensitive: nothing; the line box lists the whole area
        {"dead", {}, "kr-01"},  // a line without a value never gets a row
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Fixture f;
        f.chooser.buildareabar();
        f.chooser.areaitemClick(2);
        f.chooser.searchtext = c.text;
        EXPECT_EQ(f.chooser.linenamesearchClick(), FillResult::filled);
        EXPECT_EQ(f.rownames(), c.rows);
        EXPECT_EQ(f.chooser.lines.size(), 7u);
        EXPECT_EQ(f.chooser.linetext(), c.chosen);
        EXPECT_EQ(f.chooser.searchtext, c.text);
        EXPECT_EQ(f.chooser.areaindex, 2);
        EXPECT_EQ(f.chooser.zz, 2);
        EXPECT_EQ(f.chooser.focusedrow.has_value(), !c.rows.empty());
    }
}

TEST(LineChooserRows, ClickSelectsTheFocusedLine) {
    Fixture f;
    f.session.linelist.load("[A]\n" + line("Alpha", 1) + line("beta", 2));
    f.chooser.buildareabar();
    f.chooser.areaitemClick(0);
    // The line box is replaced so that two entries differ only by case, which shows that the first
    // one matching without regard to case is chosen.
    f.chooser.lines = {"alpha", "Alpha", "beta"};  // the first entry equal without case wins
    f.chooser.focusedrow = f.chooser.table.at(0).id;
    EXPECT_TRUE(f.chooser.vt1Click());
    EXPECT_EQ(f.chooser.lineindex, 0);
    f.chooser.focusedrow = f.chooser.table.at(1).id;
    EXPECT_TRUE(f.chooser.vt1Click());
    EXPECT_EQ(f.chooser.linetext(), "beta");
    // With no focused row the click does nothing and the line index stays where it was.
    f.chooser.focusedrow.reset();
    EXPECT_FALSE(f.chooser.vt1Click());
    EXPECT_EQ(f.chooser.lineindex, 0);
}

// The current line is held by row id: re-sorting keeps the row, but every fill creates new rows,
// so even the same line in a refilled area has a new id.
TEST(LineChooserRows, CurrentLineNeverOutlivesItsRow) {
    Fixture f;
    f.chooser.buildareabar();
    f.chooser.areaitemClick(2);
    f.chooser.currentline = f.chooser.table.at(3).id;
    ASSERT_NE(f.chooser.currentrow(), nullptr);
    EXPECT_EQ(f.chooser.currentrow()->name, "kr-04");
    f.chooser.vt1HeaderClick(linecolumn::name);  // the delay column was ascending: now descending
    EXPECT_FALSE(f.chooser.table.ascending());
    EXPECT_EQ(f.chooser.table.sortcolumn(), linecolumn::name);
    EXPECT_EQ(f.chooser.table.at(0).line.name, "kr-06");
    EXPECT_EQ(f.chooser.currentrow()->name, "kr-04");  // sorting keeps the row
    f.chooser.areaitemClick(0);
    EXPECT_EQ(f.chooser.currentrow(), nullptr);  // a fill deleted it
    f.chooser.areaitemClick(2);
    EXPECT_EQ(f.chooser.currentrow(), nullptr);  // and the same line again is a new row
}

TEST(LineChooserRefresh, ReplacesTheListAndRestoresTheStoredChoice) {
    Fixture f;
    f.store("1", "0");
    f.chooser.buildareabar();
    f.chooser.areaitemClick(2);  // the user moved on; the refresh goes back to the stored area

    EXPECT_EQ(f.chooser.applyrefresh("[X]\n" + line("x-01", 1) + "[Y]\n" + line("y-01", 2) +
                                     line("y-02", 3)),
              RefreshResult::refreshed);
    EXPECT_EQ(f.chooser.areas, (Names{"X", "Y"}));
    EXPECT_EQ(f.chooser.areaindex, 1);
    EXPECT_EQ(f.rownames(), (Names{"y-01", "y-02"}));
    EXPECT_EQ(f.chooser.linetext(), "y-01");
    EXPECT_EQ(f.session.linelist.areas(), (Names{"X", "Y"}));

    // No reply: nothing changes.
    EXPECT_EQ(f.chooser.applyrefresh(""), RefreshResult::failed);
    EXPECT_EQ(f.chooser.areas, (Names{"X", "Y"}));
    EXPECT_EQ(f.rownames(), (Names{"y-01", "y-02"}));

    // A reply without sections empties everything.
    EXPECT_EQ(f.chooser.applyrefresh("<html>maintenance</html>"), RefreshResult::refreshed);
    EXPECT_TRUE(f.chooser.areas.empty());
    EXPECT_TRUE(f.chooser.titles.empty());
    EXPECT_TRUE(f.chooser.lines.empty());
    EXPECT_TRUE(f.chooser.table.empty());

    // While testing, the list, lists and bar are replaced but the rows stay.
    f.chooser.applyrefresh(document());
    f.chooser.areaitemClick(0);
    f.chooser.batchtesting = true;
    // Under testing the result is fillrefused: the areas and line box come from the new list, but
    // the old rows stay.
    EXPECT_EQ(f.chooser.applyrefresh("[Z]\n" + line("z", 9)), RefreshResult::fillrefused);
    EXPECT_EQ(f.chooser.areas, (Names{"Z"}));
    EXPECT_EQ(f.chooser.lines, (Names{"z"}));
    EXPECT_EQ(f.rownames(), (Names{"hk-01", "hk-02"}));
}

// Only whole decimal text in the range 0 to n minus 1 is accepted: the upper bound is excluded,
// and negatives, fractions and values too large to hold all give nothing.
TEST(LineChooserRestore, StoredIndexParsing) {
    EXPECT_EQ(storedindex("3", 4), 3);
    EXPECT_EQ(storedindex("4", 4), std::nullopt);
    EXPECT_EQ(storedindex("-1", 4), std::nullopt);
    EXPECT_EQ(storedindex("", 4), std::nullopt);
    EXPECT_EQ(storedindex("1.5", 4), std::nullopt);
    EXPECT_EQ(storedindex("99999999999999999999", 4), std::nullopt);
}

}  // namespace
}  // namespace vantrel
