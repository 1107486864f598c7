/*
 * An in-memory IP helper: the tables held in its fields come back as copies, and route creation
 * and deletion edit the stored route list. Until load() succeeds, which loadable allows, every
 * call returns ENOTCONN. Setting a table's error field makes that call fail. Route requests made
 * after load are logged in created or deleted, whether or not they are accepted.
 */
#include <algorithm>
#include <cerrno>

#include "platform/iphelper/iphelper.h"

namespace vantrel::platform {
namespace {

IpStatus notloaded() {
    return {ENOTCONN, "Transport endpoint is not connected"};
}

}  // namespace

bool SimIpHelper::load() {
    if (!loadable) return false;
    loaded = true;
    ++loads;
    return true;
}

IpStatus SimIpHelper::routetable(std::vector<RouteRow>& rows) {
    if (!loaded) return notloaded();
    if (!routeerror.ok()) return routeerror;
    rows = routes;
    // The sort is stable, so routes that compare equal under routeorder keep the order they were
    // stored in. Neighbours and adapters below are returned unsorted.
    std::stable_sort(rows.begin(), rows.end(), routeorder);
    return {};
}

IpStatus SimIpHelper::addresstable(std::vector<AddressRow>& rows) {
    if (!loaded) return notloaded();
    if (!addresserror.ok()) return addresserror;
    rows = addresses;
    std::stable_sort(rows.begin(), rows.end(), addressorder);
    return {};
}

IpStatus SimIpHelper::neighbourtable(std::vector<NeighbourRow>& rows) {
    if (!loaded) return notloaded();
    if (!neighbourerror.ok()) return neighbourerror;
    rows = neighbours;
    return {};
}

IpStatus SimIpHelper::adapters(std::vector<AdapterInfo>& rows) {
    if (!loaded) return notloaded();
    if (!adaptererror.ok()) return adaptererror;
    rows = adapterlist;
    return {};
}

IpStatus SimIpHelper::createroute(const RouteRow& row) {
    if (!loaded) return notloaded();
    created.push_back(row);
    // Routes match on destination, mask, next hop, interface and first metric only. A second
    // create with the same five values is refused with EEXIST and stores nothing.
    auto same = [&](const RouteRow& r) {
        return r.destination == row.destination && r.mask == row.mask && r.nexthop == row.nexthop &&
               r.ifindex == row.ifindex && r.metrics[0] == row.metrics[0];
    };
    if (std::any_of(routes.begin(), routes.end(), same)) return {EEXIST, "File exists"};
    RouteRow stored = row;
    // The stored row is normalised: type 3 for a zero next hop, else 4, with age and policy zeroed
    // and only the first metric kept.
    stored.type = row.nexthop == 0 ? 3 : 4;
    stored.age = 0;
    stored.nexthopas = 0;
    stored.policy = 0;
    stored.metrics = {row.metrics[0], 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    routes.push_back(stored);
    return {};
}

IpStatus SimIpHelper::deleteroute(const RouteRow& row) {
    if (!loaded) return notloaded();
    deleted.push_back(row);
    auto it = std::find_if(routes.begin(), routes.end(), [&](const RouteRow& r) {
        return r.destination == row.destination && r.mask == row.mask && r.nexthop == row.nexthop &&
               r.ifindex == row.ifindex && r.metrics[0] == row.metrics[0];
    });
    // Only the first matching route is erased, so a duplicate left in routes needs a second
    // delete.
    if (it == routes.end()) return {ESRCH, "No such process"};
    routes.erase(it);
    return {};
}

}  // namespace vantrel::platform
