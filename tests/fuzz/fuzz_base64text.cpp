#include <cstddef>
#include <cstdint>
#include <string_view>

#include "protocol/scrambling.h"
#include "protocol/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string out = vantrel::protocol::base64text(text);
    // Decoding yields only characters up to U+00FF, which always encode back.
    vantrel::protocol::base64encodetext(out);
    return 0;
}
