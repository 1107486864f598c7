/*
 * Keeps the registry's two hives in SQLite database files, one connection per hive. SqliteRegistry
 * sends each call to a SqliteHive chosen by pick. Every call first runs ready, which checks the
 * folder and file rights, opens the connection on first use and validates the file. A file that
 * fails validation for good is renamed aside by setaside and a fresh hive is started in its place,
 * and a one-line report waits in problems_ until takeproblems. Keys live in hivekeys as canonical
 * paths, values in hivevalues under path and name with a type code beside the data, and Statement
 * wraps each prepared query.
 */
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/registry/registry.h"

namespace vantrel::platform {
namespace {

namespace fs = std::filesystem;

// Marks a database as a hive of this program ("VTRH"); any other SQLite file is foreign.
constexpr int hiveapplicationid = 0x56545248;
constexpr int hiveformat = 1;

// Stored type codes.
constexpr int storedtext = 1;
// These codes fill the type column of hivevalues; readvalue answers failed for any other code.
constexpr int storedbytes = 3;
constexpr int storednumber = 4;

// Errors meaning the user lacks the right, as opposed to a disk or other failure; callers turn
// them into accessdenied.
bool deniederrno(int e) {
    return e == EACCES || e == EPERM || e == EROFS;
}

// Maps a result by its primary code, the low byte, because open switches on extended codes:
// SQLITE_READONLY_DBMOVED still maps as SQLITE_READONLY and gives accessdenied. DONE and ROW count
// as success because step results pass through here too.
RegistryStatus fromsqlite(int rc) {
    switch (rc & 0xff) {
        case SQLITE_OK:
        case SQLITE_DONE:
        case SQLITE_ROW:
            return RegistryStatus::ok;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return RegistryStatus::accessdenied;
        default:
            return RegistryStatus::failed;
    }
}

// One prepared statement, finalized on scope exit.
class Statement {
  public:
    // The prepare result is kept for callers to report; on failure s_ stays null, and
    // sqlite3_finalize on a null statement does nothing, so the destructor needs no check.
    Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
    ~Statement() { sqlite3_finalize(s_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return rc_ == SQLITE_OK; }
    int preparerc() const { return rc_; }
    sqlite3_stmt* get() { return s_; }
    void text(int i, std::string_view t) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the viewed string may end
        // before the statement is stepped.
        sqlite3_bind_text(s_, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    }
    int step() { return sqlite3_step(s_); }

  private:
    sqlite3_stmt* s_ = nullptr;
    int rc_ = SQLITE_ERROR;
};

// The current UTC time as YYYYMMDDTHHMMSSZ (sixteen characters), used to name a set-aside file;
// gmtime_r keeps it free of the local time zone.
std::string utcstamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

// One hive file and its connection, opened on first use. unusable_ latches once a file can neither
// be used nor moved aside, after which ready answers failed without touching the disk.
class SqliteHive {
  public:
    SqliteHive(std::string path, bool privatefile)
        : path_(std::move(path)), private_(privatefile) {}
    ~SqliteHive() { close(); }
    SqliteHive(const SqliteHive&) = delete;
    SqliteHive& operator=(const SqliteHive&) = delete;

    // Opens the hive on first use; later calls only re-check the right to write it.
    RegistryStatus ready(std::vector<std::string>& problems) {
        // An empty path means this hive has no file; nothing is ever created for it.
        if (path_.empty()) return RegistryStatus::failed;
        if (unusable_) return RegistryStatus::failed;
        RegistryStatus rights = checkrights();
        if (rights != RegistryStatus::ok) return rights;
        // Rights are checked on every call, even with an open connection, so a hive file deleted
        // while open is recreated and checkrights closes the old connection before this test
        // reopens it.
        if (db_) return RegistryStatus::ok;
        return open(problems, true);
    }

    sqlite3* db() { return db_; }

  private:
    // A bare file name has an empty parent, which stat and access would reject, so the current
    // folder is used.
    fs::path folder() const {
        fs::path p = fs::path(path_).parent_path();
        return p.empty() ? fs::path(".") : p;
    }

