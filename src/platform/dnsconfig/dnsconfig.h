// The DNS server settings of the network adapters, as two text values per adapter:
// "NameServer", the servers set statically for the adapter (by this program), and
// "DhcpNameServer", the servers the system got on its own (from DHCP or its own
// configuration). Adapters are named as the adapter listing names them (interface names).
//
// Value texts keep the platform's conventions, which the DNS control relies on:
// "NameServer" is exactly the text that was stored (normally addresses separated by ","),
// "DhcpNameServer" is the addresses separated by single spaces.
//
// Only reading is built so far; storing "NameServer" values comes with DNS control and will
// be added here as writevalue().
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::platform {

inline constexpr const char* nameservervalue = "NameServer";
inline constexpr const char* dhcpnameservervalue = "DhcpNameServer";

enum class DnsStatus {
    ok,
    notfound,  // the adapter has no such value
    failed,    // the settings cannot be read
};

class DnsConfig {
  public:
    virtual ~DnsConfig() = default;

    // Reads value `name` ("NameServer" or "DhcpNameServer", ASCII case ignored) of
    // `adapter` into `value`. Another name is notfound.
    virtual DnsStatus readvalue(std::string_view adapter, std::string_view name,
                                std::string& value) = 0;
};

// The servers the adapter uses: the "NameServer" addresses when that value is not empty,
// else the "DhcpNameServer" addresses; split at "," and blanks, empty pieces dropped. Empty
// when neither can be read.
std::vector<std::string> adapterdnsservers(DnsConfig& dns, std::string_view adapter);

// resolv.conf at `path`. The system's servers are the "nameserver" lines of the saved
// original `original` (default: `path` + ".vantrel-original") when the program has saved
// one, else of `path` itself; they are every adapter's "DhcpNameServer" (notfound when
// there are none). An adapter's "NameServer" is recorded in `path` as a line
// "# vantrel NameServer <adapter> <value>" (notfound when there is no such line). A missing
// file holds no values; an unreadable one fails.
std::unique_ptr<DnsConfig> makeresolvconfdnsconfig(const std::string& path,
                                                   const std::string& original = {});

// In memory, for tests and the demo.
class SimDnsConfig final : public DnsConfig {
  public:
    DnsStatus readvalue(std::string_view adapter, std::string_view name,
                        std::string& value) override;

    // Values by (adapter, value name); names as the constants above.
    std::map<std::pair<std::string, std::string>, std::string> values;
    bool fail = false;  // every read fails
};

}  // namespace vantrel::platform
