/*
 * Turns the network tables read through the IP helper into the fixed "|"-separated text lines that
 * the header lays out, and converts addresses between dotted text and 32-bit numbers. Each list
 * method first makes sure the helper is loaded, then clears the caller's list and reads one table.
 * It formats every row with the private printf-style `format`, filling the columns from the name
 * tables, numtoiptext and mactotext. The *lines methods wrap those list methods so they return
 * fresh vectors. The load state is kept across calls in loaded_. prohibitipsec writes one registry
 * value and raises SettingsError when that fails.
 */
#include "netconfig/iphelperqueries.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "app/settingsstore.h"
#include "platform/iphelper/iphelper.h"
#include "platform/registry/registry.h"

namespace vantrel {
namespace {

// Route type names indexed by the row's type number; slot 0 is "" so that type 0 and unknown types
// print alike.
constexpr const char* routetypes[] = {"", "other", "invalid", "local", "remote"};

constexpr const char* routeprotocols[] = {
    "",      "OTHER", "LOCAL", "NETMGMT", "ICMP", "EGP",   "GGP",       "HELO",   "RIP",    "IS_IS",
    "ES_IS", "CISCO", "BBN",   "OSPF",    "BGP",  "BOOTP", "AUTO_STAT", "STATIC", "NOT_DOD"};

constexpr const char* neighbourtypes[] = {"", "Other", "Invalid", "Dynamic", "Static"};

// Short names of the IANA interface types 1 to 145, by number (0 has no type).
// clang-format off
constexpr const char* adaptertypes[] = {
    "",
    "Other",          "Regular1822",    "HDH1822",        "DDN_X25",        "RFC877_X25",  // 1-5
    "Ethernet",       "ISO88023",       "ISO88024",       "TokenRing",      "ISO88026",  // 6-10
    "StarLan",        "Proteon10",      "Proteon80",      "HyperChannel",   "FDDI",  // 11-15
    "LAP_B",          "SDLC",           "DS1",            "E1",             "BasicISDN",  // 16-20
    "PrimaryISDN",    "PropP2PSerial",  "PPP",            "Loopback",       "EON",  // 21-25
    "Ethernet3Mbit",  "NSIP",           "SLIP",           "Ultra",          "DS3",  // 26-30
    "SIP",            "FrameRelay",     "RS232",          "Para",           "ARCNet",  // 31-35
    "ARCNetPlus",     "ATM",            "MIO_X25",        "SONET",          "X25_PLE",  // 36-40
    "ISO88022LLC",    "LocalTalk",      "SMDS_DXI",       "FrameRelaySvc",  "V35",  // 41-45
    "HSSI",           "HIPPI",          "Modem",          "AAL5",           "SONET_Path",  // 46-50
    "SONET_VT",       "SMDS_ICIP",      "PropVirtual",    "PropMux",        "IEEE80212",  // 51-55
    "FibreChannel",   "HIPPI_Intf",     "FR_Interconn",   "AFLANE8023",     "AFLANE8025",  // 56-60
    "CCTEmul",        "FastEther",      "ISDN",           "V11",            "V36",  // 61-65
    "G703_64K",       "G703_2MB",       "QLLC",           "FastEtherFX",    "Channel",  // 66-70
    "IEEE80211",      "IBM370ParChan",  "ESCON",          "DLSW",           "ISDN_S",  // 71-75
    "ISDN_U",         "LAP_D",          "IPSwitch",       "RSRB",           "ATM_Logical",  // 76-80
    "DS0",            "DS0Bundle",      "BSC",            "Async",          "CNR",  // 81-85
    "ISO88025DTR",    "EPLRS",          "ARAP",           "PropCNLS",       "HostPad",  // 86-90
    "TermPad",        "FR_MPI",         "X213",           "ADSL",           "RADSL",  // 91-95
    "SDSL",           "VDSL",           "ISO88025CRFP",   "Myrinet",        "Voice_EM",  // 96-100
    "Voice_FXO",      "Voice_FXS",      "VoiceEncap",     "VoIP",           "ATM_DXI",  // 101-105
    "ATM_FUNI",       "ATM_IMA",        "PPP_Multilink",  "IP_CDLC",        "IP_CLAW",  // 106-110
    "StackToStack",   "VirtualIP",      "MPC",            "IP_ATM",         "ISO88025Fiber",  // 111-115
    "TDLC",           "GigabitEther",   "HDLC",           "LAP_F",          "V37",  // 116-120
    "X25_MLP",        "X25_HuntGroup",  "TranspHDLC",     "Interleave",     "Fast",  // 121-125
    "IP",             "DocsCableMac",   "DocsCableDown",  "DocsCableUp",    "A12MppSwitch",  // 126-130
    "Tunnel",         "Coffee",         "CES",            "ATM_SubIntf",    "L2VLAN",  // 131-135
    "L3IPVLAN",       "L3IPXVLAN",      "Powerline",      "MediaMailIP",    "DTM",  // 136-140
    "DCN",            "IPForward",      "MSDSL",          "IEEE1394",       "TV_RcvOly",  // 141-145
};
// clang-format on
static_assert(std::size(adaptertypes) == 146);

constexpr const char* operstatuses[] = {
    "IF_OPER_STATUS_NONE",        "IF_OPER_STATUS_UP",
    "IF_OPER_STATUS_DOWN",        "IF_OPER_STATUS_TESTING",
    "IF_OPER_STATUS_UNKNOWN",     "IF_OPER_STATUS_DORMANT",
    "IF_OPER_STATUS_NOT_PRESENT", "IF_OPER_STATUS_LOWER_LAYER_DOWN"};

// N is deduced from the array, so each table bounds its own lookup: routetypename(5) finds 5 >= 5
// and returns "" instead of reading past the end.
template <size_t N>
std::string named(const char* const (&table)[N], std::uint32_t n) {
    return n < N ? table[n] : "";
}

// Tries a 256-byte stack buffer first. vsnprintf returns the full length needed, without the
// terminator. The copy `again` is taken up front because the first pass consumes `args` and cannot
// be reused for a second one.
__attribute__((format(printf, 1, 2))) std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    char small[256];
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(small, sizeof small, fmt, args);
    va_end(args);
    std::string out;
    // A negative return from vsnprintf is an encoding or format error, and it yields an empty
    // string.
    if (n < 0) {
        va_end(again);
        return out;
    }
    if (static_cast<size_t>(n) < sizeof small) {
        out.assign(small, static_cast<size_t>(n));
    } else {
        // The extra byte holds the terminator that vsnprintf always writes. For n = 300 the string
        // is sized 301, filled with 300 characters plus NUL, then cut back to 300.
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), fmt, again);
        out.resize(static_cast<size_t>(n));
    }
    va_end(again);
    return out;
}

