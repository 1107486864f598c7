/*
 * Tests how an expiry-check reply becomes an outcome, status, message and balloon text in the
 * session's language, and how runexpirycheck posts the account and fails over between hosts. The
 * fixture builds a Localizer over the session and a real OpenCC map, so setting session.language
 * switches the expected wording. Language 3 uses the Traditional form of the Simplified text.
 */
#include <gtest/gtest.h>

#include "platform/http/http.h"
#include "platform/platform.h"
#include "platform/textmap/textmap.h"
#include "reporting/expirycheck.h"
#include "support/cannedserver.h"

namespace vantrel {
namespace {

using Outcome = ExpiryCheck::Outcome;

class ExpiryCheckTest : public ::testing::Test {
protected:
    // map is declared before tr because tr is built from *map, so the member order matters.
    std::unique_ptr<platform::TextMap> map = platform::makeopencctextmap();
    SessionState session;
    Localizer tr{session, *map};
};

TEST_F(ExpiryCheckTest, EndWordsDisconnectWithTheirMessage) {
    struct Case {
        const char* reply;
        int language;
        Outcome outcome;
        std::string status, message;
    } cases[] = {
        {"expire", 2, Outcome::expired, "Disconnected",
         "This account has expired, please recharge in time to use"},
        {"useup", 0, Outcome::usedup, "已经断开", "此帐户免费测试时间已经用完，请注册正式帐户"},
        {"error", 2, Outcome::error, "Disconnected",
         "This account  exist error, please contact customer service"},
        {"error", 3, Outcome::error, map->totraditional("已经断开"),
         map->totraditional("此帐户存在错误，请联系客服人员")},
        {"expire\n", 2, Outcome::none, "", ""},  // compared whole
    };
    for (const auto& c : cases) {
        session.language = c.language;
        ExpiryCheck r = readexpiryreply(c.reply, 0, tr);
        EXPECT_EQ(r.outcome, c.outcome) << c.reply;
        EXPECT_EQ(r.status, c.status) << c.reply;
        EXPECT_EQ(r.message, c.message) << c.reply;
    }
}

TEST_F(ExpiryCheckTest, DaysLeftWarnsAtMostTwicePerConnection) {
    struct Case {
        const char* reply;
        int language;
        int warnings;
        bool warns;
    } cases[] = {
        {"remaind day:3", 2, 0, true},   {"Remaind Day:1", 2, 1, true},
        {"remaind day:3", 2, 2, false},  // two already shown
        {"remaind day:4", 2, 0, false},  {"remaind day:x", 2, 0, false},
        {"剩余天数:2", 0, 0, true},      {"剩余天数:2", 2, 0, false},  // the English label only
        {"nothing:1", 0, 0, false},
    };
    // A warning needs at most 3 days left, a numeric count, the current language's label and fewer
    // than two earlier warnings. day:4, day:x and an English session reading the Chinese label all
    // give no warning.
    for (const auto& c : cases) {
        session.language = c.language;
        ExpiryCheck r = readexpiryreply(c.reply, c.warnings, tr);
        EXPECT_EQ(r.outcome == Outcome::dayswarning, c.warns) << c.reply;
    }
    session.language = 2;
    // The day count is inserted into each language's balloon template.
    ExpiryCheck en = readexpiryreply("remaind day:2", 0, tr);
    EXPECT_EQ(en.balloontitle, "Expired prompt");
    EXPECT_EQ(en.balloontext, "Your Account remaind day:2day,please top up in time");
    session.language = 1;
    ExpiryCheck zh = readexpiryreply("剩余天数:2", 0, tr);
    EXPECT_EQ(zh.balloontitle, "过期提醒");
    EXPECT_EQ(zh.balloontext, "您的帐户剩余天数为2天，请及时充值");
}

TEST_F(ExpiryCheckTest, PostsTheAccountWithFailover) {
    testing::RefusingPort down;
    testing::CannedServer backup([](const testing::CannedRequest&) {
        return testing::CannedReply::text("remaind day:2");
    });
    // makeplatform({}) gives real HTTP, so the request actually reaches the local canned server.
    auto platform = platform::makeplatform({});
    session.mainhost = down.host();
    session.backuphost = backup.host();
    session.loginuser = "demo";
    session.loginpass = "p&w d";
    session.language = 2;
    // The main host refuses the connection, so the request is retried on the backup, which then
    // becomes the session's main host.
    ExpiryCheck r = runexpirycheck(session, *platform.http, 0, tr);
    EXPECT_EQ(r.outcome, Outcome::dayswarning);
    ASSERT_EQ(backup.requestcount(), 1u);
    auto req = backup.requests()[0];
    EXPECT_EQ(req.path(), "/sysadmin/useradmin/datecheckzel73_en.php");
    // The body is form-encoded: & becomes %26 and a space becomes %20.
    EXPECT_EQ(req.body, "UserID=demo&Upassword=p%26w%20d");
    EXPECT_EQ(session.mainhost, backup.host());

    testing::RefusingPort down2;
    session.mainhost = down.host();
    session.backuphost = down2.host();
    // When both hosts refuse, the check gives up quietly with outcome none.
    EXPECT_EQ(runexpirycheck(session, *platform.http, 0, tr).outcome, Outcome::none);
}

}  // namespace
}  // namespace vantrel
