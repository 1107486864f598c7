// The sign-in endpoints, the line lists, the connect request and the web pages, read the way
// the client reads them.
#include <gmock/gmock.h>

#include "app/textfields.h"
#include "protocol/contract.h"
#include "protocol/scrambling.h"
#include "service/linelistdocument.h"
#include "service/linerecord.h"
#include "servicefixture.h"

namespace vantrel::server::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

namespace paths = protocol::paths;

// The values are joined without percent-encoding, so callers pass only values that need none.
std::string form(const std::string& user, const std::string& pass) {
    return "UserID=" + user + "&Upassword=" + pass;
}

class Endpoints : public ServiceTest {};

// The node check reply has exactly four '|' separators, so it has five fields, and none of them
// may be empty.
TEST_F(Endpoints, NodeCheckAnnouncesTheBoundMainHostWithFiveNonEmptyFields) {
    std::string body = get(std::string(paths::nodecheck));
    auto fields = splitfields(body, "|", 5);
    EXPECT_EQ(std::count(body.begin(), body.end(), '|'), 4) << body;
    for (const auto& f : fields) EXPECT_FALSE(f.empty()) << body;
    // The first field holds the requester's address and the bypass address, joined by '-'; by
    // default both are 127.0.0.1.
    auto addresses = splitfields(fields[0], "-", 5);
    EXPECT_EQ(addresses[0], "127.0.0.1");  // the address this request came from
    EXPECT_EQ(addresses[1], "127.0.0.1");
    // UpdateAnnounced shows where these values come from: part 0 is latestversion, part 1 is
    // updateflag and part 3 is reportinterval; these are the defaults.
    auto version = splitfields(fields[1], "-", 5);
    EXPECT_EQ(version[0], "7.3");
    EXPECT_EQ(version[1], "1");
    EXPECT_FALSE(version[2].empty());
    EXPECT_EQ(version[3], "218000");
    // The third field is mainhost, which carries the actual ephemeral main port, and the download
    // URL in the fourth field is built from the same host.
    EXPECT_EQ(fields[2], "127.0.0.1:" + std::to_string(service->ports().main));
    EXPECT_EQ(fields[2], service->mainhost());
    EXPECT_EQ(fields[3], "(http://" + service->mainhost() + "/zelclient73/download.htm)");
}

// Each of the four listeners serves the node check and the sign-in check, and the node check port
// is distinct from the main port.
TEST_F(Endpoints, EveryListenerAnswersEveryEndpoint) {
    ServicePorts p = service->ports();
    for (int port : {p.nodecheck, p.backup, p.account, p.main}) {
        httplib::Client c("127.0.0.1", port);
        auto node = c.Get(std::string(paths::nodecheck).c_str());
        ASSERT_TRUE(node) << port;
        EXPECT_EQ(node->status, 200);
        auto check = c.Post(std::string(paths::usercheckstem).append(".php").c_str(),
                            form(demo, demopass), "application/x-www-form-urlencoded");
        ASSERT_TRUE(check);
        EXPECT_THAT(check->body, HasSubstr("到期时间"));
    }
    EXPECT_NE(p.nodecheck, p.main);
}

class UpdateAnnounced : public ServiceTest {
    // configure runs before the service is built, so these values reach both the check in start
    // and the node check reply.
    void configure(ServiceOptions& o) override {
        o.latestversion = "7.4";
        o.updateflag = "3";
        o.reportinterval = 60000;
        o.bypassaddress = "127.0.0.9";
        o.downloadurl = "http://127.0.0.1/get";
    }
};

TEST_F(UpdateAnnounced, NodeCheckCarriesTheConfiguredValues) {
    auto fields = splitfields(get(std::string(paths::nodecheck)), "|", 5);
    EXPECT_EQ(fields[0], "127.0.0.1-127.0.0.9");
    EXPECT_EQ(splitfields(fields[1], "-", 5)[0], "7.4");
    EXPECT_EQ(splitfields(fields[1], "-", 5)[1], "3");
    EXPECT_EQ(splitfields(fields[1], "-", 5)[3], "60000");
    EXPECT_EQ(fields[3], "(http://127.0.0.1/get)");
}

