#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/hotkey/hotkey.h"

namespace vantrel::platform {
namespace {

// Runs posted tasks when the test says so, as a user-interface thread would.
struct Queue {
    Post post() {
        return [this](std::function<void()> task) { tasks.push_back(std::move(task)); };
    }
    std::vector<std::function<void()>> tasks;
};

TEST(SimHotkeyLayer, AtomsAreCountedAndKeysHeldOnce) {
    SimHotkey keys;
    std::uint16_t a = keys.addatom("MyHotKey");
    EXPECT_GE(a, 0xC000);
    EXPECT_EQ(keys.addatom("MyHotKey"), a);
    EXPECT_NE(keys.addatom("Other"), a);
    keys.deleteatom(a);
    EXPECT_EQ(keys.atoms.at("MyHotKey").second, 1);
    keys.deleteatom(a);
    EXPECT_FALSE(keys.atoms.contains("MyHotKey"));
    keys.deleteatom(a);  // unknown now: nothing

    EXPECT_TRUE(keys.registerkey(1, "F6"));
    EXPECT_FALSE(keys.registerkey(2, "F6"));  // one hotkey per key
    EXPECT_TRUE(keys.registerkey(1, "F7"));   // an id holds one key: F6 is free again
    EXPECT_TRUE(keys.registerkey(2, "F6"));
    EXPECT_FALSE(keys.registerkey(3, "f8"));  // names are exact
    keys.taken.insert("F9");
    EXPECT_FALSE(keys.registerkey(3, "F9"));

    std::vector<int> pressed;
    keys.onpressed([&](int id) {
        pressed.push_back(id);
        keys.unregisterkey(id);  // a handler may change the registrations
    });
    EXPECT_TRUE(keys.press("F6"));
    EXPECT_FALSE(keys.press("F6"));
    EXPECT_EQ(pressed, std::vector<int>{2});
}

class DisplayVariable {
  public:
    explicit DisplayVariable(const std::optional<std::string>& value) {
        if (const char* old = getenv("DISPLAY")) old_ = old;
        if (value) {
            setenv("DISPLAY", value->c_str(), 1);
        } else {
            unsetenv("DISPLAY");
        }
    }
    ~DisplayVariable() {
        if (old_) {
            setenv("DISPLAY", old_->c_str(), 1);
        } else {
            unsetenv("DISPLAY");
        }
    }

  private:
    std::optional<std::string> old_;
};

TEST(X11HotkeyLayer, WithoutADisplayNothingRegisters) {
    DisplayVariable none(std::nullopt);
    Queue q;
    auto keys = makex11hotkey(q.post());
    EXPECT_NE(keys->addatom("MyHotKey"), 0);
    EXPECT_FALSE(keys->registerkey(1, "F6"));
    keys->unregisterkey(1);
    keys->onpressed([](int) {});
}

// A private X server for the test: no TCP, its own display number, stopped at the end.
class PrivateXServer {
  public:
    PrivateXServer() {
        const char* candidates[] = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"};
        std::string binary;
        for (const char* c : candidates) {
            if (access(c, X_OK) == 0) binary = c;
        }
        if (binary.empty()) return;
        for (int display = 91; display < 110 && pid_ <= 0; ++display) {
            std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
            std::string lock = "/tmp/.X" + std::to_string(display) + "-lock";
            if (std::filesystem::exists(socket) || std::filesystem::exists(lock)) continue;
            pid_t pid = fork();
            if (pid == 0) {
                std::string name = ":" + std::to_string(display);
                if (!freopen("/dev/null", "w", stderr)) _exit(126);
                execl(binary.c_str(), "Xvfb", name.c_str(), "-nolisten", "tcp", "-screen", "0",
                      "640x480x24", static_cast<char*>(nullptr));
                _exit(127);
            }
            if (pid < 0) return;
            for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                int status = 0;
                if (waitpid(pid, &status, WNOHANG) == pid) break;  // it did not start
            }
            if (std::filesystem::exists(socket)) {
                pid_ = pid;
                name_ = ":" + std::to_string(display);
            } else {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
    }
    ~PrivateXServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool running() const { return pid_ > 0; }
    const std::string& name() const { return name_; }

  private:
    pid_t pid_ = -1;
    std::string name_;
};

TEST(X11HotkeyLayer, GrabsAKeyOncePerDisplay) {
    PrivateXServer server;
    if (!server.running()) GTEST_SKIP() << "no X server binary to run";
    DisplayVariable display(server.name());
    Queue q;
    auto first = makex11hotkey(q.post());
    auto second = makex11hotkey(q.post());
    EXPECT_TRUE(first->registerkey(1, "F6"));
    EXPECT_TRUE(first->registerkey(2, "END"));
    EXPECT_FALSE(first->registerkey(3, "F6"));   // one hotkey per key
    EXPECT_FALSE(second->registerkey(1, "F6"));  // another program holds it
    EXPECT_TRUE(second->registerkey(1, "HOME"));
    EXPECT_FALSE(second->registerkey(2, "F13"));
    first->unregisterkey(1);
    EXPECT_TRUE(second->registerkey(2, "F6"));  // released for everyone
    second.reset();                             // destroying releases its keys
    EXPECT_TRUE(first->registerkey(4, "HOME"));
    EXPECT_TRUE(q.tasks.empty());
}

}  // namespace
}  // namespace vantrel::platform
