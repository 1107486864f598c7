// The network tables as fixed-format text listings, and the address conversions route and
// DNS control use. Route control, DNS control and the helpers read the listings by splitting
// each line at "|", so the column order and padding are a contract:
//
//   route table    "%15s|%15s|%15s|%8.8x|%7s|   %5.5d|    %7s|        %2.2d"
//                  destination, mask, next hop (numtoiptext), interface index, route type
//                  name, next-hop AS, protocol name, first metric
//   address table  "%8.8x|%15s|%15s|%15s|%8.8d"
//                  interface index, address, mask, broadcast (numtoiptext), reassembly size
//   neighbours     "%8x | %12s | %16s| %10s"
//                  interface index, mactotext, numtoiptext of the address, type name
//   adapters       per adapter: "name|description|";
//                  "%8.8x|%-6s|%16s|%2d|%16s|%16s|%16s|%16s|%-30s" with interface index,
//                  type name, mactotext, DHCP flag, first gateway, first DHCP server, first
//                  primary WINS server, first DNS server, status name; when it has
//                  addresses "<count> IP Addresse(s): " and "<address>/<mask> | " for each;
//                  then "  ".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

namespace platform {
class IpHelper;
class Registry;
}  // namespace platform

// Name tables; a number outside a table gives "".
std::string routetypename(std::uint32_t type);          // 0..4
std::string routeprotocolname(std::uint32_t protocol);  // 0..18
std::string neighbourtypename(std::uint32_t type);      // 0..4
std::string adaptertypename(std::uint32_t type);        // 1..145, IANA interface types
std::string operstatusname(std::uint32_t status);       // 0..7

// Four decimal numbers 0..255 separated by "." as a 32-bit address in network byte order
// (first number in the lowest byte); nullopt for any other text, including blanks, signs,
// empty octets and more or fewer than four numbers.
std::optional<std::uint32_t> iptexttonum(std::string_view text);

// Each octet right-aligned in three columns, first octet first: 192.168.1.1 gives
// "192.168.  1.  1". Compare such texts only after removing the spaces.
std::string numtoiptext(std::uint32_t address);

// "00-00-00-00-00-00" for no bytes, else each byte as two upper-case hex digits joined
// by "-".
std::string mactotext(std::span<const std::uint8_t> bytes);

class IpHelperQueries {
  public:
    IpHelperQueries(platform::IpHelper& iphelper, platform::Registry& registry)
        : iphelper_(iphelper), registry_(registry) {}

    // True when the tables are reachable. Loads once; a failed load is tried again at the
    // next call.
    bool loadiphelper();

    // Each clears `lines` and fills it as the header describes. A failed read gives one
    // line with the system's message text; when the tables cannot be loaded the list is
    // left untouched.
    void listadapters(std::vector<std::string>& lines);
    void listarptable(std::vector<std::string>& lines);
    void listaddrtable(std::vector<std::string>& lines);
    void listroutetable(std::vector<std::string>& lines);

    // The listings as fresh lists (empty when the tables cannot be loaded).
    std::vector<std::string> adapterlines();
    std::vector<std::string> arplines();
    std::vector<std::string> addrlines();
    std::vector<std::string> routelines();

    // Forbids IPsec for dial-up connections: the machine value
    // "SYSTEM\CurrentControlSet\Services\RasMan\Parameters" "ProhibitIPSec" := 1, the key
    // created when missing. Raises SettingsError when it cannot be written.
    void prohibitipsec();

    platform::IpHelper& iphelper() { return iphelper_; }

  private:
    platform::IpHelper& iphelper_;
    platform::Registry& registry_;
    bool loaded_ = false;
};

}  // namespace vantrel
