// The libcurl HTTP layer against a scripted server on loopback: what goes on the wire,
// how the read time-out is measured, the body limit, code pages, and every failure path.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/http/http.h"
#include "platform/platform.h"
#include "support/cannedserver.h"

namespace vantrel {
namespace {

using platform::FormFields;
using platform::HttpError;
using testing::CannedReply;
using testing::CannedRequest;
using testing::CannedServer;
using testing::RefusingPort;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Milliseconds elapsed on the steady clock since start.
long long msince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A reply whose head goes at once and whose body bytes come `delay` apart.
CannedReply trickled(const std::string& body, std::chrono::milliseconds delay) {
    CannedReply r = CannedReply::text(body);
    // All reply bytes minus the body length is the length of the head, so trickling starts exactly
    // where the body begins.
    r.trickleat = r.bytes.size() - body.size();
    r.bytedelay = delay;
    return r;
}

// Each test gets a UTF-8 curl layer and its own canned server on loopback.
class HttpTest : public ::testing::Test {
  protected:
    std::unique_ptr<platform::Http> http = platform::makecurlhttp("UTF-8");
    CannedServer server;
};

// The body comes back unchanged, CRLF and non-ASCII included. The request line keeps the double
// ampersand. A GET sends no cookie, no content type and no body.
TEST_F(HttpTest, GetSendsTheCallersAgentAndReturnsTheBody) {
    server.sethandler([](const CannedRequest&) { return CannedReply::text("line one\r\nтwo"); });
    EXPECT_EQ(http->get(server.url("/a/b.php?x=1&&y=2"), 1000, "agent/1"), "line one\r\nтwo");

    ASSERT_EQ(server.requestcount(), 1u);
    CannedRequest r = server.requests()[0];
    EXPECT_EQ(r.head.substr(0, r.head.find("\r\n")), "GET /a/b.php?x=1&&y=2 HTTP/1.1");
    EXPECT_EQ(r.header("User-Agent"), "agent/1");
    EXPECT_EQ(r.header("Host"), server.host());
    EXPECT_FALSE(r.hasheader("Cookie"));
    EXPECT_FALSE(r.hasheader("Content-Type"));
    EXPECT_TRUE(r.body.empty());
}

// Fields keep the caller's order. Letters, digits and "-._~" pass unencoded, everything else is
// percent-encoded, and an empty value gives "aaa=". Posts always carry the fixed agent and Accept
// header shown, with a Content-Length that matches the body.
TEST_F(HttpTest, PostSendsTheFormInTheCallersOrderPercentEncoded) {
    server.sethandler([](const CannedRequest&) { return CannedReply::text("done"); });
    FormFields fields = {
        {"UserID", "a b"}, {"Upassword", "p&=+%?#/"}, {"checkcode", "Az09-._~"}, {"aaa", ""}};
    EXPECT_EQ(http->postform(server.url("/s/form.php"), fields, 1000), "done");

    ASSERT_EQ(server.requestcount(), 1u);
    CannedRequest r = server.requests()[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/s/form.php");
    EXPECT_EQ(r.body, "UserID=a%20b&Upassword=p%26%3D%2B%25%3F%23%2F&checkcode=Az09-._~&aaa=");
    EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(r.header("Content-Length"), std::to_string(r.body.size()));
    EXPECT_EQ(r.header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
    EXPECT_EQ(r.header("Accept"), "text/html, */*");
    EXPECT_EQ(r.header("Host"), server.host());
}

TEST_F(HttpTest, LongPostGoesInOneRequestWithoutExpect) {
    // A client that waits for "100 Continue" would stall on a server that never sends it.
    server.sethandler([](const CannedRequest&) { return CannedReply::text("ok"); });
    // A 5000-character value makes the body long enough to check that it arrives whole in one
    // request.
    std::string big(5000, 'x');
    EXPECT_EQ(http->postform(server.url("/p"), {{"v", big}}, 1000), "ok");
    CannedRequest r = server.requests().at(0);
    EXPECT_FALSE(r.hasheader("Expect"));
    EXPECT_EQ(r.body, "v=" + big);
}

// The GET follows a relative 302 and then an absolute 301 to a second server, keeping the caller's
// agent. The POST to the same start stops at the 302 with a status error.
TEST_F(HttpTest, GetFollowsRedirectsPostDoesNot) {
    CannedServer other([](const CannedRequest&) { return CannedReply::text("moved here"); });
    server.sethandler([&](const CannedRequest& r) {
        if (r.path() == "/first") return CannedReply::redirect("/second");
        if (r.path() == "/second") return CannedReply::redirect(other.url("/third"), 301);
        return CannedReply::text("wrong");
    });
    EXPECT_EQ(http->get(server.url("/first"), 1000, "ua"), "moved here");
    EXPECT_EQ(other.requests().at(0).header("User-Agent"), "ua");

    try {
        http->postform(server.url("/first"), {{"a", "1"}}, 1000);
        FAIL() << "a redirected POST must fail";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.kind(), HttpError::Kind::status);
        EXPECT_EQ(e.status(), 302);
    }
}

// /loop redirects to itself. The request count of maxredirects+1 is the first request plus that
// many follows before failing. A redirect to a file URL fails as well.
TEST_F(HttpTest, EndlessOrForeignRedirectsFail) {
    server.sethandler([&](const CannedRequest& r) {
        if (r.path() == "/file") return CannedReply::redirect("file:///etc/passwd");
        return CannedReply::redirect("/loop");
    });
    EXPECT_THROW(http->get(server.url("/loop"), 1000, "ua"), HttpError);
    EXPECT_EQ(server.requestcount(), static_cast<size_t>(platform::maxredirects + 1));
    EXPECT_THROW(http->get(server.url("/file"), 1000, "ua"), HttpError);
}

// --- failures: GET and POST alike raise HttpError, and nothing else -------------------

struct FailureCase {
    const char* name;
    std::function<CannedReply()> reply;
    HttpError::Kind kind;
};

// Runs the failure test once for each FailureCase below.
class HttpFailureTest : public HttpTest, public ::testing::WithParamInterface<FailureCase> {};

// Each failure must raise HttpError of the expected kind for both GET and POST, within 1500 ms.
// The message must contain neither the query token nor the password.
TEST_P(HttpFailureTest, BothShapesRaiseWithoutLeakingSecrets) {
    server.sethandler([](const CannedRequest&) { return GetParam().reply(); });
    auto check = [&](const std::function<void()>& call) {
        auto start = Clock::now();
        try {
            call();
            ADD_FAILURE() << GetParam().name << ": no error";
        } catch (const HttpError& e) {
            EXPECT_EQ(e.kind(), GetParam().kind) << GetParam().name << ": " << e.what();
            std::string what = e.what();
            EXPECT_EQ(what.find("s3cret"), std::string::npos) << what;
            EXPECT_EQ(what.find("tok3n"), std::string::npos) << what;
        }
        EXPECT_LT(msince(start), 1500) << GetParam().name;
    };
    check([&] { http->get(server.url("/g.php?viewstr=tok3n"), 1000, "ua"); });
    check([&] { http->postform(server.url("/p.php"), {{"Upassword", "s3cret"}}, 1000); });
    // Exactly one request per shape, so neither shape retries after a failure.
    EXPECT_EQ(server.requestcount(), 2u);
}

// A head that promises 100 body bytes, so a shorter or broken body is an incomplete transfer.
const std::string okhead = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n";

// A status outside the success range is a status error, even when the code itself is unknown.
// Garbage, a reset or an early close is a transfer error.
INSTANTIATE_TEST_SUITE_P(
    Replies, HttpFailureTest,
    ::testing::Values(
        FailureCase{"not found", [] { return CannedReply::text("nope", 404); },
                    HttpError::Kind::status},
        FailureCase{"server error", [] { return CannedReply::text("oops", 500); },
                    HttpError::Kind::status},
        FailureCase{"status outside the known range",
                    [] { return CannedReply::raw("HTTP/1.1 600 Odd\r\n\r\n"); },
                    HttpError::Kind::status},
        FailureCase{"binary garbage instead of HTTP",
                    [] { return CannedReply::raw(std::string("\x00\xff\x13\x88garbage\x01", 12)); },
                    HttpError::Kind::transfer},
        FailureCase{"reset after the request", [] { return CannedReply::reset(); },
                    HttpError::Kind::transfer},
        FailureCase{"closed without a reply", [] { return CannedReply::raw(""); },
                    HttpError::Kind::transfer},
        FailureCase{"reset in the body",
                    [] {
                        CannedReply r = CannedReply::raw(okhead + std::string(100, 'b'));
                        // The reset comes 10 bytes into the 100 promised body bytes.
                        r.resetafter = okhead.size() + 10;
                        return r;
                    },
                    HttpError::Kind::transfer},
        FailureCase{"closed early in the body",
                    [] { return CannedReply::raw(okhead + std::string(10, 'b')); },
                    HttpError::Kind::transfer}),
    [](const auto& tp) {
        std::string n;
        for (char c : std::string(tp.param.name))
            n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return n;
    });

// A refused port gives a connect error for both shapes, and the password never appears in the
// message.
TEST_F(HttpTest, RefusedConnectionRaisesConnect) {
    RefusingPort refused;
    std::string url = "http://" + refused.host() + "/x";
    for (int shape = 0; shape < 2; ++shape) {
        try {
            if (shape == 0) http->get(url, 1000, "ua");
            if (shape == 1) http->postform(url, {{"Upassword", "s3cret"}}, 1000);
            FAIL() << "no error";
        } catch (const HttpError& e) {
            EXPECT_EQ(e.kind(), HttpError::Kind::connect) << e.what();
            EXPECT_EQ(std::string(e.what()).find("s3cret"), std::string::npos);
        }
    }
}

// Text that is not a URL, a scheme other than http, and a URL with no host all fail with
// HttpError.
TEST_F(HttpTest, MalformedUrlRaisesHttpError) {
    EXPECT_THROW(http->get("not a url", 1000, "ua"), HttpError);
    EXPECT_THROW(http->get("ftp://127.0.0.1:1/x", 1000, "ua"), HttpError);
    EXPECT_THROW(http->postform("http://", {}, 1000), HttpError);
}

// --- the read time-out is the longest silence, not a limit on the whole transfer ---------

TEST_F(HttpTest, TrickleOfAByteASecondOutlastsATwoSecondReadTimeout) {
    // Three body bytes a second apart: no gap reaches 2000 ms, yet the whole reply takes about
    // three seconds.
    server.sethandler([](const CannedRequest&) { return trickled("abc", 1000ms); });
    auto start = Clock::now();
    EXPECT_EQ(http->get(server.url("/slow"), 2000, "ua"), "abc");
    EXPECT_GE(msince(start), 2900);  // longer than the time-out in total
}

TEST_F(HttpTest, SilenceLongerThanTheReadTimeoutFails) {
    struct Case {
        const char* name;
        CannedReply reply;
        std::uint32_t timeoutms;
    };
    // The head promises 100 bytes, only "abc" follows, and then the connection is held open
    // without closing.
    CannedReply midbody = CannedReply::raw(okhead + "abc");
    midbody.holdafter = true;
    CannedReply late = CannedReply::text("late");
    // The head comes 1500 ms late, which is past a 500 ms time-out.
    late.firstdelay = std::chrono::milliseconds(1500);
    const Case cases[] = {{"silent for 2 s under 2000 ms", CannedReply::silent(), 2000},
                          {"silent in the body", midbody, 500},
                          {"head later than the time-out", late, 500}};
    for (const Case& c : cases) {
        server.sethandler([&](const CannedRequest&) { return c.reply; });
        for (int shape = 0; shape < 2; ++shape) {
            auto start = Clock::now();
            try {
                if (shape == 0) http->get(server.url("/quiet"), c.timeoutms, "ua");
                if (shape == 1) http->postform(server.url("/quiet"), {{"a", "b"}}, c.timeoutms);
                ADD_FAILURE() << c.name << ": no error";
            } catch (const HttpError& e) {
                EXPECT_EQ(e.kind(), HttpError::Kind::timeout) << c.name << ": " << e.what();
            }
            long long ms = msince(start);
            // The error must come close to the time-out: no earlier than 50 ms before it and less
            // than 500 ms after it.
            EXPECT_GE(ms, c.timeoutms - 50) << c.name;
            EXPECT_LT(ms, c.timeoutms + 500) << c.name;
        }
    }
}

TEST_F(HttpTest, SilenceIsCountedFromTheLastRead) {
    // Five body bytes 300 ms apart under a 500 ms time-out: three times the time-out in
    // total, never more than 300 ms of silence.
    server.sethandler([&](const CannedRequest&) { return trickled("abcde", 300ms); });
    auto start = Clock::now();
    EXPECT_EQ(http->postform(server.url("/x"), {}, 500), "abcde");
    // Five gaps of 300 ms give at least 1500 ms in total; 1450 allows timer slack.
    EXPECT_GE(msince(start), 1450);
}

// --- body limit -------------------------------------------------------------------------

TEST_F(HttpTest, BodiesAboveEightMebibytesFail) {
    const std::string exact(platform::maxbodybytes, 'z');
    const std::string over(platform::maxbodybytes + 1, 'z');
    struct Case {
        const char* name;
        std::function<CannedReply()> reply;
        bool fits;
    };
    const Case cases[] = {
        {"sized, exactly the limit", [&] { return CannedReply::text(exact); }, true},
        {"sized, one byte over", [&] { return CannedReply::text(over); }, false},
        {"unsized, exactly the limit", [&] { return CannedReply::unsized(exact); }, true},
        {"unsized, one byte over", [&] { return CannedReply::unsized(over); }, false},
        {"chunked, one byte over", [&] { return CannedReply::chunked(over, 65536); }, false},
    };
    for (const Case& c : cases) {
        server.sethandler([&](const CannedRequest&) { return c.reply(); });
        if (c.fits) {
            // Only the length is compared, to avoid comparing two large strings.
            EXPECT_EQ(http->get(server.url("/big"), 5000, "ua").size(), exact.size()) << c.name;
            continue;
        }
        try {
            http->get(server.url("/big"), 5000, "ua");
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const HttpError& e) {
            EXPECT_EQ(e.kind(), HttpError::Kind::toolarge) << c.name << ": " << e.what();
        }
        EXPECT_THROW(http->postform(server.url("/big"), {}, 5000), HttpError) << c.name;
    }
}

// --- code pages ---------------------------------------------------------------------------

TEST(HttpCodePage, GbkRepliesFormsAndUrls) {
    // A GBK layer converts replies to UTF-8. It converts URLs and form values to GBK before
    // percent-encoding them.
    auto gbk = platform::makecurlhttp("GBK");
    const std::string nihao_gbk = "\xC4\xE3\xBA\xC3";
    CannedServer server([&](const CannedRequest&) {
        return CannedReply::text("\xD3\xC3\xBB\xA7:" + nihao_gbk);  // "用户:你好"
    });
    EXPECT_EQ(gbk->get(server.url("/l.php?viewuser=你 好"), 1000, "ua"), "用户:你好");
    EXPECT_EQ(gbk->postform(server.url("/p"), {{"UserID", "你好"}, {"x", "😀"}}, 1000), "用户:你好");
    auto requests = server.requests();
    // The space in the query is encoded as %20 between the converted characters.
    EXPECT_EQ(requests.at(0).target, "/l.php?viewuser=%C4%E3%20%BA%C3");
    // A character GBK lacks goes as "?", encoded.
    EXPECT_EQ(requests.at(1).body, "UserID=%C4%E3%BA%C3&x=%3F");
}

TEST(HttpCodePage, Utf8FormsAndUndecodableBytes) {
    auto utf8 = platform::makecurlhttp("UTF-8");
    CannedServer server([](const CannedRequest&) {
        return CannedReply::text(std::string("a\xFF\xFE\x00z\xE4\xBD", 7));
    });
    // Each unreadable byte becomes U+FFFD; a NUL stays; a cut sequence at the end is one.
    EXPECT_EQ(utf8->postform(server.url("/p"), {{"UserID", "你好"}}, 1000),
              std::string("a\uFFFD\uFFFD\0z\uFFFD", 12));
    // Under UTF-8 the form value is percent-encoded from its UTF-8 bytes.
    EXPECT_EQ(server.requests().at(0).body, "UserID=%E4%BD%A0%E5%A5%BD");
}

// An empty code page is taken from the locale when the layer is made. LC_ALL is set to C only
// around creation and restored at once, and a C locale reads replies as UTF-8.
TEST(HttpCodePage, PosixLocaleReadsAsUtf8) {
    const char* saved = std::getenv("LC_ALL");
    std::string keep = saved ? saved : "";
    setenv("LC_ALL", "C", 1);
    auto http = platform::makecurlhttp("");
    if (saved) {
        setenv("LC_ALL", keep.c_str(), 1);
    } else {
        unsetenv("LC_ALL");
    }
    CannedServer server([](const CannedRequest&) { return CannedReply::text("你好"); });
    EXPECT_EQ(http->get(server.url("/"), 1000, "ua"), "你好");
}

TEST(HttpCodePage, UnknownCodePageIsRefused) {
    EXPECT_TRUE(platform::codepageavailable(""));
    EXPECT_TRUE(platform::codepageavailable("GBK"));
    EXPECT_TRUE(platform::codepageavailable("CP936"));
    EXPECT_FALSE(platform::codepageavailable("NO-SUCH-PAGE"));
    // An unknown code page makes the factory throw invalid_argument instead of returning a layer.
    EXPECT_THROW(platform::makecurlhttp("NO-SUCH-PAGE"), std::invalid_argument);
}

TEST(HttpPlatform, SimulatedModeCarriesTheRealLayer) {
    // The demo runs simulated and still talks to the reference service on loopback.
    platform::PlatformSettings settings;
    settings.mode = platform::PlatformSettings::Mode::simulated;
    settings.codepage = "GBK";
    // Simulated mode still builds a real HTTP layer that honours the configured code page, so a
    // GBK reply comes back as UTF-8.
    platform::Platform p = platform::makeplatform(settings);
    ASSERT_TRUE(p.http);
    CannedServer server([](const CannedRequest&) { return CannedReply::text("\xC4\xE3"); });
    EXPECT_EQ(p.http->get(server.url("/"), 1000, "ua"), "你");
}

}  // namespace
}  // namespace vantrel
