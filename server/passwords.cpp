/*
 * Wraps libsodium for password hashing and verification, secret fingerprints, constant-time token
 * comparison and random text. Every entry point except sametoken first calls initsodium, which
 * runs sodium_init once per process and throws on every call if that failed. Hashing and
 * verification share one process-wide semaphore of two slots, taken by a scoped guard, so at most
 * two Argon2id computations run at once and other callers block until a slot frees.
 */
#include "passwords.h"

#include <sodium.h>

#include <mutex>
#include <semaphore>
#include <stdexcept>

namespace vantrel::server {
namespace {

// Two hashes at a time: one per core of the machines this runs on, and at most 128 MiB with
// the interactive limits.
std::counting_semaphore<2>& hashslots() {
    // A function-local static is built once, thread-safely, on first use, so every caller shares
    // the same two slots.
    static std::counting_semaphore<2> slots(2);
    return slots;
}

// Releasing in the destructor returns the slot even when the libsodium call or the throw after it
// leaves the scope early.
struct SlotGuard {
    SlotGuard() { hashslots().acquire(); }
    ~SlotGuard() { hashslots().release(); }
    SlotGuard(const SlotGuard&) = delete;
    SlotGuard& operator=(const SlotGuard&) = delete;
};

}  // namespace

void initsodium() {
    static std::once_flag once;
    static bool ok = false;
    // If sodium_init fails, ok stays false and every later call throws without retrying.
    std::call_once(once, [] { ok = sodium_init() >= 0; });
    if (!ok) throw std::runtime_error("libsodium cannot be initialized");
}

std::string hashpassword(std::string_view password, HashStrength strength) {
    initsodium();
    unsigned long long ops = crypto_pwhash_OPSLIMIT_INTERACTIVE;
    size_t mem = crypto_pwhash_MEMLIMIT_INTERACTIVE;
    // Both limits change together; any other strength keeps the interactive pair.
    if (strength == HashStrength::minimal) {
        ops = crypto_pwhash_OPSLIMIT_MIN;
        mem = crypto_pwhash_MEMLIMIT_MIN;
    }
    char out[crypto_pwhash_STRBYTES];
    // The slot is taken only around the hash itself and is held until the function returns.
    SlotGuard slot;
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), ops, mem,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("password hashing ran out of memory");
    return out;
}

bool verifypassword(std::string_view password, const std::string& hash) {
    initsodium();
    // A hash that could not fit the buffer with its terminator is rejected before a slot is taken,
    // so malformed input never waits behind real hashes.
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
    SlotGuard slot;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string fingerprint(std::string_view secret) {
    initsodium();
    unsigned char digest[32];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(secret.data()),
                       secret.size(), nullptr, 0);
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

bool sametoken(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Two empty texts count as equal without calling sodium_memcmp.
    return a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string randomtext(size_t count, std::string_view alphabet) {
    initsodium();
    std::string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        // randombytes_uniform gives an index below the alphabet size without modulo bias.
        out.push_back(alphabet[randombytes_uniform(static_cast<uint32_t>(alphabet.size()))]);
    }
    return out;
}

}  // namespace vantrel::server
