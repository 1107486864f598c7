// The protocol client: endpoints and language variants, the node check and its fallback,
// the version decision, the user check with failover, and the line-list request, checked
// on the wire against scripted servers on loopback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "app/configuration.h"
#include "service/accountservice.h"
#include "support/cannedserver.h"

namespace vantrel {
namespace {

using platform::FormFields;
using platform::HttpError;
using ::testing::_;
using testing::CannedReply;
using testing::CannedRequest;
using testing::CannedServer;
using ::testing::ElementsAre;
using testing::RefusingPort;
using ::testing::Return;
using ::testing::Throw;
using Clock = std::chrono::steady_clock;

// Pieces are separated by '|': two dash-joined addresses, then version-flag-piece-interval, then
// the service host, then the download URL in parentheses, then a trailing piece. The first test
// below shows where each piece lands.
const std::string examplebody =
    "203.0.113.7-198.51.100.20|7.3-1-x-218000|service.example.net:8005|(http://dl.example.net/"
    "setup.exe)|tail";

// --- endpoints ----------------------------------------------------------------------------

TEST(Endpoints, LanguageVariantsAndTheDoubleAmpersand) {
    // Languages 2 and 3 add a suffix to every variant path; 0, 1 and 4 use the plain path.
    struct Case {
        InterfaceLanguage language;
        const char* suffix;
    };
    for (const Case& c : {Case{0, ""}, Case{1, ""}, Case{2, "_en"}, Case{3, "_tw"}, Case{4, ""}}) {
        SessionState s;
        s.language = c.language;
        s.mainhost = "10.1.2.3:8005";
        s.viewtoken = "0a1b2c3d";
        s.loginuser = "alice";
        std::string sfx = c.suffix;
        // The line-list URL puts a double ampersand between viewstr and viewuser, and the test
        // expects exactly that.
        EXPECT_EQ(linelisturl(s), "http://10.1.2.3:8005/sysadmin/useradmin/vpnlistzel73" + sfx +
                                      ".php?viewstr=0a1b2c3d&&viewuser=alice");
        EXPECT_EQ(linelistrefreshurl(s),
                  "http://10.1.2.3:8005/sysadmin/useradmin/flushvpnlistzel73" + sfx +
                      ".php?viewstr=0a1b2c3d&&viewuser=alice");
        EXPECT_EQ(usercheckpath(c.language), "/sysadmin/useradmin/usercheckzel73" + sfx + ".php");
        EXPECT_EQ(datecheckpath(c.language), "/sysadmin/useradmin/datecheckzel73" + sfx + ".php");
    }
}

// Each character of the user name that has a meaning in a query is percent-encoded: space %20, &
// %26, = %3D, # %23, + %2B, % %25, / %2F. The non-ASCII characters stay as they are in this string
// form, so the name cannot add or end a query field.
TEST(Endpoints, UserNameCannotBreakTheQuery) {
    SessionState s;
    s.mainhost = "h:1";
    s.viewtoken = "0a1b2c3d";
    s.loginuser = "a b&viewuser=x#y+%z/用户";
    EXPECT_EQ(linelisturl(s),
              "http://h:1/sysadmin/useradmin/vpnlistzel73.php?viewstr=0a1b2c3d&&viewuser="
              "a%20b%26viewuser%3Dx%23y%2B%25z%2F用户");
}

// --- the GET and POST shapes, with a recording HTTP layer ------------------------------

class RecordingHttp : public platform::Http {
  public:
    // get takes a URL, a time-out in ms and a user agent. postform takes a URL, ordered fields and
    // a time-out.
    MOCK_METHOD(std::string, get, (const std::string&, std::uint32_t, std::string_view),
                (override));
    MOCK_METHOD(std::string, postform, (const std::string&, const FormFields&, std::uint32_t),
                (override));
};

// The three calls meet a body, an HttpError and a plain runtime_error, in that order. fetchurltext
// returns the body on success and an empty string for either error, and always asks with 30000 ms
// and the same agent.
TEST(Shapes, FetchUsesThirtySecondsAndItsAgentAndSwallowsEveryError) {
    RecordingHttp http;
    EXPECT_CALL(http, get("http://h/x", 30000u, std::string_view("iisuser_class")))
        .WillOnce(Return("body"))
        .WillOnce(Throw(HttpError(HttpError::Kind::timeout, "t")))
        .WillOnce(Throw(std::runtime_error("anything")));
    EXPECT_EQ(fetchurltext(http, "http://h/x"), "body");
    EXPECT_EQ(fetchurltext(http, "http://h/x"), "");
    EXPECT_EQ(fetchurltext(http, "http://h/x"), "");
}

// Spaces, tabs, CR and LF are trimmed from both ends of each value, while the inner space of "pw
// x" is kept. Language 2 picks the _en path, and the time-out is 2000 ms.
TEST(Shapes, UserCheckPostsTrimmedFieldsInOrderWithTwoSeconds) {
    RecordingHttp http;
    SessionState s;
    s.mainhost = "m:1";
    s.language = 2;
    FormFields expected = {{"UserID", "bob"}, {"Upassword", "pw x"}};
    EXPECT_CALL(http,
                postform("http://m:1/sysadmin/useradmin/usercheckzel73_en.php", expected, 2000u))
        .WillOnce(Return("status text"));
    UserCheck c = usercheck(s, http, " \tbob\r\n", "  pw x ");
    // "status text" is none of the special bodies, so it classifies as accepted.
    EXPECT_EQ(c.result, UserCheckResult::accepted);
    EXPECT_EQ(c.body, "status text");
}

// Plain postform has no failover, so a 500 status reaches the caller as an HttpError.
TEST(Shapes, PostWithoutFailoverRaisesToTheCaller) {
    CannedServer server([](const CannedRequest&) { return CannedReply::text("", 500); });
    auto http = platform::makecurlhttp("UTF-8");
    EXPECT_THROW(postform(*http, server.url("/sysadmin/useradmin/ipcheckzel73.php"),
                          {{"serverip", "1.2.3.4"}}, connectreadtimeoutms),
                 HttpError);
}

// --- node check ----------------------------------------------------------------------------

TEST(NodeCheckReply, ExampleBodyFillsTheSession) {
    // The addresses split on '-' into peer and bypass. The second piece gives version 7.3, flag 1
    // and interval 218000. The parentheses are cut from the URL, and the host is returned.
    SessionState s;
    EXPECT_EQ(applynodecheckreply(s, examplebody), "service.example.net:8005");
    EXPECT_EQ(s.peerip, "203.0.113.7");
    EXPECT_EQ(s.bypassip, "198.51.100.20");
    EXPECT_EQ(s.latestversion, "7.3");
    EXPECT_EQ(s.updateflag, "1");
    EXPECT_EQ(s.reportinterval, "218000");
    EXPECT_EQ(s.downloadurl, "http://dl.example.net/setup.exe");
    // Version 7.3 is not the update version, so the decision is none.
    EXPECT_EQ(versiondecision(s), UpdateDecision::none);
}

TEST(NodeCheckReply, LeadingSeparatorShiftsEveryFieldLeft) {
    SessionState s;
    // The addresses are missing: the empty first piece is dropped and the version field is
    // read as the addresses.
    std::string host = applynodecheckreply(
        s, "|7.3-1-x-218000|service.example.net:8005|(http://dl.example.net/setup.exe)|tail");
    // The pieces become "7.3-1-x-218000", the host, "(url)" and "tail". The first of these is
    // split on '-' as if it held the addresses.
    EXPECT_EQ(s.peerip, "7.3");
    EXPECT_EQ(s.bypassip, "1");
    // The host piece has no dash, so it becomes the version whole, and the flag and interval are
    // left empty.
    EXPECT_EQ(s.latestversion, "service.example.net:8005");
    EXPECT_EQ(s.updateflag, "");
    EXPECT_EQ(s.reportinterval, "");
    // The returned host keeps its parentheses, because only the download URL has them cut.
    EXPECT_EQ(host, "(http://dl.example.net/setup.exe)");
    EXPECT_EQ(s.downloadurl, "tail");  // no parentheses: both cuts keep it whole
}

// "7.4--x-5000" splits into 7.4, x and 5000 once the empty piece is dropped. There is then no
// fourth piece, so the interval stays empty. The URL "u" loses its parentheses.
TEST(NodeCheckReply, EmptyPartsShiftLaterParts) {
    SessionState s;
    applynodecheckreply(s, "1.1.1.1-2.2.2.2|7.4--x-5000|h:8005|(u)");
    EXPECT_EQ(s.latestversion, "7.4");
    EXPECT_EQ(s.updateflag, "x");  // the empty flag is dropped and "x" moves into its place
    EXPECT_EQ(s.reportinterval, "");
    EXPECT_EQ(s.downloadurl, "u");
}

// Only a version of exactly "7.4" gives an update. With it, flag "3" is compulsory and any other
// flag, including an empty one, is optional. "7.4 " with a trailing space gives none.
TEST(VersionDecision, OnlyExactlySevenPointFourIsAnUpdate) {
    struct Case {
        const char* version;
        const char* flag;
        UpdateDecision decision;
    };
    for (const Case& c :
         {Case{"7.4", "1", UpdateDecision::optional}, Case{"7.4", "", UpdateDecision::optional},
          Case{"7.4", "3", UpdateDecision::compulsory}, Case{"7.5", "3", UpdateDecision::none},
          Case{"7.3", "3", UpdateDecision::none}, Case{"7.4 ", "3", UpdateDecision::none},
          Case{"", "3", UpdateDecision::none}}) {
        SessionState s;
        s.latestversion = c.version;
        s.updateflag = c.flag;
        EXPECT_EQ(versiondecision(s), c.decision) << c.version << "/" << c.flag;
    }
}

struct NodeCheckCase {
    const char* name;
    // A host without a canned reply is pointed at a refusing port.
    std::optional<CannedReply> primary;  // nullopt: refused
    std::optional<CannedReply> backup;
    NodeCheckResult result;
};

// The backup service host is asked only after the primary fails by connection, error status or
// empty body. If both fail, the result is failed.
TEST(NodeCheck, PrimaryThenBackupServiceHost) {
    const NodeCheckCase cases[] = {
        {"primary answers", CannedReply::text(examplebody), CannedReply::text("unused"),
         NodeCheckResult::primary},
        {"primary refused", std::nullopt, CannedReply::text(examplebody), NodeCheckResult::backup},
        {"primary error status", CannedReply::text(examplebody, 503),
         CannedReply::text(examplebody), NodeCheckResult::backup},
        {"primary empty body", CannedReply::text(""), CannedReply::text(examplebody),
         NodeCheckResult::backup},
        {"both refused", std::nullopt, std::nullopt, NodeCheckResult::failed},
        {"both empty", CannedReply::text(""), CannedReply::text(""), NodeCheckResult::failed},
    };
    auto http = platform::makecurlhttp("UTF-8");
    for (const NodeCheckCase& c : cases) {
        // A fresh refusing port is made per case, so any host the case leaves out refuses
        // connections.
        RefusingPort refused;
        std::optional<CannedServer> primary, backup;
        EndpointSettings endpoints;
        endpoints.nodecheckhost = endpoints.backupservicehost = refused.host();
        if (c.primary) {
            primary.emplace([&](const CannedRequest&) { return *c.primary; });
            endpoints.nodecheckhost = primary->host();
        }
        if (c.backup) {
            backup.emplace([&](const CannedRequest&) { return *c.backup; });
            endpoints.backupservicehost = backup->host();
        }
        SessionState s;
        s.mainhost = "before";
        s.backuphost = "before";
        EXPECT_EQ(nodecheck(s, endpoints, *http), c.result) << c.name;
        // Success on the primary takes the main host from the reply and keeps the backup service
        // host as backup. The backup server is never asked.
        switch (c.result) {
            case NodeCheckResult::primary:
                EXPECT_EQ(s.mainhost, "service.example.net:8005") << c.name;
                EXPECT_EQ(s.backuphost, endpoints.backupservicehost) << c.name;
                EXPECT_EQ(backup->requestcount(), 0u) << c.name;
                break;
            // Success on the backup swaps the roles: the backup service host becomes the main
            // host, and the host from the reply becomes the backup.
            case NodeCheckResult::backup:
                EXPECT_EQ(s.mainhost, endpoints.backupservicehost) << c.name;
                EXPECT_EQ(s.backuphost, "service.example.net:8005") << c.name;
                break;
            // A failed check changes nothing in the session, not even the peer address.
            case NodeCheckResult::failed:
                EXPECT_EQ(s.mainhost, "before") << c.name;
                EXPECT_EQ(s.backuphost, "before") << c.name;
                EXPECT_EQ(s.peerip, "") << c.name;
                break;
        }
        if (c.result != NodeCheckResult::failed) {
            EXPECT_EQ(s.reportinterval, "218000") << c.name;
            EXPECT_EQ(s.downloadurl, "http://dl.example.net/setup.exe") << c.name;
        }
        // Every server that was asked got a GET to the node check path with the same agent as
        // plain fetches.
        for (CannedServer* server : {primary ? &*primary : nullptr, backup ? &*backup : nullptr}) {
            if (!server) continue;
            for (const CannedRequest& r : server->requests()) {
                EXPECT_EQ(r.method, "GET");
                EXPECT_EQ(r.target, "/sysadmin/useradmin/netcheckzel73.php");
                EXPECT_EQ(r.header("User-Agent"), "iisuser_class");
            }
        }
    }
}

// --- user check -----------------------------------------------------------------------------

TEST(UserCheckReply, WholeBodyComparedExactly) {
    struct Case {
        std::string body;
        UserCheckResult result;
    };
    const Case cases[] = {
        {"", UserCheckResult::noreply},
        {"error", UserCheckResult::refused},
        {"expire", UserCheckResult::expired},
        {"useup", UserCheckResult::usedup},
        {"error\n", UserCheckResult::accepted},
        {"error\r\n", UserCheckResult::accepted},
        {" error", UserCheckResult::accepted},
        {"Error", UserCheckResult::accepted},
        {"expired", UserCheckResult::accepted},
        {std::string("useup\0", 6), UserCheckResult::accepted},
        {"到期时间：2025-01-01", UserCheckResult::accepted},
    };
    // Only the four exact bodies are special. Anything else that is not empty counts as accepted:
    // a trailing newline, a leading space, other letter case, a longer word or a trailing NUL. The
    // NUL case builds its string with an explicit length of 6 so the NUL is kept.
    for (const Case& c : cases) EXPECT_EQ(classifyusercheck(c.body), c.result) << c.body;
}

struct FailoverCase {
    const char* name;
    std::optional<CannedReply> primary;  // nullopt: refused
    std::optional<CannedReply> backup;
    UserCheckResult result;
    // Whether the main host ends equal to the old backup host.
    bool movedtobackup;
};

// A silent reply never answers, so the client waits out its full time-out.
CannedReply silentreply() {
    return CannedReply::silent();
}

// The backup is tried only when the primary fails by connection, error status or time-out. Content
// from the primary, such as "error" or an empty body, is final. A backup error status gives
// noreply and leaves the main host unchanged.
TEST(UserCheck, FailoverTable) {
    const FailoverCase cases[] = {
        {"primary accepts", CannedReply::text("primary says ok"), CannedReply::text("backup"),
         UserCheckResult::accepted, false},
        {"primary refuses the account", CannedReply::text("error"), CannedReply::text("backup"),
         UserCheckResult::refused, false},
        {"primary answers empty", CannedReply::text(""), CannedReply::text("backup"),
         UserCheckResult::noreply, false},
        {"primary refused, backup answers", std::nullopt, CannedReply::text("backup says ok"),
         UserCheckResult::accepted, true},
        {"primary error status, backup answers", CannedReply::text("x", 500),
         CannedReply::text("expire"), UserCheckResult::expired, true},
        {"primary silent past the time-out, backup answers", silentreply(),
         CannedReply::text("backup says ok"), UserCheckResult::accepted, true},
        {"primary refused, backup error status", std::nullopt, CannedReply::text("x", 404),
         UserCheckResult::noreply, false},
        {"both down", std::nullopt, std::nullopt, UserCheckResult::noreply, false},
    };
    auto http = platform::makecurlhttp("UTF-8");
    for (const FailoverCase& c : cases) {
        RefusingPort refused;
        std::optional<CannedServer> primary, backup;
        SessionState s;
        s.language = 3;
        // Both hosts default to a refusing port. Servers then replace whichever sides the case
        // scripts.
        s.mainhost = s.backuphost = refused.host();
        if (c.primary) {
            primary.emplace([&](const CannedRequest&) { return *c.primary; });
            s.mainhost = primary->host();
        }
        if (c.backup) {
            backup.emplace([&](const CannedRequest&) { return *c.backup; });
            s.backuphost = backup->host();
        }
        // The hosts are recorded before the call so that the move to the backup can be checked
        // afterwards.
        const std::string oldmain = s.mainhost, oldbackup = s.backuphost;

        auto start = Clock::now();
        UserCheck check = usercheck(s, *http, "alice", "s3cret");
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);

        EXPECT_EQ(check.result, c.result) << c.name;
        EXPECT_EQ(s.mainhost, c.movedtobackup ? oldbackup : oldmain) << c.name;
        EXPECT_EQ(s.backuphost, oldbackup) << c.name;
        EXPECT_LT(ms.count(), 3000) << c.name;  // one 2000 ms time-out at most
        if (c.primary && c.primary->kind == CannedReply::Kind::silent) {
            // A silent primary must cost the full 2000 ms time-out, allowing 50 ms of timer slack.
            EXPECT_GE(ms.count(), 1950) << c.name;
        }
        // Same fields, same order, to the same variant path on whichever host was asked.
        for (CannedServer* server : {primary ? &*primary : nullptr, backup ? &*backup : nullptr}) {
            if (!server) continue;
            for (const CannedRequest& r : server->requests()) {
                EXPECT_EQ(r.target, "/sysadmin/useradmin/usercheckzel73_tw.php") << c.name;
                EXPECT_EQ(r.body, "UserID=alice&Upassword=s3cret") << c.name;
                EXPECT_EQ(r.header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
            }
        }
        // The backup must be asked exactly when the primary failed and a backup exists. Failure
        // here means refused, silent, or a reply whose bytes do not start with a 200 status line.
        bool backupasked = backup && backup->requestcount() > 0;
        bool primaryfailed = !c.primary || c.primary->kind == CannedReply::Kind::silent ||
                             c.primary->bytes.rfind("HTTP/1.1 200", 0) != 0;
        EXPECT_EQ(backupasked, primaryfailed && c.backup.has_value()) << c.name;
    }
}

// After failover the backup stays the main host. The list fetch and the later failover request
// both go there, so the backup sees exactly three requests: user check, list and date check.
TEST(UserCheck, AfterFailoverEverySessionRequestGoesToTheBackup) {
    auto http = platform::makecurlhttp("UTF-8");
    RefusingPort deadprimary;
    CannedServer backup([](const CannedRequest& r) {
        // Any path that does not contain "usercheck", the date check included, gets the list text,
        // which is why the date check returns that same text.
        if (r.path().find("usercheck") != std::string::npos) return CannedReply::text("ok");
        return CannedReply::text("[Area]\nline=1,2,3,4,5\n");
    });
    SessionState s;
    s.mainhost = deadprimary.host();
    s.backuphost = backup.host();
    s.loginuser = "alice";
    s.viewtoken = "0a1b2c3d";
    EXPECT_EQ(usercheck(s, *http, "alice", "pw").result, UserCheckResult::accepted);
    EXPECT_EQ(s.mainhost, backup.host());

    EXPECT_EQ(fetchlinelist(s, *http), "[Area]\nline=1,2,3,4,5\n");
    // A later failover-capable request tries the (new) main host first and succeeds there.
    EXPECT_EQ(postwithfailover(s, *http, datecheckpath(0), {{"UserID", "alice"}}),
              "[Area]\nline=1,2,3,4,5\n");
    auto requests = backup.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].target,
              "/sysadmin/useradmin/vpnlistzel73.php?viewstr=0a1b2c3d&&viewuser=alice");
    EXPECT_EQ(requests[2].target, "/sysadmin/useradmin/datecheckzel73.php");
}

