/*
 * Builds the scrambling recipes from a contract's exchange lengths, parses the comma-separated
 * length lists used by the settings reader, and composes language-variant endpoint paths from a
 * stem.
 */
#include "protocol/contract.h"

#include <charconv>

namespace vantrel::protocol {

// With the default lengths {7, 5, 3} this gives exchange 7, decode, exchange 5, decode, exchange
// 3, decode.
Recipe ProtocolContract::addressrecipe() const {
    Recipe r;
    for (int n : addressexchanges) {
        r.push_back({StepKind::exchange, n});
        r.push_back({StepKind::decode});
    }
    return r;
}

Recipe ProtocolContract::passwordrecipe() const {
    // With the defaults {6, 4}, drop-after 1 and drop 3 the recipe is four decodes, exchange 6,
    // decode, drop 3, exchange 4, decode. A drop-after of 0 puts the drop right after the four
    // decodes, and a value beyond the number of pairs adds no drop at all.
    Recipe r(4, Step{StepKind::decode});
    int pair = 0;
    if (passworddropafter == 0) r.push_back({StepKind::drop, passworddrop});
    for (int n : passwordexchanges) {
        r.push_back({StepKind::exchange, n});
        r.push_back({StepKind::decode});
        if (++pair == passworddropafter) r.push_back({StepKind::drop, passworddrop});
    }
    return r;
}

bool parseexchangelist(std::string_view text, std::vector<int>& out) {
    // Values are collected in a local vector, so `out` stays unchanged when any piece fails.
    std::vector<int> parsed;
    while (true) {
        size_t comma = text.find(',');
        std::string_view piece = text.substr(0, comma);
        while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
        while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
        int value = 0;
        auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        // Rejects an empty piece (so "", "7,,3" and a trailing comma fail), trailing junk,
        // overflow, a '+' sign, and zero or negative values. Spaces around each number are
        // allowed.
        if (piece.empty() || ec != std::errc() || end != piece.data() + piece.size() || value <= 0)
            return false;
        parsed.push_back(value);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    out = std::move(parsed);
    return true;
}

std::string_view languagesuffix(int language) {
    if (language == 2) return "_en";
    if (language == 3) return "_tw";
    return "";
}

// For example, stem "/x/y" with language 3 gives "/x/y_tw.php".
std::string variantpath(std::string_view stem, int language) {
    std::string p(stem);
    p += languagesuffix(language);
    p += ".php";
    return p;
}

}  // namespace vantrel::protocol
