/*
 * Drives the sign-in dialog Tfrmlogin against a CannedServer that answers its netcheck, usercheck
 * and vpnlist requests, with RecordingHost standing in for the window that hosts the dialog. Each
 * test sets the fixture's reply fields before open(), picks a language through the lang combo and
 * langChange(), then calls signin(). Results are read from three places: the prompts the TestShell
 * records, the session the shell shares with the dialog, and the labels and counters the host
 * keeps. Every dialog in one test works over the same shell and registry, so a later open() sees
 * what an earlier sign-in saved.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/settingsstore.h"
#include "app/ui/loginhost.h"
#include "app/ui/loginwindow.h"
#include "dialogs/ui/noticeboard.h"
#include "dialogs/ui/updateprompt.h"
#include "platform/textmap/textmap.h"
#include "protocol/tokens.h"
#include "support/cannedserver.h"
#include "support/gui/testshell.h"

namespace vantrel::ui {
namespace {

using testing::CannedReply;
using testing::CannedRequest;
using testing::CannedServer;

// Keeps the last three labels the dialog sends and counts every other callback, so a test can
// check both what was announced and how often; the counters start at zero for each fixture.
class RecordingHost final : public LoginHost {
public:
    void setsigninlabels(const QString& u, const QString& s, const QString& ip) override {
        // Each call overwrites all three, so after several sign-ins only the latest labels remain.
        user = u, status = s, localip = ip;
    }
    void selectroutetype0() override { ++routetypes; }
    void startversioncheck() override { ++versionchecks; }
    void applylanguage() override { ++languages; }
    QString user, status, localip;
    int routetypes = 0, versionchecks = 0, languages = 0;
};

// A service that answers the sign-in's three requests; tests change the answers.
class LoginTest : public ::testing::Test {
protected:
    // Both the node-check host and the backup host point at the canned server, so either route
    // reaches it. The banner and notice hosts go to local ports 1 and 2, which nothing in this
    // fixture serves; the notice-board test only checks which addresses the web views were asked
    // to visit.
    LoginTest() {
        // The handler reads the fixture's fields when each request arrives, so a test can change
        // version, flag, userreply or linelist after construction and before signin().
        server.sethandler([this](const CannedRequest& r) { return answer(r); });
        t.config.endpoints.nodecheckhost = server.host();
        t.config.endpoints.backupservicehost = server.host();
        t.config.endpoints.bannerhost = "127.0.0.1:1";
        t.config.endpoints.noticehost = "127.0.0.1:2";
    }

    CannedReply answer(const CannedRequest& r) {
        std::string path = r.path();
        if (path.find("netcheck") != std::string::npos) {
            return CannedReply::text("127.0.0.9-10.1.1.1|" + version + "-" + flag + "-x-218000|" +
                                     server.host() + "|(http://127.0.0.1/get/vantrel)|end");
        }
        if (path.find("usercheck") != std::string::npos) return CannedReply::text(userreply);
        if (path.find("vpnlist") != std::string::npos) return CannedReply::text(linelist);
        return CannedReply::text("", 404);
    }

    // Counts each recorded request at most once, however many times the fragment appears in its
    // path.
    size_t requests(const std::string& fragment) {
        size_t n = 0;
        for (const auto& r : server.requests()) n += r.path().find(fragment) != std::string::npos;
        return n;
    }

    // Each call builds a fresh dialog over the same shell and host, so prompts, session fields and
    // host counters build up across calls within one test.
    std::unique_ptr<Tfrmlogin> open() { return std::make_unique<Tfrmlogin>(t.shell, host); }

    // Calls the click handler directly, so the dialog never has to be shown for a sign-in to run.
    void signin(Tfrmlogin& d, const QString& user = "demo", const QString& pass = "demo123") {
        d.edt_user->setText(user);
        d.edt_pass->setText(pass);
        d.btn_loginClick();
    }

    // Expected traditional-script texts go through the same textmap the dialog uses, so no test
    // spells out the mapping itself.
    QString traditional(const char* simplified) {
        return QString::fromStdString(t.platform.textmap->totraditional(simplified));
    }

    CannedServer server;
    testing::TestShell t;
    RecordingHost host;
    // With the client at 7.3, raising version to 7.4 takes the update path: flag 3 makes the
    // update compulsory, while the default flag 1 offers the optional TForm6 dialog.
    std::string version = "7.3", flag = "1";
    // Any reply other than the refusal words is an acceptance, and the whole reply becomes the
    // account text at the end of the user label.
    std::string userreply = "到期时间:2027-01-01";
    // One bracketed area holding one line; after sign-in the session's line list reports that
    // area's name.
    std::string linelist = "[香港]\nhk-01=abc,90%,1,1|1\n";
};

TEST_F(LoginTest, EmptyFieldsAreRefusedInEveryLanguage) {
    struct Case {
        int langindex;
        QString user, pass, expected;
    } cases[] = {
        {0, "", "x", "账号不能为空"},
        {1, "", "x", "The user name cannot be empty"},
        {2, "", "x", traditional("账号不能为空")},
        {0, "u", "", "密码必须输入"},
        {1, "u", "", "Password cannot be empty"},
    };
    // Combo index 0 is simplified, 1 English and 2 traditional. Prompts are cleared after
    // langChange, so only the warning from the sign-in itself is counted.
    for (const auto& c : cases) {
        auto d = open();
        d->lang->setCurrentIndex(c.langindex);
        d->langChange();
        t.prompts.shown.clear();
        signin(*d, c.user, c.pass);
        ASSERT_EQ(t.prompts.shown.size(), 1u);
        // The caption is the window title, which is the same in every language.
        EXPECT_EQ(t.prompts.shown[0].kind, Prompts::Kind::warning);
        EXPECT_EQ(t.prompts.shown[0].caption, "Vantrel v7.3");
        EXPECT_EQ(t.prompts.shown[0].text, c.expected);
    }
    EXPECT_EQ(server.requestcount(), 0u);  // blanks-only names pass; empty ones never send
}

TEST_F(LoginTest, NoServiceShowsTheNetworkMessageAndStaysOpen) {
    // Both ports refuse, so the node check and its backup both fail; the dialog shows the one
    // network message, keeps Label3 hidden and is not accepted.
    testing::RefusingPort a, b;
    t.config.endpoints.nodecheckhost = a.host();
    t.config.endpoints.backupservicehost = b.host();
    auto d = open();
    signin(*d);
    EXPECT_EQ(t.shown(), QStringList{"服务器繁忙或此时网络质量差，请重新尝试连接或稍后再试"});
    EXPECT_FALSE(d->Label3->isVisibleTo(d.get()));
    EXPECT_FALSE(t.session.signedin);
    EXPECT_EQ(d->result(), QDialog::Rejected);
}

TEST_F(LoginTest, UserCheckRefusalsShowTwiceAndKeepThePassword) {
    // Each refusal word maps to its own text, shown once as a prompt and once again in Label3. The
    // password edit keeps what was typed, so the user can retry straight away.
    struct Case {
        std::string reply;
        int langindex;
        QString text;
    } cases[] = {
        {"error", 0, "用户名或密码错误"},
        {"error", 1, "The user name or password is incorrect"},
        {"expire", 1, "This account has expired, please recharge in time to use"},
        {"expire", 2, traditional("此帐户已过期，请及时充值后才能使用此功能")},
        {"useup", 0, "此帐户免费测试时间已经用完，请注册正式帐户"},
        {"useup", 1, "This account free test time has run out, please register normal account"},
    };
    // userreply is set before open() because answer() reads it when the usercheck request arrives.
    for (const auto& c : cases) {
        userreply = c.reply;
        auto d = open();
        d->lang->setCurrentIndex(c.langindex);
        d->langChange();
        t.prompts.shown.clear();
        signin(*d);
        EXPECT_EQ(t.shown(), QStringList{c.text}) << c.reply;
        EXPECT_EQ(d->Label3->text(), c.text);
        EXPECT_EQ(d->edt_pass->text(), "demo123");
        EXPECT_FALSE(t.session.signedin);
    }
}

TEST_F(LoginTest, AnEmptyUserCheckReplyIsTheNetworkMessage) {
    // An empty usercheck reply is handled like an unreachable service, not like a refusal.
    userreply = "";
    auto d = open();
    d->lang->setCurrentIndex(1);
    d->langChange();
    signin(*d);
    EXPECT_EQ(t.shown(), QStringList{"network quality is poor, please try connecting again or try "
                                     "again later"});
    EXPECT_FALSE(t.session.signedin);
}

TEST_F(LoginTest, AcceptedSignInFillsTheSessionAndCloses) {
    userreply = "error\r\n";  // not one of the words: an acceptance
    auto d = open();
    d->lang->setCurrentIndex(1);
    d->langChange();
    // The padded name and password are trimmed before they reach the session ("demo", "demo123"),
    // while accountinfo keeps the raw reply, CRLF included.
    signin(*d, "  demo ", " demo123\t");
    EXPECT_TRUE(t.prompts.shown.empty());
    EXPECT_TRUE(t.session.signedin);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(t.session.loginuser, "demo");
    EXPECT_EQ(t.session.loginpass, "demo123");
    EXPECT_EQ(t.session.accountinfo, "error\r\n");
    EXPECT_EQ(t.session.peerip, "127.0.0.9");
    EXPECT_EQ(t.session.mainhost, server.host());
    // All three account pages are built on mainhost, which comes from the third netcheck field.
    EXPECT_EQ(t.session.passwordurl, "http://" + server.host() + "/sysadmin/useradmin/mypass_savezel73.php");
    EXPECT_EQ(t.session.registerurl,
              "http://" + server.host() + "/sysadmin/useradmin/user_self_new_savezel73.php");
    EXPECT_EQ(t.session.topupurl, "http://" + server.host() + "/sysadmin/useradmin/reckon_new_savezel73.php");
    // The view token is derived from the trimmed credentials.
    EXPECT_EQ(t.session.viewtoken, protocol::viewtoken("demo", "demo123"));
    EXPECT_EQ(t.session.linelist.areas(), std::vector<std::string>{"香港"});
    EXPECT_EQ(host.user, QString("UserName：demo  error\r\n"));
    EXPECT_EQ(host.status, "Disconnected");
    EXPECT_EQ(host.localip, "Local IP：127.0.0.9");
    // An accepted sign-in selects the first route type once; no version check starts because the
    // service version equals the client's.
    EXPECT_EQ(host.routetypes, 1);
    EXPECT_EQ(host.versionchecks, 0);
    // Combo index 1 makes the dialog request the _en variants of the usercheck and vpnlist pages,
    // once each.
    EXPECT_EQ(requests("usercheckzel73_en.php"), 1u);
    EXPECT_EQ(requests("vpnlistzel73_en.php"), 1u);
}

TEST_F(LoginTest, SimplifiedAndTraditionalStatusLines) {
    // Without a language choice the labels take their simplified form, and the account text from
    // userreply follows the user name after two spaces.
    auto d = open();
    signin(*d);
    EXPECT_EQ(host.user, QString("用户名：demo  到期时间:2027-01-01"));
    EXPECT_EQ(host.localip, QString("本地IP为：127.0.0.9"));
    auto e = open();
    e->lang->setCurrentIndex(2);
    e->langChange();
    signin(*e);
    // Only the fixed part is mapped: the service's text stays as sent.
    EXPECT_EQ(host.user, traditional("用户名：") + "demo  到期时间:2027-01-01");
    EXPECT_EQ(host.status, traditional("未连接"));
}

TEST_F(LoginTest, CompulsoryUpdateOpensTheDownloadAndEnds) {
    // With a newer version and flag 3, the dialog opens the parenthesised download address, starts
    // one version check on the host, is rejected, and never sends the usercheck request.
    version = "7.4";
    flag = "3";
    auto d = open();
    signin(*d);
    EXPECT_EQ(t.opened, QStringList{"http://127.0.0.1/get/vantrel"});
    EXPECT_FALSE(t.session.signedin);
    EXPECT_EQ(d->result(), QDialog::Rejected);
    EXPECT_EQ(host.versionchecks, 1);
    EXPECT_EQ(requests("usercheck"), 0u);
}

TEST_F(LoginTest, OptionalUpdateDownloadOrCancel) {
    version = "7.4";
    // Each queued callback handles the next modal dialog; this one presses download in TForm6,
    // which opens the address, stores update choice "2" and ends the sign-in before usercheck.
    t.prompts.dialogs.push_back([](QDialog& dlg) { static_cast<TForm6&>(dlg).btn_downloadClick(); });
    auto d = open();
    signin(*d);
    EXPECT_EQ(t.prompts.dialogsshown, QStringList{"TForm6"});
    EXPECT_EQ(t.opened, QStringList{"http://127.0.0.1/get/vantrel"});
    EXPECT_EQ(t.session.updatechoice, "2");
    EXPECT_FALSE(t.session.signedin);
    EXPECT_EQ(requests("usercheck"), 0u);

    t.session.updatechoice.clear();
    // Cancel lets the sign-in go on to success; no second download is opened, and versionchecks
    // reaches 2, one for each update offer.
    t.prompts.dialogs.push_back([](QDialog& dlg) { static_cast<TForm6&>(dlg).btn_cancelClick(); });
    auto e = open();
    signin(*e);
    EXPECT_EQ(t.opened.size(), 1);
    EXPECT_TRUE(t.session.signedin);
    EXPECT_EQ(host.versionchecks, 2);
}

TEST_F(LoginTest, OnlyWebAddressesAreOpened) {
    version = "7.4";
    flag = "3";
    // The download field here is a file address, and the flag is 3, so the sign-in ends without
    // opening anything.
    server.sethandler([this](const CannedRequest& r) {
        if (r.path().find("netcheck") != std::string::npos)
            return CannedReply::text("1.1.1.1-2.2.2.2|7.4-3-x-218000|" + server.host() +
                                     "|(file:///etc/passwd)|end");
        return CannedReply::text("x");
    });
    auto d = open();
    signin(*d);
    EXPECT_TRUE(t.opened.isEmpty());
    EXPECT_FALSE(t.session.signedin);
}

TEST_F(LoginTest, RememberedChoicesComeBackAtTheNextStart) {
    {
        auto d = open();
        d->chkpass->setChecked(true);
        d->lang->setCurrentIndex(2);
        d->langChange();
        // The first dialog saves checked chkpass, language index 2 and the name and password with
        // their blanks.
        signin(*d, " demo", "demo123 ");
    }
    SettingsStore store(*t.platform.registry, *t.platform.protect);
    EXPECT_EQ(store.readtext(setting::savelang), "2");
    // Resetting the session language shows the next open() restores it from the store: saved index
    // 2 becomes session language 3, one above the combo index.
    t.session.language = 0;
    {
        auto d = open();
        EXPECT_TRUE(d->chkpass->isChecked());
        EXPECT_EQ(d->edt_user->text(), " demo");  // stored as typed
        EXPECT_EQ(d->edt_pass->text(), "demo123 ");
        EXPECT_EQ(d->lang->currentIndex(), 2);
        EXPECT_EQ(t.session.language, 3);
        EXPECT_EQ(d->Label3->text(), traditional("欢迎使用Vantrel v7.3"));
        // Unchecked: only the flag changes, the saved name stays but is not read back.
        d->chkpass->setChecked(false);
        signin(*d, "other", "pw");
    }
    // Unchecking chkpass left the stored name in place but stops it being read back.
    EXPECT_EQ(store.readtext(setting::username), " demo");
    auto d = open();
    EXPECT_FALSE(d->chkpass->isChecked());
    EXPECT_TRUE(d->edt_user->text().isEmpty());
    EXPECT_TRUE(d->edt_pass->text().isEmpty());
}

TEST_F(LoginTest, SavedLanguageThatIsOutOfRangeOrNotANumber) {
    SettingsStore store(*t.platform.registry, *t.platform.protect);
    // "5" is beyond the combo's range: the index becomes -1, the session language stays 0 and the
    // designed captions remain.
    store.writetext(setting::savelang, "5");
    auto d = open();
    EXPECT_EQ(d->lang->currentIndex(), -1);
    EXPECT_EQ(t.session.language, 0);
    EXPECT_EQ(d->btn_login->text(), "登  陆");  // the designed caption stands
    store.writetext(setting::savelang, "x");
    auto e = open();
    EXPECT_EQ(t.session.language, 0);
    // Checked after both opens, so neither the out-of-range value nor the non-numeric one reached
    // applylanguage on the host.
    EXPECT_EQ(host.languages, 0);
}

TEST_F(LoginTest, LanguageSwitchingRewritesEveryCaption) {
    auto d = open();
    // Label3 stays empty until a language is applied.
    EXPECT_TRUE(d->Label3->text().isEmpty());
    d->lang->setCurrentIndex(1);
    d->langChange();
    QStringList english = {d->sLabel1->text(), d->sLabel2->text(), d->sLabel3->text(),
                           d->chkpass->text(), d->sButton1->text(), d->sButton2->text(),
                           d->sButton3->text(), d->sButton4->text(), d->btn_login->text(),
                           d->btn_exit->text(),  d->Label3->text(),  d->sGroupBox1->title()};
    EXPECT_EQ(english, (QStringList{"UserName:", "Password:", "Language:", "save pass", "Register",
                                    "Top Up", "Website", "Service QQ", "Login", "Cancel",
                                    "Welcome to use Vantrel v7.3", "Login"}));
    EXPECT_EQ(d->windowTitle(), "Vantrel v7.3");
    // One langChange causes exactly one applylanguage call on the host.
    EXPECT_EQ(host.languages, 1);

    d->lang->setCurrentIndex(2);
    d->langChange();
    EXPECT_EQ(d->sLabel2->text(), traditional("密  码:"));
    EXPECT_EQ(d->btn_login->text(), traditional("登  录"));
    EXPECT_EQ(d->sGroupBox1->title(), traditional("登录"));

    d->langDblClick();  // from Traditional: Simplified, not English
    EXPECT_EQ(d->lang->currentIndex(), 0);
    // The session language follows the combo as index plus one: index 0 gives 1, index 1 gives 2.
    EXPECT_EQ(t.session.language, 1);
    EXPECT_EQ(d->btn_login->text(), "登  录");
    d->langDblClick();
    EXPECT_EQ(d->lang->currentIndex(), 1);
    EXPECT_EQ(t.session.language, 2);
}

TEST_F(LoginTest, SwitchingLanguageReplacesAFailureText) {
    userreply = "error";
    auto d = open();
    signin(*d);
    // A refused sign-in leaves its failure text in Label3.
    EXPECT_EQ(d->Label3->text(), "用户名或密码错误");
    d->lang->setCurrentIndex(1);
    d->langChange();
    // A language change rewrites Label3 with the welcome text and drops the failure message.
    EXPECT_EQ(d->Label3->text(), "Welcome to use Vantrel v7.3");
}

TEST_F(LoginTest, NoticeBoardOpensBesideTheDialogAndFollowsIt) {
    auto d = open();
    // The notice board waits for the dialog to be visible, so time passing while hidden opens
    // nothing.
    t.loop.advance(3000);
    EXPECT_EQ(d->noticeboard(), nullptr);  // not visible yet: nothing opens
    d->show();
    // One second after show() the board opens 355 pixels right of the dialog frame's left edge,
    // sets noticeflag to "2" and creates two web views: the banner page on the first host and the
    // notice page on the second.
    t.loop.advance(1000);
    ASSERT_NE(d->noticeboard(), nullptr);
    EXPECT_TRUE(d->noticeboard()->isVisible());
    EXPECT_EQ(d->noticeboard()->windowTitle(), "公告栏");
    EXPECT_EQ(d->noticeboard()->x(), d->frameGeometry().left() + 355);
    EXPECT_EQ(t.session.noticeflag, "2");
    ASSERT_GE(t.webviews.size(), 2u);
    EXPECT_EQ(t.webviews[0]->visited, QStringList{"http://127.0.0.1:1/zelclient73/top.htm"});
    EXPECT_EQ(t.webviews[1]->visited, QStringList{"http://127.0.0.1:2/zelclient73/right.htm"});
    // Moving the dialog moves the board with it, keeping the same offset and the same top.
    d->move(d->x() + 40, d->y() + 30);
    EXPECT_EQ(d->noticeboard()->x(), d->frameGeometry().left() + 355);
    EXPECT_EQ(d->noticeboard()->y(), d->frameGeometry().top());
    t.loop.advance(5000);
    EXPECT_EQ(t.webviews.size(), 2u);  // opened once

    signin(*d);
    // A successful sign-in closes the board.
    EXPECT_EQ(d->noticeboard(), nullptr);  // gone with the successful sign-in
}

}  // namespace
}  // namespace vantrel::ui
