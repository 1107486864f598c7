// Dial-up networking: the phonebook entry each connect attempt writes, its credentials, the
// asynchronous dial, the connection's state, traffic and address, hang-up and deletion.
//
// Numbers are those of the system's remote access service, so that callers can hold them
// in the same places and compare them with the same values: connection states, error codes
// (602 to 1000), entry options, strategies and encryption kinds.
//
// Threads: every call is made on the user-interface thread. An implementation is built with
// the caller's `Post`. The dial runs in the background; what the layer learns from it
// (progress, failure, a drop) is applied to the tracked state only inside a task handed to
// that `Post`, so the tracked state changes between handlers, never in the middle of one,
// except through the calls that say so.
//
// Secrets: dial passwords never appear on a command line, in an environment, in a log or in
// a text this layer returns. The Linux implementation (pppd with pptp for PPTP, xl2tpd for
// L2TP; one phonebook folder, files mode 0600; state from pppd; traffic from the ppp
// interface) hands them to pppd only through files of mode 0600 in the phonebook folder.
// The simulated one scripts dials: success after some milliseconds, an error code, a dial
// that never ends, a later drop, byte counters.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::platform {

// The caller's dispatcher: runs a task later on the user-interface thread, in order, and may
// be called from any thread. Layers that report in the background are built with one.
using Post = std::function<void(std::function<void()>)>;

// A connection of the system; 0 is no connection.
using RasHandle = std::uint64_t;

// Connection states and the error range. Any state that is neither of the two below nor an
// error code is a step of a dial still in progress (opening, authenticating, projecting...).
inline constexpr std::uint32_t rasconnected = 8192;     // the connection is up
inline constexpr std::uint32_t rasdisconnected = 8193;  // down, hung up, or never dialled
inline constexpr std::uint32_t raserrorfirst = 602;
inline constexpr std::uint32_t raserrorlast = 1000;
inline constexpr bool israserror(std::uint32_t code) {
    return code >= raserrorfirst && code <= raserrorlast;
}

// Results other than 0. A dial that fails reports the code of its cause, from 602 to 1000,
// because the caller words its message by the code; implementations map causes so:
namespace raserror {
inline constexpr std::uint32_t invalidname = 123;             // not usable as an entry name
inline constexpr std::uint32_t alreadyexists = 183;           // an entry of that name exists
inline constexpr std::uint32_t devicedoesnotexist = 608;      // no device of that name
inline constexpr std::uint32_t devicetypedoesnotexist = 609;  // device type other than "vpn"
inline constexpr std::uint32_t portdisconnected = 619;        // the server closed the link
inline constexpr std::uint32_t entrynotfound = 623;           // no entry of that name
inline constexpr std::uint32_t cannotwritephonebook = 624;
// This machine cannot dial: no PPP support, a dial program missing, not permitted.
inline constexpr std::uint32_t portnotavailable = 633;
// The server refused the user name or the password.
inline constexpr std::uint32_t authenticationfailure = 691;
inline constexpr std::uint32_t pppnoresponse = 721;          // the server did not negotiate
inline constexpr std::uint32_t noremoteencryption = 742;     // required encryption refused
inline constexpr std::uint32_t dialalreadyinprogress = 756;  // the entry is being dialled
inline constexpr std::uint32_t automaticvpnfailed = 800;     // no tunnel to the server
inline constexpr std::uint32_t servernotresolved = 868;      // the server name is unknown
}  // namespace raserror

// Entry option bits, the system's values. The words a caller builds from them are compared
// as whole numbers (e.g. 0x21301618 for MS-CHAP v2 only with 128-bit encryption).
namespace raseo {
inline constexpr std::uint32_t ipheadercompression = 0x00000008;
// All traffic goes through the connection.
inline constexpr std::uint32_t remotedefaultgateway = 0x00000010;
inline constexpr std::uint32_t swcompression = 0x00000200;
inline constexpr std::uint32_t requireencryptedpw = 0x00000400;
inline constexpr std::uint32_t requiredataencryption = 0x00001000;
inline constexpr std::uint32_t promotealternates = 0x00008000;
inline constexpr std::uint32_t requirepap = 0x00040000;
// The require-* bits choose the authentication protocols the dial may use, and the
// entry's encryption kind its encryption.
inline constexpr std::uint32_t custom = 0x00100000;
inline constexpr std::uint32_t previewphonenumber = 0x00200000;
inline constexpr std::uint32_t previewuserpw = 0x01000000;
inline constexpr std::uint32_t requirechap = 0x08000000;
inline constexpr std::uint32_t requiremschap = 0x10000000;
inline constexpr std::uint32_t requiremschap2 = 0x20000000;
}  // namespace raseo

enum class VpnStrategy : std::uint32_t { vpnDefault = 0, vpnPptpFirst = 2, vpnL2tpOnly = 3 };
enum class EncryptionType : std::uint32_t {
    encryptNone = 0,
    encrypt128bit = 2,    // the dial fails unless 128-bit encryption is agreed
    encryptOptional = 3,  // encryption when the server offers it
};
enum class EntryType : std::uint32_t { typePhone = 1, typeVNP = 2 };

// The description of one phonebook entry. A default-constructed entry is the PPP default:
// PPP framing, TCP/IP the only protocol, addresses assigned by the server, and of the
// options only IP header compression and the remote default gateway.
struct RasEntry {
    std::string devicetype;  // "vpn" is the only type this program writes
    // "WAN Miniport (PPTP)", "WAN 微型端口 (L2TP)", ...: the device decides the protocol.
    std::string devicename;
    VpnStrategy vpnstrategy = VpnStrategy::vpnDefault;
    std::string localphonenumber;  // the server: host name or dotted IPv4, UTF-8
    std::uint32_t options = raseo::ipheadercompression | raseo::remotedefaultgateway;
    EncryptionType encryptiontype = EncryptionType::encryptNone;
    EntryType entrytype = EntryType::typePhone;

