#include <arpa/inet.h>

#include "platform/system/system.h"

namespace vantrel::platform {

std::optional<std::string> SimSystem::resolveipv4(std::string_view host) {
    std::string name(host);
    in_addr addr{};
    if (inet_pton(AF_INET, name.c_str(), &addr) == 1) {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &addr, text, sizeof text);
        return std::string(text);
    }
    for (const auto& [n, a] : hosts) {
        if (n == name) return a;
    }
    return std::nullopt;
}

}  // namespace vantrel::platform
