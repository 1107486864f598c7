// The netlink layer and the listings against the kernel's own tables, inside a namespace
// the test makes: a veth pair to a peer namespace that plays the LAN gateway, a second
// adapter, a few routes and a static neighbour. Routes are created and deleted through the
// layer and checked with iproute2.
#include <gtest/gtest.h>
#include <net/if.h>

#include <cstdio>
#include <filesystem>

#include "app/helpers.h"
#include "netconfig/iphelperqueries.h"
#include "netns.h"
#include "platform/dnsconfig/dnsconfig.h"
#include "platform/iphelper/iphelper.h"
#include "platform/registry/registry.h"

namespace vantrel {
namespace {

using platform::RouteRow;
using testing::ipin;
using testing::TestNamespace;
using Lines = std::vector<std::string>;

// Eight lower-case hex digits, zero padded, as the listings print interface indexes: 5 gives
// "00000005".
std::string hex8(unsigned n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%8.8x", n);
    return buf;
}

class IpHelperNetns : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skipped rather than failed where root or namespaces are missing.
        if (!testing::cannetns()) GTEST_SKIP() << "needs root and network namespaces";
        // The peer plays the LAN gateway at 10.77.1.2. if_nametoindex below runs in the process's
        // own namespace, so it only finds va and dm0 because the process runs inside ns by then.
        peer = std::make_unique<TestNamespace>("iphpeer", false);
        ns = std::make_unique<TestNamespace>("iph", true);
        ASSERT_TRUE(peer->ok()) << peer->error();
        ASSERT_TRUE(ns->ok()) << ns->error();
        const std::string& n = ns->name();
        // Fixed MAC addresses keep the listing lines exact. vb and vd move to the peer, so va and
        // dm0 are the only non-loopback links here. dm0's alias shows as its adapter description.
        // The three added routes cover a default route with metric 50, a gateway route with metric
        // 7 and a blackhole, and the permanent neighbour gives a Static ARP line.
        const std::vector<std::vector<std::string>> setup = {
            {"link", "set", "lo", "up"},
            {"link", "add", "va", "type", "veth", "peer", "name", "vb"},
            {"link", "set", "va", "address", "02:00:00:00:00:01"},
            {"link", "set", "vb", "address", "02:00:00:00:00:02"},
            {"link", "set", "vb", "netns", peer->name()},
            {"addr", "add", "10.77.1.1/24", "brd", "+", "dev", "va"},
            {"link", "set", "va", "up"},
            {"link", "add", "dm0", "type", "veth", "peer", "name", "vd"},
            {"link", "set", "vd", "netns", peer->name()},
            {"link", "set", "dm0", "address", "02:00:00:00:00:03"},
            {"link", "set", "dm0", "alias", "test adapter"},
            {"addr", "add", "172.20.0.5/16", "dev", "dm0"},
            {"link", "set", "dm0", "up"},
            {"route", "add", "default", "via", "10.77.1.2", "dev", "va", "metric", "50"},
            {"route", "add", "10.88.0.0/16", "via", "10.77.1.2", "dev", "va", "metric", "7"},
            {"route", "add", "blackhole", "10.99.9.0/24"},
            {"neigh", "replace", "10.77.1.2", "lladdr", "02:00:00:00:00:02", "dev", "va", "nud",
             "permanent"},
        };
        for (const auto& args : setup) {
            // Setup stops at the first failed command and names it by its first three words.
            ASSERT_EQ(ipin(n, args).status, 0) << args[0] << " " << args[1] << " " << args[2];
        }
        ASSERT_EQ(ipin(peer->name(), {"addr", "add", "10.77.1.2/24", "dev", "vb"}).status, 0);
        ASSERT_EQ(ipin(peer->name(), {"link", "set", "vb", "up"}).status, 0);
        va = if_nametoindex("va");
        dm0 = if_nametoindex("dm0");
        ASSERT_NE(va, 0u);
        ASSERT_NE(dm0, 0u);

