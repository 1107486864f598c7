/*
 * Serves the account protocol over cpp-httplib in front of an AccountStore. AccountService::Impl
 * owns the options and the store; start() builds one httplib::Server per distinct requested port,
 * registers every route on each through routes(), which also calls forms() and pages(), binds them
 * and runs each accept loop on its own thread, while stop() stops and joins them under the same
 * lifecycle mutex. POST handlers go through formendpoint, which caps and collects the body, then
 * parse named fields, validate them, make one store call and map its outcome enum to a fixed reply
 * text. An exception inside any handler becomes an empty 503 instead of a reply word.
 */
#include "referenceservice.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "forms.h"
#include "protocol/reportcodes.h"
#include "protocol/scrambling.h"
#include "replytexts.h"

namespace vantrel::server {
namespace {

using httplib::Request;
using httplib::Response;

// Used both as each server's payload limit and by formendpoint's own streaming check.
constexpr size_t maxbody = 64 * 1024;
constexpr const char* plaintext = "text/plain; charset=utf-8";

// Protocol answers are always 200; success or failure is carried by the body text, and no-store
// keeps intermediaries from reusing an answer.
void reply(Response& res, std::string_view body) {
    res.status = 200;
    res.set_header("Cache-Control", "no-store");
    res.set_content(std::string(body), plaintext);
}

void logline(const std::string& text) {
    std::fprintf(stderr, "vantrel-service: %s\n", text.c_str());
}

// The form of a POST, or nullopt for anything that is not a well-formed urlencoded form.
std::optional<FormFields> formof(const Request& req, const std::string& body) {
    // A request without Content-Type is still parsed as a form; only a present header is checked.
    // The first 33 characters are exactly the length of the form type, so parameters after it such
    // as a charset are ignored and case does not matter.
    auto type = req.headers.find("Content-Type");
    if (type != req.headers.end()) {
        std::string t = type->second.substr(0, 33);
        for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (t != "application/x-www-form-urlencoded") return std::nullopt;
    }
    return FormFields::parse(body);
}

// Reads the raw target rather than the library's parsed parameters; everything after the first '?'
// is the query, and no '?' gives an empty view.
std::string_view queryof(const Request& req) {
    std::string_view target = req.target;
    size_t q = target.find('?');
    return q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
}

// One to maxlength ASCII digits, with no sign, space or empty value.
bool isdigits(std::string_view s, size_t maxlength) {
    return !s.empty() && s.size() <= maxlength &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An empty value passes; any control byte below 0x20 or more than 255 bytes fails.
bool shorttext(std::string_view s) {
    return s.size() <= 255 && std::none_of(s.begin(), s.end(), [](char c) {
               return static_cast<unsigned char>(c) < 0x20;
           });
}

// One to 64 ASCII letters or digits.
bool uniqueidtext(std::string_view s) {
    return !s.empty() && s.size() <= 64 && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

// Reads the counters of a report; false for anything that is not an unsigned decimal in range.
bool readcounters(const std::string& xmit, const std::string& recv, const std::string& online,
                  Report& r) {
    // The length caps keep stoll in range: 10 digits are at most 9999999999 and 18 digits stay
    // below the long long maximum. The counters are written into r before the 32-bit check, so a
    // false return can leave r partly filled; callers then reject the whole report.
    if (!isdigits(xmit, 10) || !isdigits(recv, 10) || !isdigits(online, 18)) return false;
    r.xmit = std::stoll(xmit);
    r.recv = std::stoll(recv);
    r.onlinetime = std::stoll(online);
    // Transfer counters must fit 32 bits: 4294967295 passes, 4294967296 fails. The online time
    // only has the 18-digit cap.
    return r.xmit <= 0xFFFFFFFFLL && r.recv <= 0xFFFFFFFFLL;
}

std::string base64twice(const std::string& text) {
    return protocol::base64encodetext(protocol::base64encodetext(text));
}

// Title and body are inserted as they are, with no escaping; only the fixed texts in pages() are
// passed in.
std::string page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title +
           "</title><style>body{font-family:sans-serif;margin:8px;color:#223;background:#f4f7fb}"
           "h1{font-size:18px;margin:4px 0}p{font-size:13px;margin:4px 0}</style></head><body>" +
           body + "</body></html>\n";
}

}  // namespace

struct AccountService::Impl {
    ServiceOptions options;
    AccountStore store;

