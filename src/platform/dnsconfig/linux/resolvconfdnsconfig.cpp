/*
 * Reads adapter DNS settings out of a resolv.conf file. "NameServer" comes from a marker comment
 * line that names the adapter. "DhcpNameServer" comes from the nameserver lines of a saved
 * original copy, or of the file itself when no copy exists. Every read opens and splits the file
 * afresh, so nothing is kept between calls beyond the two paths. adapterdnsservers works on any
 * DnsConfig: it prefers the static value and splits the chosen text into addresses.
 */
#include <strings.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "platform/dnsconfig/dnsconfig.h"

namespace vantrel::platform {
namespace {

bool sameword(std::string_view a, std::string_view b) {
    // Equal lengths are checked first so the whole word is compared: "nameserver" matches
    // "NameServer", but "NameServers" does not.
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool blank(char c) {
    // '\r' counts as blank so CRLF lines trim cleanly; '\n' never reaches here because getline
    // strips it.
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// The next blank-separated word of `s`, which is advanced past it.
std::string_view word(std::string_view& s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    // An `s` holding only blanks yields an empty word and is left empty.
    size_t end = 0;
    while (end < s.size() && !blank(s[end])) ++end;
    std::string_view w = s.substr(0, end);
    s.remove_prefix(end);
    return w;
}

// The lines of `path`: notfound when the file does not exist, failed when it cannot be read.
DnsStatus readlines(const std::string& path, std::vector<std::string>& lines) {
    std::ifstream in(path);
    // Relies on the errno left by the failed open. A missing file gives notfound so readsystem can
    // fall back to the live file.
    if (!in) return errno == ENOENT ? DnsStatus::notfound : DnsStatus::failed;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    // getline stopping at end of file sets failbit, not badbit, so only a real read error fails
    // here.
    if (in.bad()) return DnsStatus::failed;
    return DnsStatus::ok;
}

class ResolvConfDnsConfig final : public DnsConfig {
  public:
    ResolvConfDnsConfig(std::string path, std::string original)
        : path_(std::move(path)),
          original_(original.empty() ? path_ + ".vantrel-original" : std::move(original)) {}

    DnsStatus readvalue(std::string_view adapter, std::string_view name,
                        std::string& value) override {
        if (sameword(name, nameservervalue)) return readstatic(adapter, value);
        // The adapter is ignored here: every adapter reports the same system servers.
        if (sameword(name, dhcpnameservervalue)) return readsystem(value);
        return DnsStatus::notfound;
    }

  private:
    DnsStatus readstatic(std::string_view adapter, std::string& value) {
        std::vector<std::string> lines;
        DnsStatus st = readlines(path_, lines);
        if (st != DnsStatus::ok) return st;
        for (const std::string& line : lines) {
            std::string_view rest = line;
            // The marker words are case-sensitive, but any blanks may separate them. "#vantrel
            // NameServer ..." with no blank after "#" is skipped.
            if (word(rest) != "#" || word(rest) != "vantrel" || word(rest) != "NameServer") {
                continue;
            }
            // The adapter is compared case-sensitively, and the first matching line wins.
            if (word(rest) != adapter) continue;
            value = std::string(trimmed(rest));
            return DnsStatus::ok;
        }
        return DnsStatus::notfound;
    }

    DnsStatus readsystem(std::string& value) {
        std::vector<std::string> lines;
        DnsStatus st = readlines(original_, lines);
        // Only a missing original falls back to `path_`. An original that exists but cannot be
        // read fails without trying `path_`.
        if (st == DnsStatus::notfound) st = readlines(path_, lines);
        if (st != DnsStatus::ok) return st;
        std::string servers;
        for (const std::string& line : lines) {
            std::string_view rest = line;
            // Only lines whose first word is exactly "nameserver" count. Commented lines and any
            // words after the address are ignored.
            if (word(rest) != "nameserver") continue;
            std::string_view address = word(rest);
            if (address.empty()) continue;
            if (!servers.empty()) servers += ' ';
            servers.append(address);
        }
        // A readable file with no nameserver lines is notfound, not an empty ok.
        if (servers.empty()) return DnsStatus::notfound;
        value = servers;
        return DnsStatus::ok;
    }

    std::string path_;
    std::string original_;
};

}  // namespace

std::vector<std::string> adapterdnsservers(DnsConfig& dns, std::string_view adapter) {
    std::string text;
    // Falls back to the DHCP value when the static read is not ok or holds only blanks.
    if (dns.readvalue(adapter, nameservervalue, text) != DnsStatus::ok || trimmed(text).empty()) {
        // Discards a blank static text so that a failed DHCP read leaves nothing to split.
        text.clear();
        if (dns.readvalue(adapter, dhcpnameservervalue, text) != DnsStatus::ok) text.clear();
    }
    std::vector<std::string> out;
    std::string piece;
    for (char c : text) {
        if (c == ',' || blank(c) || c == '\n') {
            if (!piece.empty()) out.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) out.push_back(piece);
    return out;
}

std::unique_ptr<DnsConfig> makeresolvconfdnsconfig(const std::string& path,
                                                   const std::string& original) {
    return std::make_unique<ResolvConfDnsConfig>(path, original);
}

}  // namespace vantrel::platform