        // The file name carries the namespace name, so parallel fixtures do not share it; its
        // single nameserver is the DNS address both adapters list.
        resolvconf = std::filesystem::temp_directory_path() / ("vantrel-resolv-" + n);
        FILE* f = std::fopen(resolvconf.c_str(), "w");
        ASSERT_TRUE(f);
        std::fputs("nameserver 10.77.1.2\n", f);
        std::fclose(f);
        dns = platform::makeresolvconfdnsconfig(resolvconf);
        layer = platform::makenetlinkiphelper(*dns);
        queries = std::make_unique<IpHelperQueries>(*layer, registry);
        // The listings need a successful load, so a failed one ends SetUp here.
        ASSERT_TRUE(queries->loadiphelper());
    }

    // The query object was built on the layer, so it goes first; resolvconf is still empty if
    // SetUp was skipped early, and the error_code form of remove does not throw.
    void TearDown() override {
        queries.reset();
        layer.reset();
        ns.reset();  // back to our own namespace, then removed
        peer.reset();
        std::error_code ec;
        if (!resolvconf.empty()) std::filesystem::remove(resolvconf, ec);
    }

    // iproute2's view of one prefix in the main table; the empty string means no such route.
    std::string kernelroute(const std::string& prefix) {
        return ipin(ns->name(), {"-4", "route", "show", "table", "main", prefix}).output;
    }

    // Returns the first layer row with that destination and mask. When none matches it records a
    // failure and returns a default row, so the test goes on and fails on later checks.
    RouteRow find(std::uint32_t destination, std::uint32_t mask) {
        std::vector<RouteRow> rows;
        EXPECT_TRUE(layer->routetable(rows).ok());
        for (const auto& r : rows) {
            if (r.destination == destination && r.mask == mask) return r;
        }
        ADD_FAILURE() << "no route to " << numtoiptext(destination);
        return {};
    }

    std::unique_ptr<TestNamespace> peer, ns;
    std::filesystem::path resolvconf;
    std::unique_ptr<platform::DnsConfig> dns;
    std::unique_ptr<platform::IpHelper> layer;
    platform::SimRegistry registry;
    std::unique_ptr<IpHelperQueries> queries;
    unsigned va = 0, dm0 = 0;
};

std::uint32_t ip(const char* t) {
    return iptexttonum(t).value();
}

