// Simplified-to-Traditional Chinese character mapping, as the interface language rule
// needs it: character for character, so the result has as many characters as the input.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vantrel::platform {

class TextMap {
public:
    virtual ~TextMap() = default;
    // Replaces every Simplified Chinese character of the UTF-8 `text` by its Traditional
    // form; characters without one (Latin letters, digits, punctuation, Traditional forms)
    // are unchanged. Never fails: an empty text maps to an empty text.
    virtual std::string totraditional(std::string_view text) const = 0;
};

// The OpenCC mapping at character level: STCharacters, then TWVariants. No phrase
// conversion, so the character count never changes. Throws std::runtime_error when the
// OpenCC dictionaries cannot be opened (`datadir` empty means OpenCC's installed data).
std::unique_ptr<TextMap> makeopencctextmap(const std::string& datadir = {});

}  // namespace vantrel::platform
