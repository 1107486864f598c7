/*
 * Cuts a line value into its slots and copies them into a fresh ps row, unscrambling the address
 * on the way.
 */
#include "service/linerecord.h"

#include "app/textfields.h"
#include "protocol/scrambling.h"

namespace vantrel {

LineValue cutlinevalue(std::string_view value) {
    // For example "A,B,C,D|E,F" gives scrambledip A, onlinerate B, marknum C, l2tpstatus D, mode E
    // and modekey F.
    auto slots = splitfields(value, ",", 5);
    auto kind = splitfields(slots[3], "|", 5);
    return LineValue{slots[0], slots[1], slots[2], kind[0], kind[1], slots[4]};
}

ps makelinerecord(std::string_view name, std::string_view value,
                  const protocol::Recipe& addressrecipe) {
    LineValue v = cutlinevalue(value);
    ps r;
    r.ip = protocol::unscramble(v.scrambledip, addressrecipe);
    r.name = std::string(name);
    r.onlinerate = v.onlinerate;
    r.l2tpstatus = v.l2tpstatus;
    r.marknum = v.marknum;
    r.mode = v.mode;
    r.modekey = v.modekey;
    return r;
}

}  // namespace vantrel