TEST_F(IpHelperNetns, ListingsShowTheKernelTables) {
    Lines routes = queries->routelines();
    // Rows come out sorted by destination. Kernel connected routes read local and LOCAL with
    // metric 00, gateway routes read remote and NETMGMT, and the blackhole has interface 00000000
    // and type "invalid". Metrics have at least two digits, as in 07.
    EXPECT_EQ(routes,
              (Lines{
                  "  0.  0.  0.  0|  0.  0.  0.  0| 10. 77.  1.  2|" + hex8(va) +
                      "| remote|   00000|    NETMGMT|        50",
                  " 10. 77.  1.  0|255.255.255.  0|  0.  0.  0.  0|" + hex8(va) +
                      "|  local|   00000|      LOCAL|        00",
                  " 10. 88.  0.  0|255.255.  0.  0| 10. 77.  1.  2|" + hex8(va) +
                      "| remote|   00000|    NETMGMT|        07",
                  " 10. 99.  9.  0|255.255.255.  0|  0.  0.  0.  0|00000000|invalid|   00000|"
                  "    NETMGMT|        00",
                  "172. 20.  0.  0|255.255.  0.  0|  0.  0.  0.  0|" + hex8(dm0) +
                      "|  local|   00000|      LOCAL|        00",
              }));
    // One listing line per kernel route, counting the output as lines joined by newlines.
    std::string kernel = ipin(ns->name(), {"-4", "route", "show", "table", "main"}).output;
    EXPECT_EQ(routes.size(),
              static_cast<size_t>(std::count(kernel.begin(), kernel.end(), '\n') + 1))
        << kernel;

    EXPECT_EQ(queries->addrlines(),
              (Lines{hex8(va) + "| 10. 77.  1.  1|255.255.255.  0| 10. 77.  1.255|00065535",
                     "00000001|127.  0.  0.  1|255.  0.  0.  0|  0.  0.  0.  0|00065535",
                     hex8(dm0) + "|172. 20.  0.  5|255.255.  0.  0|  0.  0.  0.  0|00065535"}));

    char arp[64];
    // The ARP listing pads the index with spaces (%8x), unlike hex8's zeros.
    std::snprintf(arp, sizeof arp, "%8x", va);
    EXPECT_EQ(queries->arplines(),
              (Lines{std::string(arp) + " | 02-00-00-00-00-02 |   10. 77.  1.  2|     Static"}));

    Lines adapters = queries->adapterlines();
    // va's first address column shows the default route's gateway, while dm0 has no gateway; both
    // end with the nameserver from resolvconf.
    Lines vaLines = {
        "va|va|",
        hex8(va) +
            "|Ethernet|02-00-00-00-00-01| 0|       10.77.1.2|                |                |"
            "       10.77.1.2|IF_OPER_STATUS_NONE           ",
        "1 IP Addresse(s): 10.77.1.1/255.255.255.0 | ", "  "};
    Lines dmLines = {
        "dm0|test adapter|",
        hex8(dm0) +
            "|Ethernet|02-00-00-00-00-03| 0|                |                |                |"
            "       10.77.1.2|IF_OPER_STATUS_NONE           ",
        "1 IP Addresse(s): 172.20.0.5/255.255.0.0 | ", "  "};
    // Adapters come in interface index order, which the kernel assigns, so the expected order is
    // chosen from va and dm0.
    Lines expected = va < dm0 ? vaLines : dmLines;
    const Lines& second = va < dm0 ? dmLines : vaLines;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(adapters, expected);

    // The LAN gateway's hardware address as the registration reads it.
    EXPECT_EQ(gatewaymactext(routes, adapters), "02-00-00-00-00-01");
}

TEST_F(IpHelperNetns, CreateAndDeleteRoutesThroughTheLayer) {
    // The template keeps the default route's metric 50, which every route made from it inherits.
    RouteRow templ = find(0, 0);  // the first row of the sorted table: the default route
    ASSERT_EQ(templ.nexthop, ip("10.77.1.2"));

    RouteRow gw = templ;
    gw.destination = ip("10.55.0.0");
    gw.mask = ip("255.255.0.0");
    gw.ifindex = va;
    gw.type = 3;
    gw.protocol = 3;
    ASSERT_TRUE(layer->createroute(gw).ok());
    // Type and protocol 3 reach the kernel as "proto static", and the template's metric 50 is
    // kept.
    EXPECT_EQ(kernelroute("10.55.0.0/16"),
              "10.55.0.0/16 via 10.77.1.2 dev va proto static metric 50");
    // Creating the same route a second time is refused with a message, not silently accepted.
    platform::IpStatus again = layer->createroute(gw);
    EXPECT_FALSE(again.ok());
    EXPECT_FALSE(again.message.empty());

    RouteRow host = templ;  // a host route, as the bypass route is made
    host.destination = ip("10.200.0.1");
    host.mask = ip("255.255.255.255");
    host.ifindex = va;
    ASSERT_TRUE(layer->createroute(host).ok());
    // A /32 route shows in iproute2 without its prefix length.
    EXPECT_EQ(kernelroute("10.200.0.1"), "10.200.0.1 via 10.77.1.2 dev va proto static metric 50");

    RouteRow onlink = templ;
    onlink.destination = ip("10.56.0.0");
    onlink.mask = ip("255.255.0.0");
    // A zero next hop makes an on-link route, which the kernel shows as "scope link".
    onlink.nexthop = 0;
    onlink.ifindex = va;
    ASSERT_TRUE(layer->createroute(onlink).ok());
    EXPECT_EQ(kernelroute("10.56.0.0/16"), "10.56.0.0/16 dev va proto static scope link metric 50");

    // Each comes back in the listings and goes again when its row is deleted.
    Lines routes = queries->routelines();
    // The listing reads the type from the kernel: gw was created with type 3, yet it lists as
    // remote because it has a gateway.
    EXPECT_NE(std::find(routes.begin(), routes.end(),
                        " 10. 55.  0.  0|255.255.  0.  0| 10. 77.  1.  2|" + hex8(va) +
                            "| remote|   00000|    NETMGMT|        50"),
              routes.end());
    for (const RouteRow& made : {gw, host, onlink}) {
        // Each route is deleted through the row the layer lists for it; deleting the made row
        // again fails because the route is gone.
        ASSERT_TRUE(layer->deleteroute(find(made.destination, made.mask)).ok());
        EXPECT_FALSE(layer->deleteroute(made).ok());
    }
    EXPECT_EQ(kernelroute("10.55.0.0/16"), "");
    EXPECT_EQ(kernelroute("10.200.0.1"), "");
    EXPECT_EQ(kernelroute("10.56.0.0/16"), "");
}

