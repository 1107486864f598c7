/*
 * Tests how a line value is resolved to an address, mark number and capability, and how a relay's
 * filter chooses its candidates from the whole line list. The values built here put a scrambled
 * address before the rest of the fields; values with "|1" are dialled as they are, and values with
 * "|2" followed by a filter are relays. For relays, the picker function receives the number of
 * candidates and returns the index to use.
 */
#include <gtest/gtest.h>

#include "connection/lineresolution.h"
#include "protocol/scrambling.h"

namespace vantrel {
namespace {

class LineResolutionTest : public ::testing::Test {
protected:
    protocol::ProtocolContract c;
    // Builds a value the way the service sends one: the address scrambled with the address recipe,
    // followed by the remaining fields.
    std::string line(const std::string& ip, const std::string& rest) {
        return protocol::scramble(ip, c.addressrecipe()) + "," + rest;
    }
    LineListDocument doc(const std::string& text) { return LineListDocument(text); }
    // A picker that always takes the first candidate.
    std::function<size_t(size_t)> first = [](size_t) { return size_t{0}; };
};

TEST_F(LineResolutionTest, DirectLineDialsItsOwnAddress) {
    auto d = doc("[A]\nx=" + line("127.0.0.2", "9%,5,3|1") + "\n");
    ResolvedLine r = resolveline(d.value("A", "x"), d, c.addressrecipe(), first);
    EXPECT_EQ(r.address, "127.0.0.2");
    EXPECT_EQ(r.marknum, "5");
    EXPECT_EQ(r.capability, "3");
}

// Only "1" to "3" pass through unchanged; other numbers give an empty code, and empty or
// non-numeric text throws.
TEST_F(LineResolutionTest, CapabilityCodes) {
    EXPECT_EQ(capabilitycode("1"), "1");
    EXPECT_EQ(capabilitycode("2"), "2");
    EXPECT_EQ(capabilitycode("3"), "3");
    EXPECT_EQ(capabilitycode("4"), "");
    EXPECT_EQ(capabilitycode("0"), "");
    EXPECT_THROW(capabilitycode(""), LineResolutionError);
    EXPECT_THROW(capabilitycode("x"), LineResolutionError);
}

// With nothing after "|2," there is no filter, so the relay's own address is dialled.
TEST_F(LineResolutionTest, RelayWithEmptyFilterIsDialledDirectly) {
    auto d = doc("[A]\nr=" + line("127.0.0.9", "1%,1,1|2,") + "\n");
    EXPECT_EQ(resolveline(d.value("A", "r"), d, c.addressrecipe(), first).address, "127.0.0.9");
}

// "&" splits the filter into groups, and "|" splits a group into fragments that must all appear in
// the line name. Each direct line is listed once for every group it matches: A-B-C matches both
// "A|B" and "C" and is listed twice, A-B and C-here are listed once each, and A-only matches
// neither. The relay line and the empty entry never become candidates.
TEST_F(LineResolutionTest, RelayFilterWeightsByMatchingGroups) {
    auto d = doc("[One]\n"
                 "A-B-C=" + line("127.0.0.1", "1%,1,1|1") + "\n"
                 "A-only=" + line("127.0.0.2", "1%,1,1|1") + "\n"
                 "A-B=" + line("127.0.0.3", "1%,7,2|1") + "\n"
                 "[Two]\n"
                 "C-here=" + line("127.0.0.4", "1%,1,3|1") + "\n"
                 "relay-A-B-C=" + line("127.0.0.5", "1%,1,1|2,C") + "\n"
                 "empty=\n");
    auto list = relaycandidates(d, "A|B&C", c.addressrecipe());
    EXPECT_EQ(list, (std::vector<std::string>{"127.0.0.1,1,1", "127.0.0.1,1,1", "127.0.0.3,7,2",
                                              "127.0.0.4,1,3"}));

    std::string relay = line("127.0.0.5", "1%,1,1|2,A|B&C");
    ResolvedLine r = resolveline(relay, d, c.addressrecipe(), [](size_t n) {
        EXPECT_EQ(n, 4u);
        return size_t{2};
    });
    EXPECT_EQ(r.address, "127.0.0.3");
    EXPECT_EQ(r.marknum, "7");
    EXPECT_EQ(r.capability, "2");
}

// Names are matched by substring, so "x1" matches only x1 because "x2" does not contain it.
TEST_F(LineResolutionTest, EmptyGroupsAndFragments) {
    auto d = doc("[A]\nx1=" + line("127.0.0.1", "1%,1,1|1") + "\nx2=" + line("127.0.0.2", "1%,1,1|1") + "\n");
    EXPECT_EQ(relaycandidates(d, "nomatch&", c.addressrecipe()).size(), 2u);  // empty group: all
    EXPECT_EQ(relaycandidates(d, "x||1", c.addressrecipe()).size(), 0u);      // empty fragment: none
    EXPECT_EQ(relaycandidates(d, "x1", c.addressrecipe()).size(), 1u);
    EXPECT_EQ(relaycandidates(d, "X1", c.addressrecipe()).size(), 0u);  // case-sensitive
}

// A non-numeric kind field throws both when listing candidates and when resolving; a filter that
// matches nothing and a non-numeric capability also throw.
TEST_F(LineResolutionTest, MalformedNumbersAndNoCandidateAreErrors) {
    auto bad = doc("[A]\nx=" + line("127.0.0.1", "1%,1,1|z") + "\n");
    EXPECT_THROW(relaycandidates(bad, "x", c.addressrecipe()), LineResolutionError);
    EXPECT_THROW(resolveline(bad.value("A", "x"), bad, c.addressrecipe(), first), LineResolutionError);
    auto d = doc("[A]\nx=" + line("127.0.0.1", "1%,1,1|1") + "\n");
    EXPECT_THROW(resolveline(line("127.0.0.5", "1%,1,1|2,zzz"), d, c.addressrecipe(), first),
                 LineResolutionError);
    EXPECT_THROW(resolveline(line("127.0.0.5", "1%,1,q|1"), d, c.addressrecipe(), first),
                 LineResolutionError);
}

}  // namespace
}  // namespace vantrel
