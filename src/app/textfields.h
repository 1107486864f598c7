// Cutting and trimming texts the way every reply and setting of the program is read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// Removes leading and trailing blanks and control characters (every code up to U+0020).
std::string trim(std::string_view text);

// Cuts `text` at every occurrence of `separator`, from the left, into exactly `slots`
// texts. Pieces before a separator are kept only when not empty; the piece after the last
// separator is always kept; kept pieces fill the slots from the first and the rest are
// dropped; unfilled slots are empty. A text without the separator fills slot 1 whole.
// An empty separator never matches.
std::vector<std::string> splitfields(std::string_view text, std::string_view separator,
                                     size_t slots);

// Removes every U+0020; tabs and other blanks stay.
std::string removespaces(std::string_view text);

// Parses a whole decimal integer the way the settings and line values are converted:
// optional blanks are not allowed, an optional sign is. False on anything else or overflow.
bool todecimal(std::string_view text, long long& value);

}  // namespace vantrel

namespace vantrel {

// Splits like a non-strict delimited string list: `delimiter` separates pieces, and so does
// any run of blanks or control characters; a piece starting with a double quote runs to the
// closing quote (a doubled quote inside stands for one) and keeps its blanks. Two
// delimiters in a row give an empty piece between them, a trailing delimiter an empty last
// piece; an empty text gives no pieces; a NUL character ends the text.
std::vector<std::string> delimitedsplit(std::string_view text, char delimiter);

}  // namespace vantrel
