#include <cstddef>
#include <cstdint>
#include <string_view>

#include "protocol/contract.h"
#include "service/linelistdocument.h"
#include "service/linerecord.h"

// Any reply body must parse, and every area, line and value must read back and cut.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    vantrel::LineListDocument doc(text);
    static const vantrel::protocol::Recipe recipe = vantrel::protocol::ProtocolContract{}.addressrecipe();
    for (const auto& area : doc.areas()) {
        for (const auto& entry : doc.entries(area)) {
            std::string value = doc.value(area, entry.key);
            vantrel::makelinerecord(entry.key, value, recipe);
        }
    }
    return 0;
}
