// The IPv4 tables of the network stack the process runs in (its network namespace): routes,
// local addresses, the neighbour cache and the adapters, and the creation and deletion of
// routes.
//
// Conventions of every record:
// - An IPv4 address is a 32-bit number in network byte order: the first octet is the lowest
//   byte (so 192.168.1.1 is 0x0101A8C0 on this little-endian machine).
// - Interface indexes are the system's own interface indexes.
// - Route types: 1 other, 2 invalid (blackhole, unreachable, prohibit), 3 direct (the
//   destination is on the link, no gateway), 4 indirect (through a gateway).
// - Route protocols: 1 other, 2 local (made by the stack for its own addresses), 3 network
//   management (set by an administrator or a program, static or from DHCP), 4 ICMP
//   redirect, 8 RIP, 9 IS-IS, 13 OSPF, 14 BGP.
// - Neighbour types: 1 other, 2 invalid (failed or incomplete), 3 dynamic, 4 static.
// - Adapter types: the IANA interface type numbers (6 Ethernet, 23 PPP, 24 loopback,
//   71 IEEE 802.11, 131 tunnel, ...).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace vantrel::platform {

class DnsConfig;

struct RouteRow {
    std::uint32_t destination = 0;
    std::uint32_t mask = 0;
    std::uint32_t policy = 0;   // always 0 here
    std::uint32_t nexthop = 0;  // 0 for a direct route
    std::uint32_t ifindex = 0;
    std::uint32_t type = 0;
    std::uint32_t protocol = 0;
    std::uint32_t age = 0;        // seconds since the route changed; 0 when not known
    std::uint32_t nexthopas = 0;  // autonomous system of the next hop; 0 when not known
    // metrics[0] is the route's metric (lower is preferred); the others are unused and hold
    // 0xFFFFFFFF.
    std::array<std::uint32_t, 5> metrics = {0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};

    bool operator==(const RouteRow&) const = default;
};

struct AddressRow {
    std::uint32_t address = 0;
    std::uint32_t ifindex = 0;
    std::uint32_t mask = 0;
    std::uint32_t broadcast = 0;           // the broadcast address, 0 when none
    std::uint32_t reassemblysize = 65535;  // largest datagram reassembled, bytes
};

struct NeighbourRow {
    std::uint32_t ifindex = 0;
    std::vector<std::uint8_t> hwaddress;  // empty when not known
    std::uint32_t address = 0;
    std::uint32_t type = 0;
};

struct AdapterAddress {
    std::string address;  // dotted text
    std::string mask;     // dotted text
};

struct AdapterInfo {
    std::string name;         // identifier: the interface name
    std::string description;  // the interface's alias, else its name
    std::vector<std::uint8_t> hwaddress;
    std::uint32_t index = 0;
    std::uint32_t type = 0;  // IANA interface type
    bool dhcpenabled = false;
    std::vector<AdapterAddress> addresses;  // the IPv4 addresses with their masks
    std::vector<std::string> gateways;      // next hops of the default routes through it
    std::vector<std::string> dhcpservers;
    std::vector<std::string> primarywins;
    std::vector<std::string> secondarywins;
    std::vector<std::string> dnsservers;  // the servers the adapter uses
};

// The outcome of a call: code 0 is success; otherwise code is the failure's number and
// message the system's text for it.
struct IpStatus {
    int code = 0;
    std::string message;
    bool ok() const { return code == 0; }
};

// An address with its first octet most significant, for ordering.
inline std::uint32_t addressreading(std::uint32_t a) {
    return ((a & 0xFFu) << 24) | ((a & 0xFF00u) << 8) | ((a >> 8) & 0xFF00u) | (a >> 24);
}

// The order of a sorted route table: by destination, then mask, then next hop (each as the
// address reads), then interface index, then metric. The default route, when there is one,
// comes first.
inline bool routeorder(const RouteRow& a, const RouteRow& b) {
    auto key = [](const RouteRow& r) {
        return std::tuple(addressreading(r.destination), addressreading(r.mask),
                          addressreading(r.nexthop), r.ifindex, r.metrics[0]);
    };
    return key(a) < key(b);
}

// The order of a sorted address table: by address, as it reads.
inline bool addressorder(const AddressRow& a, const AddressRow& b) {
    return addressreading(a.address) < addressreading(b.address);
}

class IpHelper {
  public:
    virtual ~IpHelper() = default;

    // Makes the tables reachable (opens the connection to the network stack). True when
    // they are; may be called again after a failure. Every other call fails with a status
    // until load() has succeeded.
    virtual bool load() = 0;

    // The IPv4 routes of the main routing table, sorted by routeorder().
    virtual IpStatus routetable(std::vector<RouteRow>& rows) = 0;

    // The local IPv4 addresses, sorted by addressorder().
    virtual IpStatus addresstable(std::vector<AddressRow>& rows) = 0;

    // The IPv4 neighbour cache, in the system's order.
    virtual IpStatus neighbourtable(std::vector<NeighbourRow>& rows) = 0;

    // The adapters (every interface but loopback), in interface index order. A system with
    // no adapter is a failure (code ENODATA).
    virtual IpStatus adapters(std::vector<AdapterInfo>& rows) = 0;

    // Adds the route `row` describes to the main table: destination, mask (contiguous),
    // next hop (0 for a direct route), interface index, protocol and metrics[0] are used;
    // the route type follows from the next hop; age, next-hop AS, policy and the other
    // metrics are ignored. Fails when an identical route exists.
    virtual IpStatus createroute(const RouteRow& row) = 0;

    // Deletes the route a row of routetable() describes: the one with its destination, mask,
    // next hop, interface index and metric.
    virtual IpStatus deleteroute(const RouteRow& row) = 0;
};

// Linux, over rtnetlink (libnl-route-3), in the namespace the calling thread is in when
// load() first succeeds. `dns` gives each adapter's servers and must outlive the layer.
std::unique_ptr<IpHelper> makenetlinkiphelper(DnsConfig& dns);

// In-memory tables for tests and the demo. Rows are returned as stored, sorted where the
// contract says so; route creation and deletion change `routes`.
class SimIpHelper final : public IpHelper {
  public:
    bool load() override;
    IpStatus routetable(std::vector<RouteRow>& rows) override;
    IpStatus addresstable(std::vector<AddressRow>& rows) override;
    IpStatus neighbourtable(std::vector<NeighbourRow>& rows) override;
    IpStatus adapters(std::vector<AdapterInfo>& rows) override;
    IpStatus createroute(const RouteRow& row) override;
    IpStatus deleteroute(const RouteRow& row) override;

    bool loadable = true;
    int loads = 0;  // successful load() calls
    bool loaded = false;

    std::vector<RouteRow> routes;
    std::vector<AddressRow> addresses;
    std::vector<NeighbourRow> neighbours;
    std::vector<AdapterInfo> adapterlist;

    // A failure each table read returns instead of its rows, when its code is not 0.
    IpStatus routeerror, addresserror, neighbourerror, adaptererror;

    // Every createroute() and deleteroute() call, in order.
    std::vector<RouteRow> created, deleted;
};

}  // namespace vantrel::platform
