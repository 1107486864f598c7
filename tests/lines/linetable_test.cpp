/*
 * Checks how LineTable orders, compares and paints rows, and how it fills itself from a line list
 * document. The helpers build ps rows by hand, append them to a table in the given order and read
 * the names back in table order, so each check compares orders as name lists. The sort cases go
 * through setsort, then sort. A recursive merge sort built on vt1CompareNodes serves as the
 * reference for random tables. The fill case uses one shared recipe to scramble addresses into the
 * document, so fill must unscramble them with the same recipe.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lines/linetable.h"
#include "protocol/scrambling.h"
#include "service/linelistdocument.h"

namespace vantrel {
namespace {

using Names = std::vector<std::string>;

// Sets only the name, delay and online rate of the row; the rate defaults to the empty string, as
// Hk-c in the sample uses.
ps row(std::string name, std::string delay, std::string rate = "") {
    ps r;
    r.name = std::move(name);
    r.delay = std::move(delay);
    r.onlinerate = std::move(rate);
    return r;
}

// Reads r.line.name in the order rows() yields them, so a sort result can be compared with one
// expected vector.
Names names(const LineTable& t) {
    Names out;
    for (const auto& r : t.rows()) out.push_back(r.line.name);
    return out;
}

// Appends in vector order, so before any sort the table holds the rows in document order.
LineTable tableof(const std::vector<ps>& rows) {
    LineTable t;
    for (const auto& r : rows) t.append(r);
    return t;
}

// The rows the sort cases start from, in document order. Delays hold measured values, "NA",
// the no-answer words of every language and a negative number; rates are free text.
const std::vector<ps> sample = {
    row("hk-b", "NA", "9%"), row("hk-a", "120", "10%"), row("jp", "Unknown", "100%"),
    row("us", "35", "95%"),  row("kr", "禁ping", "9%"), row("Hk-c", "-3", ""),
    row("sg", "120", "50%"), row("tw", "禁ping", "7%"), row("de", "37000001", "80%"),
};

TEST(LineTableSort, OrdersEachColumnInBothDirections) {
    struct Case {
        int column;
        bool ascending;
        Names expected;
    } cases[] = {
        // Names by UTF-16 code units: upper case before lower case.
        {linecolumn::name, true, {"Hk-c", "de", "hk-a", "hk-b", "jp", "kr", "sg", "tw", "us"}},
        {linecolumn::name, false, {"us", "tw", "sg", "kr", "jp", "hk-b", "hk-a", "de", "Hk-c"}},
        // Delays: words count as 37000000, so they stay in document order after every
        // measured line, before 37000001; equal delays keep their order.
        {linecolumn::delay, true, {"Hk-c", "us", "hk-a", "sg", "hk-b", "jp", "kr", "tw", "de"}},
        // Descending is the exact reverse, ties included.
        {linecolumn::delay, false, {"de", "tw", "kr", "jp", "hk-b", "sg", "hk-a", "us", "Hk-c"}},
        // Online rates sort as text: "10%" < "100%" < "50%" < "7%" < "80%" < "9%" < "95%".
        {linecolumn::onlinerate,
         true,
         {"Hk-c", "hk-a", "jp", "sg", "tw", "de", "hk-b", "kr", "us"}},
        {linecolumn::onlinerate,
         false,
         {"us", "kr", "hk-b", "de", "tw", "sg", "jp", "hk-a", "Hk-c"}},
        // Any other column leaves the order alone.
        {7, true, {"hk-b", "hk-a", "jp", "us", "kr", "Hk-c", "sg", "tw", "de"}},
    };
    // Every case builds a fresh table from the sample, so no case starts from the order an earlier
    // case left behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.column << " ascending " << c.ascending);
        LineTable t = tableof(sample);
        t.setsort(c.column, c.ascending);
        t.sort();
        EXPECT_EQ(names(t), c.expected);
    }
}

// The sort must order rows exactly as a merge sort driven by the row comparison does, since
// that comparison never calls two rows equal.
Names mergesort(std::vector<ps> rows, int column, bool ascending) {
    // Vectors of zero or one row skip the split and return their names directly; larger ones split
    // at size / 2, so nine rows become four on the left and five on the right.
    if (rows.size() > 1) {
        std::vector<ps> left(rows.begin(), rows.begin() + static_cast<long>(rows.size() / 2));
        std::vector<ps> right(rows.begin() + static_cast<long>(rows.size() / 2), rows.end());
        // The recursion returns only names, so each half is rebuilt by taking, for each name, the
        // first row of the half with that name; this needs the names within a half to be unique.
        auto sortpart = [&](std::vector<ps>& part) {
            Names order = mergesort(part, column, ascending);
            std::vector<ps> sorted;
            for (const auto& n : order) {
                for (auto& r : part) {
                    if (r.name == n) {
                        sorted.push_back(r);
                        break;
                    }
                }
            }
            part = sorted;
        };
        sortpart(left);
        sortpart(right);
        rows.clear();
        size_t i = 0, j = 0;
        while (i < left.size() && j < right.size()) {
            // The right row goes first only when the comparison is positive; on zero the left row
            // wins, so rows that compare equal keep their input order.
            if (vt1CompareNodes(left[i], right[j], column, ascending) > 0) {
                rows.push_back(right[j++]);
            } else {
                rows.push_back(left[i++]);
            }
        }
        while (i < left.size()) rows.push_back(left[i++]);
        while (j < right.size()) rows.push_back(right[j++]);
    }
    Names out;
    for (const auto& r : rows) out.push_back(r.name);
    return out;
}

// Seed 7 makes every run draw the same 40 tables, and the names line0, line1 and so on are unique,
// as the reference's lookup by name needs.
TEST(LineTableSort, MatchesAMergeSortByTheRowComparison) {
    std::mt19937 random(7);
    const char* words[] = {"NA", "Unknown", "禁ping", "x"};
    for (int round = 0; round < 40; ++round) {
        std::vector<ps> rows;
        // Tables of 1 to 60 rows, so the one-row case, where no split happens, is covered too.
        int n = 1 + static_cast<int>(random() % 60);
        for (int i = 0; i < n; ++i) {
            // A delay is a word one time in three, with "x" as a word outside the known set;
            // otherwise it is an integer from -1 to 6, so ties and a negative value are frequent.
            std::string delay = random() % 3 == 0
                                    ? words[random() % 4]
                                    : std::to_string(static_cast<int>(random() % 8) - 1);
            rows.push_back(
                row("line" + std::to_string(i), delay, std::to_string(random() % 5) + "%"));
        }
        for (int column : {linecolumn::delay, linecolumn::onlinerate}) {
            for (bool ascending : {true, false}) {
                LineTable t = tableof(rows);
                t.setsort(column, ascending);
                t.sort();
                // ASSERT stops at the first round that differs, and the message names its round,
                // column and direction.
                ASSERT_EQ(names(t), mergesort(rows, column, ascending))
                    << "round " << round << " column " << column << " ascending " << ascending;
            }
        }
    }
}

TEST(LineTableSort, RowComparisonNeverCallsRowsEqual) {
    // a and b share name and rate, and both delays are words that map to the unmeasured key, so on
    // every column they tie by value; the comparison still has to order them, a first ascending
    // and b first descending.
    ps a = row("same", "NA", "1%");
    ps b = row("same", "Unknown", "1%");
    for (int column : {linecolumn::name, linecolumn::delay, linecolumn::onlinerate}) {
        EXPECT_EQ(vt1CompareNodes(a, b, column, true), -1);
        EXPECT_EQ(vt1CompareNodes(a, b, column, false), 1);
    }
    // Delays compare as numbers: 5 < 40 although "5" sorts after "40" as text.
    EXPECT_EQ(vt1CompareNodes(row("a", "5"), row("b", "40"), linecolumn::delay, true), -1);
    EXPECT_EQ(vt1CompareNodes(row("a", "50"), row("b", "40"), linecolumn::delay, true), 1);
    EXPECT_EQ(vt1CompareNodes(row("a", "50"), row("b", "40"), linecolumn::delay, false), -1);
    // An unknown column gives zero, which is why case 7 of the sort test leaves document order
    // alone.
    EXPECT_EQ(vt1CompareNodes(a, b, 3, true), 0);
    EXPECT_EQ(delaysortkey("NA"), unmeasureddelay);
    // The whole text must be a number: a trailing space, or a value too large to hold, gives the
    // unmeasured key as a word would.
    EXPECT_EQ(delaysortkey("12 "), unmeasureddelay);
    EXPECT_EQ(delaysortkey("99999999999999999999"), unmeasureddelay);
    EXPECT_EQ(delaysortkey("-7"), -7);
}

TEST(LineTableSort, TextsCompareByUtf16CodeUnits) {
    // U+1F600 is a surrogate pair in UTF-16 (D83D DE00), so it sorts before U+FF01, although
    // its code point is greater.
    EXPECT_LT(compareutf16("\xF0\x9F\x98\x80", "\xEF\xBC\x81"), 0);
    // U+D7FF is the last code unit below the surrogate range, so it sorts before the pair's
    // leading D83D.
    EXPECT_LT(compareutf16("\xED\x9F\xBF", "\xF0\x9F\x98\x80"), 0);  // U+D7FF first
    // 'B' (0x42) is below 'a' (0x61), so upper case sorts first.
    EXPECT_LT(compareutf16("B", "a"), 0);
    // A proper prefix sorts before the longer text.
    EXPECT_LT(compareutf16("ab", "abc"), 0);
    EXPECT_EQ(compareutf16("香港", "香港"), 0);
}

// Bands cover 0–200, 201–250, 251–300 and above 300. "NA" and a negative delay get no band, while
// the other words are read as 0 and land in the first band.
TEST(LineTablePaint, DelayBands) {
    struct Case {
        const char* delay;
        std::optional<Rgb> band;
    } cases[] = {
        {"0", delayband1},      {"200", delayband1},     {"201", delayband2},
        {"250", delayband2},    {"251", delayband3},     {"300", delayband3},
        {"301", delayband4},    {"99999", delayband4},   {"NA", std::nullopt},
        {"-1", std::nullopt},   {"Unknown", delayband1},  // a word counts as 0
        {"禁ping", delayband1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delay);
        EXPECT_EQ(delayband(c.delay), c.band);
        // An unfocused cell takes the band as its only fill, is not bold and keeps the default
        // text colour.
        CellPaint plain = vt1DrawText(c.delay, false);
        EXPECT_EQ(plain.fill, c.band);
        EXPECT_FALSE(plain.bold);
        EXPECT_FALSE(plain.text.has_value());
        // The focused row is light blue only where no band covers it, and always bold blue.
        CellPaint focused = vt1DrawText(c.delay, true);
        // A band wins over the focused row's light blue fill, so only cells without a band show
        // that blue.
        EXPECT_EQ(focused.fill, c.band ? *c.band : focusedrowfill);
        EXPECT_TRUE(focused.bold);
        EXPECT_EQ(focused.text, focusedrowtext);
    }
}

// Built once from the protocol contract and kept in a function-local static, so every entry and
// every fill use the same recipe.
const protocol::Recipe& recipe() {
    static const protocol::Recipe r = protocol::ProtocolContract{}.addressrecipe();
    return r;
}

// Makes a "name=scrambled address,rest" line; the address passes through scramble, so fill has to
// undo it to read 127.0.0.x.
std::string entry(const std::string& name, const std::string& ip, const std::string& rest) {
    return name + "=" + protocol::scramble(ip, recipe()) + "," + rest + "\n";
}

TEST(LineTableFill, RowsCarryTheirRecordsAndFreshIds) {
    // Section A holds a1, an "empty=" line, a fully filled a2, a second a1 and a "nameless" line
    // without "="; B holds b1. Only the three named entries become rows, and the lower-case "a"
    // still finds section A.
    LineListDocument doc("[A]\n" + entry("a1", "127.0.0.1", "90%,1,1|1,") + "empty=\n" +
                         entry("a2", "127.0.0.2", "80%,3,3|2,hk") + entry("a1", "127.0.0.9", "1%") +
                         "nameless\n[B]\n" + entry("b1", "127.0.0.3", "70%"));
    LineTable t;
    t.fill(doc, "a", recipe());
    ASSERT_EQ(names(t), (Names{"a1", "a2", "a1"}));
    const ps& a2 = t.at(1).line;
    // Fields after the address map in order: "80%" is the online rate, then 3 and 3, then "2|hk"
    // splits at the bar into mode and mode key. Delay starts as "NA" and lost times as 0, since
    // the document carries neither.
    EXPECT_EQ(a2.ip, "127.0.0.2");
    EXPECT_EQ(a2.delay, "NA");
    EXPECT_EQ(a2.losttimes, 0);
    EXPECT_EQ(a2.onlinerate, "80%");
    EXPECT_EQ(a2.marknum, "3");
    EXPECT_EQ(a2.l2tpstatus, "3");
    EXPECT_EQ(a2.mode, "2");
    EXPECT_EQ(a2.modekey, "hk");
    EXPECT_EQ(t.at(2).line.ip, "127.0.0.1");  // a repeated key carries the first value

    // A row id stays with its record through a sort: after the descending name sort, position and
    // find still reach a2.
    RowId old = t.at(1).id;
    t.setsort(linecolumn::name, false);
    t.sort();
    ASSERT_TRUE(t.position(old));
    EXPECT_EQ(t.at(*t.position(old)).line.name, "a2");
    EXPECT_EQ(t.find(old)->ip, "127.0.0.2");

    // A fill replaces every row and hands out new ids, so the old id no longer resolves.
    t.fill(doc, "B", recipe());
    EXPECT_EQ(names(t), (Names{"b1"}));
    EXPECT_FALSE(t.position(old));  // a row of an earlier fill is never found again
    EXPECT_EQ(t.find(old), nullptr);
    EXPECT_NE(t.at(0).id, old);

    // The optional filter "2" keeps only a2, while an empty filter keeps all three rows of A.
    t.fill(doc, "A", recipe(), std::string_view("2"));
    EXPECT_EQ(names(t), (Names{"a2"}));
    t.fill(doc, "A", recipe(), std::string_view(""));
    EXPECT_EQ(t.size(), 3u);
    // A section that does not exist leaves the table empty rather than keeping the earlier rows.
    t.fill(doc, "missing", recipe());
    EXPECT_TRUE(t.empty());
}

}  // namespace
}  // namespace vantrel
