// A text the user sees, as its English and Simplified Chinese literals; `localize` (or a
// window's `tr`) picks the one to show for the session's language.
#pragma once

#include <string_view>

namespace vantrel {

struct Bilingual {
    std::string_view english;
    std::string_view simplified;
};

}  // namespace vantrel
