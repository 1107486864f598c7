// libcurl behind the Http contract. Each request drives its own easy handle through a
// private multi handle so the read time-out can be measured as silence between reads
// rather than as a limit on the whole transfer, which is what libcurl's own time-outs do.
#include <curl/curl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <mutex>

#include "platform/http/http.h"

namespace vantrel::platform {
namespace {

using Clock = std::chrono::steady_clock;

// The code page of the user's locale, read from the environment without touching the
// process locale. The POSIX locale's plain ASCII becomes UTF-8, which reads ASCII the same.
std::string localecodepage() {
    std::string name;
    // newlocale with "" builds LC_CTYPE from LC_ALL, LC_CTYPE or LANG into a separate object,
    // leaving the process locale alone. If it fails, the name stays empty and becomes UTF-8 below.
    if (locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
        if (const char* cs = nl_langinfo_l(CODESET, loc)) name = cs;
        freelocale(loc);
    }
    // "ANSI_X3.4-1968" is the codeset glibc reports for the C/POSIX locale.
    if (name.empty() || name == "ANSI_X3.4-1968" || name == "ASCII") name = "UTF-8";
    return name;
}

// Owns one iconv descriptor from `from` to `to`. A failed iconv_open leaves it not ok, and callers
// check ok() before converting. Copying is deleted so the descriptor is closed exactly once.
class Converter {
  public:
    Converter(const std::string& to, const std::string& from)
        : cd_(iconv_open(to.c_str(), from.c_str())) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts the whole of `in`. A sequence that cannot be read or written becomes
    // `replacement`; `skipcontinuation` also skips the UTF-8 continuation bytes after an
    // unconvertible lead byte, so one character gives one replacement.
    std::string convert(std::string_view in, std::string_view replacement, bool skipcontinuation) {
        std::string out;
        out.reserve(in.size() + in.size() / 2 + 16);
        char* inp = const_cast<char*>(in.data());
        size_t inleft = in.size();
        char buf[4096];
        while (inleft > 0) {
            char* outp = buf;
            size_t outleft = sizeof buf;
            size_t r = iconv(cd_, &inp, &inleft, &outp, &outleft);
            // Output produced before an error is kept.
            out.append(buf, static_cast<size_t>(outp - buf));
            if (r != static_cast<size_t>(-1)) continue;
            // E2BIG only means the 4096-byte buffer filled; the next round continues with the
            // rest.
            if (errno == E2BIG) continue;
            out += replacement;
            // Whatever input remains is dropped in that case.
            if (errno != EILSEQ) break;  // a truncated sequence at the end, or worse
            // An unconvertible byte is skipped. For example, UTF-8 "é" (C3 A9) into ASCII: the
            // conversion stops at C3, one "?" is written, C3 is skipped, then A9 is skipped as a
            // continuation byte. Without skipcontinuation, A9 would fail again and give a second
            // replacement.
            ++inp;
            --inleft;
            while (skipcontinuation && inleft > 0 &&
                   (static_cast<unsigned char>(*inp) & 0xC0) == 0x80) {
                ++inp;
                --inleft;
            }
            // Resets the shift state after a skip so conversion restarts cleanly.
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        char* outp = buf;
        size_t outleft = sizeof buf;
        // A null input flushes any closing shift sequence into the output.
        iconv(cd_, nullptr, nullptr, &outp, &outleft);
        out.append(buf, static_cast<size_t>(outp - buf));
        return out;
    }

  private:
    iconv_t cd_;
};

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

void appendpercent(std::string& out, unsigned char c) {
    static const char hex[] = "0123456789ABCDEF";
    out += '%';
    // For example, byte 0xE9 becomes "%E9" and a space becomes "%20".
    out += hex[c >> 4];
    out += hex[c & 15];
}

// The URL without query or fragment, for messages.
std::string urlformessage(std::string_view url) {
    return std::string(url.substr(0, url.find_first_of("?#")));
}

// State shared by one request's libcurl callbacks and perform's poll loop. `lastactivity` is the
// silence clock the read time-out is measured from.
struct Transfer {
    std::string body;
    bool toolarge = false;
    bool connected = false;  // a connection is up; the silence clock runs
    Clock::time_point lastactivity = Clock::now();

    void touch() { lastactivity = Clock::now(); }

    static size_t onbody(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        size_t n = size * count;
        t->touch();
        // Compared against the room left so the sum cannot overflow. For example, with 10 bytes of
        // room, a chunk of 11 fails.
        if (n > maxbodybytes - t->body.size()) {
            t->toolarge = true;
            // libcurl then ends with a write error; perform reports toolarge from the flag
            // instead.
            return 0;  // anything short of n aborts the transfer
        }
        t->body.append(data, n);
        return n;
    }

