// One line's value cut into its slots, and the record `ps` each row of the line table holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/contract.h"

namespace vantrel {

// The five comma-separated slots of a line value, cut with `splitfields` (so an empty
// piece shifts the later ones left), slot 4 cut again at "|".
struct LineValue {
    std::string scrambledip;  // slot 1
    std::string onlinerate;   // slot 2
    std::string marknum;      // slot 3
    std::string l2tpstatus;   // slot 4, part 1
    std::string mode;         // slot 4, part 2
    std::string modekey;      // slot 5
};

LineValue cutlinevalue(std::string_view value);

// The data of one row of the line table.
struct ps {
    std::string ip;  // unscrambled server address
    std::string name;
    std::string delay = "NA";  // decimal milliseconds or a no-answer word
    std::string lostpacket;    // never set
    std::string sendtimes;     // never set
    std::int32_t losttimes = 0;
    std::string onlinerate;
    std::string l2tpstatus;
    std::string marknum;
    std::string mode;
    std::string modekey;
};

// A fresh record for the line `name` with value `value`; the address is unscrambled with
// `addressrecipe`.
ps makelinerecord(std::string_view name, std::string_view value,
                  const protocol::Recipe& addressrecipe);

}  // namespace vantrel
