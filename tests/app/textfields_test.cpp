/*
 * Checks the text helpers used to read replies and settings. These are fixed-count field
 * splitting, trimming, space removal, strict integer parsing and a quoted list split. Most checks
 * are case tables, and each failure message names the input text.
 */
#include <gtest/gtest.h>

#include "app/textfields.h"

namespace vantrel {
namespace {

using Slots = std::vector<std::string>;

// The result always has exactly `slots` entries: missing pieces are padded with empty strings and
// extra pieces are dropped. Empty pieces from a leading or doubled separator take no slot, a
// separator of several characters works, and an empty separator leaves the whole text in the first
// slot.
TEST(Splitfields, CutsLikeTheRepliesAreRead) {
    struct Case {
        const char* text;
        const char* sep;
        size_t slots;
        Slots expected;
    } cases[] = {
        {"a|b|c", "|", 5, {"a", "b", "c", "", ""}},
        {"|a|b", "|", 5, {"a", "b", "", "", ""}},       // leading separator loses its piece
        {"a||b", "|", 5, {"a", "b", "", "", ""}},       // two in a row: no empty slot
        {"a|b|", "|", 5, {"a", "b", "", "", ""}},       // empty last piece is kept (as empty)
        {"a|b||", "|", 3, {"a", "b", ""}},
        {"1|2|3|4|5|6|7", "|", 5, {"1", "2", "3", "4", "5"}},  // extra pieces dropped
        {"whole", "|", 5, {"whole", "", "", "", ""}},
        {"", "|", 5, {"", "", "", "", ""}},
        {"xSEPySEPz", "SEP", 5, {"x", "y", "z", "", ""}},
        {"a,b", "", 2, {"a,b", ""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(splitfields(c.text, c.sep, c.slots), c.expected) << c.text;
    }
}

// Blanks and control characters, such as 0x01 and 0x1f, go only from the ends; inner blanks stay,
// and non-ASCII text passes through unchanged.
TEST(Trim, RemovesBlanksAndControlCharactersOnly) {
    EXPECT_EQ(trim("  demo\t\r\n"), "demo");
    EXPECT_EQ(trim("\x01 a b \x1f"), "a b");
    EXPECT_EQ(trim("   "), "");
    EXPECT_EQ(trim("用户"), "用户");
}

// Every space goes, inner ones too, but tabs stay.
TEST(Removespaces, KeepsTabs) {
    EXPECT_EQ(removespaces(" 1 . 2\t3 "), "1.2\t3");
}

// An optional leading sign is allowed. Empty text, letters, a fraction, blanks on either side, a
// double sign and a value beyond the long long range are rejected; the 20-digit case is larger
// than the 19-digit maximum of 9223372036854775807.
TEST(Todecimal, AcceptsWholeIntegersOnly) {
    long long v = 0;
    EXPECT_TRUE(todecimal("180", v));
    EXPECT_EQ(v, 180);
    EXPECT_TRUE(todecimal("-5", v));
    EXPECT_EQ(v, -5);
    EXPECT_TRUE(todecimal("+7", v));
    EXPECT_EQ(v, 7);
    for (const char* bad : {"", "NA", "1.5", " 3", "3 ", "+-3", "99999999999999999999"}) {
        EXPECT_FALSE(todecimal(bad, v)) << bad;
    }
}

// Both the delimiter and blanks split, and blanks at the ends are dropped. Quotes keep blanks
// inside one entry, and a doubled quote inside quotes gives a literal quote. A trailing or doubled
// delimiter yields an empty entry, while empty input yields none.
TEST(Delimitedsplit, FollowsTheNonStrictListRules) {
    struct Case {
        const char* text;
        char delim;
        Slots expected;
    } cases[] = {
        {"A|B&C", '&', {"A|B", "C"}},
        {"A&", '&', {"A", ""}},                 // trailing delimiter: empty last group
        {"A&&C", '&', {"A", "", "C"}},          // empty group in the middle
        {"", '&', {}},
        {"A B&C", '&', {"A", "B", "C"}},        // a blank separates too
        {"\"A B\"&C", '&', {"A B", "C"}},       // quotes keep blanks
        {"\"say \"\"hi\"\"\"", '&', {"say \"hi\""}},
        {"A||B", '|', {"A", "", "B"}},
        {"  A  ", '|', {"A"}},
    };
    // The view's length of 5 includes the NUL, yet only "A" comes back, so the split stops at the
    // embedded NUL.
    EXPECT_EQ(delimitedsplit(std::string_view("A\0B|C", 5), '|'), (Slots{"A"}));
    for (const auto& c : cases) {
        EXPECT_EQ(delimitedsplit(c.text, c.delim), c.expected) << c.text;
    }
}

}  // namespace
}  // namespace vantrel