// An empty list gives "" so the %16s columns always receive a valid C string. The pointer stays
// valid only while `list` is alive and unchanged.
const char* first(const std::vector<std::string>& list) {
    return list.empty() ? "" : list.front().c_str();
}

}  // namespace

std::string routetypename(std::uint32_t type) {
    return named(routetypes, type);
}
std::string routeprotocolname(std::uint32_t protocol) {
    return named(routeprotocols, protocol);
}
std::string neighbourtypename(std::uint32_t type) {
    return named(neighbourtypes, type);
}
std::string adaptertypename(std::uint32_t type) {
    return named(adaptertypes, type);
}
std::string operstatusname(std::uint32_t status) {
    return named(operstatuses, status);
}

std::optional<std::uint32_t> iptexttonum(std::string_view text) {
    std::uint32_t result = 0;
    size_t pos = 0;
    for (int octet = 0; octet < 4; ++octet) {
        if (octet > 0) {
            if (pos >= text.size() || text[pos] != '.') return std::nullopt;
            ++pos;
        }
        size_t start = pos;
        unsigned value = 0;
        // An octet is read as at most three digits. "1234.0.0.0" stops after 123 and then finds
        // '4' where a '.' is due, so it is rejected. Leading zeros pass: "010" reads as 10.
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3) {
            value = value * 10 + static_cast<unsigned>(text[pos] - '0');
            ++pos;
        }
        // An empty octet, as in "1..2.3", or a value such as 256 rejects the whole text.
        if (pos == start || value > 255) return std::nullopt;
        result |= value << (8 * octet);
    }
    // Anything after the fourth octet, even one trailing space, rejects the text.
    if (pos != text.size()) return std::nullopt;
    return result;
}