    // requested is the configured port (0 for ephemeral); bound is the port actually taken, or -1
    // when binding failed; thread runs the server's accept loop.
    struct Listener {
        int requested = 0;
        int bound = 0;
        std::unique_ptr<httplib::Server> server;
        std::thread thread;
    };
    std::vector<Listener> listeners;
    // Starts as the configured ports in the constructor and is overwritten with the real ones by
    // start().
    ServicePorts bound;
    std::mutex lifecycle;
    bool running = false;

    // reportinterval is in milliseconds and the division truncates: the default 218000 gives 2 *
    // 218000 / 1000 + 60 = 496 seconds.
    explicit Impl(ServiceOptions o)
        : options(std::move(o)),
          store(options.database,
                StoreSettings{options.contract, options.strength, options.clock,
                              // Two missed periodic reports and a minute of slack.
                              2 * options.reportinterval / 1000 + 60, true}) {}

    std::string announced() const {
        if (!options.announcedhost.empty()) return options.announcedhost;
        if (options.bind == "0.0.0.0" || options.bind == "::" || options.bind.empty())
            return "127.0.0.1";
        return options.bind;
    }
    std::string mainhost() const { return announced() + ":" + std::to_string(bound.main); }

    std::string nodecheckreply(const Request& req) const {
        std::string bypass = options.bypassaddress.empty() ? announced() : options.bypassaddress;
        std::string download = options.downloadurl.empty()
                                   ? "http://" + mainhost() + "/zelclient73/download.htm"
                                   : options.downloadurl;
        // An empty peer address is replaced so the first field is never empty.
        std::string peer = req.remote_addr.empty() ? std::string("0.0.0.0") : req.remote_addr;
        return peer + "-" + bypass + "|" + options.latestversion + "-" + options.updateflag +
               "-0-" + std::to_string(options.reportinterval) + "|" + mainhost() + "|(" + download +
               ")|0";
    }

