/*
 * Implements the settings accessor over the platform registry, and the typed store on top of it.
 * strings4 keeps the open hive, the key path and the selected value name; regopen has to run
 * before any read or write. A missing key leaves the accessor closed, so reads fall back to empty
 * text or false. Every other non-ok registry status becomes a SettingsError through raise. Each
 * SettingsStore call builds a fresh strings4, opens its key with create set, selects the name,
 * then reads or writes. The group methods wrap these calls in trapped, so one failure does not
 * stop the remaining groups.
 */
#include "app/settingsstore.h"

#include <exception>

#include "platform/protect/protect.h"

namespace vantrel {

using platform::Hive;
using platform::RegistryStatus;
using platform::RegistryValue;

namespace {

// Only the hive's role appears in the message, never the raw hive value.
std::string hivename(Hive hive) {
    return hive == Hive::currentuser ? "the user's settings" : "the machine's settings";
}

[[noreturn]] void raise(RegistryStatus status, Hive hive, std::string_view what) {
    // Only accessdenied and notfound get their own wording; any other non-ok status reads as
    // "settings unavailable".
    std::string reason = status == RegistryStatus::accessdenied ? "access denied"
                         : status == RegistryStatus::notfound   ? "key not found"
                                                                : "settings unavailable";
    throw SettingsError(std::string(what) + " in " + hivename(hive) + ": " + reason);
}

// Runs one trapped group: a failure ends the group and is swallowed.
template <typename Group>
bool trapped(Group&& group) {
    // Only std::exception-derived failures are caught, SettingsError included; anything else still
    // propagates.
    try {
        group();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// ---- strings4 ----

void strings4::regopen(Hive hive, std::string_view key, bool create) {
    // Marked closed first, so a missing key or a raised failure never leaves the previous key
    // usable.
    f_open = false;
    if (!key.empty() && key.front() == '\\') key.remove_prefix(1);
    f_root = hive;
    // Example: key "\Software\X" loses its leading "\" and becomes f_key "\Software\X" again,
    // because f_prekey is never set in this file.
    f_key = "\\" + f_prekey + std::string(key);
    RegistryStatus st = f_reg.openkey(hive, f_key, create);
    // A missing key returns without raising and f_open stays false; readselected then gives false,
    // and writeselected raises.
    if (st == RegistryStatus::notfound) return;
    if (st != RegistryStatus::ok) raise(st, hive, "cannot open key " + f_key);
    f_open = true;
}

bool strings4::readselected(RegistryValue& value) {
    if (!f_open) return false;
    RegistryStatus st = f_reg.readvalue(f_root, f_key, f_name, value);
    if (st == RegistryStatus::notfound) return false;
    if (st != RegistryStatus::ok) raise(st, f_root, "cannot read " + f_name);
    return true;
}

void strings4::writeselected(const RegistryValue& value) {
    if (!f_open) throw SettingsError("cannot write " + f_name + ": no key is open");
    RegistryValue old;
    // The type check needs an existing value; when none exists, a value of any type is written.
    if (readselected(old) && platform::valuetype(old) != platform::valuetype(value)) {
        throw SettingsError("cannot write " + f_name + ": a value of another type is stored");
    }
    RegistryStatus st = f_reg.writevalue(f_root, f_key, f_name, value);
    if (st != RegistryStatus::ok) raise(st, f_root, "cannot write " + f_name);
}

std::string strings4::regreadtext() {
    RegistryValue v;
    if (!readselected(v)) return {};
    // RegistryValue is a variant; only its string alternative counts as text.
    if (const auto* t = std::get_if<std::string>(&v)) return *t;
    throw SettingsError("value " + f_name + " is not text");
}

bool strings4::regreadflag() {
    RegistryValue v;
    if (!readselected(v)) return false;
    // Only a 32-bit number counts as a flag; a stored 2 reads as true.
    if (const auto* n = std::get_if<std::uint32_t>(&v)) return *n != 0;
    throw SettingsError("value " + f_name + " is not a number");
}

void strings4::regwritetext(std::string_view text) {
    writeselected(std::string(text));
}

void strings4::regwriteflag(bool flag) {
    writeselected(std::uint32_t{flag ? 1u : 0u});
}

// Reads name directly rather than f_name, so the current selection is left unchanged.
bool strings4::regexists(std::string_view name) {
    if (!f_open) return false;
    RegistryValue v;
    RegistryStatus st = f_reg.readvalue(f_root, f_key, name, v);
    if (st == RegistryStatus::notfound) return false;
    if (st != RegistryStatus::ok) raise(st, f_root, "cannot read " + std::string(name));
    return true;
}

// ---- SettingsStore ----

std::string SettingsStore::readtext(std::string_view name) {
    strings4 reg(registry_);
    // create is set, so on a first run the per-user key is created and values read as empty
    // instead of the open failing.
    reg.regopen(Hive::currentuser, userkey, true);
    reg.regselect(name);
    return reg.regreadtext();
}

bool SettingsStore::readflag(std::string_view name) {
    strings4 reg(registry_);
    reg.regopen(Hive::currentuser, userkey, true);
    reg.regselect(name);
    return reg.regreadflag();
}

void SettingsStore::writetext(std::string_view name, std::string_view text) {
    strings4 reg(registry_);
    reg.regopen(Hive::currentuser, userkey, true);
    reg.regselect(name);
    reg.regwritetext(text);
}

void SettingsStore::writeflag(std::string_view name, bool flag) {
    strings4 reg(registry_);
    reg.regopen(Hive::currentuser, userkey, true);
    reg.regselect(name);
    reg.regwriteflag(flag);
}

bool SettingsStore::exists(std::string_view name) {
    strings4 reg(registry_);
    reg.regopen(Hive::currentuser, userkey, true);
    return reg.regexists(name);
}

std::string SettingsStore::readpassword() {
    // Opened through the access layer so a refused or damaged hive raises the same way.
    strings4 reg(registry_);
    reg.regopen(Hive::currentuser, userkey, true);
    RegistryValue v;
    RegistryStatus st = registry_.readvalue(Hive::currentuser, userkey, setting::password, v);
    if (st == RegistryStatus::notfound) return {};
    if (st != RegistryStatus::ok) raise(st, Hive::currentuser, "cannot read password");
    if (const auto* clear = std::get_if<std::string>(&v)) return *clear;  // an earlier release
    const auto* sealed = std::get_if<std::vector<std::uint8_t>>(&v);
    if (!sealed) throw SettingsError("value password is not protected data");
    auto plain = protect_.unprotect(*sealed);
    // Data that cannot be unprotected gives empty text rather than raising.
    if (!plain) return {};
    // The unprotected bytes become the text as they are; no encoding is checked.
    return std::string(plain->begin(), plain->end());
}

void SettingsStore::writepassword(std::string_view password) {
    strings4 reg(registry_);
    reg.regopen(Hive::currentuser, userkey, true);
    auto sealed = protect_.protect(
        std::span(reinterpret_cast<const std::uint8_t*>(password.data()), password.size()));
    if (!sealed) throw SettingsError("the password cannot be protected; it is not stored");
    // Written directly, without writeselected's type check, so an old clear-text value is replaced
    // by the byte value.
    RegistryStatus st =
        registry_.writevalue(Hive::currentuser, userkey, setting::password, *sealed);
    if (st != RegistryStatus::ok) raise(st, Hive::currentuser, "cannot write password");
}

std::string SettingsStore::readmachinetext(std::string_view name) {
    strings4 reg(registry_);
    // The first open ensures "\SOFTWARE\" exists; the second drops the leading "\", re-adds it,
    // and opens "\SOFTWARE\Tavirok", creating it when missing.
    reg.regopen(Hive::localmachine, machinekeyparent, true);
    reg.regopen(Hive::localmachine, std::string(machinekeyparent) + machinekeyname, true);
    reg.regselect(name);
    return reg.regreadtext();
}

void SettingsStore::writemachinetext(std::string_view name, std::string_view text) {
    strings4 reg(registry_);
    reg.regopen(Hive::localmachine, machinekeyparent, true);
    reg.regopen(Hive::localmachine, std::string(machinekeyparent) + machinekeyname, true);
    reg.regselect(name);
    reg.regwritetext(text);
}

bool SettingsStore::savelogin(const LoginChoices& c) {
    // One trap covers every write: if savepassword's write raises, nothing after it is written.
    return trapped([&] {
        writeflag(setting::savepassword, c.savepassword);
        writeflag(setting::saveautodial, c.saveautodial);
        writetext(setting::savelang, c.savelang);
        if (c.savepassword) {
            writetext(setting::username, c.username);
            writepassword(c.password);
        }
    });
}

bool SettingsStore::saveoptions(const ConnectionOptions& o) {
    // Each group runs even after an earlier one failed; the result is true only when all five
    // finished.
    bool all = true;
    all &= trapped([&] {
        writetext(setting::acltime, o.acltime);
        writeflag(setting::aclcheck, o.aclcheck);
    });
    all &= trapped([&] {
        writetext(setting::shortcutname, o.shortcutname);
        writeflag(setting::shortcutkeycheck, o.shortcutkeycheck);
    });
    all &= trapped([&] { writeflag(setting::acldelcheck, o.acldelcheck); });
    all &= trapped([&] {
        writetext(setting::redialtime, o.redialtime);
        writeflag(setting::redialcheck, o.redialcheck);
    });
    all &= trapped([&] { writeflag(setting::stoplocalcheck, o.stoplocalcheck); });
    return all;
}

StoredOptions SettingsStore::readoptions() {
    StoredOptions s;
    ConnectionOptions& o = s.options;
    // trapped's result is ignored here; a failed read leaves the default empty text or false.
    trapped([&] { s.selectdnsindex = readtext(setting::selectdnsindex); });
    // The same condition mirrordns uses, so selectdnsvalue is read only when it will be used.
    if (!s.selectdnsindex.empty() && s.selectdnsindex != "1") {
        trapped([&] { s.selectdnsvalue = readtext(setting::selectdnsvalue); });
    }
    trapped([&] { o.acltime = readtext(setting::acltime); });
    trapped([&] { o.aclcheck = readflag(setting::aclcheck); });
    trapped([&] { o.shortcutname = readtext(setting::shortcutname); });
    trapped([&] { o.shortcutkeycheck = readflag(setting::shortcutkeycheck); });
    trapped([&] { o.acldelcheck = readflag(setting::acldelcheck); });
    trapped([&] { o.redialtime = readtext(setting::redialtime); });
    trapped([&] { o.redialcheck = readflag(setting::redialcheck); });
    trapped([&] { o.stoplocalcheck = readflag(setting::stoplocalcheck); });
    return s;
}

}  // namespace vantrel
