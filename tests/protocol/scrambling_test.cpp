/*
 * Tests the protocol's text scrambling: lenient Base64 decoding into one character per byte, the
 * encoder limited to Latin-1, the exchange step, and recipes built from a ProtocolContract. A
 * recipe is a list of decode, exchange and drop steps. unscramble must undo scramble for the
 * default recipes, for stretched ones and for random ones. The contract tests also cover parsing
 * exchange lists and building endpoint paths per language.
 */
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "protocol/contract.h"
#include "protocol/scrambling.h"
#include "protocol/utf8.h"

namespace vantrel::protocol {
namespace {

struct Base64Case {
    const char* input;
    std::string expected;
};

TEST(Base64text, DecodesLenientlyOneCharacterPerByte) {
    // In the '*' case, Q=16, U=20, *=0 and D=3 give the bits 010000 010100 000000 000011, which
    // regroup to the bytes 0x41, 0x40 and 0x03. In the '/w' case the result is byte 0xFF, written
    // out as the two UTF-8 bytes of U+00FF.
    const Base64Case cases[] = {
        {"QUJD", "ABC"},
        {"QUI=", "AB"},
        {"QUI", "AB"},     // final group of three characters gives two bytes
        {"QQ==", "A"},
        {"QQ", "A"},       // final group of two characters gives one byte
        {"Q", ""},         // a lone character gives nothing
        {"", ""},
        {"QUJDRA", "ABCD"},
        {"QU*D", std::string("A@\x03", 3)},  // outside the alphabet counts as 0
        {"/w==", "\xC3\xBF"},                  // byte 255 becomes U+00FF
        {"QUJD===", "ABC"},  // two "=" are stripped; the lone third gives nothing
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base64text(c.input), c.expected) << "input " << c.input;
    }
}

TEST(Base64text, NeverFailsOnArbitraryBytes) {
    // Arbitrary input bytes must decode without throwing.
    std::string garbage = "\xff\xfe\x00\x80 中文 ====";
    EXPECT_NO_THROW(base64text(garbage));
}

TEST(Base64encodetext, RefusesCharactersAboveLatin1) {
    EXPECT_EQ(base64encodetext("ABC"), "QUJD");
    EXPECT_EQ(base64encodetext("\xC3\xBF"), "/w==");
    // A character above U+00FF has no single byte to encode, so it throws invalid_argument.
    EXPECT_THROW(base64encodetext("中"), std::invalid_argument);
}

TEST(Exchange, SwapsLeadingPiecesAndHandlesShortTexts) {
    struct Case {
        const char* text;
        int n;
        const char* expected;
    } cases[] = {
        {"abcdef", 2, "cdabef"}, {"abcd", 2, "cdab"}, {"abc", 2, "cab"},
        {"ab", 2, "ab"},         {"a", 2, "a"},       {"abcdef", 0, "abcdef"},
    };
    // exchange swaps the first n code points with the next n. abcdef with 2 gives cd+ab+ef. In abc
    // the second piece is only c, giving cab. In ab there is no second piece, so nothing moves.
    for (const auto& c : cases) {
        EXPECT_EQ(toutf8(exchange(toutf32(c.text), c.n)), c.expected) << c.text << " n=" << c.n;
    }
}

TEST(Recipes, DefaultShapes) {
    ProtocolContract c;
    Recipe address = {{StepKind::exchange, 7}, {StepKind::decode}, {StepKind::exchange, 5},
                      {StepKind::decode},      {StepKind::exchange, 3}, {StepKind::decode}};
    EXPECT_EQ(c.addressrecipe(), address);
    Recipe password = {{StepKind::decode},      {StepKind::decode},      {StepKind::decode},
                       {StepKind::decode},      {StepKind::exchange, 6}, {StepKind::decode},
                       {StepKind::drop, 3},     {StepKind::exchange, 4}, {StepKind::decode}};
    EXPECT_EQ(c.passwordrecipe(), password);
    // passworddropafter decides where the drop step sits: with 0 it lands at index 4 instead of
    // its default index 6.
    c.passworddropafter = 0;
    EXPECT_EQ(c.passwordrecipe()[4], (Step{StepKind::drop, 3}));
}

TEST(Scramble, RoundTripsWithEveryRecipeShape) {
    ProtocolContract c;
    ProtocolContract wide;
    // Exchange lengths longer than half the text leave the second piece short or empty, and the
    // round trip must still hold.
    wide.addressexchanges = {40, 1, 30};  // lengths longer than half the text
    wide.passwordexchanges = {1, 50, 2};
    wide.passworddropafter = 3;
    wide.passworddrop = 9;
    // Includes empty, single-character and multi-byte UTF-8 texts.
    const std::string texts[] = {"127.0.0.5", "1.1.1.1", "", "x", "vpn-hk-01.example.test",
                                 "P@ss w0rd!", "\xC3\xA9t\xC3\xA9"};
    for (const ProtocolContract* k : {&c, &wide}) {
        for (const auto& t : texts) {
            EXPECT_EQ(unscramble(scramble(t, k->addressrecipe()), k->addressrecipe()), t) << t;
            EXPECT_EQ(unscramble(scramble(t, k->passwordrecipe()), k->passwordrecipe()), t) << t;
        }
    }
}

TEST(Scramble, RandomRecipesRoundTrip) {
    // A fixed seed keeps the 200 random recipes the same on every run; each text has up to 19
    // characters from '!' to 'z'.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        Recipe r;
        int steps = 1 + static_cast<int>(rng() % 8);
        for (int s = 0; s < steps; ++s) {
            switch (rng() % 3) {
                case 0: r.push_back({StepKind::decode}); break;
                case 1: r.push_back({StepKind::exchange, static_cast<int>(rng() % 12)}); break;
                default: r.push_back({StepKind::drop, static_cast<int>(rng() % 5)}); break;
            }
        }
        std::string text;
        for (int k = static_cast<int>(rng() % 20); k > 0; --k) text.push_back(static_cast<char>('!' + rng() % 90));
        ASSERT_EQ(unscramble(scramble(text, r), r), text) << "round " << round;
    }
}

TEST(Scramble, DroppedCharactersAreFiller) {
    Recipe r = {{StepKind::drop, 3}};
    // A drop of 3 puts three filler characters from the generator in front; unscrambling input
    // shorter than the drop gives empty text.
    EXPECT_EQ(scramble("abc", r, [] { return 'Z'; }), "ZZZabc");
    EXPECT_EQ(unscramble("ab", r), "");
}

TEST(Contract, ParsesExchangeLists) {
    std::vector<int> v{9};
    EXPECT_TRUE(parseexchangelist("7, 5,3", v));
    EXPECT_EQ(v, (std::vector<int>{7, 5, 3}));
    // A bad list leaves the target vector untouched, and zero or negative lengths count as bad.
    for (const char* bad : {"", "7,,3", "7,x", "0", "-1", "7,"}) {
        std::vector<int> keep{1};
        EXPECT_FALSE(parseexchangelist(bad, keep)) << bad;
        EXPECT_EQ(keep, (std::vector<int>{1}));
    }
    // Language 2 adds _en, language 3 adds _tw, and language 0 leaves the stem bare.
    EXPECT_EQ(variantpath(paths::usercheckstem, 2), "/sysadmin/useradmin/usercheckzel73_en.php");
    EXPECT_EQ(variantpath(paths::usercheckstem, 3), "/sysadmin/useradmin/usercheckzel73_tw.php");
    EXPECT_EQ(variantpath(paths::usercheckstem, 0), "/sysadmin/useradmin/usercheckzel73.php");
}

}  // namespace
}  // namespace vantrel::protocol
