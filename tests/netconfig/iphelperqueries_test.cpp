// The listings' exact formats and error lines over the simulated tables, the address
// conversions and the name tables.
#include "netconfig/iphelperqueries.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>

#include "app/helpers.h"
#include "app/settingsstore.h"
#include "platform/iphelper/iphelper.h"
#include "platform/registry/registry.h"

namespace vantrel {
namespace {

using platform::AdapterInfo;
using platform::AddressRow;
using platform::NeighbourRow;
using platform::RouteRow;
using Lines = std::vector<std::string>;

std::uint32_t ip(const char* text) {
    return iptexttonum(text).value();
}

// The metric goes into metrics[0], and the AS of the next hop defaults to 0.
RouteRow route(const char* dst, const char* mask, const char* hop, std::uint32_t ifindex,
               std::uint32_t type, std::uint32_t protocol, std::uint32_t metric,
               std::uint32_t nexthopas = 0) {
    RouteRow r;
    r.destination = ip(dst);
    r.mask = ip(mask);
    r.nexthop = ip(hop);
    r.ifindex = ifindex;
    r.type = type;
    r.protocol = protocol;
    r.nexthopas = nexthopas;
    r.metrics[0] = metric;
    return r;
}

TEST(IpTextToNum, AcceptsOnlyFourDecimalOctets) {
    EXPECT_EQ(iptexttonum("0.0.0.0"), 0u);
    EXPECT_EQ(iptexttonum("192.168.1.1"), 0x0101A8C0u);  // first octet in the lowest byte
    EXPECT_EQ(iptexttonum("255.255.255.255"), 0xFFFFFFFFu);
    EXPECT_EQ(iptexttonum("10.0.0.1"), 0x0100000Au);
    // Only exactly four plain decimal octets of 0–255 parse: no spaces, signs, hex, empty parts,
    // extra text or second address.
    for (const char* bad :
         {"", "1.2.3.4 5.6.7.8", "256.1.1.1", "1.2.3.300", "1.2.3", "1.2.3.4.5", "1.2.3.4.",
          ".1.2.3", "1..2.3", " 1.2.3.4", "1.2.3.4 ", "a.b.c.d", "-1.2.3.4", "+1.2.3.4",
          "1.2.3.0x4", "1234.1.1.1", "1.2.3.4,5.6.7.8", "8.8.8.8 8.8.4.4"}) {
        EXPECT_FALSE(iptexttonum(bad)) << '"' << bad << '"';
    }
}

TEST(NumToIpText, ThreeColumnsPerOctet) {
    // Each octet is right aligned in three columns, so removespaces gives back the dotted text.
    EXPECT_EQ(numtoiptext(ip("10.0.0.1")), " 10.  0.  0.  1");
    EXPECT_EQ(numtoiptext(ip("192.168.1.1")), "192.168.  1.  1");
    EXPECT_EQ(numtoiptext(0), "  0.  0.  0.  0");
    for (const char* a : {"10.0.0.1", "172.16.254.3", "255.255.255.255"}) {
        EXPECT_EQ(removespaces(numtoiptext(ip(a))), a);
    }
}

TEST(MacToText, UpperCaseHexJoinedByDashes) {
    // An empty address prints as six zero bytes; otherwise each byte prints as one upper-case
    // pair, so a single byte gives just "0A".
    EXPECT_EQ(mactotext({}), "00-00-00-00-00-00");
    std::vector<std::uint8_t> mac = {0x02, 0xab, 0x00, 0xff, 0x10, 0x09};
    EXPECT_EQ(mactotext(mac), "02-AB-00-FF-10-09");
    std::vector<std::uint8_t> one = {0x0a};
    EXPECT_EQ(mactotext(one), "0A");
}

TEST(NameTables, NumbersOutsideATableGiveEmptyNames) {
    EXPECT_EQ(routetypename(0), "");
    EXPECT_EQ(routetypename(3), "local");
    EXPECT_EQ(routetypename(4), "remote");
    EXPECT_EQ(routetypename(5), "");
    EXPECT_EQ(routeprotocolname(3), "NETMGMT");
    EXPECT_EQ(routeprotocolname(18), "NOT_DOD");
    EXPECT_EQ(routeprotocolname(19), "");
    EXPECT_EQ(neighbourtypename(4), "Static");
    EXPECT_EQ(neighbourtypename(5), "");
    EXPECT_EQ(operstatusname(0), "IF_OPER_STATUS_NONE");
    EXPECT_EQ(operstatusname(7), "IF_OPER_STATUS_LOWER_LAYER_DOWN");
    EXPECT_EQ(operstatusname(8), "");

    EXPECT_EQ(adaptertypename(0), "");
    EXPECT_EQ(adaptertypename(146), "");
    EXPECT_EQ(adaptertypename(0xFFFFFFFF), "");
    const std::pair<int, const char*> known[] = {
        {1, "Other"},      {6, "Ethernet"}, {23, "PPP"},       {24, "Loopback"},
        {71, "IEEE80211"}, {131, "Tunnel"}, {145, "TV_RcvOly"}};
    for (const auto& [n, name] : known) EXPECT_EQ(adaptertypename(n), name) << n;
    // Every type from 1 to 145 has a name, and the 145 names are all different.
    std::set<std::string> names;
    for (std::uint32_t n = 1; n <= 145; ++n) {
        EXPECT_FALSE(adaptertypename(n).empty()) << n;
        names.insert(adaptertypename(n));
    }
    EXPECT_EQ(names.size(), 145u);
}

// The sim and the registry are declared before queries, so they are built before the query object
// that refers to them.
class ListingTest : public ::testing::Test {
  protected:
    platform::SimIpHelper sim;
    platform::SimRegistry registry;
    IpHelperQueries queries{sim, registry};
};

TEST_F(ListingTest, LoadsOnceAndRetriesAFailedLoad) {
    sim.loadable = false;
    EXPECT_FALSE(queries.loadiphelper());
    Lines lines = {"keep"};
    // Listings after a failed load leave the caller's vector as it was.
    queries.listroutetable(lines);
    queries.listaddrtable(lines);
    queries.listarptable(lines);
    queries.listadapters(lines);
    EXPECT_EQ(lines, Lines{"keep"});
    sim.loadable = true;
    EXPECT_TRUE(queries.loadiphelper());
    EXPECT_TRUE(queries.loadiphelper());
    queries.listroutetable(lines);
    // After one failed try and two successful ones the sim counts a single load, so a successful
    // load is not repeated.
    EXPECT_EQ(sim.loads, 1);
}

TEST_F(ListingTest, RouteTableSortedWithEveryColumn) {
    sim.routes = {
        route("192.168.1.0", "255.255.255.0", "0.0.0.0", 2, 3, 2, 0),
        route("10.8.0.0", "255.255.0.0", "192.168.1.254", 0x1a, 9, 40, 7, 65001),
        route("0.0.0.0", "0.0.0.0", "192.168.1.1", 2, 4, 3, 100),
    };
    // Rows are sorted by destination. An unknown type (9) and protocol (40) print as blank padded
    // fields. The next-hop AS has five digits in an eight-wide field, as in "   65001", and the
    // metric follows eight spaces with at least two digits, as in 07 and 100.
    EXPECT_EQ(queries.routelines(),
              (Lines{
                  "  0.  0.  0.  0|  0.  0.  0.  0|192.168.  1.  1|00000002| remote|   00000|"
                  "    NETMGMT|        100",
                  " 10.  8.  0.  0|255.255.  0.  0|192.168.  1.254|0000001a|       |   65001|"
                  "           |        07",
                  "192.168.  1.  0|255.255.255.  0|  0.  0.  0.  0|00000002|  local|   00000|"
                  "      LOCAL|        00",
              }));
    // gatewaymactext and the LAN gateway lookups read the third field of the first line.
    EXPECT_EQ(removespaces(splitfields(queries.routelines()[0], "|", 10)[2]), "192.168.1.1");
}

TEST_F(ListingTest, AddressTable) {
    AddressRow a;
    a.ifindex = 2;
    a.address = ip("192.168.1.10");
    a.mask = ip("255.255.255.0");
    a.broadcast = ip("192.168.1.255");
    AddressRow lo;
    lo.ifindex = 1;
    lo.address = ip("127.0.0.1");
    lo.mask = ip("255.0.0.0");
    sim.addresses = {a, lo};
    // Sorted by interface index, so loopback (1) comes before index 2; the last field is 00065535
    // on every line.
    EXPECT_EQ(queries.addrlines(),
              (Lines{"00000001|127.  0.  0.  1|255.  0.  0.  0|  0.  0.  0.  0|00065535",
                     "00000002|192.168.  1. 10|255.255.255.  0|192.168.  1.255|00065535"}));
}

TEST_F(ListingTest, NeighbourTableInSystemOrder) {
    sim.neighbours = {
        NeighbourRow{2, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, ip("192.168.1.1"), 3},
        NeighbourRow{0x1f, {}, ip("10.0.0.9"), 2},
        NeighbourRow{2, {0x02, 0, 0, 0, 0, 1}, ip("192.168.1.7"), 4},
    };
    // Not sorted: rows keep the system's order. Types 3, 2 and 4 read Dynamic, Invalid and Static,
    // and an empty MAC prints as zeros.
    EXPECT_EQ(queries.arplines(),
              (Lines{"       2 | 00-11-22-33-44-55 |  192.168.  1.  1|    Dynamic",
                     "      1f | 00-00-00-00-00-00 |   10.  0.  0.  9|    Invalid",
                     "       2 | 02-00-00-00-00-01 |  192.168.  1.  7|     Static"}));
}

TEST_F(ListingTest, AdaptersFourLinesEach) {
    AdapterInfo lan;
    lan.name = "eth0";
    lan.description = "LAN port";
    lan.hwaddress = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    lan.index = 2;
    lan.type = 6;
    lan.dhcpenabled = true;
    lan.addresses = {{"192.168.1.10", "255.255.255.0"}, {"10.0.0.5", "255.0.0.0"}};
    lan.gateways = {"192.168.1.1", "192.168.1.2"};
    lan.dnsservers = {"192.168.1.1", "8.8.8.8"};
    AdapterInfo vpn;
    vpn.name = "ppp0";
    vpn.description = "ppp0";
    vpn.index = 5;
    vpn.type = 23;
    AdapterInfo odd;
    odd.name = "ib0";
    odd.description = "ib0";
    odd.index = 300;
    odd.type = 199;
    sim.adapterlist = {lan, vpn, odd};
    Lines lines = queries.adapterlines();
    // Adapters without addresses get no address-count line, so ppp0 and ib0 take three lines, not
    // four. Type names pad to six columns and unknown 199 is blank. Index 300 prints as 0000012c.
    // The second gateway and second DNS server of eth0 do not appear.
    EXPECT_EQ(lines, (Lines{
                         "eth0|LAN port|",
                         "00000002|Ethernet|00-11-22-33-44-55| 1|     192.168.1.1|                |"
                         "                |     192.168.1.1|IF_OPER_STATUS_NONE           ",
                         "2 IP Addresse(s): 192.168.1.10/255.255.255.0 | 10.0.0.5/255.0.0.0 | ",
                         "  ",
                         "ppp0|ppp0|",
                         "00000005|PPP   |00-00-00-00-00-00| 0|                |                |"
                         "                |                |IF_OPER_STATUS_NONE           ",
                         "  ",
                         "ib0|ib0|",
                         "0000012c|      |00-00-00-00-00-00| 0|                |                |"
                         "                |                |IF_OPER_STATUS_NONE           ",
                         "  ",
                     }));

    // What the helper and DNS control read from them.
    sim.routes = {route("0.0.0.0", "0.0.0.0", "192.168.1.1", 2, 4, 3, 100)};
    EXPECT_EQ(gatewaymactext(queries.routelines(), lines), "00-11-22-33-44-55");
    sim.routes = {route("0.0.0.0", "0.0.0.0", "172.16.0.1", 9, 4, 3, 100)};
    EXPECT_EQ(gatewaymactext(queries.routelines(), lines), "");
}

// Each listing's lines for a failed read, an empty table and no data.
struct ErrorCase {
    const char* what;
    void (*arrange)(platform::SimIpHelper&);
    Lines (IpHelperQueries::*list)();
    Lines expected;
};

// Its message becomes the listing's only line when a read fails.
const platform::IpStatus ioerror{EIO, "Input/output error"};

class ErrorLines : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorLines, AreSingleLines) {
    // Each case gets its own sim and registry, so one case's arranged error does not reach the
    // next.
    platform::SimIpHelper sim;
    platform::SimRegistry registry;
    IpHelperQueries queries{sim, registry};
    GetParam().arrange(sim);
    EXPECT_EQ((queries.*GetParam().list)(), GetParam().expected);
}

// Failed route and address reads print the status message, and empty tables print "no entries.".
// For neighbours, ENODATA and an empty table both give " ARP-cache empty." with a leading space,
// whereas the adapters listing prints the ENODATA message itself. Each instance is named by its
// what field.
INSTANTIATE_TEST_SUITE_P(
    Listings, ErrorLines,
    ::testing::Values(
        ErrorCase{"routefailed",
                  [](auto& s) { s.routeerror = ioerror; },
                  &IpHelperQueries::routelines,
                  {"Input/output error"}},
        ErrorCase{"routeempty", [](auto&) {}, &IpHelperQueries::routelines, {"no entries."}},
        ErrorCase{"addrfailed",
                  [](auto& s) { s.addresserror = ioerror; },
                  &IpHelperQueries::addrlines,
                  {"Input/output error"}},
        ErrorCase{"addrempty", [](auto&) {}, &IpHelperQueries::addrlines, {"no entries."}},
        ErrorCase{"arpfailed",
                  [](auto& s) { s.neighbourerror = ioerror; },
                  &IpHelperQueries::arplines,
                  {"Input/output error"}},
        ErrorCase{"arpnodata",
                  [](auto& s) {
                      s.neighbourerror = {ENODATA, "No data available"};
                  },
                  &IpHelperQueries::arplines,
                  {" ARP-cache empty."}},
        ErrorCase{"arpempty", [](auto&) {}, &IpHelperQueries::arplines, {" ARP-cache empty."}},
        ErrorCase{"adaptersfailed",
                  [](auto& s) {
                      s.adaptererror = {ENODATA, "No data available"};
                  },
                  &IpHelperQueries::adapterlines,
                  {"No data available"}},
        ErrorCase{"adaptersempty", [](auto&) {}, &IpHelperQueries::adapterlines, {"no entries."}}),
    [](const auto& param) { return std::string(param.param.what); });

TEST(ProhibitIpSec, WritesTheMachineValue) {
    platform::SimIpHelper sim;
    platform::SimRegistry registry;
    IpHelperQueries queries{sim, registry};
    // Writes DWORD 1 as ProhibitIpSec under the rasman parameters key of the local machine hive.
    queries.prohibitipsec();
    platform::RegistryValue v;
    ASSERT_EQ(registry.readvalue(platform::Hive::localmachine,
                                 "system\\currentcontrolset\\services\\rasman\\parameters",
                                 "ProhibitIpSec", v),
              platform::RegistryStatus::ok);
    EXPECT_EQ(v, platform::RegistryValue(std::uint32_t{1}));
    // Once that hive denies access, the write throws SettingsError rather than failing silently.
    registry.denied.insert(platform::Hive::localmachine);
    EXPECT_THROW(queries.prohibitipsec(), SettingsError);
}

}  // namespace
}  // namespace vantrel
