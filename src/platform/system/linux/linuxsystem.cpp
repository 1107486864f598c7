/*
 * Answers System's questions on Linux from the C library and the running system's files:
 * getaddrinfo for lookups, gethostname for the computer name, the real uid for the identifier,
 * /etc/os-release for the product name and uname for the word size. Each call reads afresh and
 * keeps no state.
 */
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>

#include "platform/system/system.h"

namespace vantrel::platform {
namespace {

class LinuxSystem final : public System {
public:
    std::optional<std::string> resolveipv4(std::string_view host) override {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* result = nullptr;
        std::string name(host);
        // An empty name is refused before getaddrinfo is asked.
        if (name.empty() || getaddrinfo(name.c_str(), nullptr, &hints, &result) != 0) {
            return std::nullopt;
        }
        std::optional<std::string> out;
        for (addrinfo* ai = result; ai; ai = ai->ai_next) {
            if (ai->ai_family != AF_INET) continue;
            char text[INET_ADDRSTRLEN] = {};
            auto* sin = reinterpret_cast<sockaddr_in*>(ai->ai_addr);
            if (inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text)) out = text;
            // Only the first IPv4 entry is used, even if formatting it fails.
            break;
        }
        freeaddrinfo(result);
        return out;
    }

    std::string computername() override {
        char buf[256] = {};
        // One byte is held back so the name stays NUL-terminated even if gethostname truncates it.
        if (gethostname(buf, sizeof buf - 1) != 0) return {};
        std::string name(buf);
        // For host.example.org the name becomes host, then at most 15 characters.
        if (auto dot = name.find('.'); dot != std::string::npos) name.resize(dot);
        if (name.size() > 15) name.resize(15);
        return name;
    }

    // The authority bytes are big-endian, so {0,0,0,0,0,22} is authority 22; with sub-authorities
    // 1 and the uid, uid 1000 reads S-1-22-1-1000.
    std::optional<SecurityId> usersid() override {
        // Unix users are identified under authority 22, sub-authority 1, then the uid: the
        // form other systems use when they show a Unix account as a security identifier.
        return SecurityId{1, {0, 0, 0, 0, 0, 22}, {1, static_cast<std::uint32_t>(getuid())}};
    }

    std::optional<std::string> productname() override {
        std::ifstream in("/etc/os-release");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
            // 12 is the length of PRETTY_NAME=; a value in matching quotes, such as "My OS", comes
            // back as My OS.
            std::string value = line.substr(12);
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front()) {
                value = value.substr(1, value.size() - 2);
            }
            return value;
        }
        // A missing file, or one without a PRETTY_NAME line, gives nullopt.
        return std::nullopt;
    }

    bool os64bit() override {
        utsname u{};
        if (uname(&u) != 0) return false;
        std::string m = u.machine;
        // Any other machine name, and a failed uname, count as 32-bit.
        return m == "x86_64" || m == "aarch64" || m == "ppc64le" || m == "s390x" ||
               m == "riscv64" || m == "ia64";
    }
};

}  // namespace

std::unique_ptr<System> makelinuxsystem() { return std::make_unique<LinuxSystem>(); }

}  // namespace vantrel::platform