    static size_t onheader(char*, size_t size, size_t count, void* self) {
        // Header bytes count as activity too, so a server slowly sending headers is not cut off.
        static_cast<Transfer*>(self)->touch();
        return size * count;
    }

    // A new connection (the first, or one for a redirect) is being made: connecting has no
    // time-out of ours, so the silence clock stops until the connection is up.
    static curl_socket_t onopensocket(void* self, curlsocktype, curl_sockaddr* address) {
        static_cast<Transfer*>(self)->connected = false;
        // SOCK_CLOEXEC keeps the socket out of programs started by exec.
        return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    }

    // Called once the connection is up and before the request is sent, so the silence clock starts
    // here.
    static int onconnected(void* self, char*, char*, int, int) {
        auto* t = static_cast<Transfer*>(self);
        t->connected = true;
        t->touch();
        return CURL_PREREQFUNC_OK;
    }
};

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

class CurlHttp final : public Http {
  public:
    explicit CurlHttp(std::string codepage) : codepage_(std::move(codepage)) {
        static std::once_flag once;
        // call_once runs the global init only once per process, even when several CurlHttp objects
        // are first built concurrently.
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    }

    std::string get(const std::string& url, std::uint32_t readtimeoutms,
                    std::string_view useragent) override {
        // Each call has its own handle, freed on return or throw.
        std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
        if (!easy) throw HttpError(HttpError::Kind::transfer, "GET: no HTTP client");
        CURL* h = easy.get();
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(maxredirects));
        // libcurl copies string options, so the temporary may die right after.
        curl_easy_setopt(h, CURLOPT_USERAGENT, std::string(useragent).c_str());
        return perform(h, "GET", url, readtimeoutms);
    }

    std::string postform(const std::string& url, const FormFields& fields,
                         std::uint32_t readtimeoutms) override {
        std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
        if (!easy) throw HttpError(HttpError::Kind::transfer, "POST: no HTTP client");
        CURL* h = easy.get();
        std::string body;
        // For example, {a, "x y"} and {b, "1&2"} give "a=x%20y&b=1%262".
        for (const FormField& f : fields) {
            if (!body.empty()) body += '&';
            body += formencode(f.name);
            body += '=';
            body += formencode(f.value);
        }
        std::unique_ptr<curl_slist, SlistDeleter> headers;
        for (const std::string& line :
             {std::string("Content-Type: application/x-www-form-urlencoded"),
              "Accept: " + std::string(formaccept), std::string("Expect:")}) {
            curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
            if (!grown) throw HttpError(HttpError::Kind::transfer, "POST: out of memory");
            // curl_slist_append returns the same list grown. Releasing before reset keeps the list
            // being extended from being freed, and on failure the old list stays owned and freed.
            headers.release();
            headers.reset(grown);
        }
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        // The size is set before COPYPOSTFIELDS so the copy takes exactly that many bytes.
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, body.c_str());
        // A 3xx then arrives as the final status and fails the status check in perform.
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(h, CURLOPT_USERAGENT, std::string(formuseragent).c_str());
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
        return perform(h, "POST", url, readtimeoutms);
    }

  private:
    // UTF-8 text to code-page bytes; characters the code page lacks become "?".
    std::string tocodepage(std::string_view text) const {
        Converter c(codepage_, "UTF-8");
        // Without a converter, the UTF-8 text passes through unchanged.
        return c.ok() ? c.convert(text, "?", true) : std::string(text);
    }

    std::string formencode(std::string_view text) const {
        std::string out;
        // Every other byte is escaped, a space as "%20", never "+".
        for (unsigned char c : tocodepage(text)) {
            if (unreserved(c)) {
                out += static_cast<char>(c);
            } else {
                appendpercent(out, c);
            }
        }
        return out;
    }

    // Percent-encodes what may not stand in a URL as it is: blanks, controls, DEL and
    // non-ASCII (as code-page bytes). Everything else is left for the caller's meaning.
    std::string wireurl(std::string_view url) const {
        std::string out;
        size_t i = 0;
        while (i < url.size()) {
            auto c = static_cast<unsigned char>(url[i]);
            if (c >= 0x80) {
                size_t j = i;
                while (j < url.size() && static_cast<unsigned char>(url[j]) >= 0x80) ++j;
                // A whole run of non-ASCII bytes is converted together so no UTF-8 character is
                // split. For example, "é" with a UTF-8 code page gives "%C3%A9".
                for (unsigned char b : tocodepage(url.substr(i, j - i))) appendpercent(out, b);
                i = j;
                continue;
            }
            // Space, controls and DEL are escaped. "%" and reserved characters pass untouched.
            if (c <= 0x20 || c == 0x7F) {
                appendpercent(out, c);
            } else {
                out += static_cast<char>(c);
            }
            ++i;
        }
        return out;
    }

