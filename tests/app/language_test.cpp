/*
 * Checks language selection, the character-level Simplified-to-Traditional map, and that Localizer
 * follows the session's language as it changes.
 */
#include <gtest/gtest.h>

#include "app/language.h"
#include "platform/textmap/textmap.h"

namespace vantrel {
namespace {

class LanguageTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so each test gets its own map.
    std::unique_ptr<platform::TextMap> map = platform::makeopencctextmap();
};

TEST_F(LanguageTest, ChoosesTheTextByLanguageCode) {
    struct Case {
        int language;
        const char* expected;
    } cases[] = {{0, "用户名:"}, {1, "用户名:"}, {2, "UserName:"}, {3, "用戶名:"}, {7, "用户名:"}};
    for (const auto& c : cases) {
        EXPECT_EQ(localize(c.language, "UserName:", "用户名:", *map), c.expected) << c.language;
    }
}

TEST_F(LanguageTest, TraditionalMapsCharacterByCharacter) {
    struct Case {
        const char* simplified;
        const char* traditional;
    } cases[] = {
        {"关于", "關於"},
        {"帐户注册", "帳戶注冊"},  // character level: no phrase-dependent choices
        {"刷新线路", "刷新線路"},
        {"欢迎使用Vantrel v7.3", "歡迎使用Vantrel v7.3"},
        {"密  码:", "密  碼:"},
        {"时间间隔为：", "時間間隔為："},
        {"Vantrel v7.3", "Vantrel v7.3"},  // nothing Simplified-only: unchanged
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(map->totraditional(c.simplified), c.traditional) << c.simplified;
    }
}

TEST_F(LanguageTest, LocalizerReadsTheLanguageAtEachCall) {
    SessionState s;
    Localizer tr(s, *map);
    // A default SessionState gives Simplified, so the test does not need to set a language first.
    EXPECT_EQ(tr("About", "关于"), "关于");
    s.language = 2;
    EXPECT_EQ(tr("About", "关于"), "About");
    s.language = 3;
    EXPECT_EQ(tr("About", "关于"), "關於");
}

}  // namespace
}  // namespace vantrel