std::string numtoiptext(std::uint32_t a) {
    // "%3d." for each octet, the last "." dropped; written out by hand because the route
    // listing formats three of these per row.
    std::string out(15, ' ');
    for (int octet = 0; octet < 4; ++octet) {
        unsigned v = (a >> (8 * octet)) & 0xFFu;
        char* field = out.data() + 4 * octet;
        field[2] = static_cast<char>('0' + v % 10);
        if (v >= 10) field[1] = static_cast<char>('0' + v / 10 % 10);
        if (v >= 100) field[0] = static_cast<char>('0' + v / 100);
        // The last octet gets no dot. Its field[3] would be index 15, one past the 15-character
        // string.
        if (octet < 3) field[3] = '.';
    }
    return out;
}

std::string mactotext(std::span<const std::uint8_t> bytes) {
    // No bytes gives the six-group zero text. Otherwise there is one group per byte, so the group
    // count follows the span's length rather than always being six.
    if (bytes.empty()) return "00-00-00-00-00-00";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) out += '-';
        // Each byte becomes exactly two upper-case hex digits, so 0x0a gives "0A".
        out += format("%2.2X", bytes[i]);
    }
    return out;
}

// loaded_ turns true only on a successful load, so a failed load is tried again on the next call.
bool IpHelperQueries::loadiphelper() {
    if (loaded_) return true;
    loaded_ = iphelper_.load();
    return loaded_;
}

void IpHelperQueries::listroutetable(std::vector<std::string>& lines) {
    // Returning before the clear leaves the caller's lines as they were when the helper cannot be
    // loaded.
    if (!loadiphelper()) return;
    lines.clear();
    std::vector<platform::RouteRow> rows;
    platform::IpStatus st = iphelper_.routetable(rows);
    if (!st.ok()) {
        lines.push_back(st.message);
        return;
    }
    // A successful read with no rows still yields one line, so the result is never empty after a
    // load.
    if (rows.empty()) {
        lines.push_back("no entries.");
        return;
    }
    lines.reserve(rows.size());
    for (const auto& r : rows) {
        lines.push_back(format("%15s|%15s|%15s|%8.8x|%7s|   %5.5u|    %7s|        %2.2u",
                               numtoiptext(r.destination).c_str(), numtoiptext(r.mask).c_str(),
                               numtoiptext(r.nexthop).c_str(), r.ifindex,
                               routetypename(r.type).c_str(), r.nexthopas,
                               routeprotocolname(r.protocol).c_str(), r.metrics[0]));
    }
}

void IpHelperQueries::listaddrtable(std::vector<std::string>& lines) {
    if (!loadiphelper()) return;
    lines.clear();
    std::vector<platform::AddressRow> rows;
    platform::IpStatus st = iphelper_.addresstable(rows);
    if (!st.ok()) {
        lines.push_back(st.message);
        return;
    }
    if (rows.empty()) {
        lines.push_back("no entries.");
        return;
    }
    for (const auto& r : rows) {
        lines.push_back(format("%8.8x|%15s|%15s|%15s|%8.8u", r.ifindex,
                               numtoiptext(r.address).c_str(), numtoiptext(r.mask).c_str(),
                               numtoiptext(r.broadcast).c_str(), r.reassemblysize));
    }
}

