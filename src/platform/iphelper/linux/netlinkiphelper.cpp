/*
 * Implements the IpHelper contract over rtnetlink through libnl. load() opens one NETLINK_ROUTE
 * socket that the object keeps for its lifetime. Each table read dumps a fresh libnl cache into a
 * Cache guard, keeps the IPv4 objects, and converts each one to the record conventions of
 * iphelper.h: network-order addresses, masks from prefix lengths, and Linux protocol, state and
 * ARP types mapped to their numbered codes. adapters() joins links, addresses and the default
 * routes from routetable() by interface index, then asks DnsConfig for each adapter's servers.
 * createroute() and deleteroute() both build the kernel route through buildroute() and differ only
 * in how they send it.
 */
#include <arpa/inet.h>
#include <linux/neighbour.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netlink/netlink.h>
#include <netlink/route/addr.h>
#include <netlink/route/link.h>
#include <netlink/route/neighbour.h>
#include <netlink/route/route.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "platform/dnsconfig/dnsconfig.h"
#include "platform/iphelper/iphelper.h"

namespace vantrel::platform {
namespace {

// The IANA interface types this layer reports.
constexpr std::uint32_t iftypeother = 1;
constexpr std::uint32_t iftypeethernet = 6;
constexpr std::uint32_t iftypetokenring = 9;
constexpr std::uint32_t iftypefddi = 15;
constexpr std::uint32_t iftypeppp = 23;
constexpr std::uint32_t iftypeloopback = 24;
constexpr std::uint32_t iftypeslip = 28;
constexpr std::uint32_t iftypeframerelay = 32;
constexpr std::uint32_t iftypeatm = 37;
constexpr std::uint32_t iftypeieee80211 = 71;
constexpr std::uint32_t iftypehdlc = 118;
constexpr std::uint32_t iftypetunnel = 131;
constexpr std::uint32_t iftypeieee1394 = 144;
constexpr std::uint32_t iftypeinfiniband = 199;

// libnl reports failure as a negative NLE_ number, so negating it gives the positive code the
// status wants, and nl_geterror gives its text. Any non-negative result, including a count, is
// success. Codes on this path are libnl's numbers, while notloaded() and ENODATA carry errno
// values.
IpStatus nlstatus(int err) {
    if (err >= 0) return {};
    return {-err, nl_geterror(err)};
}

// Returned by every table and route call while sock_ is still null, that is, before load() has
// succeeded.
IpStatus notloaded() {
    return {ENOTCONN, std::strerror(ENOTCONN)};
}

// Owns a libnl cache.
struct Cache {
    // Stays null until an alloc_cache call fills it. The destructor then frees it on every return
    // path, including the early error returns.
    nl_cache* c = nullptr;
    ~Cache() {
        if (c) nl_cache_free(c);
    }
};

// Copies the four bytes as they lie, so the result is already in network byte order. A null
// address, a non-IPv4 address or a wrong length gives 0, which is how a default route with no
// destination object reads as destination 0.
std::uint32_t ipv4of(nl_addr* a) {
    std::uint32_t v = 0;
    if (a && nl_addr_get_family(a) == AF_INET && nl_addr_get_len(a) == 4) {
        std::memcpy(&v, nl_addr_get_binary_addr(a), 4);
    }
    return v;
}

// Builds the mask in host order and then converts it. For prefix 24, 0xFFFFFFFF << 8 is
// 0xFFFFFF00, and htonl makes it 0x00FFFFFF, which reads 255.255.255.0. Prefixes 0 and 32 or more
// are handled first, because shifting a 32-bit value by 32 or more is undefined.
std::uint32_t prefixmask(unsigned prefix) {
    if (prefix == 0) return 0;
    if (prefix >= 32) return 0xFFFFFFFFu;
    return htonl(0xFFFFFFFFu << (32 - prefix));
}

// The prefix length of a contiguous mask, or -1.
int maskprefix(std::uint32_t mask) {
    std::uint32_t host = ntohl(mask);
    int prefix = 0;
    while (prefix < 32 && (host & (0x80000000u >> prefix))) ++prefix;
    if (prefix < 32 && (host << prefix) != 0) return -1;
    return prefix;
}

// The address is already in network order, so it goes into s_addr unchanged.
std::string dotted(std::uint32_t a) {
    char text[INET_ADDRSTRLEN] = {};
    in_addr in{};
    in.s_addr = a;
    inet_ntop(AF_INET, &in, text, sizeof text);
    return text;
}

// Boot, static and DHCP all collapse to 3, so this mapping is not reversible: linuxprotocol(3)
// gives static.
std::uint32_t protocolnumber(unsigned linuxprotocol) {
    switch (linuxprotocol) {
        case RTPROT_REDIRECT:
            return 4;
        case RTPROT_KERNEL:
            return 2;
        case RTPROT_BOOT:
        case RTPROT_STATIC:
        case RTPROT_DHCP:
            return 3;
        case RTPROT_RIP:
            return 8;
        case RTPROT_ISIS:
            return 9;
        case RTPROT_OSPF:
            return 13;
        case RTPROT_BGP:
            return 14;
        default:
            return 1;
    }
}

// Codes with no Linux counterpart, including 1, become RTPROT_BOOT. A route created with protocol
// 1 therefore reads back as 3.
std::uint8_t linuxprotocol(std::uint32_t protocol) {
    switch (protocol) {
        case 2:
            return RTPROT_KERNEL;
        case 3:
            return RTPROT_STATIC;
        case 4:
            return RTPROT_REDIRECT;
        case 8:
            return RTPROT_RIP;
        case 9:
            return RTPROT_ISIS;
        case 13:
            return RTPROT_OSPF;
        case 14:
            return RTPROT_BGP;
        default:
            return RTPROT_BOOT;
    }
}

// The state is a bit set. It is tested in this order so that a permanent entry wins over any other
// bit, and a state with none of the listed bits, such as NUD_NOARP alone, is 1.
std::uint32_t neighbourtype(int state) {
    if (state & NUD_PERMANENT) return 4;
    if (state & (NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE)) return 3;
    if (state & (NUD_FAILED | NUD_INCOMPLETE)) return 2;
    return 1;
}

// An Ethernet-framed interface counts as 802.11 when its sysfs entry has a wireless directory. The
// error_code overload makes a missing or unreadable sysfs count as false instead of throwing.
std::uint32_t adaptertype(unsigned arptype, const char* name) {
    switch (arptype) {
        case ARPHRD_ETHER: {
            std::error_code ec;
            if (name &&
                std::filesystem::exists(std::string("/sys/class/net/") + name + "/wireless", ec)) {
                return iftypeieee80211;
            }
            return iftypeethernet;
        }
        case ARPHRD_IEEE80211:
        case ARPHRD_IEEE80211_PRISM:
        case ARPHRD_IEEE80211_RADIOTAP:
            return iftypeieee80211;
        case ARPHRD_PPP:
            return iftypeppp;
        case ARPHRD_LOOPBACK:
            return iftypeloopback;
        case ARPHRD_IEEE802_TR:
            return iftypetokenring;
        case ARPHRD_FDDI:
            return iftypefddi;
        case ARPHRD_SLIP:
        case ARPHRD_CSLIP:
            return iftypeslip;
        case ARPHRD_DLCI:
        case ARPHRD_FRAD:
            return iftypeframerelay;
        case ARPHRD_ATM:
            return iftypeatm;
        case ARPHRD_HDLC:
            return iftypehdlc;
        case ARPHRD_IEEE1394:
            return iftypeieee1394;
        case ARPHRD_INFINIBAND:
            return iftypeinfiniband;
        case ARPHRD_TUNNEL:
        case ARPHRD_TUNNEL6:
        case ARPHRD_IPGRE:
        case ARPHRD_SIT:
        case ARPHRD_NONE:
            return iftypetunnel;
        default:
            return iftypeother;
    }
}

// Holds one netlink socket for every call. The class is non-copyable because the destructor frees
// that socket.
class NetlinkIpHelper final : public IpHelper {
  public:
    explicit NetlinkIpHelper(DnsConfig& dns) : dns_(dns) {}
    ~NetlinkIpHelper() override {
        if (sock_) nl_socket_free(sock_);
    }
    NetlinkIpHelper(const NetlinkIpHelper&) = delete;
    NetlinkIpHelper& operator=(const NetlinkIpHelper&) = delete;

