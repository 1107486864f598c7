/*
 * Simulated hotkey layer. Registrations, refused keys and counted atoms live in public fields, and
 * every atom and key call appends a Call with its result to `calls`. press finds the id holding a
 * key and calls the handler at once on the calling thread.
 */
#include <algorithm>

#include "platform/hotkey/hotkey.h"

namespace vantrel::platform {

std::uint16_t SimHotkey::addatom(std::string_view name) {
    std::uint16_t value = 0;
    if (auto it = atoms.find(name); it != atoms.end()) {
        ++it->second.second;
        value = it->second.first;
    } else if (nextatom_ != 0) {
        value = nextatom_;
        // Values are handed out in order and never reused. After 0xFFFF the counter becomes 0, so
        // every further new name gets 0 (16384 distinct names at most).
        nextatom_ = nextatom_ == 0xFFFF ? 0 : static_cast<std::uint16_t>(nextatom_ + 1);
        atoms.emplace(std::string(name), std::make_pair(value, 1));
    }
    calls.push_back({Call::Kind::addatom, value, std::string(name), value != 0});
    return value;
}

void SimHotkey::deleteatom(std::uint16_t atom) {
    std::string name;
    for (auto it = atoms.begin(); it != atoms.end(); ++it) {
        if (it->second.first != atom) continue;
        name = it->first;
        if (--it->second.second == 0) atoms.erase(it);
        break;
    }
    // An unknown atom is recorded with an empty name and a false result.
    calls.push_back({Call::Kind::deleteatom, atom, name, !name.empty()});
}

bool SimHotkey::registerkey(int id, std::string_view keyname) {
    // The id's old key is dropped first. A refused registration therefore leaves the id empty, and
    // re-registering the same key under the same id is not blocked by itself.
    registered.erase(id);
    bool known = std::find(hotkeynames.begin(), hotkeynames.end(), keyname) != hotkeynames.end();
    // One hotkey per key: a key held by another id is refused.
    bool held = std::any_of(registered.begin(), registered.end(),
                            [&](const auto& r) { return r.second == keyname; });
    bool ok = known && !held && !taken.contains(keyname);
    if (ok) registered[id] = std::string(keyname);
    calls.push_back({Call::Kind::registerkey, id, std::string(keyname), ok});
    return ok;
}

void SimHotkey::unregisterkey(int id) {
    std::string name;
    if (auto it = registered.find(id); it != registered.end()) {
        name = it->second;
        registered.erase(it);
    }
    // Recorded as false when the id held no key.
    calls.push_back({Call::Kind::unregisterkey, id, name, !name.empty()});
}

void SimHotkey::onpressed(std::function<void(int id)> handler) {
    handler_ = std::move(handler);
}

bool SimHotkey::press(std::string_view keyname) {
    auto it = std::find_if(registered.begin(), registered.end(),
                           [&](const auto& r) { return r.second == keyname; });
    if (it == registered.end()) return false;
    int id = it->first;  // the handler may change the registrations
    // Still true with no handler set: the key was held.
    if (handler_) handler_(id);
    return true;
}

}  // namespace vantrel::platform
