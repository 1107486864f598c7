// Per-user data protection: bytes sealed so that only the same user on the same machine can
// open them again. Used for the remembered password, which must never rest in clear.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vantrel::platform {

class Protect {
  public:
    virtual ~Protect() = default;

    // Seals `data` for the current user on this machine. The result differs from call to
    // call (a fresh nonce each time) and is opaque. nullopt when sealing is not possible
    // (no key can be made or read); the caller must then not store the data at all.
    virtual std::optional<std::vector<std::uint8_t>> protect(
        std::span<const std::uint8_t> data) = 0;

    // Opens what protect() sealed. nullopt when the bytes were sealed by another user, on
    // another machine, with another key, or were altered or truncated.
    virtual std::optional<std::vector<std::uint8_t>> unprotect(
        std::span<const std::uint8_t> sealed) = 0;
};

// Who the sealed data are bound to besides the key: the user's id and the machine's id.
struct ProtectIdentity {
    unsigned long userid = 0;
    std::string machineid;
};

// The running process's identity: its effective uid and the machine id of
// /etc/machine-id (else /var/lib/dbus/machine-id, else the host name).
ProtectIdentity currentprotectidentity();

// libsodium: a random 32-byte key kept in `keyfile` (mode 0600, folder 0700, created on the
// first protect()), from which a sealing key is derived for `identity`; data are sealed with
// XSalsa20-Poly1305 (secretbox). A key file that is not the user's own or has the wrong size
// is never used; protect() then moves it aside to "<keyfile>.unusable" and makes a new key
// (data sealed with the old key are lost anyway), unprotect() fails.
std::unique_ptr<Protect> makesodiumprotect(
    const std::string& keyfile, const ProtectIdentity& identity = currentprotectidentity());

// A reversible transform for tests and the demo: the bytes are tagged with `user` and
// inverted; unprotect() fails for another user's tag. Not protection.
class SimProtect final : public Protect {
  public:
    std::optional<std::vector<std::uint8_t>> protect(std::span<const std::uint8_t> data) override;
    std::optional<std::vector<std::uint8_t>> unprotect(
        std::span<const std::uint8_t> sealed) override;

    std::string user = "demo";
    bool fail = false;  // protect() and unprotect() both fail
};

}  // namespace vantrel::platform
