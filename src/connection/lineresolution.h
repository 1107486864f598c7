// Turning the chosen line into what is dialled: its own address for a direct line, or one
// line picked at random through the relay filter for a relay line.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/contract.h"
#include "service/linelistdocument.h"

namespace vantrel {

// A line value held a number field that is not a decimal integer, or a relay filter
// matched nothing. Reaches the user as a general error report.
class LineResolutionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "1", "2" or "3" when `l2tpstatus` converts to that number, else empty. Throws
// LineResolutionError when it is not a decimal integer.
std::string capabilitycode(std::string_view l2tpstatus);

// Every entry the relay filter `modekey` admits, as "address,marknum,l2tpstatus" texts in
// scan order: for each line of each area in document order whose value is not empty and
// whose own mode is not 2, one entry per group of the filter that the line's name
// satisfies. Groups are separated by "&", fragments by "|" (delimited-list rules); a group
// matches when every fragment is a case-sensitive substring of the name; a group without
// fragments matches every line; an empty fragment matches none. Throws LineResolutionError
// when a scanned line's mode is not a decimal integer.
std::vector<std::string> relaycandidates(const LineListDocument& doc, std::string_view modekey,
                                         const protocol::Recipe& addressrecipe);

struct ResolvedLine {
    std::string address;     // A: what is dialled
    std::string marknum;     // M: authentication kind
    std::string capability;  // C: "1", "2", "3" or empty
};

// Resolves the value of the chosen line. `pick(n)` returns an index in [0, n) and is only
// called for a relay line. Throws LineResolutionError on a malformed number or a relay
// filter that admits no line.
ResolvedLine resolveline(std::string_view value, const LineListDocument& doc,
                         const protocol::Recipe& addressrecipe,
                         const std::function<size_t(size_t)>& pick);

}  // namespace vantrel
