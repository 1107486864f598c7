// The reference account service, runnable in-process.
//
// One AccountService owns the database and four HTTP listeners: the node-check port (8006),
// the backup service port (8005), the account port (8000) and the main port it announces in
// the node check (8001). Every listener answers every endpoint, so any of the client's
// endpoint settings may point at any of them. A port of 0 takes an ephemeral port; ports()
// tells which were bound, and the node check announces the bound main port.
//
// Typical use from a test:
//
//     vantrel::server::ServiceOptions o;
//     o.database = tempdir + "/service.db";
//     o.ports = vantrel::server::ServicePorts::ephemeral();
//     o.strength = vantrel::server::HashStrength::minimal;  // fast sign-ins in tests
//     vantrel::server::AccountService service(o);
//     vantrel::server::seeddemo(service.store(), o);  // demo account, lines and cards
//     service.start();
//     std::string main = service.mainhost();           // "127.0.0.1:<port>"
//     ...
//     service.stop();                                  // also done by the destructor
//
// The demo data (seeddemo): the account `o.demouser` / `o.demopassword` ("demo" /
// "demo1234" unless configured), valid for a year, two computers online, no usage limit;
// three areas of lines on 127.0.0.x covering every line kind; cards "100001" / "card1234"
// (30 days) and "100002" / "card5678" (7 days and 10 hours).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "accountstore.h"
#include "protocol/contract.h"

namespace vantrel::server {

struct ServicePorts {
    int nodecheck = protocol::nodecheckport;
    int backup = protocol::backupserviceport;
    int account = protocol::accountport;
    int main = 8001;

    static ServicePorts ephemeral() { return {0, 0, 0, 0}; }
    bool operator==(const ServicePorts&) const = default;
};

struct ServiceOptions {
    std::string database;            // SQLite file, created when missing
    std::string bind = "127.0.0.1";  // address every listener binds
    ServicePorts ports;

    // Node check reply.
    std::string announcedhost;  // host of field 3; empty: the bind address (127.0.0.1 for a
                                // wildcard bind)
    std::string bypassaddress;  // second address of field 1; empty: the announced host
    std::string latestversion{protocol::clientversion};
    std::string updateflag = "1";
    long long reportinterval = 218000;  // milliseconds
    std::string downloadurl;  // empty: http://<announced host>:<main port>/zelclient73/download.htm

    // Registration: trial accounts get `trialdays` of validity and `trialminutes` of usage
    // time (0: no usage limit).
    bool registrationopen = true;
    int trialdays = 1;
    int trialminutes = 60;

    // The demo account seeded by seeddemo() / --demo.
    std::string demouser = "demo";
    std::string demopassword = "demo1234";

    protocol::ProtocolContract contract;
    HashStrength strength = HashStrength::interactive;
    int workers = 16;  // request threads per listener
    Clock clock;       // empty: the system clock
};

// Reads an INI configuration file over `o`. Sections and keys:
//   [service]  bind, announcedhost, bypassaddress, nodecheckport, backupport, accountport,
//              mainport, latestversion, updateflag, reportinterval, downloadurl,
//              registration (open | closed), trialdays, trialminutes, workers,
//              passwordhash (interactive | minimal)
//   [demo]     user, password
//   [protocol] salt1..salt4, checksalt, address_exchanges, password_exchanges,
//              password_drop_after, password_drop (the client's keys and rules)
// Returns one line per problem; a rejected value keeps what `o` held. An unreadable file is
// a problem too.
std::vector<std::string> loadserviceconfig(const std::string& path, ServiceOptions& o);

// Same, from text.
std::vector<std::string> parseserviceconfig(const std::string& text, ServiceOptions& o);

// Problems with the node-check values that would break the reply's layout (an empty field,
// or a separator inside a value). Empty when the options are usable.
std::vector<std::string> checkoptions(const ServiceOptions& o);

class AccountService {
  public:
    // Opens the database (throws DatabaseError) but listens only from start().
    explicit AccountService(ServiceOptions options);
    ~AccountService();
    AccountService(const AccountService&) = delete;
    AccountService& operator=(const AccountService&) = delete;

    // Binds every listener and starts serving. Throws std::runtime_error naming the address
    // and port that could not be bound; nothing is left listening then.
    void start();
    // Stops every listener and waits for requests in progress. Idempotent.
    void stop();

    // The bound ports (the configured ones before start()).
    ServicePorts ports() const;
    // "<announced host>:<bound main port>": what the node check names as the main host.
    std::string mainhost() const;
    // "<bind address>:<port>" for a bound port, for clients in tests.
    std::string hostfor(int port) const;

    AccountStore& store();
    const ServiceOptions& options() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Adds the demo account, lines and cards that are not there yet (by account name, by the
// absence of any line, by card number), so it can run at every start.
void seeddemo(AccountStore& store, const ServiceOptions& o);

}  // namespace vantrel::server
