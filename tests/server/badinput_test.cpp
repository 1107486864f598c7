// Requests no client should send: each gets a well-formed refusal and changes nothing.
#include <gmock/gmock.h>

#include "protocol/reportcodes.h"
#include "servicefixture.h"

namespace vantrel::server::testing {
namespace {

namespace paths = protocol::paths;

// BadInput opens its own read-only connection to the database, so it can compare the stored state
// before and after requests without going through the service.
class BadInput : public ServiceTest {
  protected:
    std::string text(const std::string& sql) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(options.database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* stmt = nullptr;
        std::string value = "<none>";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
            value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return value;
    }
    // Every row that a request could change.
    std::string snapshot() {
        // Each account and card is folded into one string made of all the fields a request could
        // alter, so any changed value shows up as a difference; the row counts catch rows inserted
        // into or deleted from the other tables.
        return text(
                   "SELECT group_concat(name || pwhash || viewtoken || checkcode || expires || "
                   "quota || used || maxonline || enabled, ';') FROM accounts") +
               text("SELECT group_concat(cardid || COALESCE(usedby, '-'), ';') FROM cards") +
               text("SELECT COUNT(*) || '/' || COUNT(*) FROM sessions") +
               text("SELECT COUNT(*) FROM issued") + text("SELECT COUNT(*) FROM profiles") +
               text("SELECT COUNT(*) FROM lines");
    }
};

// Case pairs an endpoint path and a raw body with the exact reply body the test expects.
struct Case {
    std::string_view path;
    std::string body;
    std::string reply;
};

TEST_F(BadInput, MalformedFormsAreRefusedWithoutAnyChange) {
    // The sign-in check is addressed by its stem plus a language suffix; the date check uses the
    // "_en.php" variant.
    const std::string user = std::string(paths::usercheckstem) + ".php";
    const std::string date = std::string(paths::datecheckstem) + "_en.php";
    // report is a status body without onlinetime, so each case below appends its own, possibly
    // bad, onlinetime.
    const std::string report =
        "serverip=127.0.0.21&userpeerip=127.0.0.1&clientip=10.0.0.2&uniqueid=42&username=demo"
        "&xmitdata=1&recvdata=2";
    // The cases include repeated, missing or unnamed fields, broken or cut percent escapes, bytes
    // that are not UTF-8, SQL-looking text, and numbers that are negative, in exponent form or
    // beyond 64 bits; xmitdata 4294967296 is 2^32, one past the 32-bit unsigned range. Top-up
    // requests with SQL text in the card id or user name get the codes "2" and "1" rather than
    // "error".
    const Case cases[] = {
        {user, "UserID=demo&Upassword=demo1234&UserID=demo", "error"},  // repeated
        {user, "UserID=demo", "error"},                                 // missing
        {user, "UserID=demo&Upassword=demo%ZZ1234", "error"},           // bad escape
        {user, "UserID=demo&Upassword=demo1234%", "error"},             // cut escape
        {user, "UserID=de%FFmo&Upassword=demo1234", "error"},           // not UTF-8
        {user, "UserID=demo\xC3&Upassword=demo1234", "error"},          // raw non-UTF-8
        {user, "UserID=demo'--&Upassword=x' OR '1'='1", "error"},       // SQL
        {user, "UserID=demo&Upassword", "error"},                       // piece without "="
        {user, "", "error"},
        {user, "=demo&Upassword=demo1234", "error"},
        {date, "UserID=demo&Upassword=demo1234&Upassword=demo1234", "error"},
        {date, "UserID=%27%20OR%201%3D1%20--&Upassword=x", "error"},
        {paths::ipcheck, "serverip=127.0.0.21&username=demo&Upassword=demo1234", "error"},
        {paths::ipcheck,
         "serverip=127.0.0.21&username=demo&Upassword=demo1234&checkcode=1&checkcode=2", "error"},
        {paths::ipcheck, "serverip=127.0.0.21' OR '1'='1&username=demo&Upassword=x&checkcode=x",
         "error"},
        {paths::statuscheck, report + "&onlinetime=-5", "error"},
        {paths::statuscheck, report + "&onlinetime=1e5", "error"},
        {paths::statuscheck, report + "&onlinetime=99999999999999999999", "error"},
        {paths::statuscheck,
         "serverip=127.0.0.21&userpeerip=127.0.0.1&clientip=10.0.0.2&uniqueid=42&username=demo"
         "&xmitdata=4294967296&recvdata=2&onlinetime=5",
         "error"},
        {paths::statuscheck,
         "serverip=127.0.0.21&userpeerip=127.0.0.1&clientip=10.0.0.2&uniqueid=4'2&username=demo"
         "&xmitdata=1&recvdata=2&onlinetime=5",
         "error"},
        {paths::statuscheck,
         "serverip=127.0.0.21&userpeerip=127.0.0.1&clientip=10.0.0.2&uniqueid=&username=demo"
         "&xmitdata=1&recvdata=2&onlinetime=5",
         "error"},
        {paths::statuscheck,
         "serverip=127.0.0.21&userpeerip=127.0.0.1&clientip=10.0.0.2&uniqueid=42"
         "&username=demo' OR '1'='1&xmitdata=1&recvdata=2&onlinetime=5",
         "error"},
        {paths::statuscheck, report + "&onlinetime=5&onlinetime=6", "error"},
        {paths::stopcheck,
         "serverip=127.0.0.21&clientip=127.0.0.1&uniqueid=42&username=demo&xmitdata=1"
         "&recvdata=x&onlinetime=5",
         "error"},
        {paths::registration, "UserID=abc&Upassword=secret1&Upassword2=secret1", "error"},
        {paths::registration,
         "UserID=abc%27%3B&Upassword=secret1&Upassword2=secret1&User_True=x&User_Mobile=&"
         "Email_Address=&User_QQ=&User_Address=&usersid=&usermac=&userpcname=&userosname=",
         "error"},
        {paths::topup, "UserID=demo&Upassword=demo1234&mycardid=100001&mycardid=100001", "error"},
        {paths::topup,
         "UserID=demo&Upassword=demo1234&mycardid=100001' OR '1'='1&mycardpass=card1234", "2"},
        {paths::topup, "UserID=demo' --&Upassword=demo1234&mycardid=100001&mycardpass=card1234",
         "1"},
        {paths::password,
         "UserID=demo&UserID=demo&Upassword=demo1234&Upassword1=newpass1&Upassword2=newpass1",
         "error"},
        {paths::password, "UserID=demo&Upassword=demo1234&Upassword1=newpass1", "error"},
    };
    // The snapshot is taken once, so the final comparison covers every case together.
    const std::string before = snapshot();
    for (const Case& c : cases) {
        EXPECT_EQ(post(std::string(c.path), c.body), c.reply) << c.path << " " << c.body;
    }
    EXPECT_EQ(snapshot(), before);
    // After all the bad requests the service still answers the node check with a '|'-separated
    // reply.
    EXPECT_NE(get(std::string(paths::nodecheck)).find('|'), std::string::npos);
}

// Only url-encoded forms are read; a valid form sent as text/plain, JSON or multipart is refused
// like any other bad body.
TEST_F(BadInput, BodiesThatAreNotFormsAreRefused) {
    const std::string user = std::string(paths::usercheckstem) + ".php";
    const std::string before = snapshot();
    EXPECT_EQ(post(user, "UserID=demo&Upassword=demo1234", "text/plain"), "error");
    EXPECT_EQ(post(user, "{\"UserID\":\"demo\"}", "application/json"), "error");
    EXPECT_EQ(
        post(user,
             "--b\r\nContent-Disposition: form-data; name=\"UserID\"\r\n\r\ndemo\r\n--b--\r\n",
             "multipart/form-data; boundary=b"),
        "error");
    // Over the 64 KiB cap, with and without a length announced.
    std::string huge = "UserID=demo&Upassword=" + std::string(70000, 'a');
    // 70000 bytes is above the 65536-byte cap, and with a Content-Length header the service
    // answers 413.
    EXPECT_EQ(post(user, huge), "<status 413>");
    size_t sent = 0;
    // Without a length announced, the body is streamed in 4096-byte pieces until it is all sent,
    // and then the sink is closed.
    auto chunked = client->Post(
        user.c_str(),
        [&](size_t, httplib::DataSink& sink) {
            if (sent < huge.size()) {
                size_t n = std::min<size_t>(4096, huge.size() - sent);
                sink.write(huge.data() + sent, n);
                sent += n;
            } else {
                sink.done();
            }
            return true;
        },
        "application/x-www-form-urlencoded");
    // The service may stop reading and close before the client has sent everything.
    if (chunked) {
        // The status is checked only when a reply came back, because the service may close the
        // connection before the upload ends.
        EXPECT_EQ(chunked->status, 413);
    }
    // Just under the cap is read whole; a field the endpoint does not know is ignored.
    EXPECT_EQ(
        post(user, "UserID=demo&Upassword=demo1234&x=" + std::string(60000, 'a')).substr(0, 3),
        "到");
    // A successful sign-in check writes nothing either.
    EXPECT_EQ(snapshot(), before);
    // A method the endpoint does not take.
    EXPECT_EQ(get(std::string(paths::statuscheck)), "<status 404>");
    EXPECT_EQ(get(std::string(paths::nodecheck)).empty(), false);
}

// Registration percent-decodes User_True and stores the SQL text verbatim; the accounts table
// still exists and holds 2 rows.
TEST_F(BadInput, SqlTextInValuesIsStoredAsText) {
    const std::string drop = "x'); DROP TABLE accounts; --";
    EXPECT_EQ(post(std::string(paths::registration),
                   "UserID=robert1&Upassword=secret1&Upassword2=secret1&User_True=x%27%29%3B%20"
                   "DROP%20TABLE%20accounts%3B%20--&User_Mobile=&Email_Address=&User_QQ=&"
                   "User_Address=&usersid=&usermac=&userpcname=&userosname="),
              "ok");
    EXPECT_EQ(text("SELECT truename FROM profiles"), drop);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM accounts"), 2);
}

}  // namespace
}  // namespace vantrel::server::testing
