// The service's records in one SQLite file: accounts, lines, pre-paid cards, issued dial
// credentials and connection sessions. Every operation is safe to call from any thread; each
// write is one transaction, so concurrent reports lose nothing and a crash leaves either the
// whole change or none of it.
//
// Passwords are never stored: an account keeps an Argon2id hash (sign-in, top-up, password
// change) and the two request tokens the client derives from its name and password (the line
// list's `viewstr` and the connect request's check code), computed with the protocol contract
// in force when the password was set. Changing the salts therefore needs every password set
// again.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "passwords.h"
#include "protocol/contract.h"

namespace vantrel::server {

class Connection;

// Runs the database work of every request on one thread that owns the connection, in
// arrival order. A shared lock would be handed from request thread to request thread, each
// handover waiting for a sleeping thread to be scheduled; a single busy thread works through
// the queue without that wait, and first come is first served.
class SerialQueue {
  public:
    SerialQueue();
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Runs `f` on the queue's thread and returns its result (or rethrows its exception).
    // Never call from inside a job: it would wait for itself.
    template <class F>
    auto run(F&& f) -> decltype(f()) {
        std::packaged_task<decltype(f())()> task(std::forward<F>(f));
        auto result = task.get_future();
        post([&task] { task(); });
        return result.get();
    }

  private:
    void post(std::function<void()> job);

    std::mutex m_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

// Refusal of an administrative change, with a message fit for one line of output.
class StoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Unix time in seconds.
using Clock = std::function<std::int64_t()>;
Clock systemclock();

struct AccountInfo {
    std::int64_t id = 0;
    std::string name;
    std::int64_t expires = 0;  // unix seconds; the account may be used before this moment
    std::int64_t quota = 0;    // usage allowance in seconds; 0 means no limit
    std::int64_t used = 0;     // usage counted from session reports, in milliseconds
    int maxonline = 1;         // computers that may be online at once
    bool enabled = true;
    std::int64_t created = 0;
    int online = 0;  // sessions currently counted as online (filled by listings)
};

struct NewAccount {
    std::string name;
    std::string password;
    std::int64_t expires = 0;
    std::int64_t quota = 0;
    int maxonline = 1;
    bool enabled = true;
};

// Only the fields that are set change.
struct AccountChange {
    std::string name;
    std::optional<std::string> password;
    std::optional<std::int64_t> expires;
    std::optional<std::int64_t> quota;
    std::optional<int> maxonline;
    std::optional<bool> enabled;
    bool resetusage = false;
};

// How the service answers a connect request for a line.
enum class CredentialForm {
    own,     // the own-credentials code: dial with the account's name and password
    issued,  // an issued name and password, with session reports
    name,    // an issued name with the account's own password
};
std::string_view credentialformname(CredentialForm f);
std::optional<CredentialForm> parsecredentialform(std::string_view text);

struct LineInfo {
    std::int64_t id = 0;
    std::string area;  // Simplified Chinese (the default language)
    std::string areaen, areatw;
    std::string name;
    std::string nameen, nametw;
    std::string address;  // host name or dotted address, sent scrambled
    std::string onlinerate = "0%";
    std::string marknum = "2";
    std::string l2tpstatus = "1";
    std::string mode = "1";
    std::string modekey;
    CredentialForm credentials = CredentialForm::issued;
};

struct NewCard {
    std::string cardid;
    std::string password;
    int days = 30;                // added to the account's expiry
    int hours = 0;                // added to a limited usage allowance; 0 lifts the limit
    std::int64_t validuntil = 0;  // unix seconds after which the card is refused; 0 never
};

struct CardInfo {
    std::string cardid;
    int days = 0;
    int hours = 0;
    std::int64_t validuntil = 0;
    std::string usedby;  // account name, empty while unused
    std::int64_t usedat = 0;
};

struct StoreSettings {
    protocol::ProtocolContract contract;
    HashStrength strength = HashStrength::interactive;
    Clock clock;                    // empty: the system clock
    std::int64_t staleafter = 496;  // seconds without a report after which a session is offline
    // Copy the write-ahead log into the database from a thread of its own instead of inside
    // whichever request happens to fill it, so no report waits for the disk flushes of a
    // checkpoint. For long-running services; short admin commands leave it off.
    bool backgroundcheckpoints = false;
};

enum class SignIn { accepted, wrong, expired, usedup };

struct SignInResult {
    SignIn result = SignIn::wrong;
    AccountInfo account;
};

// What a connect request gets.
struct IssueResult {
    enum class Kind { refused, own, pair, nameonly } kind = Kind::refused;
    std::string name;            // issued dial name
    std::string password;        // issued dial password (kind issued only)
    std::int64_t reference = 0;  // id of the issue record
};

// One status or stop report, fields as received but already checked for form.
struct Report {
    std::string serverip, userpeerip, clientip, uniqueid, username;
    std::int64_t xmit = 0, recv = 0, onlinetime = 0;
};

enum class ReportOutcome { acknowledged, refused, toomanycomputers, expired, usedup };

struct Registration {
    std::string name, password, confirmation;
    std::string truename, mobile, email, qq, address;
    std::string usersid, usermac, pcname, osname;
};

enum class RegisterOutcome { created, closed, nametaken, invalid };
enum class TopUpOutcome { credited, wronguser, wrongcard, cardexpired, invalid };
enum class PasswordOutcome { changed, wronguser, invalid };

class AccountStore {
  public:
    // Opens or creates the database and its tables. Throws DatabaseError.
    AccountStore(const std::string& path, StoreSettings settings);
    ~AccountStore();

