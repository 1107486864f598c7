/*
 * Builds each service request from a host and a path, and runs the sign-in exchanges against the
 * primary host with failover to the backup. GETs go through fetchurltext, which turns any failure
 * into empty text; POSTs go through postform, and postwithfailover catches its exceptions one host
 * at a time. nodecheck fills mainhost and backuphost in the session, and usercheck and the
 * line-list URLs then read those hosts.
 */
#include "service/accountservice.h"

#include <exception>

#include "app/configuration.h"
#include "app/textfields.h"
#include "protocol/contract.h"

namespace vantrel {

// Any std::exception becomes empty text, so a caller cannot tell a failed GET from an empty body.
std::string fetchurltext(platform::Http& http, const std::string& url) {
    try {
        return http.get(url, fetchreadtimeoutms, fetchuseragent);
    } catch (const std::exception&) {
        return {};
    }
}

std::string postform(platform::Http& http, const std::string& url,
                     const platform::FormFields& fields, std::uint32_t readtimeoutms) {
    return http.postform(url, fields, readtimeoutms);
}

// The primary is tried once and then the backup once, and an exception from the primary is dropped
// silently. After the backup answers, mainhost and backuphost hold the same host, so a later
// failover retries that same host.
std::string postwithfailover(SessionState& session, platform::Http& http, std::string_view path,
                             const platform::FormFields& fields, std::uint32_t readtimeoutms) {
    try {
        return postform(http, serviceurl(session.mainhost, path), fields, readtimeoutms);
    } catch (const std::exception&) {
    }
    try {
        std::string body =
            postform(http, serviceurl(session.backuphost, path), fields, readtimeoutms);
        // The primary failed and the backup answered: stay with the backup from now on.
        session.mainhost = session.backuphost;
        return body;
    } catch (const std::exception&) {
        // Both hosts failed: the empty text is what classifyusercheck reads as noreply.
        return {};
    }
}

std::string serviceurl(std::string_view host, std::string_view path) {
    std::string url = "http://";
    url += host;
    url += path;
    return url;
}

// The language picks the variant of the stem through protocol::variantpath, and the expiry-check
// and line-list paths use the same rule.
std::string usercheckpath(InterfaceLanguage language) {
    return protocol::variantpath(protocol::paths::usercheckstem, language);
}

std::string datecheckpath(InterfaceLanguage language) {
    return protocol::variantpath(protocol::paths::datecheckstem, language);
}

namespace {

// Percent-encodes the ASCII characters of a query value that are not unreserved, so "&",
// "=", "#", "+", "%" and blanks stay inside the value. Non-ASCII text is left for the HTTP
// layer, which sends it in the service's code page.
std::string queryvalue(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        bool keep = c >= 0x80 || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                    (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (keep) {
            out += ch;
        } else {
            // Each byte becomes two uppercase hex digits: a blank (0x20) becomes "%20" and "&"
            // (0x26) becomes "%26", so "a b&c" becomes "a%20b%26c".
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The view token is encoded as well as the user name, and the host is always mainhost, so after a
// failover the list comes from the backup.
std::string linelistquery(const SessionState& session, std::string_view stem) {
    std::string url = serviceurl(session.mainhost, protocol::variantpath(stem, session.language));
    url += "?viewstr=";
    url += queryvalue(session.viewtoken);
    url += "&&viewuser=";
    url += queryvalue(session.loginuser);
    return url;
}

}  // namespace

std::string linelisturl(const SessionState& session) {
    return linelistquery(session, protocol::paths::lineliststem);
}

std::string linelistrefreshurl(const SessionState& session) {
    return linelistquery(session, protocol::paths::refreshstem);
}

// Fields are cut at "|", the first two again at "-". For example "A-B|V-F-x-R|H|(U)" sets peerip
// A, bypassip B, latestversion V, updateflag F and reportinterval R, sets downloadurl U, and
// returns H. The third version piece is never read.
std::string applynodecheckreply(SessionState& session, std::string_view body) {
    const std::vector<std::string> fields = splitfields(body, "|", 5);
    const std::vector<std::string> addresses = splitfields(fields[0], "-", 5);
    const std::vector<std::string> version = splitfields(fields[1], "-", 5);
    session.peerip = addresses[0];
    session.bypassip = addresses[1];
    session.latestversion = version[0];
    session.updateflag = version[1];
    session.reportinterval = version[3];
    // "(address)": the first piece after "(", up to ")".
    session.downloadurl = splitfields(splitfields(fields[3], "(", 5)[0], ")", 5)[0];
    return fields[2];
}

// Neither GET fails over on its own: the backup is asked only when the primary body is empty.
// Either way the answering host and the host named in the reply end up as the two session hosts.
NodeCheckResult nodecheck(SessionState& session, const EndpointSettings& endpoints,
                          platform::Http& http) {
    std::string body =
        fetchurltext(http, serviceurl(endpoints.nodecheckhost, protocol::paths::nodecheck));
    if (!body.empty()) {
        session.mainhost = applynodecheckreply(session, body);
        session.backuphost = endpoints.backupservicehost;
        return NodeCheckResult::primary;
    }
    body = fetchurltext(http, serviceurl(endpoints.backupservicehost, protocol::paths::nodecheck));
    if (body.empty()) return NodeCheckResult::failed;
    session.backuphost = applynodecheckreply(session, body);
    session.mainhost = endpoints.backupservicehost;
    return NodeCheckResult::backup;
}

// If the announced version is not the superseding one, there is no update whatever the flag says.
// On a match, flag "3" forces the update and any other flag, empty included, only offers it.
UpdateDecision versiondecision(const SessionState& session) {
    if (session.latestversion != protocol::supersedingversion) return UpdateDecision::none;
    return session.updateflag == "3" ? UpdateDecision::compulsory : UpdateDecision::optional;
}

// An empty body is tested first. Any body that matches none of the three words exactly, even one
// with a stray blank, counts as accepted.
UserCheckResult classifyusercheck(std::string_view body) {
    if (body.empty()) return UserCheckResult::noreply;
    if (body == protocol::replyerror) return UserCheckResult::refused;
    if (body == protocol::replyexpire) return UserCheckResult::expired;
    if (body == protocol::replyuseup) return UserCheckResult::usedup;
    return UserCheckResult::accepted;
}

UserCheck usercheck(SessionState& session, platform::Http& http, std::string_view user,
                    std::string_view password) {
    // Both values are trimmed before sending, so blanks typed around them never reach the service.
    const platform::FormFields fields = {{"UserID", trim(user)}, {"Upassword", trim(password)}};
    UserCheck check;
    check.body = postwithfailover(session, http, usercheckpath(session.language), fields);
    check.result = classifyusercheck(check.body);
    return check;
}

std::string fetchlinelist(const SessionState& session, platform::Http& http) {
    return fetchurltext(http, linelisturl(session));
}

}  // namespace vantrel
