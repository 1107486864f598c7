// Character-level views of UTF-8 text. Texts travel as UTF-8 std::string everywhere below
// the windows; the few routines that count characters (exchanges, drops, Base64 groups)
// work on code points through these two conversions.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::protocol {

// Decodes UTF-8 into code points. Each byte that does not start a well-formed sequence
// becomes U+FFFD, so any byte string converts and nothing is skipped silently.
std::u32string toutf32(std::string_view text);

// Encodes code points as UTF-8. Values outside Unicode become U+FFFD.
std::string toutf8(std::u32string_view text);

// True when `text` is well-formed UTF-8.
bool isvalidutf8(std::string_view text);

}  // namespace vantrel::protocol
