#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "protocol/contract.h"
#include "protocol/scrambling.h"

// Both unscramblers must be total; whatever they produce must scramble back to a text that
// unscrambles to it again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantrel::protocol;
    static const ProtocolContract c;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const Recipe& r : {c.addressrecipe(), c.passwordrecipe()}) {
        std::string plain = unscramble(text, r);
        if (unscramble(scramble(plain, r), r) != plain) std::abort();
    }
    return 0;
}
