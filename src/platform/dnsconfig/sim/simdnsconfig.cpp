/*
 * Serves reads from the `values` map. The adapter must match exactly; the value name is matched
 * ignoring ASCII case, which the map's own ordering cannot do, hence the linear scan. `fail` makes
 * every read fail before any lookup.
 */
#include <strings.h>

#include "platform/dnsconfig/dnsconfig.h"

namespace vantrel::platform {

DnsStatus SimDnsConfig::readvalue(std::string_view adapter, std::string_view name,
                                  std::string& value) {
    if (fail) return DnsStatus::failed;
    for (const auto& [key, text] : values) {
        if (key.first == adapter && key.second.size() == name.size() &&
            ::strncasecmp(key.second.data(), name.data(), name.size()) == 0) {
            value = text;
            return DnsStatus::ok;
        }
    }
    return DnsStatus::notfound;
}

}  // namespace vantrel::platform
