// Small stateless routines the connection, route, line and registration code share.
// Every routine is total: failures give empty text, false or nothing, never an error.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/textfields.h"
#include "app/timing.h"
#include "protocol/contract.h"
#include "protocol/scrambling.h"
#include "protocol/tokens.h"

namespace vantrel {
namespace platform {
class System;
class BrowserData;
struct SecurityId;
}  // namespace platform

using protocol::base64text;
using protocol::md5hex;

// The first IPv4 address of `host` as dotted text, or nullopt.
std::optional<std::string> resolvehostip(platform::System& system, std::string_view host);

// True when the operating system is 64-bit.
bool is64bitos(platform::System& system);

// The product name (empty when unreadable), a space, then "(64)" or "(32)".
std::string osproductname(platform::System& system);

// The short computer name, at most 15 characters.
std::string computername(platform::System& system);

// The user's identifier in the standard text form, empty when it cannot be read.
std::string usersidtext(platform::System& system);

// "S-<revision>-<authority>-<sub>-<sub>...": the authority in decimal when its two high
// bytes are zero, else "0x" and twelve lower-case hex digits. At most 260 characters.
std::string formatsid(const platform::SecurityId& sid);

// The hardware address of the adapter whose gateway is the next hop of the first route row:
// `routerows` and `adapterrows` are the "|"-separated rows of the route and adapter
// listings (next hop in route field 3; hardware address in adapter field 3, gateway in
// field 5). Empty when no adapter matches.
std::string gatewaymactext(const std::vector<std::string>& routerows,
                           const std::vector<std::string>& adapterrows);

// Undo the service's scrambling of a line address (slot 1 of a line value).
std::string decodelineaddress(std::string_view scrambled, const protocol::ProtocolContract& c);

// Undo the service's scrambling of an issued dial password.
std::string decodedialpassword(std::string_view scrambled, const protocol::ProtocolContract& c);

// Ends the embedded browser's session and deletes its persistent cookie files. Silent;
// returns false when a step failed, so a caller that must not go on can tell.
bool purgecookies(platform::BrowserData& browser);

// Deletes every entry of the embedded browser's cache; stops at the first failure. Silent;
// returns false when a deletion failed. An empty cache returns at once.
bool purgeiecache(platform::BrowserData& browser);

}  // namespace vantrel
