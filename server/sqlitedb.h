// A thin RAII layer over SQLite: one connection, cached prepared statements, transactions
// that roll back unless committed. Every value reaches SQL through a bound parameter.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace vantrel::server {

class DatabaseError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Statement;
class Query;

class Connection {
  public:
    // Opens (creating when `create`) the file, turns on WAL, NORMAL sync, foreign keys and a
    // 5-second busy wait for other processes. Throws DatabaseError.
    Connection(const std::string& path, bool create);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs fixed SQL text (schema, pragmas, transaction control). Never for values.
    void exec(const char* sql);

    // The prepared statement for `sql` (prepared once per connection), rewound and with its
    // bindings cleared again when the returned handle goes out of scope, so no statement keeps
    // a read snapshot open between requests.
    Query prepare(const char* sql);

    std::int64_t lastinsertid() const;
    int changes() const;
    sqlite3* handle() const { return db_; }

  private:
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, std::unique_ptr<Statement>> cache_;
};

class Statement {
  public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binding is 1-based as in SQLite; each call returns *this for chaining.
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Statement& bindnull(int index);

    // Steps once: true while a row is available.
    bool step();
    // Steps to completion (for statements without rows).
    void run();

    std::string text(int column) const;
    std::int64_t integer(int column) const;
    bool isnull(int column) const;

    // Clears bindings and rewinds; done automatically by Connection::prepare.
    void reset();

  private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// A borrowed prepared statement; resets it on destruction.
class Query {
  public:
    explicit Query(Statement& s) : s_(&s) {}
    Query(Query&& other) noexcept : s_(other.s_) { other.s_ = nullptr; }
    Query& operator=(Query&&) = delete;
    ~Query();

    Query& bind(int index, std::string_view text);
    Query& bind(int index, std::int64_t value);
    Query& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Query& bindnull(int index);
    bool step();
    void run();
    std::string text(int column) const;
    std::int64_t integer(int column) const;
    bool isnull(int column) const;

  private:
    Statement* s_;
};

// BEGIN IMMEDIATE on construction, ROLLBACK on destruction unless commit() ran.
class Transaction {
  public:
    explicit Transaction(Connection& c);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

  private:
    Connection& c_;
    bool done_ = false;
};

}  // namespace vantrel::server
