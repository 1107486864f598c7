// One global hotkey: a key that reaches this program whichever window has the focus.
//
// An implementation is built with the caller's `Post` and delivers presses through it.
// Linux: a key grab on the X11 root window. Simulated: records the registrations and lets a
// test press a key.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::platform {

// The caller's dispatcher: runs a task later on the user-interface thread, in order, and may
// be called from any thread. Layers that report in the background are built with one.
using Post = std::function<void(std::function<void()>)>;

// The keys a hotkey may be, by the names the settings hold. They are registered without
// modifier keys.
inline constexpr std::array<std::string_view, 9> hotkeynames = {"F6",  "F7",  "F8",   "F9", "F10",
                                                                "F11", "F12", "HOME", "END"};

// Every call is made on the user-interface thread. Failures are results, never exceptions.
class Hotkey {
public:
    virtual ~Hotkey() = default;

    // Adds the named atom, or finds the existing one and counts one more use of it. Its
    // value is 0xC000 to 0xFFFF, the same for the same name while it is in use, so
    // value - 0xC000 serves as a hotkey identifier. 0 on failure.
    virtual std::uint16_t addatom(std::string_view name) = 0;

    // Counts one use less of the atom; the last release frees it. Unknown values: nothing.
    virtual void deleteatom(std::uint16_t atom) = 0;

    // Registers the key `keyname`, exactly one of `hotkeynames` (case matters), with no
    // modifier keys, as hotkey `id`; its presses are delivered whatever the state of the
    // lock keys (Caps Lock, Num Lock). A key already registered under `id` is released
    // first, so an id holds one key. False, with nothing registered under `id`, for any
    // other name or when the system refuses (another program holds the key, no display).
    virtual bool registerkey(int id, std::string_view keyname) = 0;

    // Releases hotkey `id`. An id with no key: nothing.
    virtual void unregisterkey(int id) = 0;

    // `handler` is called with the hotkey's id, on the user-interface thread, for each press
    // of a registered key the system reports. Replaces the previous handler; an empty one
    // stops the calls. Nothing runs after the layer is destroyed, even a task it had
    // already posted. The layer's keys are released when it is destroyed.
    virtual void onpressed(std::function<void(int id)> handler) = 0;
};

// A key grab on the root window of the X display named by $DISPLAY, for every state of
// Caps Lock and Num Lock. An event thread owns the display connection: registrations are
// handed to it and answered before registerkey returns, and presses come back through
// `post`. Without a display every registration fails. Atoms are counted within the program.
std::unique_ptr<Hotkey> makex11hotkey(Post post);

// Records every call and lets a test press a key. Presses are delivered at once, on the
// calling thread (a test's user-interface thread).
class SimHotkey final : public Hotkey {
  public:
    std::uint16_t addatom(std::string_view name) override;
    void deleteatom(std::uint16_t atom) override;
    bool registerkey(int id, std::string_view keyname) override;
    void unregisterkey(int id) override;
    void onpressed(std::function<void(int id)> handler) override;

    // Presses `keyname`: true when a hotkey held it and the handler (if any) was called.
    bool press(std::string_view keyname);

    struct Call {
        enum class Kind { addatom, deleteatom, registerkey, unregisterkey };
        Kind kind;
        int value = 0;     // atom for the atom calls, id for the key calls
        std::string name;  // atom or key name
        bool result = true;
    };
    std::vector<Call> calls;                   // every call, in order
    std::map<int, std::string> registered;     // id -> key held now
    std::set<std::string, std::less<>> taken;  // keys another program holds: refused
    // Atoms in use: name -> (value, uses).
    std::map<std::string, std::pair<std::uint16_t, int>, std::less<>> atoms;

  private:
    std::function<void(int)> handler_;
    std::uint16_t nextatom_ = 0xC000;
};

}  // namespace vantrel::platform