// The path suffix selects the reply language: none, "_en" or "_tw". A wrong password and an
// unknown name both get "error", so the reply does not reveal which one was wrong.
TEST_F(Endpoints, UserCheckRepliesByLanguageAndAccountState) {
    std::string stem(paths::usercheckstem);
    EXPECT_THAT(
        post(stem + ".php", form(demo, demopass)),
        MatchesRegex("到期时间：[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}，剩余365天0小时"));
    EXPECT_THAT(post(stem + "_en.php", form(demo, demopass)),
                MatchesRegex("Expiry date: .*, 365 days 0 hours left"));
    EXPECT_THAT(post(stem + "_tw.php", form(demo, demopass)), StartsWith("到期時間："));
    EXPECT_EQ(post(stem + ".php", form(demo, "wrong")), "error");
    EXPECT_EQ(post(stem + ".php", form("nobody", demopass)), "error");

    // The trial account expires one day after now; its quota of 3600 is shown as "1 hours 0
    // minutes" left.
    NewAccount trial{"trial", "trialpass", now + 86400, 3600, 1, true};
    store().addaccount(trial);
    EXPECT_THAT(post(stem + "_en.php", form("trial", "trialpass")),
                HasSubstr("usage time left 1 hours 0 minutes"));
    AccountChange usedup;
    usedup.name = "trial";
    usedup.quota = 60;
    store().updateaccount(usedup);
    // After the quota is cut to 60, a report with onlinetime 61000 uses it up, and the plain check
    // answers "useup".
    Report r{"127.0.0.21", "127.0.0.1", "10.0.0.2", "1", "trial", 0, 0, 61000};
    store().statusreport(r);
    EXPECT_EQ(post(stem + ".php", form("trial", "trialpass")), "useup");

    // The clock moves two days, past the trial's one-day expiry; the reply is "expire" although
    // the quota is also used up, so expiry is reported first.
    now += 2 * 86400;
    EXPECT_EQ(post(stem + "_en.php", form("trial", "trialpass")), "expire");

    // A disabled account gets "error", the same reply as a wrong password.
    AccountChange off;
    off.name = demo;
    off.enabled = false;
    store().updateaccount(off);
    EXPECT_EQ(post(stem + ".php", form(demo, demopass)), "error");
}

TEST_F(Endpoints, ExpiryCheckGivesTheDaysLeftInTheRequestLanguage) {
    std::string stem(paths::datecheckstem);
    // The account expires 2 days plus 100 seconds from now, and the days left round down to 2;
    // after three more days the reply is "expire".
    store().addaccount(NewAccount{"soon", "soonpass", now + 2 * 86400 + 100, 0, 1, true});
    EXPECT_EQ(post(stem + ".php", form("soon", "soonpass")), "剩余天数:2");
    EXPECT_EQ(post(stem + "_en.php", form("soon", "soonpass")), "remaind day:2");
    EXPECT_EQ(post(stem + "_tw.php", form("soon", "soonpass")), "剩餘天數:2");
    EXPECT_EQ(post(stem + ".php", form("soon", "bad")), "error");
    now += 3 * 86400;
    EXPECT_EQ(post(stem + ".php", form("soon", "soonpass")), "expire");
}

