// Session bookkeeping: status and stop reports, the end codes, reports in parallel, and a
// service killed in the middle of its writes.
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/wait.h>

#include <thread>

#include "protocol/reportcodes.h"
#include "servicefixture.h"

namespace vantrel::server::testing {
namespace {

namespace paths = protocol::paths;

// Builds the form bodies for the status and stop reports. Aggregate order is uniqueid, user,
// online, server, xmit, recv, so ReportForm{"3", "demo", 9000} means session 3 of demo with 9000
// online. Fields that are not given keep their defaults.
struct ReportForm {
    std::string uniqueid;
    std::string user = "demo";
    long long online = 4000;
    std::string server = "127.0.0.21";
    long long xmit = 1000, recv = 2000;

    // Produces the status report body. It carries a peer field and a client address that the stop
    // body lacks. All three counters are written as decimal text.
    std::string status() const {
        return "serverip=" + server +
               "&userpeerip=127.0.0.1&clientip=10.8.0.2&uniqueid=" + uniqueid +
               "&username=" + user + "&xmitdata=" + std::to_string(xmit) +
               "&recvdata=" + std::to_string(recv) + "&onlinetime=" + std::to_string(online);
    }
    // Produces the stop report body. Its fields are the same as the status body's, except that the
    // peer field is missing and the client address differs.
    std::string stop() const {
        return "serverip=" + server + "&clientip=127.0.0.1&uniqueid=" + uniqueid +
               "&username=" + user + "&xmitdata=" + std::to_string(xmit) +
               "&recvdata=" + std::to_string(recv) + "&onlinetime=" + std::to_string(online);
    }
};

// Each helper posts one form to the running service and returns the reply body. The only exception
// is used, which reads the stored account directly.
class Sessions : public ServiceTest {
  protected:
    std::string report(const ReportForm& f) {
        return post(std::string(paths::statuscheck), f.status());
    }
    std::string stop(const ReportForm& f) { return post(std::string(paths::stopcheck), f.stop()); }
    // Dereferences the lookup result without a check, so the account name must already exist in
    // the store.
    long long used(const std::string& name) { return store().account(name)->used; }
};

// The service adds only growth. The first report adds 4000, and 20000 adds 16000. The 15000 report
// adds nothing. The stop at 90000 adds 70000, for a total of 90000.
TEST_F(Sessions, ReportsCountTheGrowthOfOnlineTime) {
    ReportForm s{"2026010100000012345678"};
    EXPECT_EQ(report(s), "ok");
    EXPECT_EQ(used(demo), 4000);
    s.online = 20000;
    EXPECT_EQ(report(s), "ok");
    s.online = 15000;  // a counter that goes back adds nothing
    EXPECT_EQ(report(s), "ok");
    EXPECT_EQ(used(demo), 20000);
    s.online = 90000;
    s.xmit = 5555;
    EXPECT_EQ(stop(s), "ok");
    EXPECT_EQ(used(demo), 90000);
    // The stop report sets the ended flag and also stores its own xmit value, which here is 5555.
    EXPECT_EQ(scalar("SELECT ended FROM sessions WHERE uniqueid = '" + s.uniqueid + "'"), 1);
    EXPECT_EQ(scalar("SELECT xmit FROM sessions WHERE uniqueid = '" + s.uniqueid + "'"), 5555);
    // Four reports reach the session: three status reports and the stop.
    EXPECT_EQ(scalar("SELECT reports FROM sessions WHERE uniqueid = '" + s.uniqueid + "'"), 4);
    // A session that has ended changes no more.
    s.online = 500000;
    // Both replies are still "ok" after the end, but the used time stays at 90000.
    EXPECT_EQ(report(s), "ok");
    EXPECT_EQ(stop(s), "ok");
    EXPECT_EQ(used(demo), 90000);
}

// Logs in through the ip check for the same server address that the report names. This is how the
// later status report for session 77 finds the credential issued for it.
TEST_F(Sessions, ASessionLinksTheCredentialsIssuedForItsServer) {
    std::string reply = post(std::string(paths::ipcheck),
                             "serverip=127.0.0.21&username=demo&Upassword=demo1234&checkcode=" +
                                 checkcodeof(demo, demopass));
    // The assertion stops the test early, because the checks below need the issued credential row
    // that only a successful login creates.
    ASSERT_NE(reply, "error");
    EXPECT_EQ(report(ReportForm{"77"}), "ok");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM issued WHERE uniqueid = '77'"), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sessions WHERE uniqueid = '77' AND issuedname "
                     "LIKE 'demo-%'"),
              1);
}