void IpHelperQueries::listarptable(std::vector<std::string>& lines) {
    if (!loadiphelper()) return;
    lines.clear();
    std::vector<platform::NeighbourRow> rows;
    platform::IpStatus st = iphelper_.neighbourtable(rows);
    // ENODATA from the neighbour read is treated as an empty cache, not as an error. Any other
    // failure shows the system message.
    if (!st.ok() && st.code != ENODATA) {
        lines.push_back(st.message);
        return;
    }
    if (!st.ok() || rows.empty()) {
        lines.push_back(" ARP-cache empty.");
        return;
    }
    for (const auto& r : rows) {
        lines.push_back(format("%8x | %12s | %16s| %10s", r.ifindex, mactotext(r.hwaddress).c_str(),
                               numtoiptext(r.address).c_str(), neighbourtypename(r.type).c_str()));
    }
}

void IpHelperQueries::listadapters(std::vector<std::string>& lines) {
    if (!loadiphelper()) return;
    lines.clear();
    std::vector<platform::AdapterInfo> rows;
    platform::IpStatus st = iphelper_.adapters(rows);
    if (!st.ok()) {
        lines.push_back(st.message);
        return;
    }
    if (rows.empty()) {
        lines.push_back("no entries.");
        return;
    }
    // Each adapter adds three lines, or four when it has addresses: the name line, the detail
    // line, the optional address line and the "  " separator.
    for (const auto& a : rows) {
        lines.push_back(a.name + "|" + a.description + "|");
        // The adapter records carry no operational status, so every adapter shows status 0.
        lines.push_back(format("%8.8x|%-6s|%16s|%2d|%16s|%16s|%16s|%16s|%-30s", a.index,
                               adaptertypename(a.type).c_str(), mactotext(a.hwaddress).c_str(),
                               a.dhcpenabled ? 1 : 0, first(a.gateways), first(a.dhcpservers),
                               first(a.primarywins), first(a.dnsservers),
                               operstatusname(0).c_str()));
        if (!a.addresses.empty()) {
            std::string line = std::to_string(a.addresses.size()) + " IP Addresse(s): ";
            for (const auto& ip : a.addresses) line += ip.address + "/" + ip.mask + " | ";
            lines.push_back(line);
        }
        lines.push_back("  ");
    }
}

// The list starts empty, and the list method returns before touching it when the load fails, so
// that case yields an empty vector.
std::vector<std::string> IpHelperQueries::adapterlines() {
    std::vector<std::string> lines;
    listadapters(lines);
    return lines;
}

std::vector<std::string> IpHelperQueries::arplines() {
    std::vector<std::string> lines;
    listarptable(lines);
    return lines;
}

std::vector<std::string> IpHelperQueries::addrlines() {
    std::vector<std::string> lines;
    listaddrtable(lines);
    return lines;
}

std::vector<std::string> IpHelperQueries::routelines() {
    std::vector<std::string> lines;
    listroutetable(lines);
    return lines;
}

void IpHelperQueries::prohibitipsec() {
    const char* key = "SYSTEM\\CurrentControlSet\\Services\\RasMan\\Parameters";
    // The value is written only when the key opened. A failure in either step reaches the throw
    // below, and access denied gets its own message.
    platform::RegistryStatus st = registry_.openkey(platform::Hive::localmachine, key, true);
    if (st == platform::RegistryStatus::ok) {
        st = registry_.writevalue(platform::Hive::localmachine, key, "ProhibitIPSec",
                                  std::uint32_t{1});
    }
    if (st != platform::RegistryStatus::ok) {
        throw SettingsError(st == platform::RegistryStatus::accessdenied
                                ? "cannot forbid IPsec: access denied"
                                : "cannot forbid IPsec: settings unavailable");
    }
}

}  // namespace vantrel
