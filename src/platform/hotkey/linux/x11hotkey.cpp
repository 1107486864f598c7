// The global hotkey on X11: a passive key grab on the root window. One thread owns the
// display connection, so Xlib is never entered from two threads; the user-interface thread
// hands it registrations and waits for the answer, and presses come back through `post`.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/hotkey/hotkey.h"

// Last: Xlib defines macros (None, Bool, Status, True, False) other headers must not see.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace vantrel::platform {
namespace {

// Grab errors arrive through Xlib's process-wide error handler. Errors of our own
// connections are counted here; any other connection's go to the handler that was there
// before, so the rest of the program sees no difference.
std::mutex errormutex;
std::map<Display*, int> errorcounts;
XErrorHandler previoushandler = nullptr;

int counterror(Display* display, XErrorEvent* event) {
    {
        std::lock_guard lock(errormutex);
        if (auto it = errorcounts.find(display); it != errorcounts.end()) {
            ++it->second;
            return 0;
        }
    }
    return previoushandler ? previoushandler(display, event) : 0;
}

void watcherrors(Display* display) {
    std::lock_guard lock(errormutex);
    if (errorcounts.empty()) previoushandler = XSetErrorHandler(counterror);
    errorcounts[display] = 0;
}

void unwatcherrors(Display* display) {
    std::lock_guard lock(errormutex);
    errorcounts.erase(display);
    if (errorcounts.empty()) {
        // Put the old handler back unless someone replaced ours meanwhile.
        XErrorHandler current = XSetErrorHandler(previoushandler);
        if (current != counterror) XSetErrorHandler(current);
        previoushandler = nullptr;
    }
}

// Errors counted for `display` since the last call.
int takeerrors(Display* display) {
    std::lock_guard lock(errormutex);
    return std::exchange(errorcounts[display], 0);
}

KeySym keysymof(std::string_view name) {
    static constexpr std::pair<std::string_view, KeySym> keys[] = {
        {"F6", XK_F6},   {"F7", XK_F7},   {"F8", XK_F8},     {"F9", XK_F9},  {"F10", XK_F10},
        {"F11", XK_F11}, {"F12", XK_F12}, {"HOME", XK_Home}, {"END", XK_End}};
    for (const auto& [n, sym] : keys) {
        if (n == name) return sym;
    }
    return NoSymbol;
}

// The lock keys (Caps Lock, Num Lock) change the modifier state; a press counts in each.
constexpr unsigned lockstates[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

class X11Hotkey final : public Hotkey {
  public:
    explicit X11Hotkey(Post post) : post_(std::move(post)), ui_(std::make_shared<UiSide>()) {
        wakefd_ = eventfd(0, EFD_CLOEXEC);
        if (wakefd_ < 0) return;
        std::promise<bool> opened;
        auto ready = opened.get_future();
        thread_ = std::thread([this, p = std::move(opened)]() mutable { run(std::move(p)); });
        running_ = ready.get();
        if (!running_) thread_.join();
    }

    ~X11Hotkey() override {
        ui_->alive = false;
        ui_->handler = nullptr;
        if (running_) {
            {
                std::lock_guard lock(mutex_);
                stop_ = true;
            }
            wake();
            thread_.join();
        }
        if (wakefd_ >= 0) close(wakefd_);
    }

    std::uint16_t addatom(std::string_view name) override {
        if (auto it = atoms_.find(name); it != atoms_.end()) {
            ++it->second.second;
            return it->second.first;
        }
        if (nextatom_ == 0) return 0;  // all 16384 values used
        std::uint16_t value = nextatom_;
        nextatom_ = nextatom_ == 0xFFFF ? 0 : static_cast<std::uint16_t>(nextatom_ + 1);
        atoms_.emplace(std::string(name), std::make_pair(value, 1));
        return value;
    }

    void deleteatom(std::uint16_t atom) override {
        for (auto it = atoms_.begin(); it != atoms_.end(); ++it) {
            if (it->second.first != atom) continue;
            if (--it->second.second == 0) atoms_.erase(it);
            return;
        }
    }

    bool registerkey(int id, std::string_view keyname) override {
        KeySym sym = keysymof(keyname);
        if (sym == NoSymbol) {
            unregisterkey(id);
            return false;
        }
        return submit(Command{Command::Kind::grab, id, sym});
    }

    void unregisterkey(int id) override { submit(Command{Command::Kind::ungrab, id, NoSymbol}); }

    void onpressed(std::function<void(int id)> handler) override {
        ui_->handler = std::move(handler);
    }

  private:
    // What runs on the user-interface thread; posted tasks hold it so they can tell that the
    // layer is gone.
    struct UiSide {
        bool alive = true;
        std::function<void(int)> handler;
    };

    struct Command {
        enum class Kind { grab, ungrab };
        Kind kind;
        int id;
        KeySym sym;
        std::promise<bool> done{};
    };

    void wake() {
        std::uint64_t one = 1;
        ssize_t n = write(wakefd_, &one, sizeof one);
        (void)n;  // a full counter still wakes the thread
    }

    bool submit(Command command) {
        if (!running_) return false;
        auto answer = command.done.get_future();
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(command));
        }
        wake();
        return answer.get();
    }