    void routes(httplib::Server& s);
    void forms(httplib::Server& s);
    void pages(httplib::Server& s);
};

// Wraps a handler: a failure inside (a database that cannot be written, say) is a 503 the
// client reads as "no reply", never a word that means something else.
template <class F>
httplib::Server::Handler guarded(F f) {
    // Only std::exception is caught. The 503 keeps its empty body because the error handler
    // installed in start() leaves 503 responses alone.
    return [f](const Request& req, Response& res) {
        try {
            f(req, res);
        } catch (const std::exception& e) {
            logline(std::string("request for ") + req.path + " failed: " + e.what());
            res.status = 503;
            res.set_content("", plaintext);
        }
    };
}

// A form endpoint: the handler reads the body itself, so the library neither parses it a
// second time nor holds more of it than the 64 KiB cap.
using FormHandler = std::function<void(const Request&, const std::string&, Response&)>;

httplib::Server::HandlerWithContentReader formendpoint(FormHandler f) {
    return [f = std::move(f)](const Request& req, Response& res,
                              const httplib::ContentReader& reader) {
        std::string body;
        // A missing Content-Length reads as 0, so the per-chunk check below is what enforces the
        // cap for such bodies.
        bool toolarge = req.get_header_value<uint64_t>("Content-Length") > maxbody;
        bool complete = false;
        // Multipart parts are read and discarded so the connection stays usable, then answered
        // with the error word as a 200.
        if (req.is_multipart_form_data()) {
            // Not a form the client sends: drained and refused like any malformed form.
            complete = !toolarge && reader([](const httplib::MultipartFormData&) { return true; },
                                           [](const char*, size_t) { return true; });
            // When the drain was cut short or the body announced was too large, control falls
            // through to the 413 or 400 below instead.
            if (complete) return reply(res, protocol::replyerror);
        } else if (!toolarge) {
            // Stops reading as soon as the body would pass the cap: with 60 KiB held, an 8 KiB
            // chunk makes 68 KiB, so the callback returns false, the read is incomplete and
            // toolarge makes it a 413.
            complete = reader([&](const char* data, size_t length) {
                if (body.size() + length > maxbody) {
                    toolarge = true;
                    return false;
                }
                body.append(data, length);
                return true;
            });
        }
        // Checked before complete, because an aborted oversized read is also incomplete and must
        // answer 413, not 400.
        if (toolarge) {
            res.status = 413;
            res.set_content("refused", plaintext);
            return;
        }
        if (!complete) {
            res.status = 400;
            res.set_content("refused", plaintext);
            return;
        }
        // Same failure handling as guarded, since this wrapper replaces it for form endpoints.
        try {
            f(req, body, res);
        } catch (const std::exception& e) {
            logline(std::string("request for ") + req.path + " failed: " + e.what());
            res.status = 503;
            res.set_content("", plaintext);
        }
    };
}

void AccountService::Impl::routes(httplib::Server& s) {
    namespace paths = protocol::paths;
    s.Get(std::string(paths::nodecheck),
          guarded([this](const Request& req, Response& res) { reply(res, nodecheckreply(req)); }));

    // Each language 1 to 3 gets its own variant of every path; the handlers capture the language
    // only to choose the reply text.
    for (int language : {1, 2, 3}) {
        s.Post(protocol::variantpath(paths::usercheckstem, language),
               formendpoint([this, language](const Request& req, const std::string& body,
                                             Response& res) {
                   auto form = formof(req, body);
                   // The values follow the order of the names given to require. An empty user ID
                   // is refused without touching the store; an empty password is left to signin to
                   // judge.
                   auto f = form ? form->require({"UserID", "Upassword"}) : std::nullopt;
                   if (!f || (*f)[0].empty()) return reply(res, protocol::replyerror);
                   SignInResult r = store.signin((*f)[0], (*f)[1]);
                   // Every SignIn value has a case; only an accepted sign-in builds a status text,
                   // from the account and the store's clock.
                   switch (r.result) {
                       case SignIn::wrong:
                           return reply(res, protocol::replyerror);
                       case SignIn::expired:
                           return reply(res, protocol::replyexpire);
                       case SignIn::usedup:
                           return reply(res, protocol::replyuseup);
                       case SignIn::accepted:
                           return reply(res, accountstatustext(language, r.account, store.now()));
                   }
               }));
        s.Post(protocol::variantpath(paths::datecheckstem, language),
               formendpoint(
                   [this, language](const Request& req, const std::string& body, Response& res) {
                       auto form = formof(req, body);
                       auto f = form ? form->require({"UserID", "Upassword"}) : std::nullopt;
                       if (!f || (*f)[0].empty()) return reply(res, protocol::replyerror);
                       SignInResult r = store.signin((*f)[0], (*f)[1]);
                       switch (r.result) {
                           case SignIn::wrong:
                               return reply(res, protocol::replyerror);
                           case SignIn::expired:
                               return reply(res, protocol::replyexpire);
                           case SignIn::usedup:
                               return reply(res, protocol::replyuseup);
                           case SignIn::accepted:
                               return reply(res, daysleftext(language, r.account, store.now()));
                       }
                   }));
        // Any missing parameter or unknown viewer gives an empty 200 body rather than the error
        // word. Note that viewuser, the second value, is passed to linesfor first.
        auto linelist = guarded([this, language](const Request& req, Response& res) {
            // The client joins the two parameters with "&&"; the empty piece is skipped.
            auto query = FormFields::parse(queryof(req));
            auto f = query ? query->require({"viewstr", "viewuser"}) : std::nullopt;
            if (!f) return reply(res, "");
            auto lines = store.linesfor((*f)[1], (*f)[0]);
            if (!lines) return reply(res, "");
            reply(res, linelisttext(language, *lines, options.contract));
        });
        // The same handler object serves both the list path and the refresh path.
        s.Get(protocol::variantpath(paths::lineliststem, language), linelist);
        s.Get(protocol::variantpath(paths::refreshstem, language), linelist);
    }
    forms(s);
    pages(s);
}

void AccountService::Impl::forms(httplib::Server& s) {
    namespace paths = protocol::paths;
    // The issue call receives serverip, username and checkcode in that order.
    s.Post(std::string(paths::ipcheck),
           formendpoint([this](const Request& req, const std::string& body, Response& res) {
               auto form = formof(req, body);
               auto f = form ? form->require({"serverip", "username", "Upassword", "checkcode"})
                             : std::nullopt;
               if (!f) return reply(res, protocol::replyerror);
               IssueResult r = store.issue((*f)[0], (*f)[1], (*f)[3]);
               // Refused gives the error word and own gives the fixed code for using the account's
               // own credentials. A pair is the name base64-encoded twice, the separator, and the
               // password scrambled with the contract's password recipe.
               switch (r.kind) {
                   case IssueResult::Kind::refused:
                       return reply(res, protocol::replyerror);
                   case IssueResult::Kind::own:
                       return reply(res, protocol::owncredentialscode);
                   case IssueResult::Kind::pair:
                       return reply(
                           res,
                           base64twice(r.name) + std::string(protocol::issuedcredentialsseparator) +
                               protocol::scramble(r.password, options.contract.passwordrecipe()));
                   case IssueResult::Kind::nameonly:
                       // The client skips the first part but needs it present.
                       return reply(res, std::to_string(r.reference) +
                                             std::string(protocol::issuednameseparator) +
                                             base64twice(r.name));
               }
           }));

    s.Post(std::string(paths::statuscheck),
           formendpoint([this](const Request& req, const std::string& body, Response& res) {
               auto form = formof(req, body);
               auto f = form ? form->require({"serverip", "userpeerip", "clientip", "uniqueid",
                                              "username", "xmitdata", "recvdata", "onlinetime"})
                             : std::nullopt;
               // Validation happens before any field is copied into the report; readcounters has
               // already filled the counters. The username may be empty here and is left to the
               // store.
               Report r;
               if (!f || !shorttext((*f)[0]) || !shorttext((*f)[1]) || !shorttext((*f)[2]) ||
                   !uniqueidtext((*f)[3]) || !readcounters((*f)[5], (*f)[6], (*f)[7], r))
                   return reply(res, protocol::replyerror);
               r.serverip = (*f)[0];
               r.userpeerip = (*f)[1];
               r.clientip = (*f)[2];
               r.uniqueid = (*f)[3];
               r.username = (*f)[4];
               // Each ReportOutcome maps to its own reply word; only acknowledged answers "ok".
               switch (store.statusreport(r)) {
                   case ReportOutcome::acknowledged:
                       return reply(res, "ok");
                   case ReportOutcome::refused:
                       return reply(res, protocol::replyerror);
                   case ReportOutcome::toomanycomputers:
                       return reply(res, protocol::reporttoomanycomputers);
                   case ReportOutcome::expired:
                       return reply(res, protocol::reportexpired);
                   case ReportOutcome::usedup:
                       return reply(res, protocol::reportusedup);
               }
           }));

    s.Post(std::string(paths::stopcheck),
           formendpoint([this](const Request& req, const std::string& body, Response& res) {
               auto form = formof(req, body);
               auto f = form ? form->require({"serverip", "clientip", "uniqueid", "username",
                                              "xmitdata", "recvdata", "onlinetime"})
                             : std::nullopt;
               Report r;
               if (!f || !shorttext((*f)[0]) || !shorttext((*f)[1]) || !uniqueidtext((*f)[2]) ||
                   !readcounters((*f)[4], (*f)[5], (*f)[6], r))
                   return reply(res, protocol::replyerror);
               r.serverip = (*f)[0];
               r.userpeerip = (*f)[1];  // the stop report's clientip is the client's own address
               r.uniqueid = (*f)[2];
               r.username = (*f)[3];
               ReportOutcome o = store.stopreport(r);
               // Only a refused stop report gets the error word; every other outcome, including
               // expired or used up, answers "ok".
               reply(res, o == ReportOutcome::refused ? protocol::replyerror : "ok");
           }));

    s.Post(std::string(paths::registration),
           formendpoint([this](const Request& req, const std::string& body, Response& res) {
               auto form = formof(req, body);
               auto f =
                   form ? form->require({"UserID", "Upassword", "Upassword2", "User_True",
                                         "User_Mobile", "Email_Address", "User_QQ", "User_Address",
                                         "usersid", "usermac", "userpcname", "userosname"})
                        : std::nullopt;
               if (!f) return reply(res, protocol::replyerror);
               const auto& v = *f;
               // The twelve values go into the Registration aggregate in the order they were
               // required.
               Registration r{v[0], v[1], v[2], v[3], v[4],  v[5],
                              v[6], v[7], v[8], v[9], v[10], v[11]};
               // The casts come before the multiplication so large settings cannot overflow int:
               // 30000 days gives 2592000000 seconds. Defaults give 86400 seconds of validity and
               // 3600 seconds of usage.
               std::int64_t trial = static_cast<std::int64_t>(options.trialdays) * 86400;
               std::int64_t quota = static_cast<std::int64_t>(options.trialminutes) * 60;
               switch (store.registeraccount(r, options.registrationopen, trial, quota)) {
                   case RegisterOutcome::created:
                       return reply(res, "ok");
                   case RegisterOutcome::closed:
                       return reply(res, "1");
                   case RegisterOutcome::nametaken:
                       return reply(res, "2");
                   case RegisterOutcome::invalid:
                       return reply(res, protocol::replyerror);
               }
           }));

    s.Post(std::string(paths::topup),
           formendpoint([this](const Request& req, const std::string& body, Response& res) {
               auto form = formof(req, body);
               auto f = form ? form->require({"UserID", "Upassword", "mycardid", "mycardpass"})
                             : std::nullopt;
               // An empty user ID, card number or card password is refused here; the account
               // password is left to the store to check.
               if (!f || (*f)[0].empty() || (*f)[2].empty() || (*f)[3].empty())
                   return reply(res, protocol::replyerror);
               switch (store.topup((*f)[0], (*f)[1], (*f)[2], (*f)[3])) {
                   case TopUpOutcome::credited:
                       return reply(res, "ok");
                   case TopUpOutcome::wronguser:
                       return reply(res, "1");
                   case TopUpOutcome::wrongcard:
                       return reply(res, "2");
                   case TopUpOutcome::cardexpired:
                       return reply(res, "3");
                   case TopUpOutcome::invalid:
                       return reply(res, protocol::replyerror);
               }
           }));

    s.Post(std::string(paths::password),
           formendpoint([this](const Request& req, const std::string& body, Response& res) {
               auto form = formof(req, body);
               auto f = form ? form->require({"UserID", "Upassword", "Upassword1", "Upassword2"})
                             : std::nullopt;
               // Only an empty user ID is refused here; the three password values are all passed
               // to the store, which judges them.
               if (!f || (*f)[0].empty()) return reply(res, protocol::replyerror);
               switch (store.changepassword((*f)[0], (*f)[1], (*f)[2], (*f)[3])) {
                   case PasswordOutcome::changed:
                       return reply(res, "ok");
                   case PasswordOutcome::wronguser:
                       return reply(res, "1");
                   case PasswordOutcome::invalid:
                       return reply(res, protocol::replyerror);
               }
           }));
}

void AccountService::Impl::pages(httplib::Server& s) {
    namespace paths = protocol::paths;
    // Each page's text is built once at registration; every request sets a copy of it.
    auto html = [](std::string body) {
        return [body = std::move(body)](const Request&, Response& res) {
            res.set_content(body, "text/html; charset=utf-8");
        };
    };
    s.Get(std::string(paths::banner),
          html(page("Vantrel",
                    "<h1>Vantrel 加速器 · Vantrel VPN</h1>"
                    "<p>低延迟线路，一键连接。Low-latency lines, one click away.</p>")));
    s.Get(std::string(paths::notice),
          html(page("公告栏",
                    "<h1>公告栏 · Notices</h1><p>本服务为参考服务，仅用于演示与测试。</p>"
                    "<p>This is the reference service, for demos and tests.</p>")));
    s.Get(std::string(paths::maintop),
          html(page("Vantrel",
                    "<h1>欢迎使用 Vantrel · Welcome</h1>"
                    "<p>选择区域和线路后点击“启动连接”。Pick an area and a line, then "
                    "connect.</p>")));
    s.Get(std::string(paths::news),
          html(page("News", "<h1>新闻 · News</h1><p>新线路已上线。New lines are online.</p>")));
    // This path matches the default download address built in nodecheckreply.
    s.Get("/zelclient73/download.htm",
          html(page("Download",
                    "<h1>下载 · Download</h1>"
                    "<p>请向服务商索取最新客户端。Ask your provider for the newest "
                    "client.</p>")));
}

AccountService::AccountService(ServiceOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {
    // Copies the configured ports so ports() answers before start() has bound anything.
    impl_->bound = impl_->options.ports;
}

// Stopping here joins the listener threads before the servers and store they use are destroyed.
AccountService::~AccountService() {
    stop();
}

// Holds the lifecycle mutex for the whole start, so a concurrent stop() waits until every loop is
// running.
void AccountService::start() {
    std::lock_guard lock(impl_->lifecycle);
    if (impl_->running) return;
    Impl& m = *impl_;
    // Options are checked before any socket is opened; the first problem becomes the exception
    // text.
    auto problems = checkoptions(m.options);
    if (!problems.empty()) throw std::runtime_error(problems.front());

    // Pointers to the four port members in a fixed order, so one loop can build listeners and
    // another can copy bound ports back field by field.
    int ServicePorts::*const fields[] = {&ServicePorts::nodecheck, &ServicePorts::backup,
                                         &ServicePorts::account, &ServicePorts::main};
    std::vector<size_t> listenerof;  // per field, index into listeners
    m.listeners.clear();
    for (auto field : fields) {
        int port = m.options.ports.*field;
        size_t index = m.listeners.size();
        // Equal non-zero ports share one listener; a zero port always gets its own. Ports 8006,
        // 8005, 8000, 8000 give three listeners with account and main both at index 2, while
        // ephemeral() gives four listeners on four ports.
        for (size_t i = 0; i < m.listeners.size(); ++i) {
            if (port != 0 && m.listeners[i].requested == port) index = i;
        }
        if (index == m.listeners.size()) {
            Impl::Listener l;
            l.requested = port;
            l.server = std::make_unique<httplib::Server>();
            int workers = m.options.workers;
            // Each listener gets a pool of `workers` request threads, created by the factory the
            // server calls.
            l.server->new_task_queue = [workers] {
                return new httplib::ThreadPool(static_cast<size_t>(workers));
            };
            l.server->set_payload_max_length(maxbody);
            l.server->set_keep_alive_max_count(10000);
            l.server->set_tcp_nodelay(true);
            l.server->set_read_timeout(5, 0);
            l.server->set_write_timeout(5, 0);
            // Fills only empty error bodies, so a handler's own text stays and the 503 from a
            // failed handler stays empty.
            l.server->set_error_handler([](const Request&, Response& res) {
                if (res.body.empty() && res.status != 503) {
                    res.set_content(res.status == 404 ? "not found" : "refused", plaintext);
                }
            });
            m.routes(*l.server);
            // An ephemeral bind returns the chosen port or -1; a fixed bind returns success,
            // mapped here to the port or -1.
            if (port == 0) {
                l.bound = l.server->bind_to_any_port(m.options.bind);
            } else {
                l.bound = l.server->bind_to_port(m.options.bind, port) ? port : -1;
            }
            // No thread has run any listener yet, so clearing the vector discards every server
            // built so far before the exception leaves.
            if (l.bound <= 0) {
                m.listeners.clear();
                throw std::runtime_error("cannot listen on " + m.options.bind + ":" +
                                         std::to_string(port));
            }
            m.listeners.push_back(std::move(l));
        }
        listenerof.push_back(index);
    }
    // Listeners that were shared give the same bound port to each field that maps to them.
    for (size_t i = 0; i < std::size(fields); ++i) {
        m.bound.*fields[i] = m.listeners[listenerof[i]].bound;
    }
    for (auto& l : m.listeners) {
        httplib::Server* server = l.server.get();
        // The raw pointer stays valid because the server lives in its unique_ptr until stop()
        // clears the listeners after joining this thread.
        l.thread = std::thread([server] { server->listen_after_bind(); });
    }
    // stop() only reaches a server that has entered its accept loop.
    for (auto& l : m.listeners) {
        while (!l.server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Set only after every loop is accepting, so stop() never runs against a half-started service.
    m.running = true;
}

void AccountService::stop() {
    std::lock_guard lock(impl_->lifecycle);
    if (!impl_->running) return;
    // Every server is told to stop before any join, so the shutdowns proceed together rather than
    // one after another.
    for (auto& l : impl_->listeners) l.server->stop();
    for (auto& l : impl_->listeners) {
        if (l.thread.joinable()) l.thread.join();
    }
    impl_->listeners.clear();
    impl_->running = false;
}

ServicePorts AccountService::ports() const {
    return impl_->bound;
}

std::string AccountService::mainhost() const {
    return impl_->mainhost();
}

std::string AccountService::hostfor(int port) const {
    std::string host = impl_->options.bind;
    if (host == "0.0.0.0" || host.empty()) host = "127.0.0.1";
    return host + ":" + std::to_string(port);
}

AccountStore& AccountService::store() {
    return impl_->store;
}

const ServiceOptions& AccountService::options() const {
    return impl_->options;
}

void seeddemo(AccountStore& store, const ServiceOptions& o) {
    // Each part is added only when missing, so running it at every start adds nothing twice; the
    // demo account is valid for 365 * 86400 = 31536000 seconds from the store's clock.
    if (!store.account(o.demouser)) {
        NewAccount a;
        a.name = o.demouser;
        a.password = o.demopassword;
        a.expires = store.now() + 365LL * 86400;
        a.maxonline = 2;
        store.addaccount(a);
    }
    if (!store.haslines()) {
        // Copies its arguments into one LineInfo and adds it, so each call below is one line in
        // the store.
        auto line = [&](const char* area, const char* areaen, const char* areatw, const char* name,
                        const char* address, const char* rate, const char* marknum,
                        const char* l2tp, const char* mode, const char* modekey,
                        CredentialForm form) {
            LineInfo l;
            l.area = area;
            l.areaen = areaen;
            l.areatw = areatw;
            l.name = name;
            l.address = address;
            l.onlinerate = rate;
            l.marknum = marknum;
            l.l2tpstatus = l2tp;
            l.mode = mode;
            l.modekey = modekey;
            l.credentials = form;
            store.addline(l);
        };
        using F = CredentialForm;
        // East: own credentials, the realm form, and issued credentials over L2TP only.
        line("华东", "East China", "華東", "Shanghai-1", "127.0.0.11", "35%", "1", "1", "1", "",
             F::own);
        line("华东", "East China", "華東", "Shanghai-2", "127.0.0.12", "60%", "5", "2", "1", "",
             F::own);
        line("华东", "East China", "華東", "Hangzhou-1", "127.0.0.13", "20%", "2", "3", "1", "",
             F::issued);
        // South: the three answers of the connect request.
        line("华南", "South China", "華南", "Guangzhou-1", "127.0.0.21", "45%", "2", "1", "1", "",
             F::issued);
        line("华南", "South China", "華南", "Shenzhen-1", "127.0.0.22", "70%", "2", "2", "1", "",
             F::name);
        line("华南", "South China", "華南", "Xiamen-1", "127.0.0.23", "15%", "2", "3", "1", "",
             F::own);
        // Overseas: a direct line and a relay that picks among Shanghai and Tokyo lines.
        line("海外", "Overseas", "海外", "Tokyo-1", "127.0.0.31", "50%", "2", "1", "1", "",
             F::issued);
        line("海外", "Overseas", "海外", "Relay-1", "127.0.0.32", "10%", "2", "1", "2",
             "Shanghai&Tokyo", F::issued);
    }
    // The cards are read once; hascard searches that snapshot by card number.
    auto cards = store.cards();
    auto hascard = [&](const std::string& id) {
        return std::any_of(cards.begin(), cards.end(),
                           [&](const CardInfo& c) { return c.cardid == id; });
    };
    if (!hascard("100001")) store.addcard(NewCard{"100001", "card1234", 30, 0, 0});
    if (!hascard("100002")) store.addcard(NewCard{"100002", "card5678", 7, 10, 0});
}

}  // namespace vantrel::server