    // Creates the folder and the file when missing, with the hive's modes, and tells whether
    // this user may write them.
    RegistryStatus checkrights() {
        fs::path dir = folder();
        struct stat st {};
        if (::stat(dir.c_str(), &st) != 0) {
            // Only a missing folder is created; any other stat failure is returned as it is.
            if (errno != ENOENT)
                return deniederrno(errno) ? RegistryStatus::accessdenied : RegistryStatus::failed;
            std::error_code ec;
            fs::create_directories(dir, ec);
            if (ec)
                return deniederrno(ec.value()) ? RegistryStatus::accessdenied
                                               : RegistryStatus::failed;
            ::chmod(dir.c_str(), private_ ? 0700 : 0755);
        }
        // The journal lives beside the hive, so the folder must be writable too.
        if (::access(dir.c_str(), W_OK | X_OK) != 0) {
            return deniederrno(errno) ? RegistryStatus::accessdenied : RegistryStatus::failed;
        }
        mode_t mode = private_ ? 0600 : 0644;
        // O_EXCL makes creating and testing one step: success means the file was missing and now
        // exists empty, EEXIST means it was already there.
        int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            ::fchmod(fd, mode);  // the umask must not widen or narrow the hive's mode
            ::close(fd);
            // The file was removed behind our back: writes must go to the new one, not to
            // the removed file the connection still holds.
            close();
        } else if (errno != EEXIST) {
            return deniederrno(errno) ? RegistryStatus::accessdenied : RegistryStatus::failed;
        }
        // Here a user without write rights to the machine hive gets accessdenied, on reads too.
        if (::access(path_.c_str(), R_OK | W_OK) != 0) {
            return deniederrno(errno) ? RegistryStatus::accessdenied : RegistryStatus::failed;
        }
        // Tightened only when a group or other bit is set and the file belongs to the effective
        // user.
        if (private_ && ::stat(path_.c_str(), &st) == 0 && (st.st_mode & 077) != 0 &&
            st.st_uid == ::geteuid()) {
            ::chmod(path_.c_str(), 0600);  // the user's secrets are readable by nobody else
        }
        return RegistryStatus::ok;
    }

    // Leaves db_ null, so the next ready opens the file again.
    void close() {
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
    }

    // maysetaside is true only on the first attempt; the retry after setaside passes false, so a
    // second unusable file latches the hive unusable instead of being moved aside again and again.
    RegistryStatus open(std::vector<std::string>& problems, bool maysetaside) {
        // NOMUTEX gives the connection no locking of its own, so a SqliteHive must not be used
        // from two threads at once.
        int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        // A failed open may still hand back a handle, which close releases.
        if (rc != SQLITE_OK) {
            close();
            return fromsqlite(rc);
        }
        // Extended codes give rc more detail; fromsqlite and damaged mask them back to the primary
        // code.
        sqlite3_extended_result_codes(db_, 1);
        // Waits up to three seconds for another connection's lock before a call gives SQLITE_BUSY.
        sqlite3_busy_timeout(db_, 3000);
        std::string why;
        rc = validate(why);
        if (rc == SQLITE_OK) {
            // FULL syncs at each commit, which is what lets a successful writevalue mean the value
            // is on disk.
            exec("PRAGMA synchronous=FULL");
            return RegistryStatus::ok;
        }
        close();
        if (why.empty()) return fromsqlite(rc);  // a passing failure (busy, I/O); try again later
        if (!maysetaside) {
            unusable_ = true;
            return RegistryStatus::failed;
        }
        return setaside(why, problems);
    }

    int exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

    // Runs a one-row query and returns its first column as an integer. On success rc becomes
    // SQLITE_OK; otherwise rc keeps the prepare or step result (SQLITE_DONE when no row came back)
    // and the result is empty.
    std::optional<long long> pragma(const char* sql, int& rc) {
        Statement s(db_, sql);
        if (!s.ok()) {
            rc = s.preparerc();
            return std::nullopt;
        }
        rc = s.step();
        if (rc != SQLITE_ROW) return std::nullopt;
        rc = SQLITE_OK;
        return sqlite3_column_int64(s.get(), 0);
    }

