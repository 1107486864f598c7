/*
 * Checks the plain functions behind the main window's options page: checkoptions validates an
 * OptionBoxes value and reports the first problem, optionsmessage and notanumbertext give its
 * text, restoreoptions lays StoredOptions over a set of boxes, the mirror functions copy boxes
 * into SessionState flags, and storedoptions turns boxes back into the values that are saved. None
 * of them needs a window, so each test is a table of inputs run through a single loop.
 */
#include <gtest/gtest.h>

#include "app/mainoptions.h"
#include "app/sessionstate.h"
#include "app/settingsstore.h"

namespace vantrel {
namespace {

TEST(MainOptionsCheck, ChecksRunInOrderAtTheirBoundaries) {
    // Designated initialisers leave every field not named at its designed default, so each case
    // changes only what it names.
    struct Case {
        const char* what;
        OptionBoxes boxes;
        OptionsProblem problem;
    } cases[] = {
        {"designed values", {}, OptionsProblem::none},
        {"interval 30", {.acltime = "30"}, OptionsProblem::none},
        {"interval 29", {.acltime = "29"}, OptionsProblem::intervalshort},
        {"interval negative", {.acltime = "-40"}, OptionsProblem::intervalshort},
        {"interval empty", {.acltime = ""}, OptionsProblem::intervalempty},
        {"interval not a number", {.acltime = "3O"}, OptionsProblem::notanumber},
        {"interval with a blank", {.acltime = " 30"}, OptionsProblem::notanumber},
        {"redial 15", {.redialtime = "15"}, OptionsProblem::none},
        {"redial 14", {.redialtime = "14"}, OptionsProblem::redialshort},
        {"redial empty", {.redialtime = ""}, OptionsProblem::redialempty},
        {"redial not a number", {.redialtime = "fifteen"}, OptionsProblem::notanumber},
        {"hotkey empty", {.shortcutname = ""}, OptionsProblem::hotkeyempty},
        {"hotkey unknown name still passes", {.shortcutname = "F1"}, OptionsProblem::none},
        {"auto change alone", {.aclcheck = true}, OptionsProblem::none},
        {"redial alone", {.redialcheck = true}, OptionsProblem::none},
        {"both automatic", {.aclcheck = true, .redialcheck = true}, OptionsProblem::bothautomatic},
        // Checked whether or not the feature is on, and the first failure wins.
        {"both automatic before a bad number",
         {.aclcheck = true, .acltime = "x", .redialcheck = true},
         OptionsProblem::bothautomatic},
        {"short interval before an empty redial",
         {.acltime = "5", .redialtime = ""},
         OptionsProblem::intervalshort},
        {"short redial before an empty hotkey",
         {.shortcutname = "", .redialtime = "1"},
         OptionsProblem::redialshort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OptionsCheck check = checkoptions(c.boxes);
        EXPECT_EQ(check.problem, c.problem);
        // A non-number has no fixed message: its text is built from the bad value, so only the
        // other problems are checked for text in both languages.
        if (c.problem != OptionsProblem::none && c.problem != OptionsProblem::notanumber) {
            EXPECT_FALSE(optionsmessage(c.problem).english.empty());
            EXPECT_FALSE(optionsmessage(c.problem).simplified.empty());
        }
    }
    // The check keeps the rejected text so the message can quote it.
    EXPECT_EQ(checkoptions({.acltime = "3O"}).badnumber, "3O");
    EXPECT_EQ(notanumbertext("3O"), "'3O' is not a valid integer value");
    EXPECT_EQ(optionsmessage(OptionsProblem::intervalshort).simplified, "间隔时间不能小于30秒");
}

TEST(MainOptionsRestore, StoredValuesOnlyReplaceWhatTheySay) {
    // Nothing stored: the designed values stand.
    StoredOptions none;
    OptionBoxes b = restoreoptions(OptionBoxes{}, none);
    EXPECT_EQ(b.acltime, "180");
    EXPECT_EQ(b.shortcutname, "F6");
    EXPECT_EQ(b.redialtime, "30");
    EXPECT_FALSE(b.aclcheck || b.shortcutkeycheck || b.acldelcheck || b.redialcheck ||
                 b.stoplocalcheck);

    StoredOptions stored;
    // Positional order: acltime, aclcheck, shortcutname, shortcutkeycheck, acldelcheck,
    // redialtime, redialcheck, stoplocalcheck.
    stored.options = {"45", true, "F1", true, true, "20", true, true};
    b = restoreoptions(OptionBoxes{}, stored);
    EXPECT_EQ(b.acltime, "45");
    EXPECT_EQ(b.shortcutname, "F1");  // shown even though it registers nothing
    EXPECT_EQ(b.redialtime, "20");
    EXPECT_TRUE(b.aclcheck && b.shortcutkeycheck && b.acldelcheck && b.redialcheck &&
                b.stoplocalcheck);

    // A stored false never unticks an automatic option; purge and lock follow the store.
    OptionBoxes ticked{.aclcheck = true,
                       .shortcutkeycheck = true,
                       .acldelcheck = true,
                       .redialcheck = true,
                       .stoplocalcheck = true};
    // With nothing stored, the three automatic options keep their ticks, while purge and lock drop
    // to unticked.
    b = restoreoptions(ticked, none);
    EXPECT_TRUE(b.aclcheck && b.shortcutkeycheck && b.redialcheck);
    EXPECT_FALSE(b.acldelcheck || b.stoplocalcheck);
}

TEST(MainOptionsMirror, FlagsAreTwoAndOne) {
    SessionState s;
    OptionBoxes on{.aclcheck = true,
                   .acltime = "60",
                   .shortcutkeycheck = true,
                   .shortcutname = "END",
                   .acldelcheck = true,
                   .redialcheck = true,
                   .redialtime = "25",
                   .stoplocalcheck = true};
    // Each mirror writes "2" for a ticked option and "1" for an unticked one.
    mirrorautochange(s, on);
    mirrorhotkey(s, on);
    mirrorpurge(s, on);
    mirrorredial(s, on);
    mirrorstoplocal(s, on);
    EXPECT_EQ(s.autochangeflag, "2");
    EXPECT_EQ(s.autochangeinterval, "60");
    EXPECT_EQ(s.hotkeyflag, "2");
    EXPECT_EQ(s.hotkeyname, "END");
    EXPECT_EQ(s.purgeflag, "2");
    EXPECT_EQ(s.redialflag, "2");
    EXPECT_EQ(s.redialinterval, "25");
    EXPECT_EQ(s.stoplocalflag, "2");

    OptionBoxes off{.acltime = "90", .shortcutname = "F7", .redialtime = "40"};
    mirrorautochange(s, off);
    mirrorhotkey(s, off);
    mirrorpurge(s, off);
    mirrorredial(s, off);
    mirrorstoplocal(s, off);
    EXPECT_EQ(s.autochangeflag, "1");
    EXPECT_EQ(s.autochangeinterval, "60");  // an interval is mirrored only while its option is on
    EXPECT_EQ(s.hotkeyflag, "1");
    // The hotkey name also stays "END" while the hotkey is off.
    EXPECT_EQ(s.hotkeyname, "END");
    EXPECT_EQ(s.purgeflag, "1");
    EXPECT_EQ(s.redialflag, "1");
    EXPECT_EQ(s.stoplocalflag, "1");

    // storedoptions copies every box as it stands, ticks and values alike.
    ConnectionOptions saved = storedoptions(on);
    EXPECT_EQ(saved.acltime, "60");
    EXPECT_EQ(saved.shortcutname, "END");
    EXPECT_EQ(saved.redialtime, "25");
    EXPECT_TRUE(saved.aclcheck && saved.shortcutkeycheck && saved.acldelcheck &&
                saved.redialcheck && saved.stoplocalcheck);
}

TEST(MainOptionsMirror, DnsGroupOnlyForARealPreset) {
    struct Case {
        const char* index;
        const char* value;
        const char* mirrored;
    } cases[] = {
        {"", "8.8.8.8", ""}, {"1", "8.8.8.8", ""}, {"3", "8.8.8.8,8.8.4.4", "8.8.8.8,8.8.4.4"}};
    for (const auto& c : cases) {
        SessionState s;
        StoredOptions stored;
        stored.selectdnsindex = c.index;
        stored.selectdnsvalue = c.value;
        mirrordns(s, stored);
        EXPECT_EQ(s.dnsindex, c.index);
        EXPECT_EQ(s.dnsvalue, c.mirrored);
    }
}

}  // namespace
}  // namespace vantrel
