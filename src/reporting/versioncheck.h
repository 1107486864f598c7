// The update reminder: when the service announced the version that supersedes this one, two
// tray balloons 15 and 30 seconds after the sign-in; the timer stops itself at its third tick.
#pragma once

#include <string_view>

#include "app/bilingual.h"

namespace vantrel {

inline constexpr unsigned vercheckintervalms = 15000;

inline constexpr Bilingual updateremindtitle{"Update Info", "更新提示"};
inline constexpr Bilingual updateremindtext{
    "There have been updated version, the old version may not be available, we strongly "
    "recommend that you download the latest version",
    "已经有更新版本，强烈建议您下载最新版本"};

enum class VercheckStep {
    stop,     // disable the timer; nothing else
    remind,   // show the balloon
    nothing,  // no newer version: only counted
};

// One tick of `vercheck`: decides from `versionballoons` and `latestversion`, and counts the
// tick.
VercheckStep vercheckTimer(int& versionballoons, std::string_view latestversion);

}  // namespace vantrel
