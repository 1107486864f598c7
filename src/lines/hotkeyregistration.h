// The line-change hotkey: registering the key the options name, and releasing it.
#pragma once

#include <string_view>

namespace vantrel {

struct SessionState;
namespace platform {
class Hotkey;
}

// The atom whose value, less 0xC000, identifies the hotkey.
inline constexpr std::string_view hotkeyatom = "MyHotKey";
inline constexpr int hotkeyatombase = 0xC000;

// True for exactly "F6" to "F12", "HOME" and "END".
bool ishotkeyname(std::string_view name);

// `SetHotKeyClick`: adds (or reuses) the atom, makes its value less 0xC000 `hotkeyid` and
// registers `keyname` under it without modifier keys. The registration's result is not
// looked at: a key another program holds simply never fires.
void SetHotKeyClick(platform::Hotkey& hotkey, SessionState& session, std::string_view keyname);

// Registers `hotkeyname` when it is one of the hotkey names; any other name registers
// nothing. A missing layer registers nothing.
void registerhotkey(platform::Hotkey* hotkey, SessionState& session);

// Releases hotkey `hotkeyid` and deletes its atom.
void unregisterhotkey(platform::Hotkey* hotkey, const SessionState& session);

}  // namespace vantrel
