// The client side of the account service protocol: the two request shapes every exchange
// uses, the endpoint URLs, failover between the primary and the backup host, and the
// sign-in exchanges (node check, version decision, user check, line list). Nothing here
// shows anything; callers turn the classified results into messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/sessionstate.h"
#include "platform/http/http.h"

namespace vantrel {

struct EndpointSettings;

// --- Request shapes -----------------------------------------------------------------

inline constexpr std::uint32_t fetchreadtimeoutms = 30000;   // every GET
inline constexpr std::uint32_t postreadtimeoutms = 2000;     // every POST but the connect one
inline constexpr std::uint32_t connectreadtimeoutms = 4000;  // the connect request's POST
inline constexpr std::string_view fetchuseragent = "iisuser_class";

// GET shape: the body of `url` as text, or empty text on any failure (no connection,
// time-out, HTTP error status, oversized body). Never raises.
std::string fetchurltext(platform::Http& http, const std::string& url);

// POST shape: `fields` as an HTML form, in their order, to `url`. Raises
// platform::HttpError on any failure; the caller decides what an error means.
std::string postform(platform::Http& http, const std::string& url,
                     const platform::FormFields& fields,
                     std::uint32_t readtimeoutms = postreadtimeoutms);

// POST shape with failover: to `mainhost` + `path`; when that attempt raises, the same
// fields to `backuphost` + `path`, and if that one completes `mainhost` becomes
// `backuphost` for the rest of the process. Returns the body, or empty text when both
// attempts failed. Never raises.
std::string postwithfailover(SessionState& session, platform::Http& http, std::string_view path,
                             const platform::FormFields& fields,
                             std::uint32_t readtimeoutms = postreadtimeoutms);

// --- Endpoints -----------------------------------------------------------------------

// "http://" + host + path.
std::string serviceurl(std::string_view host, std::string_view path);

// The user-check and expiry-check paths for `language` ("_en", "_tw" or no suffix).
std::string usercheckpath(InterfaceLanguage language);
std::string datecheckpath(InterfaceLanguage language);

// Line list (sign-in) and line list refresh URLs on `mainhost` for the session's language:
// path + "?viewstr=" + `viewtoken` + "&&viewuser=" + `loginuser`. The two "&" are what the
// service expects. The user name's reserved and blank characters are percent-encoded so a
// name cannot add or cut a parameter.
std::string linelisturl(const SessionState& session);
std::string linelistrefreshurl(const SessionState& session);

// --- Node check ------------------------------------------------------------------------

enum class NodeCheckResult {
    primary,  // `nodecheckhost` answered: `mainhost` is the host it named
    backup,   // only `backupservicehost` answered: it is `mainhost`
    failed,   // neither answered (an empty body counts as no answer)
};

// Cuts a node-check body into the session: `peerip`, `bypassip`, `latestversion`,
// `updateflag`, `reportinterval`, `downloadurl`. Returns field 3, the service host.
std::string applynodecheckreply(SessionState& session, std::string_view body);

// Asks `nodecheckhost`, then `backupservicehost`, and sets `mainhost` and `backuphost`
// (the answering host and the host named in the reply, in the order the answer implies)
// with the reply's values. On `failed` the session is left as it was.
NodeCheckResult nodecheck(SessionState& session, const EndpointSettings& endpoints,
                          platform::Http& http);

// --- Version decision ------------------------------------------------------------------

enum class UpdateDecision {
    none,        // no newer client announced
    optional,    // offer the update; the sign-in goes on unless the user downloads
    compulsory,  // open `downloadurl` and end
};

UpdateDecision versiondecision(const SessionState& session);

// --- User check ------------------------------------------------------------------------

enum class UserCheckResult {
    noreply,   // empty body: both hosts failed
    refused,   // "error": user name or password wrong
    expired,   // "expire"
    usedup,    // "useup": free test time used up
    accepted,  // anything else; the body is the account status text
};

// The whole body compared exactly, case and blanks included.
UserCheckResult classifyusercheck(std::string_view body);

struct UserCheck {
    UserCheckResult result = UserCheckResult::noreply;
    std::string body;  // `accountinfo` when accepted
};

// Posts UserID and Upassword (both trimmed here) to the user-check endpoint of `mainhost`
// for the session's language, with failover to `backuphost`, read time-out 2000 ms.
UserCheck usercheck(SessionState& session, platform::Http& http, std::string_view user,
                    std::string_view password);

// --- Line list -------------------------------------------------------------------------

// The sign-in's line-list body (empty on failure); load it into a LineListDocument.
std::string fetchlinelist(const SessionState& session, platform::Http& http);

}  // namespace vantrel
