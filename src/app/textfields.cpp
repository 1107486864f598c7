/*
 * Text helpers that every reply and setting passes through: trimming blanks and control bytes,
 * cutting a text into a fixed number of slots at a separator, dropping spaces, strict decimal
 * parsing, and splitting a delimited list with quoted pieces. Each function takes a string_view,
 * returns fresh strings or a parsed value, and shares no state with the others.
 */
#include "app/textfields.h"

#include <charconv>

namespace vantrel {

// Both ends stop at the first byte above 0x20, so for "\t ab c\n" begin becomes 2 and end becomes
// 6, giving "ab c". Bytes above 0x7F count as text, and an all-blank input leaves begin == end and
// returns an empty string.
std::string trim(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
    return std::string(text.substr(begin, end - begin));
}

// Example with separator "::" and 2 slots on "a::b::::c": "a" fills slot 0, "b" fills slot 1, the
// empty piece between the doubled separators is skipped, and the trailing "c" is dropped because
// no slot is left.
std::vector<std::string> splitfields(std::string_view text, std::string_view separator,
                                     size_t slots) {
    // All slots exist from the start, so the result always has exactly `slots` entries; with 0
    // slots it is empty and keep never writes.
    std::vector<std::string> out(slots);
    size_t filled = 0;
    auto keep = [&](std::string_view piece) {
        if (filled < slots) out[filled++] = std::string(piece);
    };
    if (!separator.empty()) {
        size_t at;
        while ((at = text.find(separator)) != std::string_view::npos) {
            // An empty piece, from a leading separator or two separators in a row, is skipped and
            // does not use up a slot.
            if (at > 0) keep(text.substr(0, at));
            text.remove_prefix(at + separator.size());
        }
    }
    // The rest after the last separator, or the whole text when no separator matched, takes the
    // next free slot.
    keep(text);
    return out;
}

std::string removespaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != ' ') out.push_back(c);
    }
    return out;
}

bool todecimal(std::string_view text, long long& value) {
    // std::from_chars accepts a leading '-' but not '+', so '+' is stripped here, and "+-5" is
    // refused so that the '-' cannot be read after it.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return false;
    }
    // Refuses an empty text and a lone "+".
    if (text.empty()) return false;
    long long v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Rejects a parse error, including a value out of range for long long, and any trailing
    // character such as "12 " or "12a". `value` is written only on success.
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    value = v;
    return true;
}

}  // namespace vantrel

namespace vantrel {

// Example with ',' on `a, "b c" ,,`: "a" ends at the delimiter, the quoted piece gives "b c", the
// third ',' starts an empty piece, and because the last ',' is the final byte one more empty piece
// is added. The result is "a", "b c", "", "".
std::vector<std::string> delimitedsplit(std::string_view text, char delimiter) {
    std::vector<std::string> out;
    // The list is read as a zero-terminated string: a NUL ends it.
    if (size_t nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    size_t p = 0;
    const size_t n = text.size();
    while (p < n && blank(text[p])) ++p;
    while (p < n) {
        std::string piece;
        // An opening quote with no closing quote takes the rest of the text as the piece.
        if (text[p] == '"') {
            ++p;
            while (p < n) {
                if (text[p] == '"') {
                    if (p + 1 < n && text[p + 1] == '"') {
                        piece.push_back('"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                piece.push_back(text[p++]);
            }
        } else {
            // An unquoted piece also ends at any blank, so "a b" gives the two pieces "a" and "b".
            size_t start = p;
            while (p < n && static_cast<unsigned char>(text[p]) > 0x20 && text[p] != delimiter) ++p;
            piece.assign(text.substr(start, p - start));
        }
        out.push_back(std::move(piece));
        while (p < n && blank(text[p])) ++p;
        if (p < n && text[p] == delimiter) {
            // Only a delimiter that is the very last byte adds the trailing empty piece, because
            // the outer loop ends before it could start one. A delimiter followed only by blanks,
            // as in "a, ", gives no extra piece.
            if (p + 1 == n) out.emplace_back();
            do {
                ++p;
            } while (p < n && blank(text[p]));
        }
    }
    return out;
}

}  // namespace vantrel
