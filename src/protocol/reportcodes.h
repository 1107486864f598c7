// Reply codes of the status report that end a session. Both the client (which disconnects
// and tells the user why) and the account service (which decides) use these values.
#pragma once

#include <string_view>

namespace vantrel::protocol {

// The account has more computers online than it may.
inline constexpr std::string_view reporttoomanycomputers = "2d50b79836a2a39dfa820462653b5807";
// The account has expired.
inline constexpr std::string_view reportexpired = "2d50b79836a2a39dfa820462653b5805";
// The account's usage time is used up.
inline constexpr std::string_view reportusedup = "2d50b79836a2a39dfa820462653b5806";

}  // namespace vantrel::protocol
