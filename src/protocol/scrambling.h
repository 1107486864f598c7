// The service scrambles line addresses and issued dial passwords with a recipe of steps;
// the client undoes them step by step. Both directions live here so that a recipe change
// in the configuration reaches both sides at once.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "protocol/contract.h"

namespace vantrel::protocol {

// Lenient standard Base64 decoding (RFC 4648 alphabet). One or two trailing "=" are removed
// first; every group of four characters gives three bytes, a final group of two or three
// characters gives one or two bytes (a single trailing character gives none). Characters
// outside the alphabet are not rejected: they count as the value 0. Each decoded byte
// becomes the character with that code (U+0000..U+00FF), so the result is UTF-8 text.
std::string base64text(std::string_view text);

// Standard Base64 encoding with "=" padding of a text whose characters are all at most
// U+00FF (each character is one byte). Throws std::invalid_argument otherwise.
std::string base64encodetext(std::string_view text);

// Applies the recipe as the client does. Total: any input gives some text.
std::string unscramble(std::string_view text, const Recipe& recipe);

// Produces a text that `unscramble` turns back into `text`. Dropped characters are filled
// with `filler()` characters (Base64 alphabet letters by default, drawn at random).
// Throws std::invalid_argument when `text` holds a character above U+00FF.
std::string scramble(std::string_view text, const Recipe& recipe,
                     const std::function<char()>& filler = {});

// The exchange step on code points: characters [0, n) and [n, 2n) change places. When the
// text is shorter than 2n the tail after the first n characters moves to the front; when it
// is at most n characters long it is unchanged.
std::u32string exchange(std::u32string_view text, int n);

}  // namespace vantrel::protocol
