// Typed settings values under hierarchical keys, in two hives: one for the current user and
// one for the whole machine.
//
// Keys are paths of names separated by "\"; empty segments are ignored, so "\SOFTWARE\X",
// "SOFTWARE\X\" and "SOFTWARE\\X" name the same key, and "" is the hive's root, which always
// exists. Key and value names compare without regard to ASCII case and keep the case they
// were created with. A value holds one of three types; writing a value replaces it whatever
// type it had before (type checks belong to the callers that care).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantrel::platform {

enum class Hive { currentuser, localmachine };

enum class ValueType { text, number, bytes };

// Text (UTF-8), a 32-bit unsigned number, or raw bytes.
using RegistryValue = std::variant<std::string, std::uint32_t, std::vector<std::uint8_t>>;

inline ValueType valuetype(const RegistryValue& v) {
    if (std::holds_alternative<std::string>(v)) return ValueType::text;
    if (std::holds_alternative<std::uint32_t>(v)) return ValueType::number;
    return ValueType::bytes;
}

enum class RegistryStatus {
    ok,
    notfound,      // the key (or, for reads, the value) does not exist
    accessdenied,  // the hive may not be written by this user
    failed,        // the hive cannot be used (damaged and not set aside, disk error, ...)
};

class Registry {
  public:
    virtual ~Registry() = default;

    // Makes sure `key` exists: ok when it does (or was created because `create` is set),
    // notfound when it does not and `create` is clear. A hive that this user may not write
    // answers accessdenied to every call, reads included, the way an administrative key
    // refuses a user without the rights.
    virtual RegistryStatus openkey(Hive hive, std::string_view key, bool create) = 0;

    // Reads value `name` of `key` into `value`: ok, or notfound when the key or the value
    // does not exist.
    virtual RegistryStatus readvalue(Hive hive, std::string_view key, std::string_view name,
                                     RegistryValue& value) = 0;

    // Writes value `name` of `key`, replacing any value of that name. The key must exist
    // (notfound otherwise). The value is on disk when ok is returned.
    virtual RegistryStatus writevalue(Hive hive, std::string_view key, std::string_view name,
                                      const RegistryValue& value) = 0;

    // Problems found with the hive files since the last call (a damaged or foreign file that
    // was set aside, a file that could not be set aside), one line each, then forgotten: each
    // is reported once.
    virtual std::vector<std::string> takeproblems() = 0;
};

// The canonical form of a key path: segments joined by single "\", no leading or trailing
// separator.
inline std::string canonicalkey(std::string_view key) {
    std::string out;
    size_t i = 0;
    while (i < key.size()) {
        size_t end = key.find('\\', i);
        if (end == std::string_view::npos) end = key.size();
        if (end > i) {
            if (!out.empty()) out += '\\';
            out.append(key.substr(i, end - i));
        }
        i = end + 1;
    }
    return out;
}

// SQLite hive files. The user hive `userhive` is created with mode 0600 (and its folder
// 0700); the machine hive `machinehive` with mode 0644 (folder 0755), so other users can
// read it but only an administrator can write it; a user without the right to write it
// gets accessdenied. Each hive is opened at its first use and kept open. A file that is not
// a hive of this program (damaged, or another SQLite database) is renamed to
// "<file>.unreadable-<UTC time>", reported through takeproblems(), and a fresh hive is
// started; it is never written over.
std::unique_ptr<Registry> makesqliteregistry(const std::string& userhive,
                                             const std::string& machinehive);

// In memory, for tests and the demo.
class SimRegistry final : public Registry {
  public:
    RegistryStatus openkey(Hive hive, std::string_view key, bool create) override;
    RegistryStatus readvalue(Hive hive, std::string_view key, std::string_view name,
                             RegistryValue& value) override;
    RegistryStatus writevalue(Hive hive, std::string_view key, std::string_view name,
                              const RegistryValue& value) override;
    std::vector<std::string> takeproblems() override;

    // Hives that answer accessdenied to every call.
    std::set<Hive> denied;
    // Problems the next takeproblems() returns.
    std::vector<std::string> problems;

    // The stored values of a hive, by lower-cased canonical key, then lower-cased name.
    struct Entry {
        std::string name;  // as first written
        RegistryValue value;
    };
    struct Key {
        std::string path;  // as first created
        std::map<std::string, Entry> values;
    };
    std::map<std::string, Key> userkeys;
    std::map<std::string, Key> machinekeys;

  private:
    std::map<std::string, Key>& keys(Hive hive) {
        return hive == Hive::currentuser ? userkeys : machinekeys;
    }
};

}  // namespace vantrel::platform
