// ICMP echo (ping) over IPv4, for measuring a line's delay.
//
// Linux: an unprivileged ping socket where the system allows the user's group one, else a
// raw ICMP socket (root). Simulated: replies scripted per address.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vantrel::platform {

// What one request sends and how long it waits. Values outside the ranges fail the call.
struct EchoOptions {
    std::size_t datasize = 32;                // data bytes after the ICMP header, 0 to 65500
    std::optional<std::uint8_t> ttl;          // time to live, 1 to 255; nullopt: the system's
    std::chrono::milliseconds timeout{1000};  // wait for the reply, above 0
};

struct EchoResult {
    enum class Status {
        reply,    // the echo reply came within the time-out
        noreply,  // none came: silence, or an ICMP error (unreachable, time exceeded)
        failed,   // nothing could be sent: the host does not resolve to IPv4, no socket
    };
    Status status = Status::failed;
    // Round trip in whole milliseconds, truncated (a reply after 0.7 ms is 0); reply only.
    std::chrono::milliseconds roundtrip{0};
};

class Icmp {
public:
    virtual ~Icmp() = default;

    // Sends one echo request to `host` (dotted IPv4 or a host name, resolved to its first
    // IPv4 address; resolving is not counted in the time-out) and waits for its reply,
    // blocking the calling thread for at most `options.timeout` after sending.
    //
    // Safe to call from any number of threads at once: each call uses its own socket,
    // released before it returns, and accepts only the echo reply to its own request from
    // the address it sent to, so concurrent probes never take each other's replies.
    virtual EchoResult echo(std::string_view host, const EchoOptions& options) = 0;
};

}  // namespace vantrel::platform
