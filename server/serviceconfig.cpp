// The service's configuration file. The [protocol] section uses the client's keys and the
// client's acceptance rules, so one file can configure both sides of a deployment.
#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <sstream>

#include "referenceservice.h"
#include "protocol/contractsettings.h"

namespace vantrel::server {
namespace {

// Strips spaces, tabs, CR and LF at both ends without copying, so files with CRLF line ends parse
// the same as LF ones.
std::string_view trimview(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// ASCII-only lowercase: bytes outside A-Z, including UTF-8 sequences, pass unchanged, so section
// and key matching ignores case only for ASCII letters.
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return out;
}

// Accepts only a whole-string decimal that fits long long. "", " 8", "8x" and out-of-range values
// fail; from_chars allows a leading minus but not a plus.
bool tonumber(std::string_view s, long long& out) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

// The text after "[section]" headers as section -> key -> value, keys folded; the first
// occurrence of a key wins, as in the client's reader.
using Ini = std::map<std::string, std::map<std::string, std::string>>;

// Lines before the first header are ignored, as are lines starting with ; or #. Only the first =
// splits, so "Key = v = w" stores key "key" with value "v = w".
Ini parseini(const std::string& text) {
    Ini ini;
    std::string section;
    bool insection = false;
    std::istringstream in(text);
    std::string raw;
    while (std::getline(in, raw)) {
        std::string_view line = trimview(raw);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            section = lower(trimview(line.substr(1, line.size() - 2)));
            insection = true;
            continue;
        }
        size_t eq = line.find('=');
        if (!insection || eq == std::string_view::npos) continue;
        // emplace leaves an existing key untouched, which is what makes the first occurrence of a
        // key win.
        ini[section].emplace(lower(trimview(line.substr(0, eq))),
                             std::string(trimview(line.substr(eq + 1))));
    }
    return ini;
}

}  // namespace

// Returns one message per rejected value. An absent or rejected key leaves that field of `o` as it
// was passed in.
std::vector<std::string> parseserviceconfig(const std::string& text, ServiceOptions& o) {
    std::vector<std::string> problems;
    Ini ini = parseini(text);
    // Section and key must be given in lowercase here, because parseini stored folded names.
    auto read = [&](const char* section, const char* key) -> const std::string* {
        auto s = ini.find(section);
        if (s == ini.end()) return nullptr;
        auto k = s->second.find(key);
        return k == s->second.end() ? nullptr : &k->second;
    };
    auto problem = [&](const char* section, const char* key, const std::string& why) {
        problems.push_back(std::string("[") + section + "] " + key + ": " + why);
    };
    // Always reads from [service]; an empty value is accepted and overwrites the target.
    auto readtext = [&](const char* key, std::string& target) {
        if (auto v = read("service", key)) target = *v;
    };
    // Only values inside lo..hi are cast into the target's type. For example, mainport=70000 is
    // reported and the previous port is kept.
    auto readint = [&](const char* section, const char* key, long long lo, long long hi,
                       auto& target) {
        if (auto v = read(section, key)) {
            long long n = 0;
            if (tonumber(*v, n) && n >= lo && n <= hi) {
                target = static_cast<std::remove_reference_t<decltype(target)>>(n);
            } else {
                problem(
                    section, key,
                    "must be a number from " + std::to_string(lo) + " to " + std::to_string(hi));
            }
        }
    };

    readtext("bind", o.bind);
    readtext("announcedhost", o.announcedhost);
    readtext("bypassaddress", o.bypassaddress);
    readtext("latestversion", o.latestversion);
    readtext("updateflag", o.updateflag);
    readtext("downloadurl", o.downloadurl);
    readint("service", "nodecheckport", 0, 65535, o.ports.nodecheck);
    readint("service", "backupport", 0, 65535, o.ports.backup);
    readint("service", "accountport", 0, 65535, o.ports.account);
    readint("service", "mainport", 0, 65535, o.ports.main);
    readint("service", "reportinterval", 1000, 86400000, o.reportinterval);
    readint("service", "trialdays", 0, 3650, o.trialdays);
    readint("service", "trialminutes", 0, 525600, o.trialminutes);
    readint("service", "workers", 1, 256, o.workers);
    // Both words are compared exactly and case-sensitively, so "Open" is reported as a problem.
    if (auto v = read("service", "registration")) {
        if (*v == "open" || *v == "closed") {
            o.registrationopen = *v == "open";
        } else {
            problem("service", "registration", "must be open or closed");
        }
    }
    if (auto v = read("service", "passwordhash")) {
        if (*v == "interactive" || *v == "minimal") {
            o.strength = *v == "minimal" ? HashStrength::minimal : HashStrength::interactive;
        } else {
            problem("service", "passwordhash", "must be interactive or minimal");
        }
    }
    if (auto v = read("demo", "user")) o.demouser = *v;
    if (auto v = read("demo", "password")) o.demopassword = *v;

    // The shared contract reader decides which [protocol] keys exist and how to validate them. Its
    // complaints are routed into the same problems list with a [protocol] prefix.
    protocol::readcontractsettings(
        [&](std::string_view key) -> std::optional<std::string> {
            const std::string* v = read("protocol", std::string(key).c_str());
            return v ? std::optional<std::string>(*v) : std::nullopt;
        },
        [&](std::string_view key, const std::string& why) {
            problem("protocol", std::string(key).c_str(), why);
        },
        o.contract);
    return problems;
}

// Reads the whole file in binary so CRs reach the parser, which trims them. An unreadable file
// yields a single problem and leaves `o` untouched.
std::vector<std::string> loadserviceconfig(const std::string& path, ServiceOptions& o) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {"configuration file " + path + " cannot be read"};
    std::stringstream text;
    text << in.rdbuf();
    return parseserviceconfig(text.str(), o);
}

// Checks the final option values rather than the file, so defaults that break a rule are caught as
// well; each broken rule adds one message.
std::vector<std::string> checkoptions(const ServiceOptions& o) {
    std::vector<std::string> problems;
    // The node check reply is cut at "|", its first two fields again at "-", and its download
    // field at "(" and ")"; an empty piece would shift every later one on the client.
    auto plain = [&](const char* what, const std::string& v, const char* forbidden) {
        // Any byte below 0x20, such as a tab or newline, also fails and is reported with the same
        // message.
        if (v.find_first_of(forbidden) != std::string::npos ||
            std::any_of(v.begin(), v.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
            problems.push_back(std::string(what) + " cannot contain any of \"" + forbidden + "\"");
    };
    auto nonempty = [&](const char* what, const std::string& v) {
        if (v.empty()) problems.push_back(std::string(what) + " cannot be empty");
    };
    // Only these three must be non-empty; an empty bypassaddress, announcedhost or downloadurl
    // passes.
    nonempty("bind", o.bind);
    nonempty("latestversion", o.latestversion);
    nonempty("updateflag", o.updateflag);
    plain("bypassaddress", o.bypassaddress, "|-");
    plain("announcedhost", o.announcedhost, "|");
    plain("latestversion", o.latestversion, "|-");
    plain("updateflag", o.updateflag, "|-");
    plain("downloadurl", o.downloadurl, "|()");
    return problems;
}

}  // namespace vantrel::server