TEST_F(IpHelperNetns, RowsOfEveryKindCanBeDeletedAsListed) {
    // The default route (the lock removes it), the blackhole and a kernel-made route.
    for (auto [dst, mask] :
         {std::pair{"0.0.0.0", "0.0.0.0"}, std::pair{"10.99.9.0", "255.255.255.0"},
          std::pair{"172.20.0.0", "255.255.0.0"}}) {
        ASSERT_TRUE(layer->deleteroute(find(ip(dst), ip(mask))).ok()) << dst;
    }
    EXPECT_EQ(kernelroute("default"), "");
    EXPECT_EQ(kernelroute("10.99.9.0/24"), "");
    EXPECT_EQ(kernelroute("172.20.0.0/16"), "");
    // The default route made again the way the restore does it.
    RouteRow restore = find(ip("10.77.1.0"), ip("255.255.255.0"));
    restore.destination = 0;
    restore.mask = 0;
    restore.nexthop = ip("10.77.1.2");
    restore.ifindex = va;
    restore.type = 3;
    restore.protocol = 3;
    ASSERT_TRUE(layer->createroute(restore).ok());
    EXPECT_EQ(kernelroute("default"), "default via 10.77.1.2 dev va proto static");
}

TEST_F(IpHelperNetns, RefusedRoutesAreErrorsNotCrashes) {
    RouteRow bad = find(0, 0);
    bad.destination = ip("10.57.0.0");
    bad.mask = ip("255.255.0.0");
    // Each refusal must come back as a failed status with a message, one faulty field at a time,
    // with the earlier field restored before the next.
    bad.ifindex = 65540;  // no such interface
    platform::IpStatus st = layer->createroute(bad);
    EXPECT_FALSE(st.ok());
    EXPECT_FALSE(st.message.empty());
    bad.ifindex = va;
    bad.mask = ip("255.0.255.0");  // not contiguous
    EXPECT_FALSE(layer->createroute(bad).ok());
    bad.mask = ip("255.255.0.0");
    bad.destination = ip("10.57.0.1");  // host bits set
    EXPECT_FALSE(layer->createroute(bad).ok());
    bad.destination = ip("10.57.0.0");
    bad.nexthop = ip("10.3.3.3");  // not on any link
    EXPECT_FALSE(layer->createroute(bad).ok());
    // None of the refused attempts left a route behind in the kernel.
    EXPECT_EQ(ipin(ns->name(), {"-4", "route", "show", "10.57.0.0/16"}).output, "");
}

}  // namespace
}  // namespace vantrel