    // --- Event thread ----------------------------------------------------------------------

    void run(std::promise<bool> opened) {
        display_ = XOpenDisplay(nullptr);
        if (!display_) {
            opened.set_value(false);
            return;
        }
        watcherrors(display_);
        root_ = DefaultRootWindow(display_);
        opened.set_value(true);

        bool stopping = false;
        while (!stopping) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == KeyPress) deliver(event.xkey.keycode);
            }
            pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wakefd_, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[1].revents & POLLIN) {
                std::uint64_t count = 0;
                ssize_t n = read(wakefd_, &count, sizeof count);
                (void)n;
                std::deque<Command> commands;
                {
                    std::lock_guard lock(mutex_);
                    commands.swap(queue_);
                    stopping = stop_;
                }
                for (auto& c : commands) {
                    c.done.set_value(c.kind == Command::Kind::grab ? grab(c.id, c.sym)
                                                                   : (ungrab(c.id), true));
                }
            }
        }
        for (const auto& g : grabs_) ungrabcode(g.second);
        grabs_.clear();
        XSync(display_, False);
        unwatcherrors(display_);
        XCloseDisplay(display_);
        display_ = nullptr;
    }

    void ungrabcode(unsigned keycode) {
        for (unsigned state : lockstates)
            XUngrabKey(display_, static_cast<int>(keycode), state, root_);
    }

    void ungrab(int id) {
        auto it = grabs_.find(id);
        if (it == grabs_.end()) return;
        ungrabcode(it->second);
        grabs_.erase(it);
        XSync(display_, False);
        takeerrors(display_);
    }

    bool grab(int id, KeySym sym) {
        ungrab(id);
        unsigned keycode = XKeysymToKeycode(display_, sym);
        if (keycode == 0) return false;
        // One hotkey per key, as the system allows.
        for (const auto& g : grabs_) {
            if (g.second == keycode) return false;
        }
        takeerrors(display_);
        for (unsigned state : lockstates) {
            XGrabKey(display_, static_cast<int>(keycode), state, root_, False, GrabModeAsync,
                     GrabModeAsync);
        }
        XSync(display_, False);
        if (takeerrors(display_) > 0) {
            // Another client holds the key in some lock state: take none of it.
            ungrabcode(keycode);
            XSync(display_, False);
            takeerrors(display_);
            return false;
        }
        grabs_[id] = keycode;
        return true;
    }

    void deliver(unsigned keycode) {
        for (const auto& [id, code] : grabs_) {
            if (code != keycode) continue;
            post_([ui = ui_, hotkeyid = id] {
                if (ui->alive && ui->handler) ui->handler(hotkeyid);
            });
            return;
        }
    }

    Post post_;
    std::shared_ptr<UiSide> ui_;
    std::map<std::string, std::pair<std::uint16_t, int>, std::less<>> atoms_;
    std::uint16_t nextatom_ = 0xC000;

    int wakefd_ = -1;
    std::thread thread_;
    bool running_ = false;
    std::mutex mutex_;
    std::deque<Command> queue_;
    bool stop_ = false;

    // Owned by the event thread.
    Display* display_ = nullptr;
    Window root_ = 0;
    std::map<int, unsigned> grabs_;  // id -> key code
};

}  // namespace

std::unique_ptr<Hotkey> makex11hotkey(Post post) {
    return std::make_unique<X11Hotkey>(std::move(post));
}

}  // namespace vantrel::platform
