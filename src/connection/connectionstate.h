// The connection's program-wide values, shared by the connect, monitor, disconnect and
// redial sequences and read by the main window's close. Everything runs on the
// user-interface thread, so nothing here is locked.
#pragma once

#include <cstdint>
#include <string>

#include "app/timing.h"

namespace vantrel {

struct ConnectionState {
    bool connected = false;        // established and not yet hung up
    bool nosessionreport = true;   // dialled with the account's own password: no reports
    std::uint64_t connhandle = 0;  // the dial-up layer's handle of the connection; 0 for none
    std::string entryname;         // phonebook entry of the current or last attempt
    std::string serveraddress;     // the dialled server address
    LocalTime connectstart{};      // when the dial was started
    std::string uniqueid;          // session identifier sent with the reports
    int redialcount = 0;           // redials made in this run

    // Route changes in place, each undone by the teardown or at exit.
    bool gameroutesadded = false;
    bool bypassrouteadded = false;
    bool defaultroutesremoved = false;
    bool lineiprouteadded = false;
    bool dnsroutesadded = false;
};

}  // namespace vantrel
