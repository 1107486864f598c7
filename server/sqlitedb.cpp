/*
 * Wraps the SQLite C API. Connection owns the database handle and a per-connection cache of
 * Statement objects keyed by SQL text, and prepare hands out a Query that borrows one of them. The
 * Query's destructor rewinds the statement and clears its bindings for the next user. SQLite
 * errors become DatabaseError carrying the library's message. Transaction brackets work with BEGIN
 * IMMEDIATE and rolls back in its destructor unless commit succeeded.
 */
#include "sqlitedb.h"

#include <sqlite3.h>

namespace vantrel::server {
namespace {

[[noreturn]] void fail(sqlite3* db, const std::string& what) {
    throw DatabaseError(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

}  // namespace

Connection::Connection(const std::string& path, bool create) {
    // NOMUTEX turns off SQLite's per-connection locking, so a Connection and its statements must
    // be used by one thread at a time.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    // sqlite3_open_v2 can return a handle even on failure, so its message is read before the
    // handle is closed.
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        std::string message = "cannot open database " + path;
        if (db_) message += std::string(": ") + sqlite3_errmsg(db_);
        sqlite3_close(db_);
        db_ = nullptr;
        throw DatabaseError(message);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 5000);
    try {
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        exec("PRAGMA foreign_keys=ON");
    } catch (...) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

Connection::~Connection() {
    cache_.clear();  // statements must be finalized before the connection closes
    sqlite3_close(db_);
}

void Connection::exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw DatabaseError(message);
    }
}

Query Connection::prepare(const char* sql) {
    auto it = cache_.find(sql);
    // Identical SQL text shares one prepared statement. A prepare failure throws before anything
    // is inserted, so no broken entry is cached.
    if (it == cache_.end()) it = cache_.emplace(sql, std::make_unique<Statement>(db_, sql)).first;
    return Query(*it->second);
}

std::int64_t Connection::lastinsertid() const {
    return sqlite3_last_insert_rowid(db_);
}

int Connection::changes() const {
    return sqlite3_changes(db_);
}

Statement::Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) fail(db, "prepare");
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

Statement& Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string_view only has to live until this
    // call returns.
    if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
        fail(db_, "bind");
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail(db_, "bind");
    return *this;
}

Statement& Statement::bindnull(int index) {
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) fail(db_, "bind");
    return *this;
}

bool Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    std::string message = sqlite3_errmsg(db_);
    // The message is copied before the reset, and the reset lets the statement be stepped again
    // after an error.
    sqlite3_reset(stmt_);
    throw DatabaseError(message);
}

void Statement::run() {
    while (step()) {
    }
}

std::string Statement::text(int column) const {
    const unsigned char* p = sqlite3_column_text(stmt_, column);
    // SQL NULL comes back as an empty string; isnull tells the two apart.
    if (!p) return {};
    return std::string(reinterpret_cast<const char*>(p),
                       static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

bool Statement::isnull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

Query::~Query() {
    if (s_) s_->reset();
}
Query& Query::bind(int index, std::string_view text) {
    s_->bind(index, text);
    return *this;
}
Query& Query::bind(int index, std::int64_t value) {
    s_->bind(index, value);
    return *this;
}
Query& Query::bindnull(int index) {
    s_->bindnull(index);
    return *this;
}
bool Query::step() {
    return s_->step();
}
void Query::run() {
    s_->run();
}
std::string Query::text(int column) const {
    return s_->text(column);
}
std::int64_t Query::integer(int column) const {
    return s_->integer(column);
}
bool Query::isnull(int column) const {
    return s_->isnull(column);
}

// IMMEDIATE takes the write lock at once, so a busy database fails here, after the busy timeout,
// rather than at the first write.
Transaction::Transaction(Connection& c) : c_(c) {
    c_.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    if (!done_) {
        try {
            c_.exec("ROLLBACK");
        } catch (...) {
            // The transaction may already have been rolled back by SQLite itself.
        }
    }
}

void Transaction::commit() {
    // done_ is set only after COMMIT succeeds, so a failed commit still gets a ROLLBACK from the
    // destructor.
    c_.exec("COMMIT");
    done_ = true;
}

}  // namespace vantrel::server
