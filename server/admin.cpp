/*
 * Parses the vantrel-service command line and runs each command against an AccountStore opened for
 * that command alone. run picks the command by its first word, and by the second for user, line
 * and card. It checks the options through Arguments and builds ServiceOptions from an optional
 * configuration file plus the required --db. It then performs one add, change or listing and
 * prints one summary line. Bad command lines raise UsageError, which runcommand turns into exit
 * code 2; any other exception gives 1. serve instead runs an AccountService until the caller's
 * wait function returns.
 */
#include "admin.h"

#include <ctime>
#include <iomanip>
#include <iostream>
#include <map>
#include <optional>
#include <set>

#include "referenceservice.h"
#include "sqlitedb.h"

namespace vantrel::server {
namespace {

// Printed for help and for an empty command line; each option named here must also appear in the
// option sets that run passes to Arguments, or Arguments refuses it.
constexpr const char* usage =
    "usage: vantrel-service COMMAND [options]\n"
    "  serve --db FILE [--demo] [--bind ADDR] [--config FILE]\n"
    "  init --db FILE [--config FILE]\n"
    "  user add --db FILE --name NAME --password PASS|- [--days N | --expires DATE]\n"
    "           [--quota-hours H] [--max-online N] [--disabled] [--config FILE]\n"
    "  user set --db FILE --name NAME [--password PASS|-] [--days N | --expires DATE]\n"
    "           [--quota-hours H] [--max-online N] [--enable | --disable] [--reset-usage]\n"
    "           [--config FILE]\n"
    "  user list --db FILE\n"
    "  line add --db FILE --area AREA --name NAME --address ADDR [--onlinerate R]\n"
    "           [--marknum M] [--l2tpstatus S] [--mode M] [--modekey K]\n"
    "           [--credentials own|issued|name] [--area-en A] [--area-tw A]\n"
    "           [--name-en N] [--name-tw N]\n"
    "  line list --db FILE\n"
    "  card add --db FILE --id CARD --password PASS|- [--days N] [--hours H]\n"
    "           [--valid-until DATE]\n"
    "  card list --db FILE\n"
    "A password of \"-\" is read from the first line of standard input. DATE is YYYY-MM-DD or\n"
    "\"YYYY-MM-DD HH:MM\", local time.\n";

// A type of its own so runcommand can tell a bad command line (exit 2, with a pointer to help)
// from an operation that failed (exit 1).
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "--key value" options and "--flag" switches, each allowed at most once.
class Arguments {
  public:
    // Reads from index `from`, so the command words are skipped: one word for serve and init, two
    // for the sub-commands. A valued option takes the next argument whatever it looks like, so
    // "--name --db" sets the name to "--db". Any argument in neither set, including a stray bare
    // word, is refused.
    Arguments(const std::vector<std::string>& args, size_t from, std::set<std::string> valued,
              std::set<std::string> flags) {
        for (size_t i = from; i < args.size(); ++i) {
            const std::string& a = args[i];
            if (valued.count(a)) {
                // A valued option given as the last argument has nothing to take.
                if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
                // emplace keeps the first value and reports false for a repeated key, so a repeat
                // is refused rather than silently overriding.
                if (!values_.emplace(a, args[++i]).second) throw UsageError(a + " given twice");
            } else if (flags.count(a)) {
                if (!flags_.insert(a).second) throw UsageError(a + " given twice");
            } else {
                throw UsageError("unknown argument " + a);
            }
        }
    }
    std::optional<std::string> get(const std::string& key) const {
        auto it = values_.find(key);
        return it == values_.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    // Turns a missing required option into a UsageError naming it, so callers can use the value
    // directly.
    std::string need(const std::string& key) const {
        auto v = get(key);
        if (!v) throw UsageError(key + " is required");
        return *v;
    }
    bool flag(const std::string& key) const { return flags_.count(key) != 0; }

  private:
    std::map<std::string, std::string> values_;
    std::set<std::string> flags_;
};

// The whole text must be one integer within [lo, hi]. std::stoll throws when there are no digits
// or the number is out of range; both cases end up as used == 0. A comparison with the text length
// refuses trailing text: "12x" stops after 2 of 3 characters. A value outside the range, such as
// --max-online 0 against lo 1, gets the same message.
long long number(const std::string& key, const std::string& text, long long lo, long long hi) {
    size_t used = 0;
    long long n = 0;
    try {
        n = std::stoll(text, &used);
    } catch (...) {
        used = 0;
    }
    if (used == 0 || used != text.size() || n < lo || n > hi)
        throw UsageError(key + " must be a whole number from " + std::to_string(lo) + " to " +
                         std::to_string(hi));
    return n;
}

// Tries the form with a time first, then the date alone. A non-empty *end means text was left
// over, so "YYYY-MM-DD" fails the first format and falls through to the second.
std::int64_t parsedate(const std::string& key, const std::string& text) {
    std::tm tm{};
    const char* end = strptime(text.c_str(), "%Y-%m-%d %H:%M", &tm);
    if (!end || *end) {
        // The failed first attempt may have filled some fields, so tm is cleared before the second
        // try.
        tm = std::tm{};
        end = strptime(text.c_str(), "%Y-%m-%d", &tm);
    }
    if (!end || *end) throw UsageError(key + " must be YYYY-MM-DD or \"YYYY-MM-DD HH:MM\"");
    // -1 lets mktime decide from the local zone whether daylight saving applies at that moment.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

std::string showdate(std::int64_t when) {
    // Zero or negative prints "-". This covers unset values such as a card's validuntil of 0
    // ("never") and an unused card's usedat.
    if (when <= 0) return "-";
    std::time_t t = static_cast<std::time_t>(when);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
    return buf;
}

// Only the literal "-" reads standard input, so the password stays out of the argument list. Only
// the first line is read. A trailing carriage return is dropped, so a line written with CRLF
// endings gives the same password.
std::string readpassword(const std::string& value) {
    if (value != "-") return value;
    std::string line;
    if (!std::getline(std::cin, line)) throw UsageError("no password on standard input");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Problems from the configuration file are printed as warnings and the command goes on. A first
// problem starting with "configuration file" stops it with exit 1.
ServiceOptions optionsfor(const Arguments& a, std::ostream& err) {
    ServiceOptions o;
    if (auto config = a.get("--config")) {
        auto problems = loadserviceconfig(*config, o);
        for (const auto& p : problems) err << "vantrel-service: " << *config << ": " << p << "\n";
        if (!problems.empty() && problems.front().rfind("configuration file", 0) == 0)
            throw std::runtime_error("cannot read " + *config);
    }
    // Assigned after the configuration is loaded, so the command line decides the database; --db
    // is required even when a configuration file is given.
    o.database = a.need("--db");
    return o;
}

// Returning a prvalue and initialising a local from it needs no move, by C++17 rules. AccountStore
// holds a mutex and threads and could not be moved. staleafter is twice the report interval,
// divided by 1000, plus 60: an interval of 60000 gives 2*60000/1000+60 = 180 seconds.
// backgroundcheckpoints keeps its default of off.
AccountStore openstore(const ServiceOptions& o) {
    return AccountStore(o.database, StoreSettings{o.contract, o.strength, o.clock,
                                                  2 * o.reportinterval / 1000 + 60});
}

// --days counts whole days of 86400 seconds from now: 30 gives now + 2592000. nullopt when neither
// option is given, so user add can apply its own default while user set leaves the expiry
// unchanged.
std::optional<std::int64_t> expiryfrom(const Arguments& a, std::int64_t now) {
    auto days = a.get("--days");
    auto date = a.get("--expires");
    if (days && date) throw UsageError("give --days or --expires, not both");
    if (days) return now + number("--days", *days, 0, 36500) * 86400;
    if (date) return parsedate("--expires", *date);
    return std::nullopt;
}

void printaccount(std::ostream& out, const AccountInfo& a) {
    // used is kept in milliseconds and quota in seconds; both print as whole minutes, rounded
    // down. For example, used 125000 ms shows "2 min", quota 3600 shows "60 min", and quota 0
    // shows "unlimited".
    std::string used = std::to_string(a.used / 60000) + " min";
    std::string quota = a.quota > 0 ? std::to_string(a.quota / 60) + " min" : "unlimited";
    out << std::left << std::setw(16) << a.name << "  expires " << showdate(a.expires) << "  usage "
        << used << " of " << quota << "  online " << a.online << "/" << a.maxonline
        << (a.enabled ? "" : "  disabled") << "\n";
}

int serve(const Arguments& a, std::ostream& out, std::ostream& err,
          const std::function<void()>& waitforstop) {
    // --bind is applied after the configuration file, so the command line wins over it.
    ServiceOptions o = optionsfor(a, err);
    if (auto bind = a.get("--bind")) o.bind = *bind;
    AccountService service(o);
    // Demo data is written before start(), so it is in place before any port accepts a request.
    if (a.flag("--demo")) {
        seeddemo(service.store(), o);
        out << "demo data ready: account " << o.demouser << ", " << service.store().lines().size()
            << " lines, " << service.store().cards().size() << " cards" << std::endl;
    }
    service.start();
    ServicePorts p = service.ports();
    out << "serving " << o.database << " on " << o.bind << ": node check " << p.nodecheck
        << ", backup " << p.backup << ", account " << p.account << ", main " << p.main
        << " (announced as " << service.mainhost() << ")" << std::endl;
    waitforstop();
    service.stop();
    out << "stopped" << std::endl;
    return 0;
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        const std::function<void()>& waitforstop) {
    // Explicit help exits 0; an empty command line prints the same text but exits 2, as a usage
    // error.
    if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
        out << usage;
        return args.empty() ? 2 : 0;
    }
    const std::string& command = args[0];
    // Empty when only one word was given, so "user" alone matches no branch and reaches the
    // unknown-command error.
    const std::string sub = args.size() > 1 ? args[1] : "";
    if (command == "serve") {
        return serve(Arguments(args, 1, {"--db", "--bind", "--config"}, {"--demo"}), out, err,
                     waitforstop);
    }
    if (command == "init") {
        Arguments a(args, 1, {"--db", "--config"}, {});
        ServiceOptions o = optionsfor(a, err);
        // Constructing the store creates the database file and its tables; nothing else is done
        // with it.
        AccountStore store = openstore(o);
        out << "database " << o.database << " is ready" << std::endl;
        return 0;
    }
    if (command == "user" && sub == "add") {
        Arguments a(args, 2,
                    {"--db", "--config", "--name", "--password", "--days", "--expires",
                     "--quota-hours", "--max-online"},
                    {"--disabled"});
        ServiceOptions o = optionsfor(a, err);
        AccountStore store = openstore(o);
        NewAccount n;
        n.name = a.need("--name");
        n.password = readpassword(a.need("--password"));
        // With neither --days nor --expires the account runs for 30 days from now.
        n.expires = expiryfrom(a, store.now()).value_or(store.now() + 30LL * 86400);
        // Hours become seconds of allowance; 0 keeps the account unlimited.
        if (auto q = a.get("--quota-hours"))
            n.quota = number("--quota-hours", *q, 0, 1000000) * 3600;
        if (auto m = a.get("--max-online"))
            n.maxonline = static_cast<int>(number("--max-online", *m, 1, 100000));
        n.enabled = !a.flag("--disabled");
        AccountInfo i = store.addaccount(n);
        out << "account " << i.name << " added, expires " << showdate(i.expires) << std::endl;
        return 0;
    }
    if (command == "user" && sub == "set") {
        Arguments a(args, 2,
                    {"--db", "--config", "--name", "--password", "--days", "--expires",
                     "--quota-hours", "--max-online"},
                    {"--enable", "--disable", "--reset-usage"});
        // Checked before the database is opened, so a contradictory command touches nothing.
        if (a.flag("--enable") && a.flag("--disable"))
            throw UsageError("give --enable or --disable, not both");
        ServiceOptions o = optionsfor(a, err);
        AccountStore store = openstore(o);
        AccountChange c;
        c.name = a.need("--name");
        if (auto p = a.get("--password")) c.password = readpassword(*p);
        // nullopt here leaves the expiry as it was, since AccountChange only applies fields that
        // are set.
        c.expires = expiryfrom(a, store.now());
        if (auto q = a.get("--quota-hours"))
            c.quota = number("--quota-hours", *q, 0, 1000000) * 3600;
        if (auto m = a.get("--max-online"))
            c.maxonline = static_cast<int>(number("--max-online", *m, 1, 100000));
        if (a.flag("--enable")) c.enabled = true;
        if (a.flag("--disable")) c.enabled = false;
        c.resetusage = a.flag("--reset-usage");
        AccountInfo i = store.updateaccount(c);
        out << "account " << i.name << " updated, expires " << showdate(i.expires)
            << (i.enabled ? "" : ", disabled") << std::endl;
        return 0;
    }
    if (command == "user" && sub == "list") {
        Arguments a(args, 2, {"--db", "--config"}, {});
        AccountStore store = openstore(optionsfor(a, err));
        auto accounts = store.accounts();
        for (const auto& i : accounts) printaccount(out, i);
        out << accounts.size() << " accounts" << std::endl;
        return 0;
    }
    if (command == "line" && sub == "add") {
        Arguments a(args, 2,
                    {"--db", "--config", "--area", "--name", "--address", "--onlinerate",
                     "--marknum", "--l2tpstatus", "--mode", "--modekey", "--credentials",
                     "--area-en", "--area-tw", "--name-en", "--name-tw"},
                    {});
        AccountStore store = openstore(optionsfor(a, err));
        LineInfo l;
        l.area = a.need("--area");
        l.name = a.need("--name");
        l.address = a.need("--address");
        l.areaen = a.get("--area-en").value_or("");
        l.areatw = a.get("--area-tw").value_or("");
        l.nameen = a.get("--name-en").value_or("");
        l.nametw = a.get("--name-tw").value_or("");
        if (auto v = a.get("--onlinerate")) l.onlinerate = *v;
        if (auto v = a.get("--marknum")) l.marknum = *v;
        if (auto v = a.get("--l2tpstatus")) l.l2tpstatus = *v;
        if (auto v = a.get("--mode")) l.mode = *v;
        if (auto v = a.get("--modekey")) l.modekey = *v;
        // Without this option the line keeps LineInfo's default form, issued.
        if (auto v = a.get("--credentials")) {
            auto form = parsecredentialform(*v);
            if (!form) throw UsageError("--credentials must be own, issued or name");
            l.credentials = *form;
        }
        LineInfo added = store.addline(l);
        out << "line " << added.name << " added to " << added.area << " as number " << added.id
            << std::endl;
        return 0;
    }
    if (command == "line" && sub == "list") {
        Arguments a(args, 2, {"--db", "--config"}, {});
        AccountStore store = openstore(optionsfor(a, err));
        auto lines = store.lines();
        for (const auto& l : lines) {
            out << l.id << "  [" << l.area << "] " << l.name << "  " << l.address << "  rate "
                << l.onlinerate << "  marknum " << l.marknum << "  l2tpstatus " << l.l2tpstatus
                << "  mode " << l.mode << "  modekey \"" << l.modekey << "\"  credentials "
                << credentialformname(l.credentials) << "\n";
        }
        out << lines.size() << " lines" << std::endl;
        return 0;
    }
    if (command == "card" && sub == "add") {
        Arguments a(
            args, 2,
            {"--db", "--config", "--id", "--password", "--days", "--hours", "--valid-until"}, {});
        AccountStore store = openstore(optionsfor(a, err));
        NewCard c;
        c.cardid = a.need("--id");
        c.password = readpassword(a.need("--password"));
        // Omitting --days keeps NewCard's default of 30 days.
        if (auto v = a.get("--days")) c.days = static_cast<int>(number("--days", *v, 0, 36500));
        if (auto v = a.get("--hours"))
            c.hours = static_cast<int>(number("--hours", *v, 0, 1000000));
        if (auto v = a.get("--valid-until")) c.validuntil = parsedate("--valid-until", *v);
        // The stored card is not read back; the summary below prints the values as given.
        store.addcard(c);
        out << "card " << c.cardid << " added: " << c.days << " days"
            << (c.hours ? ", " + std::to_string(c.hours) + " hours" : std::string()) << std::endl;
        return 0;
    }
    if (command == "card" && sub == "list") {
        Arguments a(args, 2, {"--db", "--config"}, {});
        AccountStore store = openstore(optionsfor(a, err));
        auto cards = store.cards();
        for (const auto& c : cards) {
            out << std::left << std::setw(16) << c.cardid << "  " << c.days << " days  " << c.hours
                << " hours  valid until " << showdate(c.validuntil) << "  "
                << (c.usedby.empty() ? std::string("unused")
                                     : "used by " + c.usedby + " on " + showdate(c.usedat))
                << "\n";
        }
        out << cards.size() << " cards" << std::endl;
        return 0;
    }
    throw UsageError("unknown command \"" + command + (sub.empty() ? "" : " " + sub) + "\"");
}

}  // namespace

// UsageError is caught before std::exception because it derives from it; otherwise every usage
// mistake would exit 1 without the help hint.
int runcommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const std::function<void()>& waitforstop) {
    try {
        return run(args, out, err, waitforstop);
    } catch (const UsageError& e) {
        err << "vantrel-service: " << e.what() << " (see vantrel-service help)" << std::endl;
        return 2;
    } catch (const std::exception& e) {
        err << "vantrel-service: " << e.what() << std::endl;
        return 1;
    }
}

}  // namespace vantrel::server
