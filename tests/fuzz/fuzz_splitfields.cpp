#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/textfields.h"

// The first byte picks the separator length and slot count; the rest is the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::size_t seplen = data[0] % 4;
    std::size_t slots = data[0] & 0x80 ? 10 : 5;
    if (size < 1 + seplen) return 0;
    std::string_view sep(reinterpret_cast<const char*>(data + 1), seplen);
    std::string_view text(reinterpret_cast<const char*>(data + 1 + seplen), size - 1 - seplen);
    auto out = vantrel::splitfields(text, sep, slots);
    if (out.size() != slots) std::abort();
    vantrel::delimitedsplit(text, '&');
    vantrel::trim(text);
    return 0;
}
