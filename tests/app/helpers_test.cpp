/*
 * Checks the app helpers against the simulated system and browser-data backends, whose fields each
 * test sets directly.
 */
#include <gtest/gtest.h>

#include "app/helpers.h"
#include "platform/browserdata/browserdata.h"
#include "platform/system/system.h"

namespace vantrel {
namespace {

// A dotted address comes back as given, a name goes through the simulated system's resolver, and
// an unknown name gives nullopt.
TEST(Helpers, ResolvehostipOnADottedAddressReturnsIt) {
    platform::SimSystem sys;
    EXPECT_EQ(resolvehostip(sys, "127.0.0.5"), "127.0.0.5");
    EXPECT_EQ(resolvehostip(sys, "localhost"), "127.0.0.1");
    EXPECT_EQ(resolvehostip(sys, "no.such.host"), std::nullopt);
}

TEST(Helpers, OsproductnameEndsWithTheWordSize) {
    platform::SimSystem sys;
    sys.product = "Some OS";
    sys.word64 = true;
    EXPECT_EQ(osproductname(sys), "Some OS (64)");
    sys.word64 = false;
    // With no product name, only the word-size suffix and its leading blank remain.
    sys.product.reset();
    EXPECT_EQ(osproductname(sys), " (32)");
}

TEST(Helpers, ComputernameIsCutToFifteenCharacters) {
    platform::SimSystem sys;
    // Twenty-four characters go in and the first fifteen come out.
    sys.name = "A-VERY-LONG-MACHINE-NAME";
    EXPECT_EQ(computername(sys), "A-VERY-LONG-MAC");
}

TEST(Helpers, SidTextForm) {
    // The authority prints in decimal when its two high bytes are zero (5, 22) and in hex
    // otherwise, and the sub-authorities follow in order.
    EXPECT_EQ(formatsid({1, {0, 0, 0, 0, 0, 5}, {21, 1004336348u, 1177238915u, 682003330u, 512}}),
              "S-1-5-21-1004336348-1177238915-682003330-512");
    EXPECT_EQ(formatsid({1, {0, 0, 0, 0, 0, 22}, {1, 1000}}), "S-1-22-1-1000");
    EXPECT_EQ(formatsid({1, {0x12, 0x34, 0, 0, 0, 0xab}, {}}), "S-1-0x1234000000ab");
    platform::SimSystem sys;
    sys.sid.reset();
    EXPECT_EQ(usersidtext(sys), "");
}

TEST(Helpers, GatewaymactextMatchesTheFirstRouteToAnAdapter) {
    std::vector<std::string> routes = {
        "0.0.0.0|0.0.0.0|192.168.1.1 |2|4|3|0|0|10|-1|-1|-1|-1",
        "192.168.1.0|255.255.255.0|192.168.1.5|2|3|3|0|0|10|-1|-1|-1|-1",
    };
    std::vector<std::string> adapters = {
        "lo|loopback|00-00-00-00-00-00|1|127.0.0.1",
        "eth0|Ethernet|00-16-3E-12-34-56 |2| 192.168.1.1",
    };
    EXPECT_EQ(gatewaymactext(routes, adapters), "00-16-3E-12-34-56");
    // With eth0 gone no route matches, and no routes at all also gives empty text.
    adapters.pop_back();
    EXPECT_EQ(gatewaymactext(routes, adapters), "");
    EXPECT_EQ(gatewaymactext({}, adapters), "");
}

TEST(Helpers, UnscramblersUseTheContract) {
    protocol::ProtocolContract c;
    // Values round-trip through protocol::scramble with the contract's own recipes, and malformed
    // or empty input must not throw.
    EXPECT_EQ(decodelineaddress(protocol::scramble("127.0.0.7", c.addressrecipe()), c), "127.0.0.7");
    EXPECT_EQ(decodedialpassword(protocol::scramble("s3cret", c.passwordrecipe()), c), "s3cret");
    EXPECT_NO_THROW(decodelineaddress("\xff garbage \x01", c));
    EXPECT_NO_THROW(decodedialpassword("", c));
}

TEST(Helpers, PurgesDeleteCookiesAndEveryCacheEntry) {
    platform::SimBrowserData b;
    b.cookiepattern = "/c/*.txt";
    b.cookiefiles = {"/c/a.txt", "/c/b.txt", "/c/keep.dat"};
    b.cache = {"http://x/1", "http://x/2"};
    EXPECT_TRUE(purgecookies(b));
    EXPECT_TRUE(b.sessionended);
    EXPECT_EQ(b.cookiefiles, (std::set<std::string>{"/c/keep.dat"}));
    EXPECT_TRUE(purgeiecache(b));
    EXPECT_TRUE(b.cache.empty());

    platform::SimBrowserData empty;
    EXPECT_TRUE(purgeiecache(empty));
    EXPECT_TRUE(empty.calls.empty());  // an empty cache returns at once

    // When ending the session fails, purgecookies returns false and deletes no file.
    platform::SimBrowserData failing;
    failing.failsession = true;
    failing.cookiefiles = {"/sim/cookies/a.txt"};
    EXPECT_FALSE(purgecookies(failing));
    EXPECT_EQ(failing.cookiefiles.size(), 1u);
}

}  // namespace
}  // namespace vantrel
