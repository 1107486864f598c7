/*
 * Converts between UTF-8 and code points using one shared check of sequence well-formedness.
 * toutf32 and isvalidutf8 both walk the input with sequencelength. The decoder turns each rejected
 * byte into U+FFFD and moves on by one byte, while the validator stops at the first rejection.
 * toutf8 encodes each code point in one to four bytes after replacing values outside Unicode.
 */
#include "protocol/utf8.h"

namespace vantrel::protocol {
namespace {

constexpr char32_t replacement = 0xFFFD;

// Length of the well-formed sequence starting at `i`, or 0.
size_t sequencelength(std::string_view s, size_t i, char32_t& cp) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    size_t len;
    char32_t min;
    // The lead byte fixes the sequence length and the smallest code point that length may carry.
    // Continuation bytes 0x80–0xBF and bytes 0xF8–0xFF are refused as leads.
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is rejected.
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms, values above U+10FFFF and surrogates. For example, C0 80 decodes to
    // 0, which is below the minimum 0x80, so it is refused.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

}  // namespace

std::u32string toutf32(std::string_view text) {
    std::u32string out;
    // A text never holds more code points than bytes, so this reserve is enough.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        size_t len = sequencelength(text, i, cp);
        // Advancing by one byte lets the next byte start its own attempt, so C0 80 gives two
        // U+FFFD characters.
        if (len == 0) {
            out.push_back(replacement);
            ++i;
        } else {
            out.push_back(cp);
            i += len;
        }
    }
    return out;
}

std::string toutf8(std::u32string_view text) {
    std::string out;
    // Reserves one byte per code point; larger code points grow the string beyond it.
    out.reserve(text.size());
    for (char32_t cp : text) {
        // Surrogates and values above U+10FFFF become U+FFFD, which is then encoded in three
        // bytes.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = replacement;
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

bool isvalidutf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        size_t len = sequencelength(text, i, cp);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

}  // namespace vantrel::protocol
