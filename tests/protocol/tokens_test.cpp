/*
 * Pins the MD5-based login tokens to fixed reference values, so any change to a formula or a
 * default salt shows up as a changed hash. The tokens form a chain: the user and pass tokens feed
 * checkbase1, checkbase1 feeds checkbase2, and both feed checkcode.
 */
#include <gtest/gtest.h>

#include "protocol/tokens.h"

namespace vantrel::protocol {
namespace {

TEST(Md5hex, HashesUtf8BytesInLowerCaseHex) {
    EXPECT_EQ(md5hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(md5hex("中文"), "a7bac2239fcdcb3a067903d8077c4a07");
}

// Reference values computed independently from the token formulas and the default salts.
TEST(Tokens, FollowTheFormulasWithTheDefaultSalts) {
    ProtocolContract c;
    std::string ut = usertoken("demo", c);
    std::string pt = passtoken("demo123", c);
    EXPECT_EQ(ut, "395ec032dcb0d0a326fd4102b49c8ae4");
    EXPECT_EQ(pt, "62a272f543361718d83a987899ae9e4a");
    EXPECT_EQ(viewtoken("demo", "demo123"), "3bbed32f");
    std::string b1 = checkbase1(ut, pt, c);
    std::string b2 = checkbase2(b1, c);
    EXPECT_EQ(b1, "f299482de7efbe0cd9f7e477b8d0eeb9");
    EXPECT_EQ(b2, "608a9584119c29c38b9d2a78a8aef891");
    EXPECT_EQ(checkcode(b1, b2, c), "af9dca2311d402c39e5925873c8e694e");
}

TEST(Tokens, SaltsComeFromTheContract) {
    ProtocolContract a, b;
    b.salt1 = "zzzz";
    EXPECT_NE(usertoken("demo", a), usertoken("demo", b));
    // salt1 changes the user token only; the pass token ignores it.
    EXPECT_EQ(passtoken("demo", a), passtoken("demo", b));
    // The view token is 8 characters long.
    EXPECT_EQ(viewtoken("demo", "x").size(), 8u);
}

}  // namespace
}  // namespace vantrel::protocol
