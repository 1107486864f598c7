// Plain HTTP/1.1 to the account service: one request per call, synchronous on the calling
// thread, each on a fresh client and a fresh connection, so calls from several threads do
// not interfere. No TLS, no cookies, no proxy, no connection reuse. Texts cross this layer
// as UTF-8; on the wire they are in the reply code page (the service's own encoding).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::platform {

// One name=value pair of an HTML form.
struct FormField {
    std::string name;
    std::string value;
    bool operator==(const FormField&) const = default;
};
using FormFields = std::vector<FormField>;

// Why a request failed. The message names the method and the URL without its query (so no
// token travels into a message) and never contains a form value.
class HttpError : public std::runtime_error {
  public:
    enum class Kind {
        connect,   // no connection: refused, unreachable, host not found
        timeout,   // the server was silent longer than the read time-out
        status,    // the final response carried a status outside 200..299
        toolarge,  // the body is longer than `maxbodybytes`
        transfer,  // anything else: reset, malformed response, bad URL
    };
    HttpError(Kind kind, const std::string& message, long status = 0)
        : std::runtime_error(message), kind_(kind), status_(status) {}
    Kind kind() const { return kind_; }
    // The HTTP status for `Kind::status`, else 0.
    long status() const { return status_; }

  private:
    Kind kind_;
    long status_;
};

// The longest body accepted, in bytes (8 MiB). One byte more fails the request.
inline constexpr std::size_t maxbodybytes = 8u * 1024u * 1024u;

// The header values every form POST carries.
inline constexpr std::string_view formuseragent = "Mozilla/3.0 (compatible; Indy Library)";
inline constexpr std::string_view formaccept = "text/html, */*";

// The most redirects a GET follows before it fails.
inline constexpr int maxredirects = 15;

class Http {
  public:
    virtual ~Http() = default;

    // GET `url` with User-Agent `useragent`, following http redirects (at most
    // `maxredirects`). Returns the body of the final response, decoded from the code page
    // into UTF-8.
    //
    // `readtimeoutms` (milliseconds, > 0) is the longest silence allowed while the request
    // waits for data: from the moment the connection is up until the first byte of the
    // response, and between any two reads after that. It is not a limit on the whole
    // transfer: a server that keeps sending, however slowly, is never cut off. Connecting
    // has no time-out of its own (the system's applies).
    //
    // Characters of `url` outside printable ASCII (non-ASCII, blanks, controls) are sent as
    // percent-encoded bytes of the code page; everything else is sent as it is, so callers
    // encode the reserved characters of their own query values.
    //
    // Throws HttpError on any failure, never anything else.
    virtual std::string get(const std::string& url, std::uint32_t readtimeoutms,
                            std::string_view useragent) = 0;

    // POST `fields` to `url` as an HTML form: content type
    // application/x-www-form-urlencoded, body "name=value" pairs joined by "&" in the order
    // given, names and values converted to the code page and percent-encoded (every byte but
    // A-Z a-z 0-9 - . _ ~). Sends User-Agent `formuseragent` and Accept `formaccept`.
    // Redirects are not followed (a 3xx final status fails). Read time-out, URL handling,
    // reply decoding and failures as for `get`.
    virtual std::string postform(const std::string& url, const FormFields& fields,
                                 std::uint32_t readtimeoutms) = 0;
};

// True when texts can be converted between UTF-8 and `codepage` (an iconv name such as
// "GBK", "CP936", "UTF-8"). The empty name stands for the locale's code page and is always
// available.
bool codepageavailable(const std::string& codepage);

// libcurl, a fresh easy handle per request. `codepage` is the reply code page (an iconv
// name); empty means the code page of the user's locale (LC_ALL / LC_CTYPE / LANG), where
// the plain-ASCII code page of the POSIX locale counts as UTF-8, its superset.
// Throws std::invalid_argument when `codepage` is not available.
std::unique_ptr<Http> makecurlhttp(const std::string& codepage);

}  // namespace vantrel::platform