    // SQLITE_OK for a usable hive (a new empty file becomes one). Otherwise `why` says what
    // makes the file unusable for good, or stays empty for a passing failure.
    int validate(std::string& why) {
        int rc = SQLITE_OK;
        auto appid = pragma("PRAGMA application_id", rc);
        if (!appid) return damaged(rc, why);
        auto objects = pragma("SELECT count(*) FROM sqlite_master", rc);
        if (!objects) return damaged(rc, why);
        // A zero id with no schema objects is an empty database, like the file checkrights just
        // created, so it is initialized; a zero id with tables is some other database and fails
        // the next test.
        if (*appid == 0 && *objects == 0) return initialize();
        if (*appid != hiveapplicationid) {
            why = "it is not a settings file of this program";
            return SQLITE_NOTADB;
        }
        auto version = pragma("PRAGMA user_version", rc);
        if (!version) return damaged(rc, why);
        if (*version != hiveformat) {
            why = "it has an unknown format " + std::to_string(*version);
            return SQLITE_NOTADB;
        }
        // quick_check's first row reads ok for a sound file; any other text means damage was
        // found.
        Statement check(db_, "PRAGMA quick_check");
        if (!check.ok()) return damaged(check.preparerc(), why);
        rc = check.step();
        if (rc != SQLITE_ROW) return damaged(rc, why);
        const unsigned char* verdict = sqlite3_column_text(check.get(), 0);
        if (!verdict || std::string_view(reinterpret_cast<const char*>(verdict)) != "ok") {
            why = "it is damaged";
            return SQLITE_CORRUPT;
        }
        Statement tables(db_,
                         "SELECT count(*) FROM sqlite_master WHERE type='table' AND "
                         "name IN ('hivekeys','hivevalues')");
        // Both tables must exist; a matching id and version with a table missing still count as
        // damaged.
        if (!tables.ok() || tables.step() != SQLITE_ROW ||
            sqlite3_column_int(tables.get(), 0) != 2) {
            why = "it is damaged";
            return SQLITE_CORRUPT;
        }
        return SQLITE_OK;
    }

    // Sets why only for results meaning the file itself is bad: not a database, corrupt, or wrong
    // format. For anything else, such as SQLITE_BUSY or an I/O error, why stays empty and open
    // treats the failure as passing.
    int damaged(int rc, std::string& why) {
        int primary = rc & 0xff;
        if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT) {
            why = primary == SQLITE_NOTADB ? "it is not a database" : "it is damaged";
        }
        return rc;
    }

    // Creates the schema and stamps the id and version in one IMMEDIATE transaction. COLLATE
    // NOCASE on path and name makes lookups ignore ASCII case while the stored text keeps its
    // case.
    int initialize() {
        std::string sql =
            "BEGIN IMMEDIATE;"
            "PRAGMA application_id=" +
            std::to_string(hiveapplicationid) +
            ";"
            "PRAGMA user_version=" +
            std::to_string(hiveformat) +
            ";"
            "CREATE TABLE hivekeys(path TEXT PRIMARY KEY COLLATE NOCASE)"
            " WITHOUT ROWID;"
            "CREATE TABLE hivevalues(path TEXT NOT NULL COLLATE NOCASE,"
            " name TEXT NOT NULL COLLATE NOCASE, type INTEGER NOT NULL, data,"
            " PRIMARY KEY(path, name)) WITHOUT ROWID;"
            "COMMIT;";
        int rc = exec(sql.c_str());
        // sqlite3_exec stops at the first failing statement, possibly inside the open transaction,
        // so it is rolled back.
        if (rc != SQLITE_OK) exec("ROLLBACK");
        return rc;
    }

