// Password hashing for accounts and pre-paid cards (libsodium Argon2id). Verification is
// deliberately slow and memory-hungry, so the number of hashes computed at once is bounded
// to keep a burst of sign-ins from exhausting memory.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::server {

enum class HashStrength {
    interactive,  // libsodium's interactive limits: the production setting
    minimal,      // the smallest limits libsodium allows: tests and throw-away demos only
};

// Initializes libsodium once; throws std::runtime_error when it cannot.
void initsodium();

// A self-describing hash string (algorithm, limits and salt included).
std::string hashpassword(std::string_view password, HashStrength strength);

// True when `password` matches `hash`. A malformed hash never matches.
bool verifypassword(std::string_view password, const std::string& hash);

// Lower-case hex BLAKE2b-256 of a high-entropy secret (issued dial passwords), for records
// that must not hold the secret itself.
std::string fingerprint(std::string_view secret);

// Equal-length comparison that does not leak where the texts differ.
bool sametoken(std::string_view a, std::string_view b);

// `count` characters drawn uniformly from `alphabet` with the system's secure generator.
std::string randomtext(size_t count, std::string_view alphabet);

}  // namespace vantrel::server