    const StoreSettings& settings() const { return settings_; }
    std::int64_t now() const { return settings_.clock(); }

    // Administration. Each throws StoreError with a one-line reason on bad input.
    AccountInfo addaccount(const NewAccount& a);
    AccountInfo updateaccount(const AccountChange& c);
    std::vector<AccountInfo> accounts();
    std::optional<AccountInfo> account(const std::string& name);
    LineInfo addline(LineInfo line);
    std::vector<LineInfo> lines();
    CardInfo addcard(const NewCard& c);
    std::vector<CardInfo> cards();
    bool hasaccounts();
    bool haslines();

    // User check and expiry check: password, then enabled, expiry and usage allowance.
    SignInResult signin(const std::string& name, const std::string& password);

    // The lines for a line-list request, or nullopt when `viewstr` is not that account's.
    std::optional<std::vector<LineInfo>> linesfor(const std::string& name,
                                                  const std::string& viewstr);

    // A connect request for the line at `serverip`.
    IssueResult issue(const std::string& serverip, const std::string& name,
                      const std::string& checkcode);

    ReportOutcome statusreport(const Report& r);
    ReportOutcome stopreport(const Report& r);

    RegisterOutcome registeraccount(const Registration& r, bool open, std::int64_t trialseconds,
                                    std::int64_t trialquota);
    TopUpOutcome topup(const std::string& name, const std::string& password,
                       const std::string& cardid, const std::string& cardpassword);
    PasswordOutcome changepassword(const std::string& name, const std::string& oldpassword,
                                   const std::string& newpassword, const std::string& confirmation);

    // The tokens kept for a password (exposed for tests and the demo seeding).
    std::string viewtokenfor(const std::string& name, const std::string& password) const;
    std::string checkcodefor(const std::string& name, const std::string& password) const;

  private:
    struct AccountRow;
    std::optional<AccountRow> findaccount(const std::string& name);
    ReportOutcome record(const Report& r, bool stop);

    StoreSettings settings_;
    template <class F>
    auto serial(F&& f) -> decltype(f()) {
        return queue_.run(std::forward<F>(f));
    }

    std::unique_ptr<Connection> db_;
    const std::string& dummyhash();
    std::once_flag dummyonce_;
    std::string dummyhash_;  // verified against for unknown names, so timing tells nothing

    std::mutex checkpointmutex_;
    std::condition_variable checkpointwake_;
    bool stopping_ = false;
    std::thread checkpointer_;
    SerialQueue queue_;  // the only thread that touches db_ once constructed
};

// Account names: 1 to 32 ASCII letters and digits, as the client's dialogs demand.
bool validaccountname(std::string_view name);

}  // namespace vantrel::server