TEST_F(Endpoints, LineListIsTheDocumentTheClientCutsIntoLines) {
    std::string view = protocol::viewtoken(demo, demopass);
    std::string query = "?viewstr=" + view + "&&viewuser=" + demo;
    // The line list and the refresh list share the language variants 1, 2 and 3, and the areas
    // keep the same order in each.
    for (const char* stem : {paths::lineliststem.data(), paths::refreshstem.data()}) {
        LineListDocument zh(get(protocol::variantpath(stem, 1) + query));
        EXPECT_EQ(zh.areas(), (std::vector<std::string>{"华东", "华南", "海外"}));
        LineListDocument en(get(protocol::variantpath(stem, 2) + query));
        EXPECT_EQ(en.areas(), (std::vector<std::string>{"East China", "South China", "Overseas"}));
        LineListDocument tw(get(protocol::variantpath(stem, 3) + query));
        EXPECT_EQ(tw.areas()[0], "華東");
    }
    LineListDocument doc(get(protocol::variantpath(paths::lineliststem, 2) + query));
    // Line values hold addresses scrambled with the contract's address recipe, so makelinerecord
    // needs that recipe to recover the address.
    auto recipe = options.contract.addressrecipe();
    ps own = makelinerecord("Shanghai-1", doc.value("East China", "Shanghai-1"), recipe);
    EXPECT_EQ(own.ip, "127.0.0.11");
    EXPECT_EQ(own.onlinerate, "35%");
    EXPECT_EQ(own.marknum, "1");
    EXPECT_EQ(own.l2tpstatus, "1");
    EXPECT_EQ(own.mode, "1");
    // A mode 2 line carries its modekey with the parts joined by '&'.
    ps relay = makelinerecord("Relay-1", doc.value("Overseas", "Relay-1"), recipe);
    EXPECT_EQ(relay.ip, "127.0.0.32");
    EXPECT_EQ(relay.mode, "2");
    EXPECT_EQ(relay.modekey, "Shanghai&Tokyo");
    std::set<std::string> marks, l2tp;
    // Every line in every area decodes to a loopback address, and together the lines use the
    // marknum values 1, 2 and 5 and the l2tpstatus values 1, 2 and 3.
    for (const auto& area : doc.sections()) {
        for (const auto& e : area.entries) {
            ps line = makelinerecord(e.key, e.value, recipe);
            EXPECT_THAT(line.ip, StartsWith("127.0.0.")) << e.text();
            marks.insert(line.marknum);
            l2tp.insert(line.l2tpstatus);
        }
    }
    EXPECT_EQ(marks, (std::set<std::string>{"1", "2", "5"}));
    EXPECT_EQ(l2tp, (std::set<std::string>{"1", "2", "3"}));
}

// A wrong token, wrong user, missing or repeated field, non-UTF-8 name or empty query gets an
// empty body rather than an error text.
TEST_F(Endpoints, LineListIsEmptyForAnyoneButTheTokenHolder) {
    std::string path = protocol::variantpath(paths::lineliststem, 1);
    std::string view = protocol::viewtoken(demo, demopass);
    for (const std::string& query : std::vector<std::string>{
             "?viewstr=" + protocol::viewtoken(demo, "wrong") + "&&viewuser=demo",
             "?viewstr=" + view + "&&viewuser=nobody", "?viewuser=demo", "?viewstr=" + view,
             "?viewstr=" + view + "&viewstr=" + view + "&viewuser=demo",
             "?viewstr=" + view + "&&viewuser=demo%FF", std::string()}) {
        EXPECT_EQ(get(path + query), "") << query;
    }
    // A single '&' works as well as the "&&" the other queries use.
    EXPECT_NE(get(path + "?viewstr=" + view + "&viewuser=demo"), "");
}

// The connect request's reply, read as the client reads it.
struct Dial {
    std::string name, password;
    bool ownpassword = false;
};

// There are three reply shapes: the own-credentials code; a name and a password split by
// issuedcredentialsseparator, where the name is base64 inside base64 and the password is
// unscrambled with the contract's password recipe; or, when no password part follows, only a name
// after issuednameseparator, with the client keeping its own password.
Dial readipcheck(const std::string& reply, const protocol::ProtocolContract& c) {
    Dial d;
    if (reply == protocol::owncredentialscode) return {"<own>", "<own>", true};
    auto pair = splitfields(reply, protocol::issuedcredentialsseparator, 5);
    if (!pair[1].empty()) {
        d.name = protocol::base64text(protocol::base64text(pair[0]));
        d.password = protocol::unscramble(pair[1], c.passwordrecipe());
        return d;
    }
    auto named = splitfields(reply, protocol::issuednameseparator, 5);
    d.name = protocol::base64text(protocol::base64text(named[1]));
    d.ownpassword = true;
    return d;
}

