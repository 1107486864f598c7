/*
 * Checks how LineListDocument splits an INI-like text into titled areas of ordered entries, how
 * cutlinevalue cuts a comma-separated line value into six slots, and how makelinerecord builds a
 * record from a value whose address is scrambled. Text before the first bracketed title is
 * dropped, and area and name lookups ignore letter case.
 */
#include <gtest/gtest.h>

#include "protocol/scrambling.h"
#include "service/linelistdocument.h"
#include "service/linerecord.h"

namespace vantrel {
namespace {

using Names = std::vector<std::string>;

// Blanks around titles, names and values are dropped, and comment and empty lines are skipped. A
// line without '=' stays in its place as a nameless entry, which lists with an empty name.
TEST(LineListDocument, KeepsOrderAndTrimsEntries) {
    LineListDocument d(
        "ignored=before any section\r\n"
        "; a comment\n"
        "\n"
        "  [ 香港 ]  \n"
        "hk-02 = v2,80%,1,1|1,\n"
        "hk-01=v1,50%,1,2|1\n"
        "just text\n"
        "[Tokyo]\n"
        "jp-01=v3,10%,5,3|1\n");
    EXPECT_EQ(d.areas(), (Names{"香港", "Tokyo"}));
    EXPECT_EQ(d.lines("香港"), (Names{"hk-02", "hk-01", ""}));
    EXPECT_EQ(d.value("香港", "hk-02"), "v2,80%,1,1|1,");
    EXPECT_EQ(d.entries("香港")[2].named, false);
    EXPECT_EQ(d.entries("香港")[2].text(), "just text");
    // text() rebuilds the entry as name=value without the blanks that stood around '=' in the
    // input.
    EXPECT_EQ(d.entries("香港")[0].text(), "hk-02=v2,80%,1,1|1,");
    EXPECT_EQ(d.value("tokyo", "JP-01"), "v3,10%,5,3|1");  // letter case ignored
    EXPECT_EQ(d.value("Tokyo", "missing"), "");
    EXPECT_EQ(d.value("Nowhere", "jp-01"), "");
    EXPECT_EQ(d.value("香港", "just text"), "");  // nameless entries are never found by key
}

// Titles and names that differ only in letter case are both listed, but every lookup resolves to
// the first match, so the second block can never be reached by its title.
TEST(LineListDocument, DuplicatesReadTheFirst) {
    LineListDocument d(
        "[Area]\nx=first\nX=second\n"
        "[AREA]\ny=other\n");
    EXPECT_EQ(d.areas(), (Names{"Area", "AREA"}));
    EXPECT_EQ(d.lines("AREA"), (Names{"x", "X"}));  // both titles list the lines of the first
    EXPECT_EQ(d.value("area", "X"), "first");       // both rows carry the first value
    EXPECT_EQ(d.value("AREA", "y"), "");
}

// A text with pairs but no bracketed title gives an empty document, and load replaces earlier
// content rather than adding to it.
TEST(LineListDocument, NoSectionMeansEmpty) {
    EXPECT_TRUE(LineListDocument("").empty());
    EXPECT_TRUE(LineListDocument("a=b\nc=d\n").empty());
    LineListDocument d("[A]\nx=1\n");
    d.load("");
    EXPECT_TRUE(d.empty());
    EXPECT_TRUE(d.entries("A").empty());
}

// Empty pieces between commas do not keep their slot, so in "IP,,1,1|2" every later piece slides
// one slot left and "1|2" lands unsplit in marknum. Only a piece that reaches the fourth slot is
// cut at '|' into l2tpstatus and mode.
TEST(LineValue, SlotsShiftWhenPiecesAreEmpty) {
    struct Case {
        const char* value;
        LineValue expected;
    } cases[] = {
        {"IP,80%,1,1|2,key", {"IP", "80%", "1", "1", "2", "key"}},
        {"IP,,1,1|2", {"IP", "1", "1|2", "", "", ""}},  // two commas in a row shift left
        {"IP,80%,1,1|2,", {"IP", "80%", "1", "1", "2", ""}},
        {"IP,80%,1", {"IP", "80%", "1", "", "", ""}},
        {"IP,80%,1,3", {"IP", "80%", "1", "3", "", ""}},
        {"", {"", "", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        LineValue v = cutlinevalue(c.value);
        EXPECT_EQ(v.scrambledip, c.expected.scrambledip) << c.value;
        EXPECT_EQ(v.onlinerate, c.expected.onlinerate) << c.value;
        EXPECT_EQ(v.marknum, c.expected.marknum) << c.value;
        EXPECT_EQ(v.l2tpstatus, c.expected.l2tpstatus) << c.value;
        EXPECT_EQ(v.mode, c.expected.mode) << c.value;
        EXPECT_EQ(v.modekey, c.expected.modekey) << c.value;
    }
}

// The address is scrambled with the contract's address recipe and must come back unchanged. A new
// record starts with delay "NA" and no losses, and a value without a fifth piece leaves modekey
// empty.
TEST(LineRecord, UnscramblesTheAddressAndStartsUnmeasured) {
    protocol::ProtocolContract c;
    std::string value = protocol::scramble("127.0.0.3", c.addressrecipe()) + ",95%,5,3|1";
    ps r = makelinerecord("jp-01", value, c.addressrecipe());
    EXPECT_EQ(r.ip, "127.0.0.3");
    EXPECT_EQ(r.name, "jp-01");
    EXPECT_EQ(r.delay, "NA");
    EXPECT_EQ(r.losttimes, 0);
    EXPECT_EQ(r.onlinerate, "95%");
    EXPECT_EQ(r.marknum, "5");
    EXPECT_EQ(r.l2tpstatus, "3");
    EXPECT_EQ(r.mode, "1");
    EXPECT_EQ(r.modekey, "");
}

}  // namespace
}  // namespace vantrel
