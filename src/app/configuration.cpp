/*
 * Turns configuration text into a Configuration. Defaults come first: user paths under the XDG
 * config home or ~/.config, plus fixed system paths. Then each recognised key is checked and
 * either applied or recorded as a problem. Keys are looked up in LineListDocument entries with
 * case-folded comparison, and the [protocol] section goes to the shared contract reader.
 * loadconfiguration reads the first candidate file it can open and otherwise parses empty text, so
 * defaults always come through the same path.
 */
#include "app/configuration.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/textfields.h"
#include "protocol/contractsettings.h"
#include "service/linelistdocument.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// Empty variables count as unset. With neither XDG_CONFIG_HOME nor HOME, the result is the
// relative ".config", which resolves against the working directory.
std::string confighome(const EnvironmentLookup& env) {
    if (auto x = env("XDG_CONFIG_HOME"); x && !x->empty()) return *x;
    if (auto h = env("HOME"); h && !h->empty()) return *h + "/.config";
    return ".config";
}

void defaultpaths(platform::PlatformSettings& p, const EnvironmentLookup& env) {
    std::string user = confighome(env) + "/vantrel";
    p.userhive = user + "/settings.db";
    p.keyfile = user + "/protect.key";
    p.phonebookdir = user + "/phonebook";
    p.webprofiledir = user + "/webprofile";
    p.machinehive = "/var/lib/vantrel/machine.db";
    p.resolvconf = "/etc/resolv.conf";
}

// host:port with a non-empty host and a port in 1..65535.
bool validhostport(const std::string& v) {
    // rfind takes the last colon, so "a:b:80" is checked as host "a:b" and then rejected for its
    // colon. A colon at position 0 rules out an empty host.
    auto colon = v.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    long long port = 0;
    // The port must be 1..65535, so ":0" and ":65536" are both rejected.
    if (!todecimal(v.substr(colon + 1), port) || port < 1 || port > 65535) return false;
    for (char c : v.substr(0, colon)) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-')) return false;
    }
    return true;
}

}  // namespace

EnvironmentLookup processenvironment() {
    return [](const std::string& name) -> std::optional<std::string> {
        const char* v = std::getenv(name.c_str());
        if (!v) return std::nullopt;
        return std::string(v);
    };
}

Configuration parseconfiguration(const std::string& text, const EnvironmentLookup& env) {
    Configuration c;
    defaultpaths(c.platform, env);
    LineListDocument ini(text);
    auto problem = [&](const std::string& section, const std::string& key, const std::string& why) {
        c.problems.push_back("[" + section + "] " + key + ": " + why + "; the default stands");
    };
    // Walks the section's entries in order and returns the first named entry whose folded key
    // matches, so a repeated key keeps its first value.
    auto read = [&](const char* section, const char* key) -> std::optional<std::string> {
        for (const auto& e : ini.entries(section)) {
            if (e.named && foldcase(e.key) == foldcase(key)) return e.value;
        }
        return std::nullopt;
    };

    struct HostSetting {
        const char* key;
        std::string* target;
    };
    // A host is replaced only when valid; "localhost" without a port, for example, is reported and
    // the compiled default stays.
    for (HostSetting h : {HostSetting{"nodecheckhost", &c.endpoints.nodecheckhost},
                          HostSetting{"backupservicehost", &c.endpoints.backupservicehost},
                          HostSetting{"accounthost", &c.endpoints.accounthost},
                          HostSetting{"bannerhost", &c.endpoints.bannerhost},
                          HostSetting{"noticehost", &c.endpoints.noticehost}}) {
        if (auto v = read("endpoints", h.key)) {
            if (validhostport(*v)) {
                *h.target = *v;
            } else {
                problem("endpoints", h.key, "'" + *v + "' is not host:port");
            }
        }
    }

    protocol::readcontractsettings(
        [&](std::string_view key) { return read("protocol", std::string(key).c_str()); },
        [&](std::string_view key, const std::string& why) {
            problem("protocol", std::string(key), why);
        },
        c.contract);

    if (auto v = read("platform", "mode")) {
        if (*v == "system") {
            c.platform.mode = platform::PlatformSettings::Mode::system;
        } else if (*v == "simulated") {
            c.platform.mode = platform::PlatformSettings::Mode::simulated;
        } else {
            problem("platform", "mode", "must be system or simulated");
        }
    }

    // Only these six spellings are accepted, compared exactly, so "Yes" is reported as a problem.
    if (auto v = read("platform", "persist_settings")) {
        if (*v == "yes" || *v == "true" || *v == "1") {
            c.platform.persistsettings = true;
        } else if (*v == "no" || *v == "false" || *v == "0") {
            c.platform.persistsettings = false;
        } else {
            problem("platform", "persist_settings", "must be yes or no");
        }
    }

    struct PathSetting {
        const char* key;
        std::string* target;
    };
    auto& p = c.platform;
    for (PathSetting s : {PathSetting{"userhive", &p.userhive},
                          PathSetting{"machinehive", &p.machinehive},
                          PathSetting{"keyfile", &p.keyfile}, PathSetting{"phonebook", &p.phonebookdir},
                          PathSetting{"webprofile", &p.webprofiledir},
                          PathSetting{"resolvconf", &p.resolvconf},
                          PathSetting{"opencc", &p.opencc}}) {
        if (auto v = read("paths", s.key)) {
            // An empty path value is ignored without a problem, and the default path stays.
            if (!v->empty()) *s.target = *v;
        }
    }
    // codepage is taken as given, with no check, including an empty value.
    if (auto v = read("replies", "codepage")) p.codepage = *v;
    return c;
}

Configuration loadconfiguration(const EnvironmentLookup& env) {
    std::vector<std::string> candidates;
    auto explicitpath = env("VANTREL_CONFIG");
    // A set VANTREL_CONFIG replaces both usual locations rather than being tried ahead of them.
    if (explicitpath && !explicitpath->empty()) {
        candidates.push_back(*explicitpath);
    } else {
        candidates.push_back(confighome(env) + "/vantrel/vantrel.conf");
        candidates.push_back("/etc/vantrel/vantrel.conf");
    }
    for (const auto& path : candidates) {
        std::ifstream in(path, std::ios::binary);
        // A candidate that cannot be opened is skipped silently. A file that opens is used even if
        // some of its values are rejected.
        if (!in) continue;
        std::stringstream text;
        text << in.rdbuf();
        Configuration c = parseconfiguration(text.str(), env);
        c.sourcepath = path;
        return c;
    }
    // Parsing empty text yields the defaults and leaves sourcepath empty.
    Configuration c = parseconfiguration({}, env);
    if (explicitpath && !explicitpath->empty()) {
        c.problems.push_back("configuration file " + *explicitpath +
                             " cannot be read; the compiled defaults stand");
    }
    return c;
}

}  // namespace vantrel