// The line asked for decides the reply: .23 answers with the own-credentials code, .21 with a name
// and password, and .22 with a name only.
TEST_F(Endpoints, ConnectRequestAnswersEachLineWithItsCredentialForm) {
    auto ask = [&](const std::string& server, const std::string& code) {
        return post(std::string(paths::ipcheck), "serverip=" + server + "&username=demo" +
                                                     "&Upassword=demo1234&checkcode=" + code);
    };
    std::string code = checkcodeof(demo, demopass);

    EXPECT_EQ(ask("127.0.0.23", code), protocol::owncredentialscode);

    Dial pair = readipcheck(ask("127.0.0.21", code), options.contract);
    EXPECT_THAT(pair.name, MatchesRegex("demo-[a-z0-9]{8}"));
    EXPECT_THAT(pair.password, MatchesRegex("[A-Za-z0-9]{12}"));
    EXPECT_FALSE(pair.ownpassword);

    Dial named = readipcheck(ask("127.0.0.22", code), options.contract);
    EXPECT_THAT(named.name, MatchesRegex("demo-[a-z0-9]{8}"));
    EXPECT_TRUE(named.ownpassword);

    // Issued credentials are recorded, the password only as a fingerprint.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM issued"), 2);
    // The stored fingerprint is non-empty and differs from the plaintext password that was handed
    // out.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM issued WHERE name = '" + pair.name +
                     "' AND passfingerprint <> '' AND passfingerprint <> '" + pair.password + "'"),
              1);

    // A wrong check code, an unknown line, and an account 400 days after the clock started (past
    // the demo's 365 days) all get "error", and none adds an issued row.
    EXPECT_EQ(ask("127.0.0.21", checkcodeof(demo, "wrong")), "error");
    EXPECT_EQ(ask("127.0.0.99", code), "error");
    now += 400 * 86400LL;
    EXPECT_EQ(ask("127.0.0.21", code), "error");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM issued"), 2);
}

// Each page is UTF-8 HTML under 2048 bytes with no src or href attributes, so it loads no other
// resources.
TEST_F(Endpoints, WebPagesAreSmallSelfContainedHtml) {
    for (auto path : {paths::banner, paths::maintop, paths::news, paths::notice}) {
        auto res = client->Get(std::string(path).c_str());
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
        EXPECT_THAT(res->body, StartsWith("<!DOCTYPE html>"));
        EXPECT_LT(res->body.size(), 2048u);
        EXPECT_EQ(res->body.find("src="), std::string::npos);
        EXPECT_EQ(res->body.find("href="), std::string::npos);
    }
    EXPECT_EQ(get("/zelclient73/missing.htm"), "<status 404>");
}

class CustomContract : public ServiceTest {
    void configure(ServiceOptions& o) override {
        // parseserviceconfig fills the protocol contract before the service is built, and the test
        // fails if any key is rejected.
        auto problems = parseserviceconfig(
            "[protocol]\nsalt1 = abcd\nsalt2 = efghi\nsalt3 = jklmnop\nsalt4 = qrstuvw\n"
            "checksalt = xyz\naddress_exchanges = 2,4,6\npassword_exchanges = 3,5,2\n"
            "password_drop_after = 2\npassword_drop = 5\n",
            o);
        EXPECT_TRUE(problems.empty());
    }
};

TEST_F(CustomContract, TokensAndScramblingFollowTheConfiguredContract) {
    EXPECT_EQ(options.contract.salt1, "abcd");
    EXPECT_EQ(options.contract.addressexchanges, (std::vector<int>{2, 4, 6}));
    Dial pair = readipcheck(post(std::string(paths::ipcheck),
                                 "serverip=127.0.0.21&username=demo&Upassword=demo1234"
                                 "&checkcode=" +
                                     checkcodeof(demo, demopass)),
                            options.contract);
    EXPECT_THAT(pair.password, MatchesRegex("[A-Za-z0-9]{12}"));
    LineListDocument doc(get(protocol::variantpath(paths::lineliststem, 1) + "?viewstr=" +
                             protocol::viewtoken(demo, demopass) + "&&viewuser=demo"));
    EXPECT_EQ(
        makelinerecord("Tokyo-1", doc.value("海外", "Tokyo-1"), options.contract.addressrecipe())
            .ip,
        "127.0.0.31");
    // With the built-in contract the same check code is refused.
    protocol::ProtocolContract builtin;
    std::string b1 = protocol::checkbase1(protocol::usertoken(demo, builtin),
                                          protocol::passtoken(demopass, builtin), builtin);
    EXPECT_EQ(post(std::string(paths::ipcheck),
                   "serverip=127.0.0.21&username=demo&Upassword=demo1234&checkcode=" +
                       protocol::checkcode(b1, protocol::checkbase2(b1, builtin), builtin)),
              "error");
}

}  // namespace
}  // namespace vantrel::server::testing
