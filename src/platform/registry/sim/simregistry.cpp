/*
 * Keeps SimRegistry's hives in two maps keyed by lower-cased canonical paths, each key holding
 * values keyed by lower-cased names, so lookups ignore case while Key and Entry keep the spelling
 * first used. Every call first checks the denied set, then works on the map keys picks for the
 * hive.
 */
#include <algorithm>
#include <cctype>

#include "platform/registry/registry.h"

namespace vantrel::platform {
namespace {

// tolower gets an unsigned char so bytes above 127 are not passed as negative values.
std::string folded(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

RegistryStatus SimRegistry::openkey(Hive hive, std::string_view key, bool create) {
    if (denied.contains(hive)) return RegistryStatus::accessdenied;
    std::string path = canonicalkey(key);
    auto& table = keys(hive);
    // The root, the empty path, always exists even without an entry.
    if (path.empty() || table.contains(folded(path))) return RegistryStatus::ok;
    if (!create) return RegistryStatus::notfound;
    // Every ancestor comes into being with the key, as in the real hives.
    for (size_t cut = path.find('\\');; cut = path.find('\\', cut + 1)) {
        std::string part = path.substr(0, cut);
        table.try_emplace(folded(part), Key{part, {}});
        if (cut == std::string::npos) break;
    }
    return RegistryStatus::ok;
}

RegistryStatus SimRegistry::readvalue(Hive hive, std::string_view key, std::string_view name,
                                      RegistryValue& value) {
    if (denied.contains(hive)) return RegistryStatus::accessdenied;
    auto& table = keys(hive);
    auto k = table.find(folded(canonicalkey(key)));
    if (k == table.end()) return RegistryStatus::notfound;
    auto v = k->second.values.find(folded(name));
    if (v == k->second.values.end()) return RegistryStatus::notfound;
    value = v->second.value;
    return RegistryStatus::ok;
}

RegistryStatus SimRegistry::writevalue(Hive hive, std::string_view key, std::string_view name,
                                       const RegistryValue& value) {
    if (denied.contains(hive)) return RegistryStatus::accessdenied;
    std::string path = canonicalkey(key);
    auto& table = keys(hive);
    // The root gets its entry on the first write to it, so its values have a key to live in.
    if (path.empty()) table.try_emplace("", Key{"", {}});
    auto k = table.find(folded(path));
    if (k == table.end()) return RegistryStatus::notfound;
    // try_emplace records the name's spelling only for a new entry; an existing entry keeps its
    // name and only its value is replaced.
    auto [v, fresh] = k->second.values.try_emplace(folded(name), Entry{std::string(name), value});
    if (!fresh) v->second.value = value;
    return RegistryStatus::ok;
}

std::vector<std::string> SimRegistry::takeproblems() {
    std::vector<std::string> out;
    out.swap(problems);
    return out;
}

}  // namespace vantrel::platform
