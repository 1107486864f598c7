/*
 * Validates, restores, saves and mirrors the main window's connection options. checkoptions walks
 * the boxes once and stops at the first problem. restoreoptions merges stored values into the box
 * defaults, and storedoptions copies the boxes field by field into what is saved. The mirror
 * functions write the box state into SessionState as "2"/"1" texts, so other readers see the
 * options without reading the boxes.
 */
#include "app/mainoptions.h"

#include "app/sessionstate.h"
#include "app/settingsstore.h"
#include "app/textfields.h"

namespace vantrel {

OptionsCheck checkoptions(const OptionBoxes& b) {
    // Builds a result; the text is filled only for notanumber, so the caller can show that box's
    // text through notanumbertext.
    auto fail = [](OptionsProblem p, std::string text = {}) {
        return OptionsCheck{p, std::move(text)};
    };
    // v holds both intervals in turn; the redial parse overwrites the change interval, which has
    // already been checked by then.
    long long v = 0;
    if (b.aclcheck && b.redialcheck) return fail(OptionsProblem::bothautomatic);
    if (b.acltime.empty()) return fail(OptionsProblem::intervalempty);
    if (!todecimal(b.acltime, v)) return fail(OptionsProblem::notanumber, b.acltime);
    // Example: acltime "29" parsed as 29 fails here because 29 < 30; "30" passes to the redial
    // checks.
    if (v < minimumchangeinterval) return fail(OptionsProblem::intervalshort);
    if (b.redialtime.empty()) return fail(OptionsProblem::redialempty);
    if (!todecimal(b.redialtime, v)) return fail(OptionsProblem::notanumber, b.redialtime);
    if (v < minimumredialinterval) return fail(OptionsProblem::redialshort);
    if (b.shortcutname.empty()) return fail(OptionsProblem::hotkeyempty);
    return {};
}

Bilingual optionsmessage(OptionsProblem problem) {
    switch (problem) {
        case OptionsProblem::bothautomatic:
            return {"Auto redial and Auto Change IP cannot simultaneously enabled",
                    "自动换IP和自动重拨不能同时启用"};
        case OptionsProblem::intervalempty:
            return {"Interval can not be empty", "间隔时间不能为空"};
        case OptionsProblem::intervalshort:
            return {"Interval Time cannot be less than 30 seconds", "间隔时间不能小于30秒"};
        case OptionsProblem::redialempty:
            return {"auto redial Interval can not be empty", "自动重拨间隔时间不能为空"};
        case OptionsProblem::redialshort:
            return {"auto redial Interval Time cannot be less than 15 seconds",
                    "自动重拨间隔时间不能小于15秒"};
        case OptionsProblem::hotkeyempty:
            return {"Hotkey can not be empty", "热键不能为空"};
        // Both give an empty pair; the notanumber message comes from notanumbertext instead.
        case OptionsProblem::none:
        case OptionsProblem::notanumber:
            break;
    }
    return {};
}

std::string notanumbertext(std::string_view text) {
    return "'" + std::string(text) + "' is not a valid integer value";
}

OptionBoxes restoreoptions(OptionBoxes b, const StoredOptions& stored) {
    const ConnectionOptions& o = stored.options;
    // Example: a stored acltime of "" keeps the default "180", and a stored aclcheck of false
    // leaves the box as it was, so a restore never unticks these.
    if (!o.acltime.empty()) b.acltime = o.acltime;
    if (o.aclcheck) b.aclcheck = true;
    if (!o.shortcutname.empty()) b.shortcutname = o.shortcutname;
    if (o.shortcutkeycheck) b.shortcutkeycheck = true;
    // Purge and lock are assigned outright, so a stored false clears a ticked box.
    b.acldelcheck = o.acldelcheck;
    if (!o.redialtime.empty()) b.redialtime = o.redialtime;
    if (o.redialcheck) b.redialcheck = true;
    b.stoplocalcheck = o.stoplocalcheck;
    return b;
}

ConnectionOptions storedoptions(const OptionBoxes& b) {
    ConnectionOptions o;
    o.acltime = b.acltime;
    o.aclcheck = b.aclcheck;
    o.shortcutname = b.shortcutname;
    o.shortcutkeycheck = b.shortcutkeycheck;
    o.acldelcheck = b.acldelcheck;
    o.redialtime = b.redialtime;
    o.redialcheck = b.redialcheck;
    o.stoplocalcheck = b.stoplocalcheck;
    return o;
}

void mirrorautochange(SessionState& s, const OptionBoxes& b) {
    // The interval is copied only when on, so switching off keeps the last interval in the
    // session.
    s.autochangeflag = b.aclcheck ? flagon : flagoff;
    if (b.aclcheck) s.autochangeinterval = b.acltime;
}

void mirrorhotkey(SessionState& s, const OptionBoxes& b) {
    s.hotkeyflag = b.shortcutkeycheck ? flagon : flagoff;
    if (b.shortcutkeycheck) s.hotkeyname = b.shortcutname;
}

void mirrorpurge(SessionState& s, const OptionBoxes& b) {
    s.purgeflag = b.acldelcheck ? flagon : flagoff;
}

void mirrorredial(SessionState& s, const OptionBoxes& b) {
    s.redialflag = b.redialcheck ? flagon : flagoff;
    if (b.redialcheck) s.redialinterval = b.redialtime;
}

void mirrorstoplocal(SessionState& s, const OptionBoxes& b) {
    s.stoplocalflag = b.stoplocalcheck ? flagon : flagoff;
}

void mirrordns(SessionState& s, const StoredOptions& stored) {
    s.dnsindex = stored.selectdnsindex;
    // Example: index "" or "1" clears dnsvalue; index "3" takes the stored value.
    s.dnsvalue = (!s.dnsindex.empty() && s.dnsindex != "1") ? stored.selectdnsvalue : "";
}

}  // namespace vantrel
