// A reference service on ephemeral loopback ports with the demo data, a database in a fresh
// folder, a clock the test moves, and plain HTTP helpers that send bodies byte for byte.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "referenceservice.h"
#include "protocol/tokens.h"

namespace vantrel::server::testing {

class ServiceTest : public ::testing::Test {
  protected:
    // Called before the service is built; tests override to change options.
    virtual void configure(ServiceOptions&) {}

    void SetUp() override {
        folder = std::filesystem::path(::testing::TempDir()) /
                 ("server-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        options.database = (folder / "service.db").string();
        options.ports = ServicePorts::ephemeral();
        options.strength = HashStrength::minimal;
        options.clock = [this] { return now.load(); };
        configure(options);
        service = std::make_unique<AccountService>(options);
        seeddemo(service->store(), options);
        service->start();
        client = std::make_unique<httplib::Client>("127.0.0.1", service->ports().main);
        client->set_read_timeout(10, 0);
    }

    void TearDown() override {
        client.reset();
        service.reset();
        std::filesystem::remove_all(folder);
    }

    AccountStore& store() { return service->store(); }

    // The reply body of a form POST; "<status N>" when the status is not 200, "<no reply>"
    // when the request failed.
    std::string post(const std::string& path, const std::string& body,
                     const std::string& type = "application/x-www-form-urlencoded") {
        auto res = client->Post(path.c_str(), body, type.c_str());
        if (!res) return "<no reply>";
        if (res->status != 200) return "<status " + std::to_string(res->status) + ">";
        return res->body;
    }

    std::string get(const std::string& target) {
        auto res = client->Get(target.c_str());
        if (!res) return "<no reply>";
        if (res->status != 200) return "<status " + std::to_string(res->status) + ">";
        return res->body;
    }

    // One integer from the database (read through a connection of the test's own).
    long long scalar(const std::string& sql) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(options.database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* stmt = nullptr;
        long long value = -1;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            value = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return value;
    }

    // The check code a client signed in as `user` / `pass` sends with a connect request.
    std::string checkcodeof(const std::string& user, const std::string& pass) {
        const auto& c = options.contract;
        std::string b1 =
            protocol::checkbase1(protocol::usertoken(user, c), protocol::passtoken(pass, c), c);
        return protocol::checkcode(b1, protocol::checkbase2(b1, c), c);
    }

    std::filesystem::path folder;
    ServiceOptions options;
    std::atomic<std::int64_t> now{1767225600};  // 2026-01-01 00:00 UTC
    std::unique_ptr<AccountService> service;
    std::unique_ptr<httplib::Client> client;
    const std::string demo = "demo";
    const std::string demopass = "demo1234";
};

}  // namespace vantrel::server::testing
