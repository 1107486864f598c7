/*
 * Resolves a chosen line value into address, authentication kind and capability. A direct line is
 * unscrambled in place. A relay line scans the whole line document through its filter and hands
 * the collected candidates to pick. Every number field goes through requirenumber, so one
 * malformed mode in any scanned line aborts the resolution with LineResolutionError.
 */
#include "connection/lineresolution.h"

#include "app/textfields.h"
#include "protocol/scrambling.h"
#include "service/linerecord.h"

namespace vantrel {
namespace {

long long requirenumber(std::string_view text, const char* what) {
    long long v = 0;
    if (!todecimal(text, v)) {
        throw LineResolutionError("'" + std::string(text) + "' is not a valid integer value (" +
                                  what + ")");
    }
    return v;
}

bool groupmatches(const std::vector<std::string>& fragments, std::string_view name) {
    for (const std::string& f : fragments) {
        // An empty fragment fails the whole group; a group with no fragments falls through to
        // true.
        if (f.empty() || name.find(f) == std::string_view::npos) return false;
    }
    return true;
}

}  // namespace

std::string capabilitycode(std::string_view l2tpstatus) {
    long long v = requirenumber(l2tpstatus, "line protocol");
    if (v >= 1 && v <= 3) return std::to_string(v);
    return {};
}

std::vector<std::string> relaycandidates(const LineListDocument& doc, std::string_view modekey,
                                         const protocol::Recipe& addressrecipe) {
    std::vector<std::vector<std::string>> groups;
    // E.g. "a|b&c" gives the groups [a, b] and [c]; a line named "abc" satisfies both groups and
    // is added twice, so pick is more likely to land on it.
    for (const std::string& g : delimitedsplit(modekey, '&')) groups.push_back(delimitedsplit(g, '|'));

    std::vector<std::string> out;
    // Areas and keys are read back by name, as every reader of the document does: a
    // duplicate area walks the lines of its first namesake, a duplicate key carries the
    // value of its first entry.
    for (const std::string& area : doc.areas()) {
        for (const auto& entry : doc.entries(area)) {
            if (!entry.named) continue;
            std::string value = doc.value(area, entry.key);
            if (value.empty()) continue;
            LineValue v = cutlinevalue(value);
            // Relay lines are never candidates themselves, so a relay cannot lead to another
            // relay.
            if (requirenumber(v.mode, "line kind") == 2) continue;
            for (const auto& fragments : groups) {
                if (!groupmatches(fragments, entry.key)) continue;
                out.push_back(protocol::unscramble(v.scrambledip, addressrecipe) + "," + v.marknum +
                              "," + v.l2tpstatus);
            }
        }
    }
    return out;
}

ResolvedLine resolveline(std::string_view value, const LineListDocument& doc,
                         const protocol::Recipe& addressrecipe,
                         const std::function<size_t(size_t)>& pick) {
    LineValue v = cutlinevalue(value);
    // The mode is checked even for a direct line, so a non-numeric mode throws here; a relay line
    // with an empty filter is dialled directly.
    bool relay = requirenumber(v.mode, "line kind") == 2 && !v.modekey.empty();
    if (!relay) {
        return {protocol::unscramble(v.scrambledip, addressrecipe), v.marknum,
                capabilitycode(v.l2tpstatus)};
    }
    auto candidates = relaycandidates(doc, v.modekey, addressrecipe);
    // Thrown before pick runs, so pick never sees 0; the modulo keeps any index pick returns
    // inside the list.
    if (candidates.empty()) throw LineResolutionError("List index out of bounds (0)");
    auto parts = splitfields(candidates[pick(candidates.size()) % candidates.size()], ",", 5);
    return {parts[0], parts[1], capabilitycode(parts[2])};
}

}  // namespace vantrel
