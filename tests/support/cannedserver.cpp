/*
 * Runs a scripted HTTP/1.1 server for tests on a loopback port. One acceptor thread starts a
 * thread per connection; each of these reads one request, records it, asks the handler for a
 * CannedReply and plays it out with the delays, cuts and resets it asks for. The handler, the
 * recorded requests and the connection threads sit in a shared State behind one mutex, beside an
 * atomic count of accepted sockets. A pipe is the stop signal: every blocking wait polls its read
 * end, so one byte written by the destructor wakes all threads before they are joined.
 * RefusingPort binds a loopback port without listening, so connections to it are refused.
 */
#include "support/cannedserver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace vantrel::testing {

namespace {

// Compares byte by byte, ignoring letter case. The unsigned char casts keep bytes above 127 from
// reaching tolower as negative values.
bool sameletters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Spaces and tabs go at the front, and carriage returns also go at the end; " text/html\r" gives
// "text/html", and an all-blank string gives empty.
std::string trimmed(std::string_view s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return std::string(s.substr(b, e - b + 1));
}

// Largest request the server reads; anything longer is dropped unanswered.
constexpr size_t maxrequest = 1 << 20;

}  // namespace

std::string CannedRequest::query() const {
    size_t q = target.find('?');
    return q == std::string::npos ? std::string() : target.substr(q + 1);
}

std::string CannedRequest::header(std::string_view name) const {
    for (const auto& [n, v] : headers) {
        if (sameletters(n, name)) return v;
    }
    return {};
}

bool CannedRequest::hasheader(std::string_view name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return sameletters(h.first, name); });
}

// Content-Length counts body bytes. extraheaders is inserted verbatim, so each header in it must
// already end in \r\n.
CannedReply CannedReply::text(std::string body, int status, std::string_view extraheaders) {
    CannedReply r;
    r.bytes = "HTTP/1.1 " + std::to_string(status) +
              " Canned\r\nContent-Length: " + std::to_string(body.size()) +
              "\r\nContent-Type: text/html\r\n" + std::string(extraheaders) +
              "Connection: close\r\n\r\n" + body;
    return r;
}

CannedReply CannedReply::unsized(std::string body) {
    return raw("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n" + body);
}

CannedReply CannedReply::chunked(const std::string& body, size_t chunk) {
    static const char hex[] = "0123456789abcdef";
    std::string out = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    for (size_t at = 0; at < body.size(); at += chunk) {
        size_t n = std::min(chunk, body.size() - at);
        std::string size;
        // The chunk size is written in lowercase hex without leading zeros, built from the low
        // nibble up: a 26-byte chunk gives "1a". The last chunk may be shorter, and the zero-size
        // chunk ends the body.
        for (size_t v = n; v; v >>= 4) size.insert(size.begin(), hex[v & 15]);
        out += size + "\r\n";
        out.append(body, at, n);
        out += "\r\n";
    }
    out += "0\r\n\r\n";
    return raw(std::move(out));
}

CannedReply CannedReply::redirect(std::string location, int status) {
    return text("", status, "Location: " + location + "\r\n");
}

CannedReply CannedReply::raw(std::string bytes) {
    CannedReply r;
    r.bytes = std::move(bytes);
    return r;
}

CannedReply CannedReply::silent() {
    CannedReply r;
    r.kind = Kind::silent;
    return r;
}

CannedReply CannedReply::reset() {
    CannedReply r;
    r.kind = Kind::reset;
    return r;
}

struct CannedServer::State {
    int listenfd = -1;
    int stoppipe[2] = {-1, -1};
    int port = 0;
    std::thread acceptor;

    // Guards handler, requests and connections. accepted is atomic instead, because
    // connectioncount reads it without the lock.
    mutable std::mutex mutex;
    Handler handler;
    std::vector<CannedRequest> requests;
    std::vector<std::thread> connections;
    std::atomic<size_t> accepted{0};

    // Waits up to `ms` (negative: for ever) for the server to stop or, when `fd` is given,
    // for it to become readable or writable as `events` asks. True when stopping.
    bool wait(int ms, int fd = -1, short events = 0) const {
        // The stop byte is never read, so once it is written every later wait reports stopping.
        // With a negative fd only the pipe is polled, which makes this a sleep that ends early on
        // stop. A timeout returns false.
        pollfd p[2] = {{stoppipe[0], POLLIN, 0}, {fd, events, 0}};
        int n = poll(p, fd >= 0 ? 2 : 1, ms);
        return n > 0 && (p[0].revents & POLLIN);
    }

