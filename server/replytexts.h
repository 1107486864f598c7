// Reply texts the service composes in the request's language: 1 Simplified Chinese (also any
// other value), 2 English, 3 Traditional Chinese.
#pragma once

#include <cstdint>
#include <string>

#include "accountstore.h"

namespace vantrel::server {

// The user check's acceptance: expiry date (local time) and time left, plus the usage time
// left when the account has a usage allowance. Never one of the refusal words, never empty.
std::string accountstatustext(int language, const AccountInfo& a, std::int64_t now);

// The expiry check's days-left reply: "剩余天数:N", "remaind day:N" or "剩餘天數:N", with N the
// whole days left.
std::string daysleftext(int language, const AccountInfo& a, std::int64_t now);

// The line list document of `lines` for `language`: one section per area in order of first
// appearance, one "name=address,onlinerate,marknum,l2tpstatus|mode,modekey" entry per line,
// addresses scrambled with the contract's address recipe.
std::string linelisttext(int language, const std::vector<LineInfo>& lines,
                         const protocol::ProtocolContract& contract);

}  // namespace vantrel::server