    // Moves the unusable file (and any journal that belongs to it) out of the way and starts
    // a new hive. The old file keeps every value it held, for whoever wants to recover them.
    RegistryStatus setaside(const std::string& why, std::vector<std::string>& problems) {
        // A hive at /x/user.db becomes /x/user.db.unreadable-YYYYMMDDTHHMMSSZ.
        std::string target = path_ + ".unreadable-" + utcstamp();
        std::error_code ec;
        fs::rename(path_, target, ec);
        // When the rename fails the file stays where it is and the hive latches unusable, so it is
        // never written over.
        if (ec) {
            unusable_ = true;
            problems.push_back("settings file " + path_ + " cannot be used (" + why +
                               ") and could not be moved aside: " + ec.message());
            return RegistryStatus::failed;
        }
        // SQLite's companion files are named after the hive plus these suffixes; moving them along
        // keeps a pending journal with the old file and out of the new hive's way. Their errors
        // are ignored because the main file has already moved.
        for (const char* suffix : {"-journal", "-wal", "-shm"}) {
            std::error_code ignored;
            if (fs::exists(path_ + suffix, ignored))
                fs::rename(path_ + suffix, target + suffix, ignored);
        }
        problems.push_back("settings file " + path_ + " could not be read (" + why +
                           "); it was kept as " + target + " and a new one was started");
        // checkrights now finds the path free and creates the empty file, which open then
        // initializes.
        RegistryStatus rights = checkrights();
        if (rights != RegistryStatus::ok) return rights;
        return open(problems, false);
    }

    std::string path_;
    bool private_;
    sqlite3* db_ = nullptr;
    bool unusable_ = false;
};

class SqliteRegistry final : public Registry {
  public:
    // The user hive is private (file 0600, folder 0700); the machine hive is shared.
    SqliteRegistry(const std::string& userhive, const std::string& machinehive)
        : user_(userhive, true), machine_(machinehive, false) {}

