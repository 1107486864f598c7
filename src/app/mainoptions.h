// The connection options of the main window: the checks they must pass before they are
// saved or a line is dialled, their restore at first show, and the session's mirrors of them.
#pragma once

#include <string>
#include <string_view>

#include "app/bilingual.h"

namespace vantrel {

struct SessionState;
struct ConnectionOptions;
struct StoredOptions;

// The options group as its boxes hold it; the defaults are the boxes' designed values.
struct OptionBoxes {
    bool aclcheck = false;          // automatic line change
    std::string acltime = "180";    // its interval, whole seconds
    bool shortcutkeycheck = false;  // line-change hotkey
    std::string shortcutname = "F6";
    bool acldelcheck = false;       // purge browser data before a connect
    bool redialcheck = false;       // automatic redial
    std::string redialtime = "30";  // its interval, whole seconds
    bool stoplocalcheck = false;    // local-network lock
};

// The lowest intervals the checks accept, in seconds.
inline constexpr long long minimumchangeinterval = 30;
inline constexpr long long minimumredialinterval = 15;

enum class OptionsProblem {
    none,
    bothautomatic,  // automatic line change and automatic redial both ticked
    intervalempty,
    intervalshort,  // below 30
    redialempty,
    redialshort,  // below 15
    hotkeyempty,
    notanumber,  // an interval box that is not a whole number
};

struct OptionsCheck {
    OptionsProblem problem = OptionsProblem::none;
    std::string badnumber;  // the box text, for notanumber
    bool ok() const { return problem == OptionsProblem::none; }
};

// The checks in their fixed order; the first failing one is the result. An interval box is
// read as a number only when its check is reached, so an earlier failure wins.
OptionsCheck checkoptions(const OptionBoxes& boxes);

// The warning of a failed check (not for notanumber).
Bilingual optionsmessage(OptionsProblem problem);

// The conversion error shown for a box that is not a whole number, the same in every
// language.
std::string notanumbertext(std::string_view text);

// The boxes after the first show has read the stored options: a stored interval or hotkey
// name replaces the box text only when not empty; a stored automatic-change, hotkey or redial
// flag only ticks its box; the purge and lock flags set theirs.
OptionBoxes restoreoptions(OptionBoxes boxes, const StoredOptions& stored);

// What `applysettings` saves.
ConnectionOptions storedoptions(const OptionBoxes& boxes);

// Mirrors, "2" on and "1" off: automatic change (with its interval when on), hotkey flag
// (with its name when on), purge, redial (with its interval when on), lock. Registering the
// hotkey is the caller's.
void mirrorautochange(SessionState& session, const OptionBoxes& boxes);
void mirrorhotkey(SessionState& session, const OptionBoxes& boxes);
void mirrorpurge(SessionState& session, const OptionBoxes& boxes);
void mirrorredial(SessionState& session, const OptionBoxes& boxes);
void mirrorstoplocal(SessionState& session, const OptionBoxes& boxes);

// The DNS preset mirrors from the stored values: the group only for a preset other than
// none ("") and the default ("1").
void mirrordns(SessionState& session, const StoredOptions& stored);

}  // namespace vantrel