    std::string decode(std::string_view body) const {
        Converter c("UTF-8", codepage_);
        // Without a converter, the body is returned as received.
        if (!c.ok()) return std::string(body);
        return c.convert(body, "\xEF\xBF\xBD", false);  // U+FFFD per unreadable byte
    }

    std::string perform(CURL* h, const char* method, const std::string& url,
                        std::uint32_t readtimeoutms) {
        const std::string what = std::string(method) + " " + urlformessage(url);
        const std::string target = wireurl(url);
        Transfer t;
        char errorbuf[CURL_ERROR_SIZE] = {};

        curl_easy_setopt(h, CURLOPT_URL, target.c_str());
        // Only plain http is allowed, for the request and for every redirect.
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http");
        curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(h, CURLOPT_PROXY, "");  // never a proxy from the environment
        // NOSIGNAL stops libcurl from raising signals, which matters on threads other than the
        // main one.
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        // A fresh connection for each request, never kept afterwards.
        curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
        // Lets libcurl refuse a body whose announced length is already too long; onbody catches
        // bodies sent without a length.
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxbodybytes));
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorbuf);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::onbody);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Transfer::onheader);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &Transfer::onopensocket);
        curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &t);
        curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &Transfer::onconnected);
        curl_easy_setopt(h, CURLOPT_PREREQDATA, &t);

        std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
        if (!multi || curl_multi_add_handle(multi.get(), h) != CURLM_OK) {
            throw HttpError(HttpError::Kind::transfer, what + ": no HTTP client");
        }
        // Declared after `multi`, so it runs first on every exit and detaches the easy handle
        // before the multi handle is cleaned up.
        struct Detach {
            CURLM* m;
            CURL* e;
            ~Detach() { curl_multi_remove_handle(m, e); }
        } detach{multi.get(), h};

        // A time-out of 0 is treated as 1 ms.
        const auto limit = std::chrono::milliseconds(readtimeoutms == 0 ? 1 : readtimeoutms);
        int running = 1;
        while (true) {
            if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
                throw HttpError(HttpError::Kind::transfer, what + ": transfer failed");
            }
            if (running == 0) break;
            // While connecting, the loop just wakes each second with no time-out of ours.
            int waitms = 1000;
            if (t.connected) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    t.lastactivity + limit - Clock::now());
                // For example, with a 5000 ms limit and the last activity 5.2 s ago, left is -200
                // and the request fails.
                if (left.count() <= 0) {
                    throw HttpError(
                        HttpError::Kind::timeout,
                        what + ": no data for " + std::to_string(readtimeoutms) + " ms");
                }
                // The wait is capped at the time left or 1 s, so the deadline is checked again
                // promptly.
                waitms = static_cast<int>(std::min<long long>(left.count(), 1000));
            }
            if (curl_multi_poll(multi.get(), nullptr, 0, waitms, nullptr) != CURLM_OK) {
                throw HttpError(HttpError::Kind::transfer, what + ": transfer failed");
            }
        }

        CURLcode code = CURLE_OK;
        int queued = 0;
        // Drains every message; only this handle's DONE result is taken.
        while (CURLMsg* msg = curl_multi_info_read(multi.get(), &queued)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) code = msg->data.result;
        }
        // Checked before other codes because the aborted write shows up as a write error.
        if (t.toolarge || code == CURLE_FILESIZE_EXCEEDED) {
            throw HttpError(HttpError::Kind::toolarge,
                            what + ": body longer than " + std::to_string(maxbodybytes) + " bytes");
        }
        if (code != CURLE_OK) {
            std::string reason = errorbuf[0] ? errorbuf : curl_easy_strerror(code);
            HttpError::Kind kind = HttpError::Kind::transfer;
            if (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST ||
                code == CURLE_OPERATION_TIMEDOUT) {
                kind = HttpError::Kind::connect;
            }
            throw HttpError(kind, what + ": " + reason);
        }
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        // After redirects, this is the status of the last response.
        if (status < 200 || status > 299) {
            throw HttpError(HttpError::Kind::status, what + ": status " + std::to_string(status),
                            status);
        }
        return decode(t.body);
    }

    std::string codepage_;
};

}  // namespace

bool codepageavailable(const std::string& codepage) {
    if (codepage.empty()) return true;
    // Both directions must open for the code page to count.
    Converter in("UTF-8", codepage);
    Converter out(codepage, "UTF-8");
    return in.ok() && out.ok();
}

std::unique_ptr<Http> makecurlhttp(const std::string& codepage) {
    if (!codepageavailable(codepage)) {
        throw std::invalid_argument("unknown reply code page \"" + codepage + "\"");
    }
    // An empty code page is resolved once, here, to the locale's.
    return std::make_unique<CurlHttp>(codepage.empty() ? localecodepage() : codepage);
}

}  // namespace vantrel::platform
