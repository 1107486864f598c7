// What the client and the account service must agree on, byte for byte: salts, the
// scrambling recipes, fixed reply codes, endpoint paths and ports. Both sides link this
// library so a value can never drift between them. Every salt and recipe here is a
// default: deployments override them in the configuration file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel::protocol {

// One step of a scrambling recipe as the client applies it when unscrambling.
enum class StepKind {
    decode,    // lenient Base64 decoding, each byte becoming one character
    exchange,  // swap characters [0, n) with [n, 2n)
    drop,      // remove the first n characters
};

struct Step {
    StepKind kind;
    int n = 0;  // unused for decode
    bool operator==(const Step&) const = default;
};

using Recipe = std::vector<Step>;

struct ProtocolContract {
    // Token salts: S1 (4 characters), S2 (5), S3 (7), S4 (7) and the 3-character salt of
    // the connect request's check code.
    std::string salt1 = "vT7q";
    std::string salt2 = "Lk29x";
    std::string salt3 = "pRn4Wz8";
    std::string salt4 = "H3mQy6d";
    std::string checksalt = "z9K";

    // Line addresses: three rounds of exchange-then-decode, one exchange length a round.
    std::vector<int> addressexchanges = {7, 5, 3};

    // Issued dial passwords: four plain decodes, then one exchange-then-decode pair per
    // length here, with a drop of `passworddrop` characters after pair `passworddropafter`
    // (1-based; 0 drops before the first pair).
    std::vector<int> passwordexchanges = {6, 4};
    int passworddropafter = 1;
    int passworddrop = 3;

    Recipe addressrecipe() const;
    Recipe passwordrecipe() const;
};

// Parses "7,5,3" into lengths. Returns false and leaves `out` alone on anything that is not
// a comma-separated list of positive integers.
bool parseexchangelist(std::string_view text, std::vector<int>& out);

// Fixed reply codes and separators of the connect request (`ipcheck`).
inline constexpr std::string_view owncredentialscode = "cc54f5790f3uhf688c4b78fc0ae72cde";
inline constexpr std::string_view issuedcredentialsseparator = "a1470610ee422af8c2bee2edc814f3f9";
inline constexpr std::string_view issuednameseparator = "a1470610ee422af8c2bee2edc814f3f8";

// User-check and expiry-check refusal words.
inline constexpr std::string_view replyerror = "error";
inline constexpr std::string_view replyexpire = "expire";
inline constexpr std::string_view replyuseup = "useup";

// The version that supersedes this client, and the client's own.
inline constexpr std::string_view supersedingversion = "7.4";
inline constexpr std::string_view clientversion = "7.3";

// Ports of the built-in endpoint settings.
inline constexpr int nodecheckport = 8006;
inline constexpr int backupserviceport = 8005;
inline constexpr int accountport = 8000;
inline constexpr int bannerport = 8006;
inline constexpr int noticeport = 8006;

// Endpoint paths. The four language-variant endpoints are given as stems: the path is
// stem + suffix + ".php", suffix "_en", "_tw" or nothing.
namespace paths {
inline constexpr std::string_view nodecheck = "/sysadmin/useradmin/netcheckzel73.php";
inline constexpr std::string_view usercheckstem = "/sysadmin/useradmin/usercheckzel73";
inline constexpr std::string_view lineliststem = "/sysadmin/useradmin/vpnlistzel73";
inline constexpr std::string_view refreshstem = "/sysadmin/useradmin/flushvpnlistzel73";
inline constexpr std::string_view datecheckstem = "/sysadmin/useradmin/datecheckzel73";
inline constexpr std::string_view ipcheck = "/sysadmin/useradmin/ipcheckzel73.php";
inline constexpr std::string_view stopcheck = "/sysadmin/useradmin/stopcheckzel73.php";
inline constexpr std::string_view statuscheck = "/sysadmin/useradmin/statuscheckzel73.php";
inline constexpr std::string_view registration = "/sysadmin/useradmin/user_self_new_savezel73.php";
inline constexpr std::string_view topup = "/sysadmin/useradmin/reckon_new_savezel73.php";
inline constexpr std::string_view password = "/sysadmin/useradmin/mypass_savezel73.php";
inline constexpr std::string_view maintop = "/zelclient73/maintop.htm";
inline constexpr std::string_view news = "/zelclient73/news.htm";
inline constexpr std::string_view banner = "/zelclient73/top.htm";
inline constexpr std::string_view notice = "/zelclient73/right.htm";
}  // namespace paths

// The language suffix of the variant endpoints: "_en" for 2, "_tw" for 3, else "".
std::string_view languagesuffix(int language);

// stem + languagesuffix(language) + ".php"
std::string variantpath(std::string_view stem, int language);

}  // namespace vantrel::protocol
