/*
 * Seals and opens byte strings with libsodium's secretbox, under a key derived from a per-user key
 * file and the process's user and machine identity. protect() loads the key file, or moves an
 * unusable one aside and makes a new one; it then derives the sealing key and writes magic, a
 * fresh nonce and the box. unprotect() checks the magic and length, loads only an existing key and
 * opens the box. Every key held in memory sits in a WipedKey, so it is zeroed on each return path.
 */
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/protect/protect.h"

namespace vantrel::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::uint8_t, 4> sealmagic = {'V', 'P', 'D', '1'};
using Key = std::array<std::uint8_t, crypto_secretbox_KEYBYTES>;

// Returns the first line with trailing CR and space characters removed, or empty when the file
// cannot be read or has no line.
std::string firstline(const char* path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// Wipes the key it holds when it goes out of scope.
struct WipedKey {
    Key bytes{};
    ~WipedKey() { sodium_memzero(bytes.data(), bytes.size()); }
};

enum class KeyState { loaded, missing, unusable };

class SodiumProtect final : public Protect {
  public:
    SodiumProtect(std::string keyfile, ProtectIdentity identity)
        : keyfile_(std::move(keyfile)), identity_(std::move(identity)) {}

    std::optional<std::vector<std::uint8_t>> protect(std::span<const std::uint8_t> data) override {
        if (sodium_init() < 0 || keyfile_.empty()) return std::nullopt;
        WipedKey file;
        KeyState state = loadkey(file.bytes);
        if (state == KeyState::unusable) {
            std::error_code ec;
            // The bad file is renamed, not deleted, and if the rename fails, sealing stops.
            fs::rename(keyfile_, keyfile_ + ".unusable", ec);
            if (ec) return std::nullopt;
            state = KeyState::missing;
        }
        if (state == KeyState::missing && !makekey(file.bytes)) return std::nullopt;

        WipedKey sealing;
        derive(file.bytes, sealing.bytes);
        // The output is magic, nonce, then MAC and ciphertext. With 24-byte nonces and 16-byte
        // MACs, 5 bytes of data seal to 4 + 24 + 16 + 5 = 49 bytes.
        std::vector<std::uint8_t> out(sealmagic.size() + crypto_secretbox_NONCEBYTES +
                                      crypto_secretbox_MACBYTES + data.size());
        std::copy(sealmagic.begin(), sealmagic.end(), out.begin());
        std::uint8_t* nonce = out.data() + sealmagic.size();
        randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
        crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, data.data(), data.size(), nonce,
                              sealing.bytes.data());
        return out;
    }

    std::optional<std::vector<std::uint8_t>> unprotect(
        std::span<const std::uint8_t> sealed) override {
        if (sodium_init() < 0 || keyfile_.empty()) return std::nullopt;
        size_t header = sealmagic.size() + crypto_secretbox_NONCEBYTES;
        // Anything shorter than magic, nonce and MAC (44 bytes) cannot be a box; an empty payload
        // seals to exactly 44.
        if (sealed.size() < header + crypto_secretbox_MACBYTES) return std::nullopt;
        if (!std::equal(sealmagic.begin(), sealmagic.end(), sealed.begin())) return std::nullopt;
        WipedKey file;
        // A key is never made here, so a missing or unusable key file means nothing sealed earlier
        // can be opened.
        if (loadkey(file.bytes) != KeyState::loaded) return std::nullopt;
        WipedKey sealing;
        derive(file.bytes, sealing.bytes);
        const std::uint8_t* nonce = sealed.data() + sealmagic.size();
        std::vector<std::uint8_t> out(sealed.size() - header - crypto_secretbox_MACBYTES);
        // Opening fails on any altered byte, or when the key, user id or machine id differs from
        // the one used when sealing.
        if (crypto_secretbox_open_easy(out.data(), sealed.data() + header, sealed.size() - header,
                                       nonce, sealing.bytes.data()) != 0) {
            return std::nullopt;
        }
        return out;
    }

  private:
    // The sealing key depends on the file key, the user and the machine, so a copied key
    // file opens nothing for another user or on another machine.
    void derive(const Key& filekey, Key& out) const {
        // The NUL bytes separate the fields, so the text of one field cannot run into the next.
        std::string context = "vantrel protect 1";
        context.push_back('\0');
        context += "user=" + std::to_string(identity_.userid);
        context.push_back('\0');
        context += "machine=" + identity_.machineid;
        crypto_generichash(out.data(), out.size(),
                           reinterpret_cast<const unsigned char*>(context.data()), context.size(),
                           filekey.data(), filekey.size());
    }

    KeyState loadkey(Key& key) const {
        // O_NOFOLLOW makes a symbolic link fail to open, which counts as unusable; only a file
        // that does not exist counts as missing.
        int fd = ::open(keyfile_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return errno == ENOENT ? KeyState::missing : KeyState::unusable;
        struct stat st {};
        KeyState state = KeyState::unusable;
        // Only a regular file owned by the effective user and exactly one key long is read; group
        // or other permission bits are then tightened to 0600.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            st.st_size == static_cast<off_t>(key.size())) {
            if ((st.st_mode & 077) != 0) ::fchmod(fd, 0600);
            size_t got = 0;
            while (got < key.size()) {
                ssize_t n = ::read(fd, key.data() + got, key.size() - got);
                // Reads are retried after EINTR and continued after short reads. An early end of
                // file leaves the state unusable.
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                got += static_cast<size_t>(n);
            }
            if (got == key.size()) state = KeyState::loaded;
        }
        ::close(fd);
        return state;
    }

    // Writes a new key under a temporary name and links it into place, so the key file is
    // never seen half written and a key made at the same time by another run is kept.
    bool makekey(Key& key) const {
        fs::path dir = fs::path(keyfile_).parent_path();
        if (!dir.empty()) {
            std::error_code ec;
            if (!fs::exists(dir, ec)) {
                fs::create_directories(dir, ec);
                if (ec) return false;
                ::chmod(dir.c_str(), 0700);
            }
        }
        // The pid in the temporary name keeps two runs making keys at the same time from writing
        // the same file.
        std::string temp = keyfile_ + ".new-" + std::to_string(::getpid());
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        ::fchmod(fd, 0600);
        randombytes_buf(key.data(), key.size());
        bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) &&
                       ::fsync(fd) == 0;
        ::close(fd);
        if (!written) {
            ::unlink(temp.c_str());
            return false;
        }
        // link() never replaces an existing key file. errno is saved before unlink can change it.
        int linked = ::link(temp.c_str(), keyfile_.c_str());
        int linkerror = errno;
        ::unlink(temp.c_str());
        if (linked == 0) return true;
        // If another run linked its key first, that key is loaded and used instead of the one just
        // drawn.
        if (linkerror == EEXIST) return loadkey(key) == KeyState::loaded;
        return false;
    }

    std::string keyfile_;
    ProtectIdentity identity_;
};

}  // namespace

ProtectIdentity currentprotectidentity() {
    ProtectIdentity id;
    id.userid = ::geteuid();
    id.machineid = firstline("/etc/machine-id");
    if (id.machineid.empty()) id.machineid = firstline("/var/lib/dbus/machine-id");
    if (id.machineid.empty()) {
        char host[256] = {};
        // One byte is kept back so the name is NUL-terminated even when truncated. When every
        // source fails, the machine id stays empty.
        if (::gethostname(host, sizeof host - 1) == 0) id.machineid = host;
    }
    return id;
}

std::unique_ptr<Protect> makesodiumprotect(const std::string& keyfile,
                                           const ProtectIdentity& identity) {
    return std::make_unique<SodiumProtect>(keyfile, identity);
}

}  // namespace vantrel::platform
