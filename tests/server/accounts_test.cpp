// The account dialogs' endpoints: registration, top-up with pre-paid cards, password change.
#include <gmock/gmock.h>

#include "servicefixture.h"

namespace vantrel::server::testing {
namespace {

using ::testing::HasSubstr;

namespace paths = protocol::paths;

// Builds a registration body from raw values, except the OS name. That value is already
// form-encoded (+ for a space, %2F for a slash) and must be stored decoded in profiles.
struct RegistrationForm {
    std::string user = "newuser1", pass = "secret1", confirm = "secret1";
    std::string truename, mobile = "13800000000", email, qq, address;

    std::string body() const {
        return "UserID=" + user + "&Upassword=" + pass + "&Upassword2=" + confirm +
               "&User_True=" + truename + "&User_Mobile=" + mobile + "&Email_Address=" + email +
               "&User_QQ=" + qq + "&User_Address=" + address +
               "&usersid=S-1-5-21-1000&usermac=00-11-22-33-44-55&userpcname=desk" +
               "&userosname=Debian+GNU%2FLinux+12";
    }
};

class Accounts : public ServiceTest {
  protected:
    // Uses the language-1 variant of the sign-in endpoint, whose status lines the tests match
    // against.
    std::string signin(const std::string& user, const std::string& pass) {
        return post(protocol::variantpath(paths::usercheckstem, 1),
                    "UserID=" + user + "&Upassword=" + pass);
    }
    std::string topup(const std::string& user, const std::string& pass, const std::string& card,
                      const std::string& cardpass) {
        return post(std::string(paths::topup), "UserID=" + user + "&Upassword=" + pass +
                                                   "&mycardid=" + card + "&mycardpass=" + cardpass);
    }
    std::string changepassword(const std::string& user, const std::string& old,
                               const std::string& p1, const std::string& p2) {
        return post(std::string(paths::password), "UserID=" + user + "&Upassword=" + old +
                                                      "&Upassword1=" + p1 + "&Upassword2=" + p2);
    }
    // Counts every account row; the tests use it to show that a refused request created nothing.
    long long accounts() { return scalar("SELECT COUNT(*) FROM accounts"); }
};

TEST_F(Accounts, RegistrationCreatesATrialAccountThatCanSignIn) {
    RegistrationForm f;
    EXPECT_EQ(post(std::string(paths::registration), f.body()), "ok");
    // The newly registered credentials must be able to sign in at once.
    EXPECT_THAT(signin(f.user, f.pass), HasSubstr("剩余1天0小时，剩余使用时间1小时0分钟"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM profiles WHERE mobile = '13800000000' AND "
                     "osname = 'Debian GNU/Linux 12'"),
              1);
    // Reply 2 marks a name that is taken, both for the account just made and for the existing demo
    // account, which keeps working with its own password.
    EXPECT_EQ(post(std::string(paths::registration), f.body()), "2");
    f.user = "demo";
    EXPECT_EQ(post(std::string(paths::registration), f.body()), "2");
    EXPECT_EQ(signin("demo", "demo1234").substr(0, 3), "到");  // the old account is untouched
}

TEST_F(Accounts, RegistrationRefusesWhatTheDialogWouldHaveRefused) {
    long long before = accounts();
    // Each body starts from the valid form and changes one field, so each refusal comes from that
    // field alone.
    auto with = [](auto change) {
        RegistrationForm f;
        change(f);
        return f.body();
    };
    // The refused cases are: a name with an underscore, an empty name, a non-ASCII name, a
    // five-character password, a mismatched confirmation, an empty mobile and a 40-character name.
    for (const std::string& body :
         {with([](auto& f) { f.user = "bad_name"; }), with([](auto& f) { f.user = ""; }),
          with([](auto& f) { f.user = "%E4%B8%AD"; }),
          with([](auto& f) { f.pass = f.confirm = "12345"; }),
          with([](auto& f) { f.confirm = "secret2"; }), with([](auto& f) { f.mobile = ""; }),
          with([](auto& f) { f.user = std::string(40, 'a'); })}) {
        EXPECT_EQ(post(std::string(paths::registration), body), "error") << body;
    }
    EXPECT_EQ(accounts(), before);
}

class RegistrationClosed : public Accounts {
    // configure is the fixture's hook for service options; closing registration makes the endpoint
    // reply 1.
    void configure(ServiceOptions& o) override { o.registrationopen = false; }
};

TEST_F(RegistrationClosed, RepliesOneAndCreatesNothing) {
    long long before = accounts();
    EXPECT_EQ(post(std::string(paths::registration), RegistrationForm{}.body()), "1");
    EXPECT_EQ(accounts(), before);
}

TEST_F(Accounts, TopUpCreditsACardOnceAndOnlyWithBothPasswords) {
    store().addcard(NewCard{"900001", "cardpass", 10, 0, now - 1});  // already expired
    std::int64_t expires = store().account("demo")->expires;
    // Top-up replies are 1 for a wrong account password or an unknown user, 2 for a wrong, unknown
    // or spent card, 3 for an expired card, and ok on success. None of the failures moves the
    // expiry.
    EXPECT_EQ(topup("demo", "wrong", "100001", "card1234"), "1");
    EXPECT_EQ(topup("nobody", "demo1234", "100001", "card1234"), "1");
    EXPECT_EQ(topup("demo", "demo1234", "100001", "wrong"), "2");
    EXPECT_EQ(topup("demo", "demo1234", "999999", "card1234"), "2");
    EXPECT_EQ(topup("demo", "demo1234", "900001", "cardpass"), "3");
    EXPECT_EQ(store().account("demo")->expires, expires);

    EXPECT_EQ(topup("demo", "demo1234", "100001", "card1234"), "ok");
    // Card 100001 adds 30 days to the current expiry, which is 2592000 seconds.
    EXPECT_EQ(store().account("demo")->expires, expires + 30 * 86400);
    EXPECT_EQ(topup("demo", "demo1234", "100001", "card1234"), "2");  // spent
    EXPECT_EQ(store().account("demo")->expires, expires + 30 * 86400);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM cards WHERE usedby IS NOT NULL"), 1);
}

TEST_F(Accounts, TopUpRevivesAnExpiredTrialFromToday) {
    store().addaccount(NewAccount{"trial", "trialpass", now - 86400, 3600, 1, true});
    EXPECT_EQ(signin("trial", "trialpass"), "expire");
    EXPECT_EQ(topup("trial", "trialpass", "100002", "card5678"), "ok");  // 7 days, 10 hours
    AccountInfo a = *store().account("trial");
    // An expired account restarts from now, not from its old expiry, giving now + 604800. The 10
    // hours add 36000 seconds to the 3600 quota, which gives 39600.
    EXPECT_EQ(a.expires, now + 7 * 86400);
    EXPECT_EQ(a.quota, 3600 + 10 * 3600);
    EXPECT_EQ(topup("trial", "trialpass", "100001", "card1234"), "ok");  // no hours: no limit
    // A card without hours resets the quota to 0 instead of adding to it.
    EXPECT_EQ(store().account("trial")->quota, 0);
}

TEST_F(Accounts, PasswordChangeMovesEveryTokenToTheNewPassword) {
    // Reply 1 means a wrong old password or an unknown user; error means a new password that is
    // too short or doesn't match. The old password keeps working until a change succeeds.
    EXPECT_EQ(changepassword("demo", "wrong", "newpass1", "newpass1"), "1");
    EXPECT_EQ(changepassword("nobody", "demo1234", "newpass1", "newpass1"), "1");
    EXPECT_EQ(changepassword("demo", "demo1234", "short", "short"), "error");
    EXPECT_EQ(changepassword("demo", "demo1234", "newpass1", "newpass2"), "error");
    EXPECT_EQ(signin("demo", "demo1234").substr(0, 3), "到");

    EXPECT_EQ(changepassword("demo", "demo1234", "newpass1", "newpass1"), "ok");
    EXPECT_EQ(signin("demo", "demo1234"), "error");
    EXPECT_EQ(signin("demo", "newpass1").substr(0, 3), "到");
    std::string list = protocol::variantpath(paths::lineliststem, 1);
    // The line list answers empty to a view token built from the old password and non-empty to one
    // built from the new password, so the stored view token was replaced.
    EXPECT_EQ(get(list + "?viewstr=" + protocol::viewtoken("demo", "demo1234") + "&&viewuser=demo"),
              "");
    EXPECT_NE(get(list + "?viewstr=" + protocol::viewtoken("demo", "newpass1") + "&&viewuser=demo"),
              "");
    // The check code that ipcheck compares against must also follow the new password; a matching
    // code gets owncredentialscode back.
    EXPECT_EQ(post(std::string(paths::ipcheck),
                   "serverip=127.0.0.23&username=demo&Upassword=x"
                   "&checkcode=" +
                       checkcodeof("demo", "newpass1")),
              protocol::owncredentialscode);
    // Nothing in the database holds the password itself.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM accounts WHERE pwhash LIKE '%newpass1%' OR "
                     "viewtoken LIKE '%newpass1%' OR checkcode LIKE '%newpass1%'"),
              0);
    // Every account, whether seeded or changed, must store an Argon2id hash.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM accounts WHERE pwhash LIKE '$argon2id$%'"), accounts());
}

}  // namespace
}  // namespace vantrel::server::testing