    bool operator==(const RasEntry&) const = default;
};

// Bytes moved over one connection since it was made, each wrapping at 2^32.
struct RasTraffic {
    std::uint32_t sent = 0;
    std::uint32_t received = 0;
};

// One active dial-up connection of the machine.
struct RasConnection {
    std::string entryname;
    RasHandle handle = 0;
};

// One phonebook (on Linux, the phonebook folder of the platform settings). Entry names are
// UTF-8 texts of 1 to 256 characters that are usable as a file name on their own: no "/",
// no control character, not "." or "..". Calls that return std::uint32_t return 0 for
// success or an error code, and then also set `statusstr`.
class Ras {
public:
    virtual ~Ras() = default;

    // Creates the entry `name`, or replaces every property of an existing one, its stored
    // credentials kept. The devices are known by the names the program writes for them in
    // its interface languages: "WAN Miniport (PPTP)" and "WAN 微型端口 (PPTP)" (PPTP), the
    // same with "(L2TP)" (L2TP), and their Traditional Chinese forms. Refused: a name that
    // is not valid (123), a device type other than "vpn" (609), a device this system does
    // not have (608), an unwritable phonebook (624).
    virtual std::uint32_t putentry(std::string_view name, const RasEntry& entry) = 0;

    // Stores the user name and password the entry dials with (no domain), exactly as given,
    // backslashes included ("radiusyun05\\name"). A text holding a NUL or a line break is
    // refused. No entry of that name: 623. The password is kept only where the dial reads
    // it (Linux: a 0600 file of the phonebook folder) and never comes back out.
    virtual std::uint32_t putcredentials(std::string_view name, std::string_view username,
                                         std::string_view password) = 0;

    // Starts an asynchronous dial of the entry with its stored credentials. `result` is 0
    // when the dial has started and `handle` is then the new connection, not 0; otherwise
    // `result` is the error of the first step that failed (reading the entry or its
    // credentials: 623; another dial of the entry running: 756; this machine cannot dial:
    // 633) and `handle` is 0. A started dial moves the tracked state (below) from a first
    // progress state to `rasconnected`, or to the error code of its failure.
    struct DialStart {
        std::uint32_t result = 0;
        RasHandle handle = 0;
    };
    virtual DialStart dial(std::string_view name) = 0;

    // The tracked state of the last dial: `rasdisconnected` before any dial; then its
    // progress states, `rasconnected` once it is up, its error code (602 to 1000) when it
    // failed, `rasdisconnected` after it dropped or was hung up. Reading asks the system
    // nothing and changes nothing.
    virtual std::uint32_t connectstate() = 0;

    // An English text for `connectstate`. For `rasconnected` it is exactly
    // "Connected/Online"; every other state has a different text.
    virtual std::string statetext() = 0;

    // The text of the last status or error: set by each failing call and each state change.
    virtual std::string statusstr() = 0;

    // Asks the system for the state of `handle` now, makes it the tracked state (with its
    // texts) and returns it: `rasconnected` when up, a progress state while dialling, the
    // error code of a failed dial not yet hung up, `rasdisconnected` when the connection is
    // down, was hung up, or `handle` is 0 or unknown.
    virtual std::uint32_t querystate(RasHandle handle) = 0;

    // Hangs up `handle` and waits, blocking, until the system reports it down or `wait` has
    // passed; a connection not down by then is left to the system. A `handle` of 0 or an
    // unknown one does nothing. When `handle` is the last dial's, the tracked state becomes
    // `rasdisconnected`, and no later report of that dial changes it again.
    virtual void hangup(RasHandle handle, std::chrono::milliseconds wait) = 0;

    // 0 when `name` is valid and free for a new entry; 183 when an entry of that name
    // exists; 123 when it is not a valid name (the empty name included).
    virtual std::uint32_t validatename(std::string_view name) = 0;

    // The machine's active dial-up connections, oldest first; empty when there are none.
    virtual std::vector<RasConnection> connections() = 0;

    // The entry's properties as stored; its canonical phone number is `localphonenumber`.
    // nullopt when there is no such entry.
    virtual std::optional<RasEntry> getentry(std::string_view name) = 0;

    // Deletes the entry and its stored credentials. No such entry (the empty name
    // included): 623, harmless. A connection made from the entry stays up.
    virtual std::uint32_t deleteentry(std::string_view name) = 0;

    // The traffic of `handle`, read afresh at each call (there is nothing cached to reset);
    // nullopt when `handle` is 0, unknown or not up.
    virtual std::optional<RasTraffic> statistics(RasHandle handle) = 0;

    // The connection's own IPv4 address as the server assigned it (its IP projection),
    // dotted; nullopt when `handle` is 0, unknown, not up, or has no address yet.
    virtual std::optional<std::string> clientaddress(RasHandle handle) = 0;

    // `handler` is called, on the user-interface thread, with the new tracked state each
    // time a report of the dial changes it (not for changes made by the calls above).
    // Replaces the previous handler; an empty one stops the calls. Nothing runs after the
    // layer is destroyed, even a task it had already posted.
    virtual void onstate(std::function<void(std::uint32_t state)> handler) = 0;
};

}  // namespace vantrel::platform