    // Once connected it returns true at once, so later calls neither reconnect nor move to another
    // namespace. On failure the socket is freed and nothing is kept, which lets load() be retried.
    bool load() override {
        if (sock_) return true;
        nl_sock* s = nl_socket_alloc();
        if (!s) return false;
        if (nl_connect(s, NETLINK_ROUTE) < 0) {
            nl_socket_free(s);
            return false;
        }
        // Large tables arrive in many datagrams; a roomy receive buffer keeps the dump whole.
        nl_socket_set_buffer_size(s, 1 << 20, 0);
        sock_ = s;
        return true;
    }

    // Only the main table is kept, and the family check still guards each object. The reserve is
    // sized by the whole cache, so it may exceed the rows kept.
    IpStatus routetable(std::vector<RouteRow>& rows) override {
        if (!sock_) return notloaded();
        Cache cache;
        int err = rtnl_route_alloc_cache(sock_, AF_INET, 0, &cache.c);
        if (err < 0) return nlstatus(err);
        // Cleared only after the dump succeeds, so a failed read leaves the caller's vector
        // untouched. The same holds in the other table reads.
        rows.clear();
        rows.reserve(static_cast<size_t>(nl_cache_nitems(cache.c)));
        for (nl_object* o = nl_cache_get_first(cache.c); o; o = nl_cache_get_next(o)) {
            auto* r = reinterpret_cast<rtnl_route*>(o);
            if (rtnl_route_get_family(r) != AF_INET) continue;
            if (rtnl_route_get_table(r) != RT_TABLE_MAIN) continue;
            rows.push_back(routerow(r));
        }
        std::sort(rows.begin(), rows.end(), routeorder);
        return {};
    }

