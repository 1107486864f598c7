/*
 * Keeps the server's accounts, server lines, prepaid cards, issued tunnel credentials and client
 * sessions in one SQLite database whose tables are created when it is opened. Administrative and
 * protocol calls first validate their input and do slow password hashing or verification, then do
 * their database work inside serial(...) jobs, with writes wrapped in a Transaction. Each account
 * password is stored three ways: a hash for sign-in, top-up and password change, a view token that
 * unlocks the line list, and a check code that unlocks credential issuing. Status and stop reports
 * add session online time to the account's usage and end sessions that are past expiry, over quota
 * or over the computer limit. An optional background thread checkpoints the write-ahead log on its
 * own connection and hands log restarts to serial; SerialQueue runs posted jobs one at a time on
 * its own thread.
 */
#include "accountstore.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "protocol/tokens.h"
#include "protocol/utf8.h"
#include "sqlitedb.h"

namespace vantrel::server {
namespace {

// Every statement uses IF NOT EXISTS, so running the schema on each open leaves existing tables
// and data untouched. An issued row's uniqueid stays NULL until a session claims it, and a session
// stays open while ended is 0.
constexpr const char* schema = R"sql(
CREATE TABLE IF NOT EXISTS accounts(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  pwhash TEXT NOT NULL,
  viewtoken TEXT NOT NULL,
  checkcode TEXT NOT NULL,
  expires INTEGER NOT NULL,
  quota INTEGER NOT NULL DEFAULT 0 CHECK(quota >= 0),
  used INTEGER NOT NULL DEFAULT 0 CHECK(used >= 0),
  maxonline INTEGER NOT NULL DEFAULT 1 CHECK(maxonline >= 1),
  enabled INTEGER NOT NULL DEFAULT 1,
  created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS profiles(
  account INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
  truename TEXT NOT NULL, mobile TEXT NOT NULL, email TEXT NOT NULL, qq TEXT NOT NULL,
  address TEXT NOT NULL, usersid TEXT NOT NULL, usermac TEXT NOT NULL, pcname TEXT NOT NULL,
  osname TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS lines(
  id INTEGER PRIMARY KEY,
  area TEXT NOT NULL, area_en TEXT NOT NULL, area_tw TEXT NOT NULL,
  name TEXT NOT NULL, name_en TEXT NOT NULL, name_tw TEXT NOT NULL,
  address TEXT NOT NULL, onlinerate TEXT NOT NULL, marknum TEXT NOT NULL,
  l2tpstatus TEXT NOT NULL, mode TEXT NOT NULL, modekey TEXT NOT NULL,
  credentials TEXT NOT NULL CHECK(credentials IN ('own', 'issued', 'name')));
CREATE INDEX IF NOT EXISTS lines_address ON lines(address);
CREATE TABLE IF NOT EXISTS cards(
  id INTEGER PRIMARY KEY,
  cardid TEXT NOT NULL UNIQUE,
  pwhash TEXT NOT NULL,
  days INTEGER NOT NULL CHECK(days >= 0),
  hours INTEGER NOT NULL CHECK(hours >= 0),
  validuntil INTEGER NOT NULL,
  usedby INTEGER REFERENCES accounts(id),
  usedat INTEGER);
CREATE TABLE IF NOT EXISTS issued(
  id INTEGER PRIMARY KEY,
  account INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  serverip TEXT NOT NULL,
  name TEXT NOT NULL,
  passfingerprint TEXT NOT NULL,
  created INTEGER NOT NULL,
  uniqueid TEXT);
CREATE INDEX IF NOT EXISTS issued_unclaimed ON issued(account, serverip, uniqueid);
CREATE TABLE IF NOT EXISTS sessions(
  uniqueid TEXT PRIMARY KEY,
  account INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  serverip TEXT NOT NULL, userpeerip TEXT NOT NULL, clientip TEXT NOT NULL,
  xmit INTEGER NOT NULL, recv INTEGER NOT NULL, onlinetime INTEGER NOT NULL,
  started INTEGER NOT NULL, lastseen INTEGER NOT NULL,
  reports INTEGER NOT NULL DEFAULT 0,
  ended INTEGER NOT NULL DEFAULT 0,
  endreason TEXT NOT NULL DEFAULT '',
  issuedname TEXT NOT NULL DEFAULT '');
CREATE INDEX IF NOT EXISTS sessions_open ON sessions(account, ended);
)sql";

// Log length (in pages) past which the log starts over: 4 MiB with 4 KiB pages.
constexpr std::int64_t walrestartframes = 1024;
// Alphabet for the random suffix of issued credential names.
constexpr std::string_view lowernum = "abcdefghijklmnopqrstuvwxyz0123456789";
// Alphabet for issued passwords and for the random password behind the dummy hash.
constexpr std::string_view alnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Only bytes below 0x20 and DEL count, so bytes of 0x80 and above, as in multibyte UTF-8, pass.
bool hascontrol(std::string_view s) {
    return std::any_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// Tabs, newlines and every other control byte count as blank, not only the space.
bool isblank(char c) {
    return c == ' ' || static_cast<unsigned char>(c) < 0x20;
}

// Text the client would change by trimming cannot be matched by it later.
bool trimmed(std::string_view s) {
    // An empty string counts as trimmed; callers that need text reject emptiness separately.
    return s.empty() || (!isblank(s.front()) && !isblank(s.back()));
}

// Only used to test whether a registration contact field holds anything besides blanks.
std::string trimblanks(std::string_view s) {
    while (!s.empty() && isblank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isblank(s.back())) s.remove_suffix(1);
    return std::string(s);
}

// Counts the elements of the toutf32 result rather than bytes, so the six-character minimum for
// new passwords is not met by three two-byte characters.
size_t charactercount(std::string_view s) {
    return protocol::toutf32(s).size();
}

// At most nine digits keeps the value below 1000000000; leading zeros pass, while signs, blanks
// and an empty string fail.
bool isdecimal(std::string_view s) {
    return !s.empty() && s.size() <= 9 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Clamps only when b is positive: max - 5 plus 10 gives max; a negative b is added as is.
std::int64_t saturatingadd(std::int64_t a, std::int64_t b) {
    if (b > 0 && a > std::numeric_limits<std::int64_t>::max() - b)
        return std::numeric_limits<std::int64_t>::max();
    return a + b;
}

// Rules for passwords set by an administrator or on a card; unlike registration and changepassword
// there is no minimum length or maximum size here.
void checkpassword(std::string_view password) {
    if (password.empty()) throw StoreError("the password is empty");
    if (!protocol::isvalidutf8(password) || hascontrol(password))
        throw StoreError("the password holds characters that cannot be typed");
    if (!trimmed(password)) throw StoreError("a password cannot begin or end with a blank");
}

// A text that becomes an area title or a line name in the line list document.
void checkdocumenttext(std::string_view what, std::string_view text, bool required) {
    // An optional field left empty passes without the other checks.
    if (text.empty()) {
        if (required) throw StoreError(std::string(what) + " is empty");
        return;
    }
    // The 200 limit is in bytes, so multibyte text reaches it with fewer characters.
    if (!protocol::isvalidutf8(text) || hascontrol(text) || !trimmed(text) || text.size() > 200)
        throw StoreError(std::string(what) +
                         " must be one line of text without surrounding blanks");
}

// Runs before any database work, so a rejected line throws StoreError and nothing is written.
void checkline(const LineInfo& l) {
    checkdocumenttext("the area", l.area, true);
    checkdocumenttext("the English area", l.areaen, false);
    checkdocumenttext("the Traditional Chinese area", l.areatw, false);
    for (auto [what, name] : {std::pair<const char*, const std::string*>{"the line name", &l.name},
                              {"the English line name", &l.nameen},
                              {"the Traditional Chinese line name", &l.nametw}}) {
        // Only the main name is required; the pointer comparison picks it out of the three pairs.
        checkdocumenttext(what, *name, name == &l.name);
        // A key holds no "=", and a line starting with ";" or "[" would not be an entry.
        if (name->find('=') != std::string::npos ||
            (!name->empty() && (name->front() == ';' || name->front() == '[')))
            throw StoreError(std::string(what) + " cannot contain '=' or start with ';' or '['");
    }
    // Up to 253 characters of letters, digits, dots, hyphens and colons, so host names and IPv4 or
    // IPv6 literals fit.
    if (l.address.empty() || l.address.size() > 253 ||
        !std::all_of(l.address.begin(), l.address.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '.' || c == '-' || c == ':';
        }))
        throw StoreError("the address must be a host name or an IP address");
    // Empty slots would shift the later ones on the client, so only the last may be empty.
    auto slot = [](const char* what, const std::string& v, const char* forbidden) {
        // forbidden[1] is nonzero only for the two-character set ",|", which picks the message
        // naming both characters.
        if (v.empty() || !protocol::isvalidutf8(v) || hascontrol(v) || !trimmed(v) ||
            v.find_first_of(forbidden) != std::string::npos)
            throw StoreError(std::string(what) + " must be non-empty text without " +
                             std::string(forbidden[1] ? "',' or '|'" : "','"));
    };
    slot("the online rate", l.onlinerate, ",");
    slot("marknum", l.marknum, ",|");
    // Both are stored as text but must be 1 to 9 decimal digits.
    if (!isdecimal(l.l2tpstatus)) throw StoreError("l2tpstatus must be a whole number");
    if (!isdecimal(l.mode)) throw StoreError("mode must be a whole number");
    // Unlike the two slots above, modekey may be empty.
    if (!protocol::isvalidutf8(l.modekey) || hascontrol(l.modekey) ||
        l.modekey.find(',') != std::string::npos || !trimmed(l.modekey))
        throw StoreError("modekey must be one line of text without ','");
}

}  // namespace

// The worker holds the mutex except while a job runs, and waits until there is a job or a stop
// request.
SerialQueue::SerialQueue() {
    thread_ = std::thread([this] {
        std::unique_lock lock(m_);
        while (true) {
            wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            // Returns only once the queue is empty, so jobs posted before the destructor still run
            // before join returns.
            if (jobs_.empty()) return;
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            // Unlocking during the job lets post add jobs while it runs; jobs still run one at a
            // time because only this thread takes them.
            lock.unlock();
            job();
            lock.lock();
        }
    });
}

// Sets the flag under the mutex so the worker's wait predicate cannot miss it, then wakes the
// worker and waits for it to drain the queue and exit.
SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(m_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

// The job is queued under the lock; the notify comes after the lock is released.
void SerialQueue::post(std::function<void()> job) {
    {
        std::lock_guard lock(m_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

// Whole seconds since the Unix epoch; used when the settings supply no clock.
Clock systemclock() {
    return [] {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
}

std::string_view credentialformname(CredentialForm f) {
    switch (f) {
        case CredentialForm::own:
            return "own";
        case CredentialForm::issued:
            return "issued";
        case CredentialForm::name:
            return "name";
    }
    // Reached only for values outside the three named ones, and gives the same form lines() and
    // issue() fall back to.
    return "issued";
}

// Exact lowercase match of the names stored in lines.credentials; anything else gives nullopt.
std::optional<CredentialForm> parsecredentialform(std::string_view text) {
    if (text == "own") return CredentialForm::own;
    if (text == "issued") return CredentialForm::issued;
    if (text == "name") return CredentialForm::name;
    return std::nullopt;
}

// ASCII letters and digits only, 1 to 32 of them.
bool validaccountname(std::string_view name) {
    return !name.empty() && name.size() <= 32 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// AccountInfo plus the three stored password forms, which findaccount reads but AccountInfo does
// not carry.
struct AccountStore::AccountRow {
    AccountInfo info;
    std::string pwhash, viewtoken, checkcode;
};

// The schema is run before the checkpoint thread starts, so that thread's connection opens
// existing tables.
AccountStore::AccountStore(const std::string& path, StoreSettings settings)
    : settings_(std::move(settings)) {
    // A caller-supplied clock is kept; now() presumably reads settings_.clock, so tests can fix
    // the time.
    if (!settings_.clock) settings_.clock = systemclock();
    initsodium();
    db_ = std::make_unique<Connection>(path, true);
    db_->exec(schema);
    // Turning off automatic checkpoints leaves log copying to this thread and to the RESTART runs
    // it hands to serial.
    if (settings_.backgroundcheckpoints) {
        db_->exec("PRAGMA wal_autocheckpoint=0");
        // The thread opens its own connection so its passive checkpoints do not run on db_.
        checkpointer_ = std::thread([this, path] {
            try {
                Connection checkpoints(path, false);
                std::unique_lock lock(checkpointmutex_);
                while (!stopping_) {
                    // Waits 250 ms, or less when the destructor notifies; stopping_ is tested
                    // under the mutex before each round.
                    checkpointwake_.wait_for(lock, std::chrono::milliseconds(250));
                    lock.unlock();
                    // PASSIVE never waits for readers or writers: it copies what it can
                    // while requests go on. Under steady writes the log never runs empty,
                    // so it would never start over; once it is long, the request thread
                    // finishes the small rest between two requests and sends the next write back to
                    // the start of the file (the file keeps its length: shortening it is slow).
                    std::int64_t logged = 0;
                    {
                        auto q = checkpoints.prepare("PRAGMA wal_checkpoint(PASSIVE)");
                        // The second column of wal_checkpoint's result row is the log length in
                        // frames.
                        if (q.step()) logged = q.integer(1);
                    }
                    // With 4 KiB pages, more than 1024 frames means a log over 4 MiB.
                    if (logged > walrestartframes) {
                        serial([this] { db_->exec("PRAGMA wal_checkpoint(RESTART)"); });
                    }
                    lock.lock();
                }
            } catch (const std::exception&) {
                // A failing checkpoint leaves the log growing but loses nothing; the next
                // start checkpoints again.
            }
        });
    }
}

// Built once under call_once, from a random 16-character password nobody knows, so concurrent
// first callers share one hash.
const std::string& AccountStore::dummyhash() {
    std::call_once(dummyonce_, [this] {
        dummyhash_ = hashpassword(randomtext(16, alnum), settings_.strength);
    });
    return dummyhash_;
}

// The thread exists only with backgroundcheckpoints; the flag is set under checkpointmutex_ so the
// thread's loop test sees it.
AccountStore::~AccountStore() {
    if (checkpointer_.joinable()) {
        {
            std::lock_guard lock(checkpointmutex_);
            stopping_ = true;
        }
        checkpointwake_.notify_all();
        checkpointer_.join();
    }
}

// Depends only on name and password, so every password change must rewrite it; linesfor compares
// it with sametoken.
std::string AccountStore::viewtokenfor(const std::string& name, const std::string& password) const {
    return protocol::viewtoken(name, password);
}

// Chains the contract's user and password tokens into base1, derives base2 from base1, and
// combines both into the code issue() compares.
std::string AccountStore::checkcodefor(const std::string& name, const std::string& password) const {
    const auto& c = settings_.contract;
    std::string base1 =
        protocol::checkbase1(protocol::usertoken(name, c), protocol::passtoken(password, c), c);
    return protocol::checkcode(base1, protocol::checkbase2(base1, c), c);
}

// Name match is an exact text comparison; callers run it inside serial because it uses db_.
std::optional<AccountStore::AccountRow> AccountStore::findaccount(const std::string& name) {
    auto q = db_->prepare(
        "SELECT id, name, pwhash, viewtoken, checkcode, expires, quota, used, maxonline, "
        "enabled, created FROM accounts WHERE name = ?1");
    q.bind(1, name);
    if (!q.step()) return std::nullopt;
    AccountRow r;
    r.info.id = q.integer(0);
    r.info.name = q.text(1);
    r.pwhash = q.text(2);
    r.viewtoken = q.text(3);
    r.checkcode = q.text(4);
    r.info.expires = q.integer(5);
    r.info.quota = q.integer(6);
    r.info.used = q.integer(7);
    r.info.maxonline = static_cast<int>(q.integer(8));
    r.info.enabled = q.integer(9) != 0;
    r.info.created = q.integer(10);
    return r;
}

// ---- administration ----

AccountInfo AccountStore::addaccount(const NewAccount& a) {
    // All checks and the slow hash run before serial, so the queue is not held up by hashing.
    if (!validaccountname(a.name))
        throw StoreError("an account name is 1 to 32 letters (A-Z, a-z) and digits");
    checkpassword(a.password);
    if (a.maxonline < 1) throw StoreError("at least one computer must be allowed online");
    if (a.quota < 0) throw StoreError("the usage allowance cannot be negative");
    std::string hash = hashpassword(a.password, settings_.strength);
    return serial([&] {
        Transaction t(*db_);
        // Checked again inside the transaction so a name added meanwhile throws instead of hitting
        // the UNIQUE constraint.
        if (findaccount(a.name)) throw StoreError("account " + a.name + " already exists");
        db_->prepare(
               "INSERT INTO accounts(name, pwhash, viewtoken, checkcode, expires, quota, used, "
               "maxonline, enabled, created) VALUES(?1, ?2, ?3, ?4, ?5, ?6, 0, ?7, ?8, ?9)")
            .bind(1, a.name)
            .bind(2, hash)
            .bind(3, viewtokenfor(a.name, a.password))
            .bind(4, checkcodefor(a.name, a.password))
            .bind(5, a.expires)
            .bind(6, a.quota)
            .bind(7, a.maxonline)
            .bind(8, a.enabled ? 1 : 0)
            .bind(9, now())
            .run();
        // Rereads the row to return the assigned id and created time; it exists because the insert
        // in the same transaction succeeded.
        auto row = findaccount(a.name);
        t.commit();
        return row->info;
    });
}

// Only fields present in the change are applied; the account is found by name and its name cannot
// be changed here.
AccountInfo AccountStore::updateaccount(const AccountChange& c) {
    std::string hash;
    if (c.password) {
        checkpassword(*c.password);
        hash = hashpassword(*c.password, settings_.strength);
    }
    if (c.maxonline && *c.maxonline < 1)
        throw StoreError("at least one computer must be allowed online");
    if (c.quota && *c.quota < 0) throw StoreError("the usage allowance cannot be negative");
    return serial([&] {
        Transaction t(*db_);
        auto row = findaccount(c.name);
        if (!row) throw StoreError("there is no account " + c.name);
        // The view token and check code derive from the password, so they are rewritten together
        // with the hash.
        if (c.password) {
            row->pwhash = hash;
            row->viewtoken = viewtokenfor(c.name, *c.password);
            row->checkcode = checkcodefor(c.name, *c.password);
        }
        AccountInfo& i = row->info;
        if (c.expires) i.expires = *c.expires;
        if (c.quota) i.quota = *c.quota;
        if (c.maxonline) i.maxonline = *c.maxonline;
        if (c.enabled) i.enabled = *c.enabled;
        if (c.resetusage) i.used = 0;
        // Writes every column back, unchanged ones included, from the row read in the same
        // transaction.
        db_->prepare(
               "UPDATE accounts SET pwhash = ?2, viewtoken = ?3, checkcode = ?4, expires = ?5, "
               "quota = ?6, used = ?7, maxonline = ?8, enabled = ?9 WHERE id = ?1")
            .bind(1, i.id)
            .bind(2, row->pwhash)
            .bind(3, row->viewtoken)
            .bind(4, row->checkcode)
            .bind(5, i.expires)
            .bind(6, i.quota)
            .bind(7, i.used)
            .bind(8, i.maxonline)
            .bind(9, i.enabled ? 1 : 0)
            .run();
        t.commit();
        return i;
    });
}

// online counts open sessions seen within staleafter seconds: with now 1000 and staleafter 300,
// sessions with lastseen of 700 or more count.
std::vector<AccountInfo> AccountStore::accounts() {
    return serial([&] {
        auto q = db_->prepare(
            "SELECT a.id, a.name, a.expires, a.quota, a.used, a.maxonline, a.enabled, a.created, "
            "(SELECT COUNT(*) FROM sessions s WHERE s.account = a.id AND s.ended = 0 AND "
            "s.lastseen >= ?1) FROM accounts a ORDER BY a.name");
        q.bind(1, now() - settings_.staleafter);
        std::vector<AccountInfo> out;
        while (q.step()) {
            AccountInfo i;
            i.id = q.integer(0);
            i.name = q.text(1);
            i.expires = q.integer(2);
            i.quota = q.integer(3);
            i.used = q.integer(4);
            i.maxonline = static_cast<int>(q.integer(5));
            i.enabled = q.integer(6) != 0;
            i.created = q.integer(7);
            i.online = static_cast<int>(q.integer(8));
            out.push_back(std::move(i));
        }
        return out;
    });
}

// Goes through accounts() so the result carries the same online count; each call reads every
// account.
std::optional<AccountInfo> AccountStore::account(const std::string& name) {
    for (auto& a : accounts()) {
        if (a.name == name) return a;
    }
    return std::nullopt;
}

// EXISTS yields 0 or 1, so the row is always present when the query succeeds.
bool AccountStore::hasaccounts() {
    return serial([&] {
        auto q = db_->prepare("SELECT EXISTS(SELECT 1 FROM accounts)");
        return q.step() && q.integer(0) != 0;
    });
}

bool AccountStore::haslines() {
    return serial([&] {
        auto q = db_->prepare("SELECT EXISTS(SELECT 1 FROM lines)");
        return q.step() && q.integer(0) != 0;
    });
}

// Validated before serial; the line is returned with the id SQLite assigned.
LineInfo AccountStore::addline(LineInfo line) {
    checkline(line);
    return serial([&] {
        Transaction t(*db_);
        db_->prepare(
               "INSERT INTO lines(area, area_en, area_tw, name, name_en, name_tw, address, "
               "onlinerate, marknum, l2tpstatus, mode, modekey, credentials) "
               "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)")
            .bind(1, line.area)
            .bind(2, line.areaen)
            .bind(3, line.areatw)
            .bind(4, line.name)
            .bind(5, line.nameen)
            .bind(6, line.nametw)
            .bind(7, line.address)
            .bind(8, line.onlinerate)
            .bind(9, line.marknum)
            .bind(10, line.l2tpstatus)
            .bind(11, line.mode)
            .bind(12, line.modekey)
            .bind(13, credentialformname(line.credentials))
            .run();
        line.id = db_->lastinsertid();
        t.commit();
        return line;
    });
}

// Ordered by id, so the list keeps insertion order.
std::vector<LineInfo> AccountStore::lines() {
    return serial([&] {
        auto q = db_->prepare(
            "SELECT id, area, area_en, area_tw, name, name_en, name_tw, address, onlinerate, "
            "marknum, l2tpstatus, mode, modekey, credentials FROM lines ORDER BY id");
        std::vector<LineInfo> out;
        while (q.step()) {
            LineInfo l;
            l.id = q.integer(0);
            l.area = q.text(1);
            l.areaen = q.text(2);
            l.areatw = q.text(3);
            l.name = q.text(4);
            l.nameen = q.text(5);
            l.nametw = q.text(6);
            l.address = q.text(7);
            l.onlinerate = q.text(8);
            l.marknum = q.text(9);
            l.l2tpstatus = q.text(10);
            l.mode = q.text(11);
            l.modekey = q.text(12);
            // A stored form that does not parse is read as issued.
            l.credentials = parsecredentialform(q.text(13)).value_or(CredentialForm::issued);
            out.push_back(std::move(l));
        }
        return out;
    });
}

// Card numbers are limited to 64 bytes and must be one line of text.
CardInfo AccountStore::addcard(const NewCard& c) {
    if (c.cardid.empty() || c.cardid.size() > 64 || !protocol::isvalidutf8(c.cardid) ||
        hascontrol(c.cardid) || !trimmed(c.cardid))
        throw StoreError("a card number is 1 to 64 characters without surrounding blanks");
    checkpassword(c.password);
    if (c.days < 0 || c.hours < 0) throw StoreError("days and hours cannot be negative");
    std::string hash = hashpassword(c.password, settings_.strength);
    return serial([&] {
        Transaction t(*db_);
        auto exists = db_->prepare("SELECT 1 FROM cards WHERE cardid = ?1");
        exists.bind(1, c.cardid);
        if (exists.step()) throw StoreError("card " + c.cardid + " already exists");
        db_->prepare(
               "INSERT INTO cards(cardid, pwhash, days, hours, validuntil) "
               "VALUES(?1, ?2, ?3, ?4, ?5)")
            .bind(1, c.cardid)
            .bind(2, hash)
            .bind(3, c.days)
            .bind(4, c.hours)
            .bind(5, c.validuntil)
            .run();
        t.commit();
        // Built from the input rather than reread: a new card has no user and a usage time of 0.
        return CardInfo{c.cardid, c.days, c.hours, c.validuntil, {}, 0};
    });
}

// An unused card has no matching account, so its user name comes back empty and its usage time 0.
std::vector<CardInfo> AccountStore::cards() {
    return serial([&] {
        auto q = db_->prepare(
            "SELECT c.cardid, c.days, c.hours, c.validuntil, COALESCE(a.name, ''), "
            "COALESCE(c.usedat, 0) FROM cards c LEFT JOIN accounts a ON a.id = c.usedby "
            "ORDER BY c.id");
        std::vector<CardInfo> out;
        while (q.step()) {
            out.push_back(CardInfo{q.text(0), static_cast<int>(q.integer(1)),
                                   static_cast<int>(q.integer(2)), q.integer(3), q.text(4),
                                   q.integer(5)});
        }
        return out;
    });
}

// ---- protocol ----

SignInResult AccountStore::signin(const std::string& name, const std::string& password) {
    // Only the lookup runs inside serial; password verification happens outside it.
    std::optional<AccountRow> row;
    serial([&] { row = findaccount(name); });
    SignInResult r;
    if (!row) {
        // Spends the same verification work as a real account, so a missing name is not told apart
        // by timing; the result is discarded.
        verifypassword(password, dummyhash());
        return r;
    }
    // A wrong password and a disabled account both return the default result with no account
    // attached.
    if (!verifypassword(password, row->pwhash) || !row->info.enabled) return r;
    r.account = row->info;
    if (now() >= row->info.expires) {
        r.result = SignIn::expired;
    } else if (row->info.quota > 0 && row->info.used >= row->info.quota * 1000) {
        r.result = SignIn::usedup;
    } else {
        r.result = SignIn::accepted;
    }
    return r;
}

// The view token is checked in one serial job and the lines are read in a second one.
std::optional<std::vector<LineInfo>> AccountStore::linesfor(const std::string& name,
                                                            const std::string& viewstr) {
    bool allowed = serial([&] {
        auto row = findaccount(name);
        return row && row->info.enabled && sametoken(row->viewtoken, viewstr);
    });
    // Unknown name, disabled account and wrong token all give nullopt alike.
    if (!allowed) return std::nullopt;
    return lines();
}

// The whole issue, including the random credentials, runs inside one serial job; any refusal
// returns the default result.
IssueResult AccountStore::issue(const std::string& serverip, const std::string& name,
                                const std::string& checkcode) {
    IssueResult r;
    return serial([&] {
        auto row = findaccount(name);
        // Same gate as sign-in, but proven with the check code instead of the password.
        if (!row || !row->info.enabled || !sametoken(row->checkcode, checkcode)) return r;
        const AccountInfo& a = row->info;
        if (now() >= a.expires || (a.quota > 0 && a.used >= a.quota * 1000)) return r;
        CredentialForm form;
        {
            auto q = db_->prepare(
                "SELECT credentials FROM lines WHERE address = ?1 ORDER BY id LIMIT 1");
            q.bind(1, serverip);
            // The server address must match a line; with duplicates the lowest id decides the
            // form.
            if (!q.step()) return r;
            form = parsecredentialform(q.text(0)).value_or(CredentialForm::issued);
        }
        // Lines where clients use their own credentials get nothing issued and nothing recorded.
        if (form == CredentialForm::own) {
            r.kind = IssueResult::Kind::own;
            return r;
        }
        r.kind =
            form == CredentialForm::issued ? IssueResult::Kind::pair : IssueResult::Kind::nameonly;
        // The name is the account name, a hyphen and 8 random lowercase letters or digits, such as
        // alice- followed by 8 of them.
        r.name = a.name + "-" + randomtext(8, lowernum);
        if (r.kind == IssueResult::Kind::pair) r.password = randomtext(12, alnum);
        Transaction t(*db_);
        db_->prepare(
               "INSERT INTO issued(account, serverip, name, passfingerprint, created) "
               "VALUES(?1, ?2, ?3, ?4, ?5)")
            .bind(1, a.id)
            .bind(2, serverip)
            .bind(3, r.name)
            .bind(4, r.password.empty() ? std::string() : fingerprint(r.password))
            .bind(5, now())
            .run();
        // The issued row id is returned as the reference.
        r.reference = db_->lastinsertid();
        t.commit();
        return r;
    });
}

// Status and stop reports share record; stop changes how the session is updated and ends it.
ReportOutcome AccountStore::statusreport(const Report& r) {
    return record(r, false);
}

ReportOutcome AccountStore::stopreport(const Report& r) {
    return record(r, true);
}

// Everything runs in one transaction: usage is added, the session is created or updated, then the
// session may be ended.
ReportOutcome AccountStore::record(const Report& r, bool stop) {
    return serial([&] {
        Transaction t(*db_);
        auto row = findaccount(r.username);
        if (!row || !row->info.enabled) return ReportOutcome::refused;
        const std::int64_t at = now();
        AccountInfo& a = row->info;

        bool known = false;
        std::int64_t lastonline = 0, rowid = 0;
        {
            auto q = db_->prepare(
                "SELECT account, onlinetime, ended, endreason, rowid FROM sessions "
                "WHERE uniqueid = ?1");
            q.bind(1, r.uniqueid);
            if (q.step()) {
                // A unique id already used by another account is refused and changes nothing.
                if (q.integer(0) != a.id) return ReportOutcome::refused;
                if (q.integer(2) != 0) {
                    // A session already over changes no more; a late report hears why it ended.
                    std::string reason = q.text(3);
                    if (stop || reason == "stop") return ReportOutcome::acknowledged;
                    if (reason == "expired") return ReportOutcome::expired;
                    if (reason == "usedup") return ReportOutcome::usedup;
                    if (reason == "toomany") return ReportOutcome::toomanycomputers;
                    return ReportOutcome::acknowledged;
                }
                known = true;
                lastonline = q.integer(1);
                rowid = q.integer(4);
            }
        }

        // Online time only ever grows within a session; the growth is what the account used.
        std::int64_t delta = std::max<std::int64_t>(0, r.onlinetime - lastonline);
        // Usage is added before the limits are checked, so the report that crosses the quota ends
        // its own session. A session first seen here has lastonline 0, so its whole online time
        // counts; a later report of 900 after 600 adds 300, and one of 500 adds 0.
        a.used = saturatingadd(a.used, delta);
        db_->prepare("UPDATE accounts SET used = ?2 WHERE id = ?1")
            .bind(1, a.id)
            .bind(2, a.used)
            .run();

        // MAX keeps the stored online time from falling back, which keeps the next delta from
        // counting time twice.
        if (known) {
            // A stop report names the client's own address where a status report names the
            // tunnel's, so a stop leaves the recorded tunnel address alone.
            db_->prepare(
                   "UPDATE sessions SET serverip = ?2, userpeerip = ?3, "
                   "clientip = CASE WHEN ?9 THEN clientip ELSE ?4 END, xmit = ?5, recv = ?6, "
                   "onlinetime = MAX(onlinetime, ?7), lastseen = ?8, reports = reports + 1 "
                   "WHERE uniqueid = ?1")
                .bind(1, r.uniqueid)
                .bind(2, r.serverip)
                .bind(3, r.userpeerip)
                .bind(4, r.clientip)
                .bind(5, r.xmit)
                .bind(6, r.recv)
                .bind(7, r.onlinetime)
                .bind(8, at)
                .bind(9, stop ? 1 : 0)
                .run();
        } else {
            // A new session claims the newest unclaimed issued credential of this account on this
            // server, if any, and records its name.
            std::string issuedname;
            {
                auto q = db_->prepare(
                    "SELECT id, name FROM issued WHERE account = ?1 AND serverip = ?2 AND "
                    "uniqueid IS NULL ORDER BY id DESC LIMIT 1");
                q.bind(1, a.id).bind(2, r.serverip);
                if (q.step()) {
                    std::int64_t id = q.integer(0);
                    issuedname = q.text(1);
                    // Setting uniqueid marks the credential claimed, so the next new session takes
                    // an older one or none.
                    db_->prepare("UPDATE issued SET uniqueid = ?2 WHERE id = ?1")
                        .bind(1, id)
                        .bind(2, r.uniqueid)
                        .run();
                }
            }
            db_->prepare(
                   "INSERT INTO sessions(uniqueid, account, serverip, userpeerip, clientip, xmit, "
                   "recv, onlinetime, started, lastseen, reports, issuedname) "
                   "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9, 1, ?10)")
                .bind(1, r.uniqueid)
                .bind(2, a.id)
                .bind(3, r.serverip)
                .bind(4, r.userpeerip)
                .bind(5, r.clientip)
                .bind(6, r.xmit)
                .bind(7, r.recv)
                .bind(8, r.onlinetime)
                .bind(9, at)
                .bind(10, issuedname)
                .run();
            // The new session's rowid orders it after every earlier session in the limit check
            // below.
            rowid = db_->lastinsertid();
        }

        ReportOutcome outcome = ReportOutcome::acknowledged;
        const char* reason = "";
        if (stop) {
            reason = "stop";
        } else if (at >= a.expires) {
            outcome = ReportOutcome::expired;
            reason = "expired";
        } else if (a.quota > 0 && a.used >= a.quota * 1000) {
            outcome = ReportOutcome::usedup;
            reason = "usedup";
        } else {
            // Sessions that came first keep their place; a newer one over the limit is ended.
            auto q = db_->prepare(
                "SELECT COUNT(*) FROM (SELECT 1 FROM sessions WHERE account = ?1 AND ended = 0 "
                "AND lastseen >= ?2 AND rowid < ?3 LIMIT ?4)");
            // The LIMIT stops counting at maxonline. With maxonline 2 and two older open sessions
            // seen within staleafter, the count is 2 and this session is ended; stale or ended
            // sessions do not count.
            q.bind(1, a.id).bind(2, at - settings_.staleafter).bind(3, rowid).bind(4, a.maxonline);
            if (q.step() && q.integer(0) >= a.maxonline) {
                outcome = ReportOutcome::toomanycomputers;
                reason = "toomany";
            }
        }
        // Any reason ends the session, and later reports for it are answered from that stored
        // reason.
        if (*reason) {
            db_->prepare("UPDATE sessions SET ended = 1, endreason = ?2 WHERE uniqueid = ?1")
                .bind(1, r.uniqueid)
                .bind(2, std::string_view(reason))
                .run();
        }
        t.commit();
        return outcome;
    });
}

// Invalid input returns an outcome instead of throwing, unlike the administrative calls.
RegisterOutcome AccountStore::registeraccount(const Registration& r, bool open,
                                              std::int64_t trialseconds, std::int64_t trialquota) {
    if (!open) return RegisterOutcome::closed;
    // New passwords need at least 6 characters, at most 128 bytes, a matching confirmation, no
    // control bytes and no surrounding blanks.
    if (!validaccountname(r.name) || charactercount(r.password) < 6 || r.password.size() > 128 ||
        r.password != r.confirmation || hascontrol(r.password) || !trimmed(r.password))
        return RegisterOutcome::invalid;
    const std::string* fields[] = {&r.truename, &r.mobile,  &r.email,  &r.qq,    &r.address,
                                   &r.usersid,  &r.usermac, &r.pcname, &r.osname};
    // Profile fields may be empty but are limited to 256 bytes each and one line of text.
    for (const std::string* f : fields) {
        if (f->size() > 256 || hascontrol(*f)) return RegisterOutcome::invalid;
    }
    // At least one of the five contact fields must hold something other than blanks.
    if (trimblanks(r.truename).empty() && trimblanks(r.mobile).empty() &&
        trimblanks(r.email).empty() && trimblanks(r.qq).empty() && trimblanks(r.address).empty())
        return RegisterOutcome::invalid;
    // Checked before hashing so a taken name skips the slow hash; checked again in the transaction
    // below.
    if (serial([&] { return findaccount(r.name).has_value(); })) return RegisterOutcome::nametaken;
    std::string hash = hashpassword(r.password, settings_.strength);
    return serial([&] {
        Transaction t(*db_);
        if (findaccount(r.name)) return RegisterOutcome::nametaken;  // registered meanwhile
        const std::int64_t at = now();
        // Trial accounts allow one computer, start enabled and expire trialseconds from now,
        // clamped at the largest time.
        db_->prepare(
               "INSERT INTO accounts(name, pwhash, viewtoken, checkcode, expires, quota, used, "
               "maxonline, enabled, created) VALUES(?1, ?2, ?3, ?4, ?5, ?6, 0, 1, 1, ?7)")
            .bind(1, r.name)
            .bind(2, hash)
            .bind(3, viewtokenfor(r.name, r.password))
            .bind(4, checkcodefor(r.name, r.password))
            .bind(5, saturatingadd(at, trialseconds))
            .bind(6, trialquota)
            .bind(7, at)
            .run();
        std::int64_t id = db_->lastinsertid();
        db_->prepare(
               "INSERT INTO profiles(account, truename, mobile, email, qq, address, usersid, "
               "usermac, pcname, osname) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)")
            .bind(1, id)
            .bind(2, r.truename)
            .bind(3, r.mobile)
            .bind(4, r.email)
            .bind(5, r.qq)
            .bind(6, r.address)
            .bind(7, r.usersid)
            .bind(8, r.usermac)
            .bind(9, r.pcname)
            .bind(10, r.osname)
            .run();
        t.commit();
        return RegisterOutcome::created;
    });
}

TopUpOutcome AccountStore::topup(const std::string& name, const std::string& password,
                                 const std::string& cardid, const std::string& cardpassword) {
    std::optional<AccountRow> row;
    std::optional<std::int64_t> card;
    std::string cardhash;
    std::int64_t days = 0, hours = 0, validuntil = 0;
    bool used = false;
    // Account and card are read in one job; both passwords are verified afterwards, outside
    // serial.
    serial([&] {
        row = findaccount(name);
        auto q = db_->prepare(
            "SELECT id, pwhash, days, hours, validuntil, usedby IS NOT NULL FROM cards "
            "WHERE cardid = ?1");
        q.bind(1, cardid);
        if (q.step()) {
            card = q.integer(0);
            cardhash = q.text(1);
            days = q.integer(2);
            hours = q.integer(3);
            validuntil = q.integer(4);
            used = q.integer(5) != 0;
        }
    });
    // The account is judged before the card, so a bad account is reported even when the card is
    // also wrong.
    if (!row) {
        verifypassword(password, dummyhash());
        return TopUpOutcome::wronguser;
    }
    if (!verifypassword(password, row->pwhash) || !row->info.enabled)
        return TopUpOutcome::wronguser;
    // A missing card spends the same verification work as an existing one.
    if (!card) {
        verifypassword(cardpassword, dummyhash());
        return TopUpOutcome::wrongcard;
    }
    if (!verifypassword(cardpassword, cardhash) || used) return TopUpOutcome::wrongcard;
    const std::int64_t at = now();
    // A validuntil of 0 means the card never lapses.
    if (validuntil > 0 && at > validuntil) return TopUpOutcome::cardexpired;

    return serial([&] {
        Transaction t(*db_);
        // The IS NULL condition lets only one top-up spend a card, even if two passed the checks
        // above.
        db_->prepare("UPDATE cards SET usedby = ?2, usedat = ?3 WHERE id = ?1 AND usedby IS NULL")
            .bind(1, *card)
            .bind(2, row->info.id)
            .bind(3, at)
            .run();
        if (db_->changes() != 1) return TopUpOutcome::wrongcard;  // spent by a concurrent top-up
        auto fresh = findaccount(name);
        if (!fresh) return TopUpOutcome::wronguser;
        // Days extend from the later of the current expiry and now: expiry 100, now 500 and 2 days
        // give 500 + 172800.
        std::int64_t expires = saturatingadd(std::max(fresh->info.expires, at), days * 86400);
        std::int64_t quota = 0;  // a card without hours makes the account unlimited
        // An account that is already unlimited stays unlimited; usage is not reset.
        if (hours > 0 && fresh->info.quota > 0)
            quota = saturatingadd(fresh->info.quota, hours * 3600);
        db_->prepare("UPDATE accounts SET expires = ?2, quota = ?3 WHERE id = ?1")
            .bind(1, fresh->info.id)
            .bind(2, expires)
            .bind(3, quota)
            .run();
        t.commit();
        return TopUpOutcome::credited;
    });
}

// Same verification pattern as topup: lookup in serial, old password verified outside, then a
// conditional write.
PasswordOutcome AccountStore::changepassword(const std::string& name,
                                             const std::string& oldpassword,
                                             const std::string& newpassword,
                                             const std::string& confirmation) {
    std::optional<AccountRow> row;
    serial([&] { row = findaccount(name); });
    if (!row) {
        verifypassword(oldpassword, dummyhash());
        return PasswordOutcome::wronguser;
    }
    if (!verifypassword(oldpassword, row->pwhash) || !row->info.enabled)
        return PasswordOutcome::wronguser;
    // Same new-password rules as registration.
    if (charactercount(newpassword) < 6 || newpassword.size() > 128 ||
        newpassword != confirmation || hascontrol(newpassword) || !trimmed(newpassword))
        return PasswordOutcome::invalid;
    std::string hash = hashpassword(newpassword, settings_.strength);
    return serial([&] {
        Transaction t(*db_);
        // Only if nobody changed the password since it was verified above.
        db_->prepare(
               "UPDATE accounts SET pwhash = ?3, viewtoken = ?4, checkcode = ?5 "
               "WHERE id = ?1 AND pwhash = ?2")
            .bind(1, row->info.id)
            .bind(2, row->pwhash)
            .bind(3, hash)
            .bind(4, viewtokenfor(name, newpassword))
            .bind(5, checkcodefor(name, newpassword))
            .run();
        // No row changed means the account is gone or its password changed after verification, so
        // nothing is committed.
        if (db_->changes() != 1) return PasswordOutcome::wronguser;
        t.commit();
        return PasswordOutcome::changed;
    });
}

}  // namespace vantrel::server