    RegistryStatus openkey(Hive hive, std::string_view key, bool create) override {
        SqliteHive& h = pick(hive);
        RegistryStatus st = h.ready(problems_);
        if (st != RegistryStatus::ok) return st;
        // The root has no row in hivekeys and always exists, so it succeeds once the hive is
        // ready.
        std::string path = canonicalkey(key);
        if (path.empty()) return RegistryStatus::ok;
        RegistryStatus found = keyexists(h.db(), path);
        // An existing key, a database error, or a missing key without create all end here.
        if (found != RegistryStatus::notfound || !create) return found;

        // IMMEDIATE takes the write lock before the first insert, so all ancestors are added
        // together or not at all.
        if (sqlite3_exec(h.db(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
            return RegistryStatus::failed;
        }
        int rc = SQLITE_OK;
        // Inserts each prefix before a separator, then the whole path: for A\B\C the cuts are 1, 3
        // and npos, giving A, A\B and A\B\C. INSERT OR IGNORE leaves existing ancestors, and their
        // first spelling, untouched.
        for (size_t cut = path.find('\\');; cut = path.find('\\', cut + 1)) {
            Statement s(h.db(), "INSERT OR IGNORE INTO hivekeys(path) VALUES(?1)");
            s.text(1, path.substr(0, cut));
            rc = s.ok() ? s.step() : s.preparerc();
            if (rc != SQLITE_DONE) break;
            if (cut == std::string::npos) break;
        }
        if (rc != SQLITE_DONE) {
            sqlite3_exec(h.db(), "ROLLBACK", nullptr, nullptr, nullptr);
            return fromsqlite(rc);
        }
        rc = sqlite3_exec(h.db(), "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) sqlite3_exec(h.db(), "ROLLBACK", nullptr, nullptr, nullptr);
        return fromsqlite(rc);
    }

    RegistryStatus readvalue(Hive hive, std::string_view key, std::string_view name,
                             RegistryValue& value) override {
        SqliteHive& h = pick(hive);
        RegistryStatus st = h.ready(problems_);
        if (st != RegistryStatus::ok) return st;
        // A missing key and a missing value both yield no row, so both report notfound without a
        // separate key check.
        Statement s(h.db(), "SELECT type, data FROM hivevalues WHERE path=?1 AND name=?2");
        if (!s.ok()) return fromsqlite(s.preparerc());
        s.text(1, canonicalkey(key));
        s.text(2, name);
        int rc = s.step();
        if (rc == SQLITE_DONE) return RegistryStatus::notfound;
        if (rc != SQLITE_ROW) return fromsqlite(rc);
        sqlite3_stmt* row = s.get();
        switch (sqlite3_column_int(row, 0)) {
            case storedtext: {
                // Text is read by byte count, not up to a NUL; a null pointer gives an empty
                // string.
                const unsigned char* t = sqlite3_column_text(row, 1);
                int n = sqlite3_column_bytes(row, 1);
                value =
                    std::string(t ? reinterpret_cast<const char*>(t) : "", static_cast<size_t>(n));
                return RegistryStatus::ok;
            }
            case storednumber:
                // Numbers are stored as 64-bit integers and narrowed back to 32 bits.
                value = static_cast<std::uint32_t>(sqlite3_column_int64(row, 1));
                return RegistryStatus::ok;
            case storedbytes: {
                const auto* b = static_cast<const std::uint8_t*>(sqlite3_column_blob(row, 1));
                int n = sqlite3_column_bytes(row, 1);
                value = std::vector<std::uint8_t>(b, b + n);
                return RegistryStatus::ok;
            }
            default:
                return RegistryStatus::failed;
        }
    }

    RegistryStatus writevalue(Hive hive, std::string_view key, std::string_view name,
                              const RegistryValue& value) override {
        SqliteHive& h = pick(hive);
        RegistryStatus st = h.ready(problems_);
        if (st != RegistryStatus::ok) return st;
        std::string path = canonicalkey(key);
        // Root values need no hivekeys row; any other key must already exist.
        if (!path.empty()) {
            RegistryStatus found = keyexists(h.db(), path);
            if (found != RegistryStatus::ok) return found;
        }
        // The upsert updates only type and data, so a name keeps the spelling of its first write.
        Statement s(h.db(),
                    "INSERT INTO hivevalues(path, name, type, data) VALUES(?1, ?2, ?3, ?4)"
                    " ON CONFLICT(path, name) DO UPDATE SET type=excluded.type,"
                    " data=excluded.data");
        if (!s.ok()) return fromsqlite(s.preparerc());
        s.text(1, path);
        s.text(2, name);
        if (const auto* t = std::get_if<std::string>(&value)) {
            sqlite3_bind_int(s.get(), 3, storedtext);
            s.text(4, *t);
        } else if (const auto* n = std::get_if<std::uint32_t>(&value)) {
            sqlite3_bind_int(s.get(), 3, storednumber);
            // Widened so values above 2^31 stay positive in SQLite's signed integers.
            sqlite3_bind_int64(s.get(), 4, static_cast<sqlite3_int64>(*n));
        } else {
            const auto& b = std::get<std::vector<std::uint8_t>>(value);
            sqlite3_bind_int(s.get(), 3, storedbytes);
            // A zero-length blob must stay a blob, not become NULL.
            sqlite3_bind_blob(s.get(), 4, b.empty() ? "" : static_cast<const void*>(b.data()),
                              static_cast<int>(b.size()), SQLITE_TRANSIENT);
        }
        // Outside a transaction a successful step has committed, and with synchronous=FULL synced,
        // the value.
        return fromsqlite(s.step());
    }

    // The swap hands over the list and leaves problems_ empty, so each report is returned once.
    std::vector<std::string> takeproblems() override {
        std::vector<std::string> out;
        out.swap(problems_);
        return out;
    }

  private:
    // Any Hive other than currentuser selects the machine hive.
    SqliteHive& pick(Hive hive) { return hive == Hive::currentuser ? user_ : machine_; }

    // ok when the canonical path has a row in hivekeys, notfound when not, otherwise the mapped
    // SQLite error.
    static RegistryStatus keyexists(sqlite3* db, const std::string& path) {
        Statement s(db, "SELECT 1 FROM hivekeys WHERE path=?1");
        if (!s.ok()) return fromsqlite(s.preparerc());
        s.text(1, path);
        int rc = s.step();
        if (rc == SQLITE_ROW) return RegistryStatus::ok;
        if (rc == SQLITE_DONE) return RegistryStatus::notfound;
        return fromsqlite(rc);
    }

    SqliteHive user_;
    SqliteHive machine_;
    std::vector<std::string> problems_;
};

}  // namespace

// Neither file is touched here; each hive opens on its first call.
std::unique_ptr<Registry> makesqliteregistry(const std::string& userhive,
                                             const std::string& machinehive) {
    return std::make_unique<SqliteRegistry>(userhive, machinehive);
}

}  // namespace vantrel::platform