    // The address dump covers every family, hence the IPv4 filter. reassemblysize keeps its
    // default of 65535.
    IpStatus addresstable(std::vector<AddressRow>& rows) override {
        if (!sock_) return notloaded();
        Cache cache;
        int err = rtnl_addr_alloc_cache(sock_, &cache.c);
        if (err < 0) return nlstatus(err);
        rows.clear();
        for (nl_object* o = nl_cache_get_first(cache.c); o; o = nl_cache_get_next(o)) {
            auto* a = reinterpret_cast<rtnl_addr*>(o);
            if (rtnl_addr_get_family(a) != AF_INET) continue;
            AddressRow row;
            row.address = ipv4of(rtnl_addr_get_local(a));
            row.ifindex = static_cast<std::uint32_t>(rtnl_addr_get_ifindex(a));
            row.mask = prefixmask(static_cast<unsigned>(rtnl_addr_get_prefixlen(a)));
            row.broadcast = ipv4of(rtnl_addr_get_broadcast(a));
            rows.push_back(row);
        }
        std::sort(rows.begin(), rows.end(), addressorder);
        return {};
    }

    // The rows are not sorted; they follow the cache's order. hwaddress stays empty when the entry
    // has no link-layer address.
    IpStatus neighbourtable(std::vector<NeighbourRow>& rows) override {
        if (!sock_) return notloaded();
        Cache cache;
        int err = rtnl_neigh_alloc_cache(sock_, &cache.c);
        if (err < 0) return nlstatus(err);
        rows.clear();
        for (nl_object* o = nl_cache_get_first(cache.c); o; o = nl_cache_get_next(o)) {
            auto* n = reinterpret_cast<rtnl_neigh*>(o);
            if (rtnl_neigh_get_family(n) != AF_INET) continue;
            NeighbourRow row;
            row.ifindex = static_cast<std::uint32_t>(rtnl_neigh_get_ifindex(n));
            if (nl_addr* ll = rtnl_neigh_get_lladdr(n)) {
                const auto* b = static_cast<const std::uint8_t*>(nl_addr_get_binary_addr(ll));
                row.hwaddress.assign(b, b + nl_addr_get_len(ll));
            }
            row.address = ipv4of(rtnl_neigh_get_dst(n));
            row.type = neighbourtype(rtnl_neigh_get_state(n));
            rows.push_back(std::move(row));
        }
        return {};
    }

