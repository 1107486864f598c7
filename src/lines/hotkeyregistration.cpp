/*
 * Registers and unregisters the session's hot key through the platform layer, keyed by an id
 * derived from an added atom.
 */
#include "lines/hotkeyregistration.h"

#include <algorithm>

#include "app/sessionstate.h"
#include "platform/hotkey/hotkey.h"

namespace vantrel {

bool ishotkeyname(std::string_view name) {
    return std::find(platform::hotkeynames.begin(), platform::hotkeynames.end(), name) !=
           platform::hotkeynames.end();
}

void SetHotKeyClick(platform::Hotkey& hotkey, SessionState& session, std::string_view keyname) {
    std::uint16_t atom = hotkey.addatom(hotkeyatom);
    // The id is the atom minus hotkeyatombase, and unregisterhotkey adds the base back; e.g. atom
    // base+5 gives id 5 and later deletes atom base+5.
    session.hotkeyid = static_cast<int>(atom) - hotkeyatombase;
    hotkey.registerkey(session.hotkeyid, keyname);
}

void registerhotkey(platform::Hotkey* hotkey, SessionState& session) {
    // With no hotkey layer, or a name outside platform::hotkeynames, the session is left
    // untouched.
    if (!hotkey || !ishotkeyname(session.hotkeyname)) return;
    SetHotKeyClick(*hotkey, session, session.hotkeyname);
}

void unregisterhotkey(platform::Hotkey* hotkey, const SessionState& session) {
    if (!hotkey) return;
    hotkey->unregisterkey(session.hotkeyid);
    hotkey->deleteatom(static_cast<std::uint16_t>(session.hotkeyid + hotkeyatombase));
}

}  // namespace vantrel
