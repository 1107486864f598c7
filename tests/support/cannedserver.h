// A scripted HTTP server on 127.0.0.1 with byte-level control of its answers: canned
// replies, bodies trickled a byte at a time, silence, resets, garbage. Every request is
// recorded as it arrived so tests can check the wire (headers, form order, query).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::testing {

struct CannedRequest {
    std::string method;
    std::string target;                                        // path and query as sent
    std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
    std::string body;
    std::string head;  // the raw request line and headers, up to the blank line

    std::string path() const { return target.substr(0, target.find('?')); }
    std::string query() const;  // after "?", empty when none
    // The first header named `name` (letter case ignored), or empty.
    std::string header(std::string_view name) const;
    bool hasheader(std::string_view name) const;
};

// What the server does with one request.
struct CannedReply {
    enum class Kind {
        respond,  // send `bytes`, then close
        silent,   // read the request, send nothing, hold the connection until the server stops
        reset,    // read the request, then close abortively (the client sees a reset)
    };
    Kind kind = Kind::respond;
    std::string bytes;                       // the whole response as sent
    std::chrono::milliseconds firstdelay{};  // silence before the first byte
    std::chrono::milliseconds bytedelay{};   // silence before each trickled byte
    std::size_t trickleat = 1;  // bytes before this index go at once, the rest are trickled
    std::size_t resetafter = std::string::npos;  // reset once this many bytes are out
    bool holdafter = false;  // after the bytes, keep the connection open until the server stops

    // "HTTP/1.1 <status>" with Content-Length and Connection: close, then `body`.
    static CannedReply text(std::string body, int status = 200, std::string_view extraheaders = {});
    // The same without Content-Length: the body runs to the close.
    static CannedReply unsized(std::string body);
    // Chunked transfer, `chunk` bytes a chunk.
    static CannedReply chunked(const std::string& body, std::size_t chunk);
    static CannedReply redirect(std::string location, int status = 302);
    static CannedReply raw(std::string bytes);
    static CannedReply silent();
    static CannedReply reset();
};

class CannedServer {
  public:
    using Handler = std::function<CannedReply(const CannedRequest&)>;

    // Listens on 127.0.0.1 at a port the system picks; every connection runs on its own
    // thread. The default handler answers "ok" to everything.
    explicit CannedServer(Handler handler = {});
    ~CannedServer();  // stops: silent connections are closed, threads joined
    CannedServer(const CannedServer&) = delete;
    CannedServer& operator=(const CannedServer&) = delete;

    int port() const;
    std::string host() const;                        // "127.0.0.1:<port>"
    std::string url(std::string_view target) const;  // "http://127.0.0.1:<port>" + target

    void sethandler(Handler handler);
    // Every complete request so far, in arrival order.
    std::vector<CannedRequest> requests() const;
    std::size_t requestcount() const;
    // Connections accepted so far, including those whose request never completed.
    std::size_t connectioncount() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

// A loopback port where a socket is bound but does not listen, so connecting is refused at
// once. Held for the object's life so nothing else can take the port.
class RefusingPort {
  public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int port() const { return port_; }
    std::string host() const;  // "127.0.0.1:<port>"

  private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace vantrel::testing