    // Reads links, addresses and routes first, and returns on the first failure before rows is
    // touched. dhcpservers and both WINS lists stay empty here.
    IpStatus adapters(std::vector<AdapterInfo>& rows) override {
        if (!sock_) return notloaded();
        Cache links;
        int err = rtnl_link_alloc_cache(sock_, AF_UNSPEC, &links.c);
        if (err < 0) return nlstatus(err);
        Cache addrs;
        err = rtnl_addr_alloc_cache(sock_, &addrs.c);
        if (err < 0) return nlstatus(err);
        std::vector<RouteRow> routes;
        IpStatus st = routetable(routes);
        if (!st.ok()) return st;

        // Keying by interface index makes the final loop emit adapters in ascending index order.
        std::map<int, AdapterInfo> found;
        for (nl_object* o = nl_cache_get_first(links.c); o; o = nl_cache_get_next(o)) {
            auto* l = reinterpret_cast<rtnl_link*>(o);
            if (rtnl_link_get_flags(l) & IFF_LOOPBACK) continue;
            AdapterInfo a;
            const char* name = rtnl_link_get_name(l);
            a.name = name ? name : "";
            const char* alias = rtnl_link_get_ifalias(l);
            // An empty alias counts as none, so the name is used instead.
            a.description = alias && *alias ? alias : a.name;
            if (nl_addr* hw = rtnl_link_get_addr(l)) {
                const auto* b = static_cast<const std::uint8_t*>(nl_addr_get_binary_addr(hw));
                a.hwaddress.assign(b, b + nl_addr_get_len(hw));
            }
            a.index = static_cast<std::uint32_t>(rtnl_link_get_ifindex(l));
            a.type = adaptertype(rtnl_link_get_arptype(l), name);
            found.emplace(rtnl_link_get_ifindex(l), std::move(a));
        }
        // Reached when there are no links at all or only loopback ones.
        if (found.empty()) return {ENODATA, std::strerror(ENODATA)};

        for (nl_object* o = nl_cache_get_first(addrs.c); o; o = nl_cache_get_next(o)) {
            auto* ad = reinterpret_cast<rtnl_addr*>(o);
            if (rtnl_addr_get_family(ad) != AF_INET) continue;
            // Addresses on loopback or on links absent from the link dump are skipped.
            auto it = found.find(rtnl_addr_get_ifindex(ad));
            if (it == found.end()) continue;
            it->second.addresses.push_back(
                {dotted(ipv4of(rtnl_addr_get_local(ad))),
                 dotted(prefixmask(static_cast<unsigned>(rtnl_addr_get_prefixlen(ad))))});
            // Addresses handed out with a lease expire; configured ones last forever.
            if (!(rtnl_addr_get_flags(ad) & IFA_F_PERMANENT) &&
                rtnl_addr_get_valid_lifetime(ad) != 0xFFFFFFFFu) {
                it->second.dhcpenabled = true;
            }
        }
        // Only default routes (destination 0, mask 0) with a gateway count. Several such routes on
        // one interface give several gateways, in route-table order.
        for (const RouteRow& r : routes) {
            if (r.destination != 0 || r.mask != 0 || r.nexthop == 0) continue;
            auto it = found.find(static_cast<int>(r.ifindex));
            if (it != found.end()) it->second.gateways.push_back(dotted(r.nexthop));
        }
        rows.clear();
        for (auto& [index, a] : found) {
            // Servers are looked up by interface name.
            a.dnsservers = adapterdnsservers(dns_, a.name);
            rows.push_back(std::move(a));
        }
        return {};
    }

    // NLM_F_EXCL makes the add fail when an identical route exists. The type is always unicast,
    // and the scope is universe with a gateway or link without one. The route object is released
    // whether or not the add succeeded.
    IpStatus createroute(const RouteRow& row) override {
        if (!sock_) return notloaded();
        rtnl_route* r = nullptr;
        IpStatus st = buildroute(row, r);
        if (!st.ok()) return st;
        rtnl_route_set_protocol(r, linuxprotocol(row.protocol));
        rtnl_route_set_type(r, RTN_UNICAST);
        rtnl_route_set_scope(r, row.nexthop ? RT_SCOPE_UNIVERSE : RT_SCOPE_LINK);
        int err = rtnl_route_add(sock_, r, NLM_F_EXCL);
        rtnl_route_put(r);
        return nlstatus(err);
    }