// Places are counted per open session. Sessions 1 and 2 fill both places, and session 3 is refused
// even when its online time grows. The first two go on reporting normally.
TEST_F(Sessions, TheComputerOverTheLimitIsEndedAndTheFirstOnesGoOn) {
    // The demo account allows two computers.
    EXPECT_EQ(report(ReportForm{"1"}), "ok");
    EXPECT_EQ(report(ReportForm{"2"}), "ok");
    EXPECT_EQ(report(ReportForm{"3"}), protocol::reporttoomanycomputers);
    EXPECT_EQ(report(ReportForm{"3", "demo", 9000}), protocol::reporttoomanycomputers);
    EXPECT_EQ(report(ReportForm{"1", "demo", 9000}), "ok");
    EXPECT_EQ(report(ReportForm{"2", "demo", 9000}), "ok");
    // A stopped computer frees its place.
    EXPECT_EQ(stop(ReportForm{"2", "demo", 10000}), "ok");
    EXPECT_EQ(report(ReportForm{"4"}), "ok");
    // So does one that stopped reporting long ago.
    now += 3600;
    EXPECT_EQ(report(ReportForm{"5"}), "ok");
}

// The trial account is accepted at 30000 online and used up at 60000. From then on, a new session
// on the same account also gets the used-up code.
TEST_F(Sessions, ExpiredAndUsedUpAccountsGetTheirEndCodes) {
    store().addaccount(NewAccount{"trial", "trialpass", now + 86400, 60, 1, true});
    ReportForm t{"10", "trial", 30000};
    EXPECT_EQ(report(t), "ok");
    t.online = 60000;
    EXPECT_EQ(report(t), protocol::reportusedup);
    EXPECT_EQ(report(ReportForm{"11", "trial", 1000}), protocol::reportusedup);

    EXPECT_EQ(report(ReportForm{"20"}), "ok");
    // A jump of 366 days passes the demo account's expiry. From then on, the existing session 20
    // and the new session 21 both get the expired code.
    now += 366 * 86400LL;
    EXPECT_EQ(report(ReportForm{"20", "demo", 8000}), protocol::reportexpired);
    EXPECT_EQ(report(ReportForm{"21"}), protocol::reportexpired);
    // The stop report that follows the disconnect is acknowledged.
    EXPECT_EQ(stop(ReportForm{"20", "demo", 9000}), "ok");
}

// Session 30 belongs to demo. A report that names another account for it is rejected, and so is an
// unknown account. The checks below show that a rejected report adds no time, ends nothing and
// creates no session row.
TEST_F(Sessions, ReportsForUnknownAccountsOrOtherAccountsSessionsChangeNothing) {
    store().addaccount(NewAccount{"other", "otherpass", now + 86400, 0, 5, true});
    EXPECT_EQ(report(ReportForm{"30"}), "ok");
    EXPECT_EQ(report(ReportForm{"30", "other", 999999}), "error");
    EXPECT_EQ(stop(ReportForm{"30", "other", 999999}), "error");
    EXPECT_EQ(report(ReportForm{"31", "nobody"}), "error");
    EXPECT_EQ(used("other"), 0);
    EXPECT_EQ(used(demo), 4000);
    EXPECT_EQ(scalar("SELECT ended FROM sessions WHERE uniqueid = '30'"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sessions"), 1);
}

// Uses 8 threads × 5 sessions × 20 rounds. Ids t*100+s never collide because s < 5, and the
// account allows 1000 computers, so all 40 sessions fit. Online time rises by 1000 each round, so
// each report adds exactly 1000. The expected totals are 800000 used, 800 reports and a final
// onlinetime of 20000 for each of the 40 sessions.
TEST_F(Sessions, ParallelReportsLoseNoUpdate) {
    store().addaccount(NewAccount{"crowd", "crowdpass", now + 86400, 0, 1000, true});
    constexpr int threads = 8, sessions = 5, rounds = 20;
    std::vector<std::thread> workers;
    // Atomic because every worker thread increments it.
    std::atomic<int> failures{0};
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            // Each thread gets its own client, so no connection is shared between threads.
            httplib::Client c("127.0.0.1", service->ports().main);
            for (int r = 1; r <= rounds; ++r) {
                for (int s = 0; s < sessions; ++s) {
                    ReportForm f{std::to_string(t * 100 + s), "crowd", r * 1000LL};
                    auto res = c.Post(std::string(paths::statuscheck).c_str(), f.status(),
                                      "application/x-www-form-urlencoded");
                    // A missing response counts as a failure, just as a reply other than "ok"
                    // does.
                    if (!res || res->body != "ok") ++failures;
                }
            }
        });
    }
    for (auto& w : workers) w.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(used("crowd"), threads * sessions * rounds * 1000LL);
    EXPECT_EQ(scalar("SELECT SUM(reports) FROM sessions"), threads * sessions * rounds);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sessions WHERE onlinetime = 20000"), threads * sessions);
}

