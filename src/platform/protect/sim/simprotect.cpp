/*
 * A reversible, unkeyed transform that tags its output with the user name and inverts each byte.
 */
#include <algorithm>

#include "platform/protect/protect.h"

namespace vantrel::platform {

// Layout: "SIM", the length of the user tag, the tag, then every data byte inverted.
std::optional<std::vector<std::uint8_t>> SimProtect::protect(std::span<const std::uint8_t> data) {
    // The tag length is stored in one byte, so a user name longer than 255 is refused. For user
    // "demo" and data {0x00}, the output is S, I, M, 4, d, e, m, o, 0xFF.
    if (fail || user.size() > 255) return std::nullopt;
    std::vector<std::uint8_t> out = {'S', 'I', 'M', static_cast<std::uint8_t>(user.size())};
    out.insert(out.end(), user.begin(), user.end());
    for (std::uint8_t b : data) out.push_back(static_cast<std::uint8_t>(~b));
    return out;
}

std::optional<std::vector<std::uint8_t>> SimProtect::unprotect(
    std::span<const std::uint8_t> sealed) {
    if (fail || sealed.size() < 4 || sealed[0] != 'S' || sealed[1] != 'I' || sealed[2] != 'M') {
        return std::nullopt;
    }
    size_t taglength = sealed[3];
    if (sealed.size() < 4 + taglength) return std::nullopt;
    // The tag must match user in both length and bytes. A header with nothing after it opens to an
    // empty result, not nullopt.
    if (!std::equal(user.begin(), user.end(), sealed.begin() + 4, sealed.begin() + 4 + taglength) ||
        user.size() != taglength) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    for (size_t i = 4 + taglength; i < sealed.size(); ++i) {
        out.push_back(static_cast<std::uint8_t>(~sealed[i]));
    }
    return out;
}

}  // namespace vantrel::platform