// --- line list ------------------------------------------------------------------------------

TEST(LineList, RequestOnTheWireAndEmptyOnFailure) {
    // Language 2 selects the _en list path. The request is a GET with the same agent as plain
    // fetches.
    CannedServer server([](const CannedRequest&) { return CannedReply::text("[A]\nx=1\n"); });
    auto http = platform::makecurlhttp("UTF-8");
    SessionState s;
    s.mainhost = server.host();
    s.language = 2;
    s.viewtoken = "89abcdef";
    s.loginuser = "bob";
    EXPECT_EQ(fetchlinelist(s, *http), "[A]\nx=1\n");
    CannedRequest r = server.requests().at(0);
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, "/sysadmin/useradmin/vpnlistzel73_en.php?viewstr=89abcdef&&viewuser=bob");
    EXPECT_EQ(r.header("User-Agent"), "iisuser_class");

    // The same server now answers 500. Both an error status and a refused connection give an empty
    // list.
    server.sethandler([](const CannedRequest&) { return CannedReply::text("[A]\nx=1\n", 500); });
    EXPECT_EQ(fetchlinelist(s, *http), "");
    RefusingPort refused;
    s.mainhost = refused.host();
    EXPECT_EQ(fetchlinelist(s, *http), "");
}

}  // namespace
}  // namespace vantrel
