/*
 * Overrides the fields of a ProtocolContract from configuration values fetched through a reader
 * callback. Each malformed value is reported to a problem callback, and its field keeps its
 * previous value. Salts, the address lengths, the password lengths and the two drop counts are
 * read in that order. A final check clamps the drop position against whatever password list
 * resulted.
 */
#include "protocol/contractsettings.h"

#include <charconv>

namespace vantrel::protocol {
namespace {

// Requires exactly `length` bytes, each a visible ASCII character from '!' to '~'. Spaces, control
// bytes and any byte of a multi-byte UTF-8 character fail.
bool validsalt(const std::string& v, size_t length) {
    if (v.size() != length) return false;
    for (char c : v) {
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            return false;
    }
    return true;
}

}  // namespace

void readcontractsettings(const SettingReader& read, const ProblemSink& problem,
                          ProtocolContract& k) {
    struct Salt {
        std::string_view key;
        std::string* target;
        size_t length;
    };
    // Each salt key carries a pointer to the field it overrides and its required length.
    for (Salt s : {Salt{"salt1", &k.salt1, 4}, Salt{"salt2", &k.salt2, 5}, Salt{"salt3", &k.salt3, 7},
                   Salt{"salt4", &k.salt4, 7}, Salt{"checksalt", &k.checksalt, 3}}) {
        if (auto v = read(s.key)) {
            if (validsalt(*v, s.length)) {
                *s.target = *v;
            } else {
                problem(s.key, "must be " + std::to_string(s.length) + " printable ASCII characters");
            }
        }
    }
    if (auto v = read("address_exchanges")) {
        std::vector<int> lengths;
        // Parsed into a temporary, so a well-formed list of the wrong size still leaves the
        // current lengths in place.
        if (parseexchangelist(*v, lengths) && lengths.size() == 3) {
            k.addressexchanges = lengths;
        } else {
            problem("address_exchanges", "must be three positive lengths");
        }
    }
    if (auto v = read("password_exchanges")) {
        // Parsed straight into the contract, because parseexchangelist leaves its output untouched
        // on failure.
        if (!parseexchangelist(*v, k.passwordexchanges))
            problem("password_exchanges", "must be positive lengths");
    }
    auto readcount = [&](std::string_view key, int& target) {
        if (auto v = read(key)) {
            int n = 0;
            auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
            // The whole value must parse as a decimal int from 0 to 64. Empty text, trailing
            // characters or overflow are reported instead.
            if (!v->empty() && ec == std::errc() && end == v->data() + v->size() && n >= 0 &&
                n <= 64) {
                target = n;
            } else {
                problem(key, "must be a number from 0 to 64");
            }
        }
    };
    readcount("password_drop_after", k.passworddropafter);
    readcount("password_drop", k.passworddrop);
    // Runs after both counts and the password list are read, so it checks the final values. For
    // example, a list "6" with password_drop_after 2 is reported and clamped to 1, which keeps the
    // drop after the last pair.
    if (k.passworddropafter > static_cast<int>(k.passwordexchanges.size())) {
        problem("password_drop_after", "is past the last exchange");
        k.passworddropafter = static_cast<int>(k.passwordexchanges.size());
    }
}

}  // namespace vantrel::protocol
