// The sign-in exchanges of the protocol client against the reference account service,
// run in-process on loopback: node check, user check with failover, line list.
#include <gtest/gtest.h>

#include <filesystem>

#include "referenceservice.h"
#include "app/configuration.h"
#include "protocol/tokens.h"
#include "service/accountservice.h"
#include "service/linelistdocument.h"
#include "support/cannedserver.h"

namespace vantrel {
namespace {

using testing::RefusingPort;

// Each test gets its own temporary folder and a reference account service on ephemeral ports,
// seeded with the demo account. The three endpoint hosts are pointed at that service.
class ReferenceSignIn : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep the folders of parallel or repeated runs apart,
        // and any leftover folder is removed first.
        folder = std::filesystem::path(::testing::TempDir()) /
                 ("signin-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        server::ServiceOptions o;
        o.database = (folder / "service.db").string();
        o.ports = server::ServicePorts::ephemeral();
        o.strength = server::HashStrength::minimal;
        service = std::make_unique<server::AccountService>(o);
        server::seeddemo(service->store(), o);
        service->start();
        endpoints.nodecheckhost = service->hostfor(service->ports().nodecheck);
        endpoints.backupservicehost = service->hostfor(service->ports().backup);
        endpoints.accounthost = service->hostfor(service->ports().account);
    }

    void TearDown() override {
        // The service is destroyed before its folder and database file are removed.
        service.reset();
        std::filesystem::remove_all(folder);
    }

    // Steps 3, 5, 7 and 12 of a sign-in, as the login window runs them.
    LineListDocument signin(SessionState& s, const std::string& user, const std::string& pass) {
        // The view token is derived from the credentials before the node check. loginuser,
        // loginpass and accountinfo are set only after the user check, and the line list is
        // fetched last. A failed EXPECT here does not stop the steps that follow.
        s.viewtoken = protocol::viewtoken(user, pass);
        EXPECT_NE(nodecheck(s, endpoints, *http), NodeCheckResult::failed);
        UserCheck check = usercheck(s, *http, user, pass);
        EXPECT_EQ(check.result, UserCheckResult::accepted) << check.body;
        s.loginuser = user;
        s.loginpass = pass;
        s.accountinfo = check.body;
        return LineListDocument(fetchlinelist(s, *http));
    }

    std::filesystem::path folder;
    std::unique_ptr<server::AccountService> service;
    EndpointSettings endpoints;
    std::unique_ptr<platform::Http> http = platform::makecurlhttp("UTF-8");
    const std::string user = "demo";
    const std::string pass = "demo1234";
};

TEST_F(ReferenceSignIn, DemoAccountSignsInInEveryLanguage) {
    // Each language, numbered 0 to 3, gets a fresh SessionState, so no session field carries over
    // from one language to the next.
    for (InterfaceLanguage language : {0, 1, 2, 3}) {
        SessionState s;
        s.language = language;
        LineListDocument lines = signin(s, user, pass);
        // After a node check on the primary host, the main host is the service's own host and the
        // backup host is the configured backup service host.
        EXPECT_EQ(s.mainhost, service->mainhost());
        EXPECT_EQ(s.backuphost, endpoints.backupservicehost);
        EXPECT_EQ(versiondecision(s), UpdateDecision::none);
        EXPECT_EQ(s.reportinterval, "218000");
        EXPECT_FALSE(s.peerip.empty());
        EXPECT_FALSE(s.accountinfo.empty());
        EXPECT_FALSE(lines.empty()) << "language " << language;
        // The refresh URL built from the signed-in session must also return non-empty text.
        EXPECT_FALSE(fetchurltext(*http, linelistrefreshurl(s)).empty());
    }
}

// A wrong password and an unknown user must both be classified as refused, not as failed.
TEST_F(ReferenceSignIn, RefusalsAreClassified) {
    SessionState s;
    ASSERT_EQ(nodecheck(s, endpoints, *http), NodeCheckResult::primary);
    EXPECT_EQ(usercheck(s, *http, user, "wrong").result, UserCheckResult::refused);
    EXPECT_EQ(usercheck(s, *http, "nobody", pass).result, UserCheckResult::refused);
    // Blanks around the typed texts do not matter.
    EXPECT_EQ(usercheck(s, *http, " demo ", "\tdemo1234 ").result, UserCheckResult::accepted);
}

// With the node check host refusing connections, the check swaps roles: the backup service host
// becomes main, the service's host becomes backup, and a full sign-in still succeeds.
TEST_F(ReferenceSignIn, NodeCheckFallsBackToTheBackupServiceHost) {
    RefusingPort dead;
    endpoints.nodecheckhost = dead.host();
    SessionState s;
    EXPECT_EQ(nodecheck(s, endpoints, *http), NodeCheckResult::backup);
    EXPECT_EQ(s.mainhost, endpoints.backupservicehost);
    EXPECT_EQ(s.backuphost, service->mainhost());
    EXPECT_FALSE(signin(s, user, pass).empty());
}

// The main host is pointed at a refusing port after a good node check. The user check must then
// reach the backup and promote it to main host, and the line list is fetched from there.
TEST_F(ReferenceSignIn, UserCheckFailsOverAndStaysOnTheBackup) {
    SessionState s;
    ASSERT_EQ(nodecheck(s, endpoints, *http), NodeCheckResult::primary);
    RefusingPort dead;
    s.mainhost = dead.host();
    s.backuphost = service->mainhost();
    s.viewtoken = protocol::viewtoken(user, pass);
    s.loginuser = user;
    EXPECT_EQ(usercheck(s, *http, user, pass).result, UserCheckResult::accepted);
    EXPECT_EQ(s.mainhost, service->mainhost());
    EXPECT_FALSE(LineListDocument(fetchlinelist(s, *http)).empty());
}

// Replacing the view token after a successful sign-in must make the line list come back with no
// sections.
TEST_F(ReferenceSignIn, WrongViewTokenGetsNoLines) {
    SessionState s;
    signin(s, user, pass);
    s.viewtoken = "00000000";
    EXPECT_TRUE(LineListDocument(fetchlinelist(s, *http)).empty());
}

}  // namespace
}  // namespace vantrel
