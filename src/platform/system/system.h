// Facts about this machine and user: host lookup, computer name, the user's security
// identifier, the operating system's product name and word size.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::platform {

// A security identifier in its parts, as the standard "S-R-A-S1-S2..." text is made from.
struct SecurityId {
    std::uint8_t revision = 1;
    std::array<std::uint8_t, 6> authority{};  // big-endian identifier authority
    std::vector<std::uint32_t> subauthorities;
};

class System {
public:
    virtual ~System() = default;

    // The first IPv4 address of `host` as dotted text, or nullopt when it does not resolve
    // or has no IPv4 address. A dotted address resolves to itself.
    virtual std::optional<std::string> resolveipv4(std::string_view host) = 0;

    // The machine's short name (NetBIOS style: at most 15 characters, longer names cut).
    virtual std::string computername() = 0;

    // The identifier of the user running the program, or nullopt when it cannot be read.
    virtual std::optional<SecurityId> usersid() = 0;

    // The operating system's product name, or nullopt when it cannot be read.
    virtual std::optional<std::string> productname() = 0;

    // True when the operating system is 64-bit.
    virtual bool os64bit() = 0;
};

// Linux: getaddrinfo, gethostname, the real uid as "S-1-22-1-<uid>" (the Unix-user
// authority), PRETTY_NAME of /etc/os-release, uname's machine.
std::unique_ptr<System> makelinuxsystem();

// Fixed, scriptable values for tests and the demo.
class SimSystem final : public System {
public:
    std::optional<std::string> resolveipv4(std::string_view host) override;
    std::string computername() override { return name; }
    std::optional<SecurityId> usersid() override { return sid; }
    std::optional<std::string> productname() override { return product; }
    bool os64bit() override { return word64; }

    // Names that resolve, besides dotted IPv4 texts (which resolve to themselves).
    std::vector<std::pair<std::string, std::string>> hosts = {{"localhost", "127.0.0.1"}};
    std::string name = "VANTREL-DEMO";
    std::optional<SecurityId> sid = SecurityId{1, {0, 0, 0, 0, 0, 22}, {1, 1000}};
    std::optional<std::string> product = std::string("Debian GNU/Linux 12 (bookworm)");
    bool word64 = true;
};

}  // namespace vantrel::platform