    // The request is built rather than sent directly, so that its header fields can be cleared
    // before sending.
    IpStatus deleteroute(const RouteRow& row) override {
        if (!sock_) return notloaded();
        rtnl_route* r = nullptr;
        IpStatus st = buildroute(row, r);
        if (!st.ok()) return st;
        nl_msg* msg = nullptr;
        int err = rtnl_route_build_del_request(r, 0, &msg);
        rtnl_route_put(r);
        if (err < 0) return nlstatus(err);
        // The row does not carry the kernel's type, scope and protocol; leaving them
        // unspecified lets the kernel match the route on what the row does say.
        auto* rtm = static_cast<rtmsg*>(nlmsg_data(nlmsg_hdr(msg)));
        rtm->rtm_scope = RT_SCOPE_NOWHERE;
        rtm->rtm_type = RTN_UNSPEC;
        rtm->rtm_protocol = RTPROT_UNSPEC;
        // Sends the request and waits for the kernel's answer, whose error becomes the status.
        return nlstatus(nl_send_sync(sock_, msg));
    }

  private:
    // Only the first next hop is read, so a multipath route reports that hop alone. A missing
    // destination gives mask 0. Age, next-hop AS and policy stay 0.
    static RouteRow routerow(rtnl_route* r) {
        RouteRow row;
        nl_addr* dst = rtnl_route_get_dst(r);
        row.destination = ipv4of(dst);
        row.mask = prefixmask(dst ? nl_addr_get_prefixlen(dst) : 0);
        if (rtnl_nexthop* nh = rtnl_route_nexthop_n(r, 0)) {
            row.nexthop = ipv4of(rtnl_route_nh_get_gateway(nh));
            row.ifindex = static_cast<std::uint32_t>(rtnl_route_nh_get_ifindex(nh));
        }
        switch (rtnl_route_get_type(r)) {
            case RTN_UNICAST:
                // A unicast route with a gateway is indirect (4); one without a gateway is direct
                // (3).
                row.type = row.nexthop ? 4 : 3;
                break;
            case RTN_BLACKHOLE:
            case RTN_UNREACHABLE:
            case RTN_PROHIBIT:
            case RTN_THROW:
                row.type = 2;
                break;
            default:
                row.type = 1;
                break;
        }
        row.protocol = protocolnumber(rtnl_route_get_protocol(r));
        row.metrics[0] = rtnl_route_get_priority(r);
        return row;
    }

    // A main-table IPv4 route with the row's destination, mask, next hop, interface and
    // metric.
    static IpStatus buildroute(const RouteRow& row, rtnl_route*& out) {
        // A non-contiguous mask is rejected before anything is allocated. After allocation, every
        // failure releases r, and on success the caller owns out and must put it.
        int prefix = maskprefix(row.mask);
        if (prefix < 0) return nlstatus(-NLE_INVAL);
        rtnl_route* r = rtnl_route_alloc();
        if (!r) return nlstatus(-NLE_NOMEM);
        rtnl_route_set_family(r, AF_INET);
        rtnl_route_set_table(r, RT_TABLE_MAIN);
        // row.destination is already in network order, so its bytes are the address as built.
        nl_addr* dst = nl_addr_build(AF_INET, &row.destination, 4);
        if (!dst) {
            rtnl_route_put(r);
            return nlstatus(-NLE_NOMEM);
        }
        nl_addr_set_prefixlen(dst, prefix);
        int err = rtnl_route_set_dst(r, dst);
        // Drops this function's own reference to dst once the route holds it.
        nl_addr_put(dst);
        if (err < 0) {
            rtnl_route_put(r);
            return nlstatus(err);
        }
        // The priority is the metric that deleteroute() matches on.
        rtnl_route_set_priority(r, row.metrics[0]);
        rtnl_nexthop* nh = rtnl_route_nh_alloc();
        if (!nh) {
            rtnl_route_put(r);
            return nlstatus(-NLE_NOMEM);
        }
        rtnl_route_nh_set_ifindex(nh, static_cast<int>(row.ifindex));
        if (row.nexthop) {
            nl_addr* gw = nl_addr_build(AF_INET, &row.nexthop, 4);
            if (gw) {
                rtnl_route_nh_set_gateway(nh, gw);
                nl_addr_put(gw);
            }
        }
        // The route takes the next hop, so nh is not freed here.
        rtnl_route_add_nexthop(r, nh);
        out = r;
        return {};
    }

    // A reference, so the DnsConfig must outlive this object.
    DnsConfig& dns_;
    // Null until load() succeeds; every call tests it first.
    nl_sock* sock_ = nullptr;
};

}  // namespace

// Does not connect; load() must succeed before any table or route call.
std::unique_ptr<IpHelper> makenetlinkiphelper(DnsConfig& dns) {
    return std::make_unique<NetlinkIpHelper>(dns);
}

}  // namespace vantrel::platform
