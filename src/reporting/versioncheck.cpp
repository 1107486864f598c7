#include "reporting/versioncheck.h"

#include "protocol/contract.h"

namespace vantrel {

// With the counter at 0 or 1, a tick reminds only when the superseding version was announced; at 2
// it stops.
VercheckStep vercheckTimer(int& versionballoons, std::string_view latestversion) {
    if (versionballoons > 1) return VercheckStep::stop;
    ++versionballoons;
    return latestversion == protocol::supersedingversion ? VercheckStep::remind
                                                         : VercheckStep::nothing;
}

}  // namespace vantrel
