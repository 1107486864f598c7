/*
 * Tests registerhotkey and unregisterhotkey against a SimHotkey that records each call, the keys
 * that are held and the use count of each atom. Registration accepts exactly nine key names, makes
 * an atom, stores the id derived from that atom in the session and registers the key.
 * Unregistering releases the key and then deletes the atom.
 */
#include <gtest/gtest.h>

#include "app/sessionstate.h"
#include "lines/hotkeyregistration.h"
#include "platform/hotkey/hotkey.h"

namespace vantrel {
namespace {

using Kind = platform::SimHotkey::Call::Kind;

// For each accepted name, the key is registered under the session's id, and that id is the atom's
// value less 0xC000.
TEST(HotkeyRegistration, OnlyTheNineNamesRegister) {
    for (const char* name : {"F6", "F7", "F8", "F9", "F10", "F11", "F12", "HOME", "END"}) {
        platform::SimHotkey keys;
        SessionState s;
        s.hotkeyname = name;
        registerhotkey(&keys, s);
        EXPECT_EQ(keys.registered.at(s.hotkeyid), name);
        EXPECT_EQ(s.hotkeyid, keys.atoms.at("MyHotKey").first - 0xC000);
    }
    // The match is exact: a different case, a trailing space or an unlisted key produces no call
    // at all.
    for (const char* name : {"", "f6", "F5", "Home", "F6 ", "PAUSE"}) {
        platform::SimHotkey keys;
        SessionState s;
        s.hotkeyname = name;
        registerhotkey(&keys, s);
        EXPECT_TRUE(keys.calls.empty()) << name;  // not even the atom is added
    }
    SessionState s;
    s.hotkeyname = "F6";
    // A null layer is accepted by both calls.
    registerhotkey(nullptr, s);  // no layer: nothing, no crash
    unregisterhotkey(nullptr, s);
}

TEST(HotkeyRegistration, ReleasesTheKeyAndTheAtom) {
    platform::SimHotkey keys;
    SessionState s;
    int pressed = -1;
    keys.onpressed([&](int id) { pressed = id; });
    s.hotkeyname = "F8";
    registerhotkey(&keys, s);
    EXPECT_TRUE(keys.press("F8"));
    EXPECT_EQ(pressed, s.hotkeyid);
    EXPECT_FALSE(keys.press("F9"));

    // Registering again moves the key and counts one more use of the atom.
    s.hotkeyname = "END";
    // A second registration while the first is still held leaves a single registered key and
    // raises the atom's use count to 2.
    registerhotkey(&keys, s);
    EXPECT_EQ(keys.registered.size(), 1u);
    EXPECT_EQ(keys.atoms.at("MyHotKey").second, 2);

    // Unregistering releases the key first and deletes the atom last, using the id plus 0xC000,
    // which brings the count back to 1.
    unregisterhotkey(&keys, s);
    EXPECT_TRUE(keys.registered.empty());
    EXPECT_EQ(keys.atoms.at("MyHotKey").second, 1);
    ASSERT_GE(keys.calls.size(), 2u);
    EXPECT_EQ(keys.calls[keys.calls.size() - 2].kind, Kind::unregisterkey);
    EXPECT_EQ(keys.calls.back().kind, Kind::deleteatom);
    EXPECT_EQ(keys.calls.back().value, s.hotkeyid + 0xC000);
}

// A key that is already taken fails to register without any error reaching the caller.
TEST(HotkeyRegistration, AKeyHeldElsewhereSimplyNeverFires) {
    platform::SimHotkey keys;
    keys.taken.insert("F6");
    SessionState s;
    s.hotkeyname = "F6";
    registerhotkey(&keys, s);  // the refusal is not reported
    EXPECT_TRUE(keys.registered.empty());
    EXPECT_FALSE(keys.press("F6"));
}

}  // namespace
}  // namespace vantrel
