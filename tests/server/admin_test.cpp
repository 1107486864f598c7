// The administration commands and the configuration file.
#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "referenceservice.h"
#include "admin.h"

namespace vantrel::server {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Each test gets its own folder holding a database path and a config file, and runs administration
// commands in-process through runcommand, capturing the exit code and both output streams.
class Admin : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder name combines the process id and the test name, so concurrent test processes
        // and different tests never share a database; remove_all clears anything left by an
        // earlier run that did not reach TearDown.
        folder = std::filesystem::path(::testing::TempDir()) /
                 ("admin-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        db = (folder / "service.db").string();
        config = (folder / "service.conf").string();
        // Every test starts from a config whose [service] section only sets passwordhash to
        // minimal; the serve test overwrites this file because std::ofstream truncates it.
        std::ofstream(config) << "[service]\npasswordhash = minimal\n";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    struct Result {
        int code;
        std::string out, err;
    };
    // args is taken by value, so appending --db and --config after the caller's words leaves the
    // caller's vector untouched and points every command at this test's files; runcommand also
    // receives an empty callable.
    Result run(std::vector<std::string> args) {
        args.insert(args.end(), {"--db", db, "--config", config});
        std::ostringstream out, err;
        int code = runcommand(args, out, err, [] {});
        return {code, out.str(), err.str()};
    }

    std::filesystem::path folder;
    std::string db, config;
};

// The steps share one database and depend on their order: init must come first, and the list
// commands read what the add and set commands wrote.
TEST_F(Admin, CommandsReportEachStepOnOneLine) {
    Result r = run({"init"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "database " + db + " is ready\n");

    // A date with no time is reported as midnight, so 2030-01-31 comes back as "2030-01-31 00:00".
    r = run({"user", "add", "--name", "alice", "--password", "alicepass", "--expires", "2030-01-31",
             "--quota-hours", "5", "--max-online", "3"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "account alice added, expires 2030-01-31 00:00\n");

    // The enable flag and the usage reset are applied in one set command, and the reply lists the
    // changes, including ", disabled".
    r = run({"user", "set", "--name", "alice", "--disable", "--days", "10", "--reset-usage"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr(", disabled"));

    r = run({"user", "list"});
    EXPECT_THAT(r.out, HasSubstr("alice"));
    // --quota-hours 5 is shown in minutes (5 × 60 = 300), --max-online 3 as the denominator of
    // "online 0/3", and usage reads 0 because of --reset-usage.
    EXPECT_THAT(r.out, HasSubstr("usage 0 min of 300 min  online 0/3  disabled"));
    EXPECT_THAT(r.out, HasSubstr("1 accounts\n"));
    // The plaintext password must never appear in a listing.
    EXPECT_EQ(r.out.find("alicepass"), std::string::npos);

    // The area has both a Chinese name and an English one; the first line added gets number 1.
    r = run({"line", "add", "--area", "华北", "--area-en", "North China", "--name", "Beijing-1",
             "--address", "127.0.0.41", "--marknum", "2", "--l2tpstatus", "3", "--mode", "1",
             "--credentials", "name"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "line Beijing-1 added to 华北 as number 1\n");
    r = run({"line", "list"});
    // Options not given show their defaults: rate 0% and an empty modekey printed as "".
    EXPECT_THAT(r.out, HasSubstr("1  [华北] Beijing-1  127.0.0.41  rate 0%  marknum 2  "
                                 "l2tpstatus 3  mode 1  modekey \"\"  credentials name"));

    r = run({"card", "add", "--id", "500001", "--password", "cardpass", "--days", "15"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "card 500001 added: 15 days\n");
    r = run({"card", "list"});
    EXPECT_THAT(r.out, HasSubstr("500001"));
    EXPECT_THAT(r.out, HasSubstr("unused"));
    EXPECT_EQ(r.out.find("cardpass"), std::string::npos);
}

// Exit code 1 marks a value or state the store refuses, and 2 a usage error such as a missing,
// conflicting, repeated or out-of-range option or an unknown command.
TEST_F(Admin, FailuresAreOneLineWithANonZeroCode) {
    ASSERT_EQ(run({"user", "add", "--name", "bob", "--password", "bobpass1"}).code, 0);
    struct Failure {
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    const Failure failures[] = {
        {{"user", "add", "--name", "bob", "--password", "x"}, 1, "account bob already exists"},
        {{"user", "add", "--name", "bo b", "--password", "x"}, 1, "letters"},
        {{"user", "add", "--name", "carl", "--password", " padded"}, 1, "blank"},
        {{"user", "add", "--name", "carl"}, 2, "--password is required"},
        {{"user", "add", "--name", "carl", "--password", "p", "--max-online", "0"},
         2,
         "--max-online"},
        {{"user", "add", "--name", "carl", "--password", "p", "--expires", "tomorrow"},
         2,
         "--expires"},
        {{"user", "set", "--name", "nobody", "--enable"}, 1, "there is no account nobody"},
        {{"user", "set", "--name", "bob", "--enable", "--disable"}, 2, "not both"},
        {{"line", "add", "--area", "A", "--name", "L", "--address", "127.0.0.1", "--l2tpstatus",
          "x"},
         1,
         "l2tpstatus must be a whole number"},
        {{"line", "add", "--area", "A", "--name", "L=1", "--address", "127.0.0.1"}, 1, "'='"},
        {{"line", "add", "--area", "A", "--name", "L", "--address", "127.0.0.1", "--onlinerate",
          "1,2"},
         1,
         "online rate"},
        {{"line", "add", "--area", "A", "--name", "L", "--address", "127.0.0.1", "--modekey",
          "a,b"},
         1,
         "modekey"},
        {{"line", "add", "--area", "A", "--name", "L", "--address", "127.0.0.1; rm"}, 1, "address"},
        {{"line", "add", "--area", "A", "--name", "L", "--address", "127.0.0.1", "--credentials",
          "some"},
         2,
         "--credentials"},
        {{"card", "add", "--id", "1", "--password", "p", "--days", "-1"}, 2, "--days"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"user", "add", "--name", "x", "--name", "y"}, 2, "given twice"},
    };
    // Every attempt runs against the same database, which already holds bob from the setup step.
    for (const Failure& f : failures) {
        Result r = run(f.args);
        EXPECT_EQ(r.code, f.code) << f.args[0] << " " << r.err;
        EXPECT_THAT(r.err, StartsWith("vantrel-service: "));
        EXPECT_THAT(r.err, HasSubstr(f.message));
        // Each failure message is a single line, prefixed with "vantrel-service: ".
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // No refused attempt for carl leaves an account behind, so a failure writes nothing.
    EXPECT_EQ(run({"user", "list"}).out.find("carl"), std::string::npos);
}

TEST_F(Admin, ServeSeedsTheDemoOnceAndStops) {
    // All four ports are set to 0, and serve still returns by itself, printing "stopped".
    std::ofstream(config) << "[service]\npasswordhash = minimal\nnodecheckport = 0\n"
                             "backupport = 0\naccountport = 0\nmainport = 0\n";
    // The second round finds the demo data already present, yet reports it ready again; after both
    // rounds the account list still shows one account, so seeding does not duplicate rows.
    for (int round = 0; round < 2; ++round) {
        Result r = run({"serve", "--demo"});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_THAT(r.out, HasSubstr("demo data ready: account demo, 8 lines, 2 cards\n"));
        EXPECT_THAT(r.out, HasSubstr("serving " + db + " on 127.0.0.1: node check "));
        EXPECT_THAT(r.out, HasSubstr("stopped\n"));
    }
    EXPECT_THAT(run({"user", "list"}).out, HasSubstr("1 accounts"));
    // 300 is out of range for an IPv4 octet, so the bind fails and serve exits with code 1.
    Result r = run({"serve", "--bind", "127.0.0.300"});
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.err, HasSubstr("cannot listen on 127.0.0.300"));
}

// parseserviceconfig applies each acceptable key and returns one problem per rejected key, leaving
// that field at its default. Section and key names are matched regardless of case: this test
// writes "[Protocol]" and "Salt1", and CustomContract writes them in lower case.
TEST(ServiceConfig, ReadsTheServiceAndProtocolSections) {
    ServiceOptions o;
    auto problems = parseserviceconfig(
        "; comment\n[service]\nbind = 127.0.0.2\nmainport = 9001\nlatestversion = 7.4\n"
        "updateflag = 3\nreportinterval = 60000\nregistration = closed\ntrialdays = 3\n"
        "[demo]\nuser = guest\npassword = guestpass\n"
        "[Protocol]\nSalt1 = abcd\nchecksalt = toolong\naddress_exchanges = 1,2\n"
        "password_exchanges = 4,4\npassword_drop_after = 3\n",
        o);
    EXPECT_EQ(o.bind, "127.0.0.2");
    EXPECT_EQ(o.ports.main, 9001);
    // nodecheck is not in the text, so it keeps its default of 8006.
    EXPECT_EQ(o.ports.nodecheck, 8006);
    EXPECT_EQ(o.latestversion, "7.4");
    EXPECT_EQ(o.updateflag, "3");
    EXPECT_EQ(o.reportinterval, 60000);
    EXPECT_FALSE(o.registrationopen);
    EXPECT_EQ(o.trialdays, 3);
    EXPECT_EQ(o.demouser, "guest");
    EXPECT_EQ(o.contract.salt1, "abcd");
    // checksalt = toolong and address_exchanges = 1,2 are rejected, so both fields compare equal
    // to a freshly constructed ProtocolContract, while password_exchanges = 4,4 is accepted.
    EXPECT_EQ(o.contract.checksalt, protocol::ProtocolContract{}.checksalt);
    EXPECT_EQ(o.contract.addressexchanges, protocol::ProtocolContract{}.addressexchanges);
    EXPECT_EQ(o.contract.passwordexchanges, (std::vector<int>{4, 4}));
    // password_drop_after = 3 is rejected, and the value stays at 2.
    EXPECT_EQ(o.contract.passworddropafter, 2);
    // Problems are listed in the order their keys appear in the text.
    EXPECT_THAT(problems,
                ::testing::ElementsAre(HasSubstr("checksalt"), HasSubstr("address_exchanges"),
                                       HasSubstr("password_drop_after")));
    // A missing file gives exactly one problem instead of an exception.
    EXPECT_EQ(loadserviceconfig("/nonexistent/service.conf", o).size(), 1u);
}

TEST(ServiceConfig, RefusesValuesThatWouldBreakTheNodeCheckLayout) {
    ServiceOptions o;
    // Default options raise no problems, and each of the three bad values below adds exactly one.
    EXPECT_TRUE(checkoptions(o).empty());
    // The node check reply splits its address field on '-' and requires every field to be
    // non-empty, so a hyphenated host name and an empty version are refused; the reply also wraps
    // the download URL in parentheses, so a URL that contains them is refused too.
    o.bypassaddress = "host-name";
    o.latestversion = "";
    o.downloadurl = "http://x/(y)";
    EXPECT_EQ(checkoptions(o).size(), 3u);
    o.database = (std::filesystem::path(::testing::TempDir()) /
                  ("layout-" + std::to_string(::getpid()) + ".db"))
                     .string();
    o.ports = ServicePorts::ephemeral();
    o.strength = HashStrength::minimal;
    AccountService s(o);
    // start refuses with std::runtime_error when the options fail checkoptions, even though the
    // database and ports are valid.
    EXPECT_THROW(s.start(), std::runtime_error);
    // This test writes into the shared temp folder, so it removes the database together with its
    // -wal and -shm companion files.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(o.database + suffix);
}

}  // namespace
}  // namespace vantrel::server