// Not a fixture test: the service runs in a child process that is killed mid-write.
TEST(ServiceKilled, DuringWritesLeavesADatabaseThatPassesTheIntegrityCheck) {
    // The pid in the folder name keeps separate test processes apart. The folder is removed first
    // so the database starts empty.
    auto folder = std::filesystem::path(::testing::TempDir()) /
                  ("server-killed-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::string database = (folder / "service.db").string();

    // The pipe carries the child's listening port to the parent. The parent's blocking read also
    // waits until the service has started.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child builds its own service and store on the shared database file, with ephemeral ports
    // and minimal hash strength.
    if (child == 0) {
        close(ready[0]);
        ServiceOptions o;
        o.database = database;
        o.ports = ServicePorts::ephemeral();
        o.strength = HashStrength::minimal;
        AccountService s(o);
        s.store().addaccount(
            NewAccount{"crowd", "crowdpass", s.store().now() + 86400, 0, 100000, true});
        s.start();
        int port = s.ports().main;
        // The port is sent as raw int bytes. On a short write the child exits with status 1, so
        // the parent's read assertion fails.
        if (write(ready[1], &port, sizeof port) != sizeof port) _exit(1);
        // Waits for a signal. The SIGKILL below ends the child here, so the _exit after it runs
        // only if pause returns.
        pause();
        _exit(0);
    }
    // The parent closes its write end so that, if the child dies before writing, the read sees
    // end-of-file instead of blocking.
    close(ready[1]);
    int port = 0;
    ASSERT_EQ(read(ready[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
    close(ready[0]);

    std::atomic<bool> go{true};
    std::atomic<int> answered{0};
    std::vector<std::thread> load;
    // Six load threads. Session id t*1000000 + n%500 cycles each thread over 500 sessions; for
    // example, t=2 and n=501 gives 2000001. Online time n grows on every report, so each accepted
    // report adds time.
    for (int t = 0; t < 6; ++t) {
        load.emplace_back([&, t] {
            httplib::Client c("127.0.0.1", port);
            // The 2 s read time-out bounds how long a thread can hang on a request that was in
            // flight when the service died.
            c.set_read_timeout(2, 0);
            for (long long n = 1; go; ++n) {
                ReportForm f{std::to_string(t * 1000000 + n % 500), "crowd", n};
                auto res = c.Post(std::string(paths::statuscheck).c_str(), f.status(),
                                  "application/x-www-form-urlencoded");
                if (res && res->body == "ok") ++answered;
            }
        });
    }
    while (answered < 300) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(child, SIGKILL);
    int status = 0;
    // Reaps the child and fills status, which is checked with WIFSIGNALED.
    waitpid(child, &status, 0);
    // Load loops run until this point. Requests made after the kill simply fail and are not
    // counted.
    go = false;
    for (auto& t : load) t.join();
    EXPECT_TRUE(WIFSIGNALED(status));

    sqlite3* db = nullptr;
    // The parent reopens the database file that the killed child left behind.
    ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    // integrity_check returns a single row holding "ok" when it finds no problem.
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "ok");
    sqlite3_finalize(stmt);
    // Every answered report was committed before its answer went out.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT SUM(reports) FROM sessions", -1, &stmt, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    // Uses at-least rather than equality, because reports can be committed whose answers never
    // reached a client before the kill.
    EXPECT_GE(sqlite3_column_int64(stmt, 0), answered.load());
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vantrel::server::testing
