#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/hotkey/hotkey.h"

// Last: Xlib's macros must not reach the headers above. The internal header gives the request
// macros that send XTEST's fake key presses, which a key grab sees as real ones.
#include <X11/Xlibint.h>
#include <X11/extensions/xtestproto.h>
#include <X11/keysym.h>

namespace vantrel::platform {
namespace {

// Runs posted tasks when the test says so, as a user-interface thread would. Tasks may be
// posted from any thread.
struct Queue {
    Post post() {
        return [this](std::function<void()> task) {
            std::lock_guard lock(mutex);
            tasks.push_back(std::move(task));
            arrived.notify_all();
        };
    }
    // Waits (real time: an X server delivers) for at least `n` tasks, then runs them all.
    size_t runwhen(size_t n) {
        std::vector<std::function<void()>> ready;
        {
            std::unique_lock lock(mutex);
            arrived.wait_for(lock, std::chrono::seconds(5), [&] { return tasks.size() >= n; });
            ready.swap(tasks);
        }
        for (auto& t : ready) t();
        return ready.size();
    }
    size_t pending() {
        std::lock_guard lock(mutex);
        return tasks.size();
    }
    std::mutex mutex;
    std::condition_variable arrived;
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
    EXPECT_EQ(q.pending(), 0u);
}

// Presses and releases a key through the XTEST extension of `display`.
void fakekey(Display* dpy, KeySym sym) {  // the request macros need the name `dpy`
    int opcode = 0, event = 0, error = 0;
    ASSERT_TRUE(XQueryExtension(dpy, "XTEST", &opcode, &event, &error));
    unsigned keycode = XKeysymToKeycode(dpy, sym);
    ASSERT_NE(keycode, 0u);
    for (int type : {KeyPress, KeyRelease}) {
        LockDisplay(dpy);
        xXTestFakeInputReq* req;
        GetReq(XTestFakeInput, req);
        req->reqType = static_cast<CARD8>(opcode);
        req->xtReqType = X_XTestFakeInput;
        req->type = static_cast<BYTE>(type);
        req->detail = static_cast<BYTE>(keycode);
        req->time = CurrentTime;
        req->root = None;
        req->rootX = 0;
        req->rootY = 0;
        req->deviceid = 0;
        UnlockDisplay(dpy);
        SyncHandle();
    }
    XSync(dpy, False);
}

TEST(X11HotkeyLayer, PressesArriveThroughThePostInEveryLockState) {
    PrivateXServer server;
    if (!server.running()) GTEST_SKIP() << "no X server binary to run";
    DisplayVariable variable(server.name());
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Queue q;
    auto keys = makex11hotkey(q.post());
    std::vector<int> pressed;
    keys->onpressed([&](int id) { pressed.push_back(id); });
    ASSERT_TRUE(keys->registerkey(7, "F6"));

    fakekey(display, XK_F6);
    EXPECT_EQ(q.runwhen(1), 1u);
    EXPECT_EQ(pressed, std::vector<int>{7});

    fakekey(display, XK_Caps_Lock);  // Caps Lock on
    fakekey(display, XK_F6);
    EXPECT_EQ(q.runwhen(1), 1u);
    fakekey(display, XK_Caps_Lock);  // and off again
    EXPECT_EQ(pressed, (std::vector<int>{7, 7}));

    fakekey(display, XK_F7);  // not a hotkey
    keys->unregisterkey(7);
    fakekey(display, XK_F6);  // released
    XSync(display, False);
    EXPECT_EQ(q.pending(), 0u);

    // A press already posted when the layer goes away runs nothing.
    ASSERT_TRUE(keys->registerkey(8, "END"));
    fakekey(display, XK_End);
    {
        std::unique_lock lock(q.mutex);
        q.arrived.wait_for(lock, std::chrono::seconds(5), [&] { return !q.tasks.empty(); });
    }
    keys.reset();
    q.runwhen(0);
    EXPECT_EQ(pressed, (std::vector<int>{7, 7}));
    XCloseDisplay(display);
}

}  // namespace
}  // namespace vantrel::platform