    // SO_LINGER on with a zero time makes close drop unsent data and send a reset instead of an
    // orderly finish.
    static void abortiveclose(int fd) {
        linger l{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        close(fd);
    }

    // Reads one request; false when the client went away or the server stops first.
    bool readrequest(int fd, CannedRequest& req) const {
        std::string data;
        size_t headend = std::string::npos;
        size_t need = 0;
        char buf[4096];
        while (true) {
            // The whole buffer is searched for the blank line until it appears. need is the head,
            // plus four bytes for the blank line, plus Content-Length: a 120-byte head with
            // Content-Length 10 gives 134. Bytes past need are ignored.
            if (headend == std::string::npos) {
                headend = data.find("\r\n\r\n");
                if (headend != std::string::npos) {
                    req.head = data.substr(0, headend);
                    parsehead(req);
                    std::string length = req.header("Content-Length");
                    need = headend + 4 + (length.empty() ? 0 : std::stoul(length));
                }
            }
            if (headend != std::string::npos && data.size() >= need) break;
            // The size check runs before each read, so the buffer can pass maxrequest by up to one
            // read before the request is dropped.
            if (data.size() > maxrequest) return false;
            if (wait(-1, fd, POLLIN)) return false;
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return false;
            data.append(buf, static_cast<size_t>(n));
        }
        req.body = data.substr(headend + 4, need - headend - 4);
        return true;
    }

    static void parsehead(CannedRequest& req) {
        size_t lineend = req.head.find("\r\n");
        std::string first = req.head.substr(0, lineend);
        size_t s1 = first.find(' ');
        // The request line is split at its first two spaces. Header lines without a colon are
        // skipped, and values are trimmed while names are kept as sent.
        size_t s2 = first.find(' ', s1 == std::string::npos ? s1 : s1 + 1);
        req.method = first.substr(0, s1);
        if (s1 != std::string::npos) req.target = first.substr(s1 + 1, s2 - s1 - 1);
        size_t at = lineend == std::string::npos ? req.head.size() : lineend + 2;
        while (at < req.head.size()) {
            size_t end = req.head.find("\r\n", at);
            if (end == std::string::npos) end = req.head.size();
            std::string line = req.head.substr(at, end - at);
            size_t colon = line.find(':');
            if (colon != std::string::npos) {
                req.headers.emplace_back(line.substr(0, colon), trimmed(line.substr(colon + 1)));
            }
            at = end + 2;
        }
    }

    // Sends `data` whole; false when the client went away or the server stops.
    bool sendall(int fd, std::string_view data) const {
        while (!data.empty()) {
            if (wait(-1, fd, POLLOUT)) return false;
            // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
            // MSG_DONTWAIT is used because poll already reported the socket writable.
            ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            // EAGAIN or EINTR retries after another poll; zero or any other error means the client
            // is gone.
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) return false;
            data.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }

    void serve(int fd) {
        CannedRequest req;
        // An incomplete request is closed without being recorded, but it still counts in
        // connectioncount.
        if (!readrequest(fd, req)) {
            close(fd);
            return;
        }
        CannedReply reply;
        {
            // Recording and choosing the reply share one lock, so handlers must not call the
            // server's locking members. Without a handler, every request gets a 200 "ok".
            std::lock_guard lock(mutex);
            requests.push_back(req);
            reply = handler ? handler(req) : CannedReply::text("ok");
        }
        switch (reply.kind) {
            case CannedReply::Kind::silent:
                // Hold until the server stops or the client gives up.
                while (!wait(-1, fd, POLLIN)) {
                    char buf[256];
                    if (recv(fd, buf, sizeof buf, 0) <= 0) break;
                }
                close(fd);
                return;
            case CannedReply::Kind::reset:
                abortiveclose(fd);
                return;
            case CannedReply::Kind::respond:
                break;
        }
        // The first delay is a stop-aware sleep; a stop during it closes the socket without
        // sending anything.
        if (reply.firstdelay.count() > 0 && wait(static_cast<int>(reply.firstdelay.count()))) {
            close(fd);
            return;
        }
        std::string_view bytes = reply.bytes;
        // resetafter cuts what is sent: with resetafter 10 on a 50-byte reply, 10 bytes go out and
        // then the connection is reset.
        if (reply.resetafter < bytes.size()) bytes = bytes.substr(0, reply.resetafter);
        bool ok = true;
        if (reply.bytedelay.count() == 0) {
            ok = sendall(fd, bytes);
        } else {
            // Bytes before trickleat go in one send, then each remaining byte waits bytedelay
            // first. With the default of 1, only the first byte goes without delay, and a
            // trickleat beyond the size sends everything at once.
            size_t at = std::min(reply.trickleat, bytes.size());
            ok = sendall(fd, bytes.substr(0, at));
            for (size_t i = at; ok && i < bytes.size(); ++i) {
                if (wait(static_cast<int>(reply.bytedelay.count()))) ok = false;
                if (ok) ok = sendall(fd, bytes.substr(i, 1));
            }
        }
        // The reset happens only when the reply was actually cut. A resetafter equal to or past
        // the size ends normally.
        if (ok && reply.resetafter < reply.bytes.size()) {
            abortiveclose(fd);
            return;
        }
        // Reads and discards until the client closes or the server stops.
        if (ok && reply.holdafter) {
            while (!wait(-1, fd, POLLIN)) {
                char buf[256];
                if (recv(fd, buf, sizeof buf, 0) <= 0) break;
            }
        }
        // Shutting the write side first gives the client an orderly end of stream after the last
        // byte.
        shutdown(fd, SHUT_WR);
        close(fd);
    }

    void acceptloop() {
        while (!wait(-1, listenfd, POLLIN)) {
            int fd = accept4(listenfd, nullptr, nullptr, SOCK_CLOEXEC);
            // A failed accept is retried. Each accepted socket's thread is stored under the lock
            // so the destructor can join it.
            if (fd < 0) continue;
            ++accepted;
            std::lock_guard lock(mutex);
            connections.emplace_back([this, fd] { serve(fd); });
        }
    }
};

CannedServer::CannedServer(Handler handler) : state_(std::make_shared<State>()) {
    State& s = *state_;
    s.handler = std::move(handler);
    // The stop pipe exists before any thread waits on it. Binding port 0 lets the system pick a
    // port, which getsockname then reads back.
    if (pipe2(s.stoppipe, O_CLOEXEC) != 0) throw std::runtime_error("canned server: pipe");
    s.listenfd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (s.listenfd < 0 || bind(s.listenfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(s.listenfd, 64) != 0 ||
        getsockname(s.listenfd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        throw std::runtime_error("canned server: cannot listen on 127.0.0.1");
    }
    s.port = ntohs(addr.sin_port);
    // The acceptor starts last, once the listener and port are set.
    s.acceptor = std::thread([&s] { s.acceptloop(); });
}

CannedServer::~CannedServer() {
    State& s = *state_;
    char one = 1;
    // The stop byte wakes every wait. The acceptor is joined before the threads are taken, so no
    // thread is added after the swap.
    [[maybe_unused]] ssize_t n = write(s.stoppipe[1], &one, 1);
    s.acceptor.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(s.mutex);
        threads.swap(s.connections);
    }
    for (auto& t : threads) t.join();
    // The descriptors close only after every thread is joined, so no thread still polls them.
    close(s.listenfd);
    close(s.stoppipe[0]);
    close(s.stoppipe[1]);
}

int CannedServer::port() const {
    return state_->port;
}

std::string CannedServer::host() const {
    return "127.0.0.1:" + std::to_string(port());
}

std::string CannedServer::url(std::string_view target) const {
    return "http://" + host() + std::string(target);
}

void CannedServer::sethandler(Handler handler) {
    std::lock_guard lock(state_->mutex);
    state_->handler = std::move(handler);
}

std::vector<CannedRequest> CannedServer::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

size_t CannedServer::requestcount() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests.size();
}

size_t CannedServer::connectioncount() const {
    return state_->accepted;
}

// The socket is bound but never listens, so connections to its port are refused for as long as
// this object holds it.
RefusingPort::RefusingPort() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        throw std::runtime_error("refusing port: cannot bind on 127.0.0.1");
    }
    port_ = ntohs(addr.sin_port);
}

RefusingPort::~RefusingPort() {
    if (fd_ >= 0) close(fd_);
}

std::string RefusingPort::host() const {
    return "127.0.0.1:" + std::to_string(port_);
}

}  // namespace vantrel::testing
