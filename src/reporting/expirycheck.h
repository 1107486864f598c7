// The account-expiry check: asks the service how long the account has left and says what
// the window must do about the answer. Implemented and ready, but nothing schedules it:
// its timer, `datecheck`, is only ever stopped.
#pragma once

#include <string>

#include "app/language.h"
#include "app/sessionstate.h"

namespace vantrel {
namespace platform {
class Http;
}

struct ExpiryCheck {
    enum class Outcome {
        none,         // no reply, or nothing to report
        expired,      // "expire": disconnect, then the message
        usedup,       // "useup": disconnect, then the message
        error,        // "error": disconnect, then the message
        dayswarning,  // few days left: a tray balloon, and one more warning counted
    };
    Outcome outcome = Outcome::none;
    std::string status;   // the status label after a disconnect ("Disconnected")
    std::string message;  // the message box text
    std::string balloontitle;
    std::string balloontext;
};

// Reads a reply of the expiry check. `expirywarnings` is how many days-left warnings this
// connection has shown; a third is never given.
ExpiryCheck readexpiryreply(const std::string& reply, int expirywarnings, const Localizer& tr);

// Posts UserID and Upassword to the expiry-check endpoint of `mainhost` for the session's
// language, with failover to `backuphost`, and reads the reply.
ExpiryCheck runexpirycheck(SessionState& session, platform::Http& http, int expirywarnings,
                           const Localizer& tr);

}  // namespace vantrel
