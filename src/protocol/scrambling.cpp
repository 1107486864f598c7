/*
 * Implements the primitives behind the scrambling recipes: a lenient Base64 decoder, an encoder
 * limited to code points up to U+00FF, the exchange step and its inverse, and a filler source for
 * dropped characters. unscramble runs a recipe forward on code points. scramble walks the same
 * recipe backwards, replacing each step by its inverse (decode by encode, exchange by unexchange,
 * drop by prepending filler), so that unscramble turns its output back into the input.
 */
#include "protocol/scrambling.h"

#include <algorithm>
#include <random>
#include <stdexcept>

#include "protocol/utf8.h"

namespace vantrel::protocol {
namespace {

// The standard Base64 alphabet. randomfiller relies on '+' and '/' being its last two entries.
constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps a character to its 6-bit value. Anything outside the alphabet, including '=', yields 0
// instead of an error.
int sextet(char32_t c) {
    if (c >= 'A' && c <= 'Z') return static_cast<int>(c - 'A');
    if (c >= 'a' && c <= 'z') return static_cast<int>(c - 'a') + 26;
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0') + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return 0;
}

// Inverse of `exchange` for every length.
std::u32string unexchange(std::u32string_view text, int n) {
    size_t len = text.size();
    // Texts of at most n characters were left unchanged by exchange, so they are returned as they
    // are.
    if (n <= 0 || len <= static_cast<size_t>(n)) return std::u32string(text);
    size_t un = static_cast<size_t>(n);
    // When both halves were full length, the swap is its own inverse.
    if (len >= 2 * un) return exchange(text, n);
    // exchange moved the (len - n) characters after the first n to the front.
    size_t moved = len - un;
    std::u32string out(text.substr(moved));
    out += text.substr(0, moved);
    return out;
}

char randomfiller() {
    // One generator per thread, seeded once from random_device, so concurrent scramble calls do
    // not share generator state.
    thread_local std::mt19937 rng{std::random_device{}()};
    // Indices 0..61 cover A–Z, a–z and 0–9, which excludes '+' and '/'.
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 3);  // letters and digits
    return alphabet[pick(rng)];
}

}  // namespace

namespace {

std::u32string base64decode(std::u32string in) {
    // At most two '=' are stripped. Any further '=' stays and decodes as the value 0.
    for (int k = 0; k < 2 && !in.empty() && in.back() == U'='; ++k) in.pop_back();
    std::u32string out;
    out.reserve(in.size() * 3 / 4 + 2);
    size_t i = 0;
    // Example: "QQ==" is stripped to "QQ", so no full group runs. The two-character tail gives
    // ((16<<18)|(16<<12))>>16 = 65, the single character 'A'.
    for (; i + 4 <= in.size(); i += 4) {
        unsigned v = (sextet(in[i]) << 18) | (sextet(in[i + 1]) << 12) |
                     (sextet(in[i + 2]) << 6) | sextet(in[i + 3]);
        out.push_back((v >> 16) & 0xFF);
        out.push_back((v >> 8) & 0xFF);
        out.push_back(v & 0xFF);
    }
    size_t rest = in.size() - i;
    // A single leftover character carries only six bits, less than a byte, so it yields nothing.
    if (rest >= 2) {
        unsigned v = (sextet(in[i]) << 18) | (sextet(in[i + 1]) << 12);
        if (rest == 3) v |= sextet(in[i + 2]) << 6;
        out.push_back((v >> 16) & 0xFF);
        if (rest == 3) out.push_back((v >> 8) & 0xFF);
    }
    return out;
}

}  // namespace

// Decoded bytes become code points U+0000..U+00FF and are re-encoded as UTF-8, so a byte above
// 0x7F comes out as two UTF-8 bytes.
std::string base64text(std::string_view text) { return toutf8(base64decode(toutf32(text))); }

std::string base64encodetext(std::string_view text) {
    std::u32string in = toutf32(text);
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    for (char32_t c : in) {
        // Every character is checked before any output is produced, so a rejected text throws
        // without partial work.
        if (c > 0xFF) throw std::invalid_argument("character above U+00FF cannot be encoded");
    }
    size_t i = 0;
    for (; i + 3 <= in.size(); i += 3) {
        unsigned v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(alphabet[(v >> 6) & 63]);
        out.push_back(alphabet[v & 63]);
    }
    size_t rest = in.size() - i;
    // One leftover byte gives two Base64 characters plus "==", and two leftover bytes give three
    // plus "=".
    if (rest > 0) {
        unsigned v = in[i] << 16;
        if (rest == 2) v |= in[i + 1] << 8;
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(rest == 2 ? alphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

std::u32string exchange(std::u32string_view text, int n) {
    if (n <= 0 || text.size() <= static_cast<size_t>(n)) return std::u32string(text);
    size_t un = static_cast<size_t>(n);
    std::u32string out(text.substr(un, un));
    out += text.substr(0, un);
    // Anything after 2n keeps its place. When the text is between n and 2n long, the first
    // substring is shorter than n.
    if (text.size() > 2 * un) out += text.substr(2 * un);
    return out;
}

std::string unscramble(std::string_view text, const Recipe& recipe) {
    // Every step works on characters, so the text is converted once each way.
    std::u32string current = toutf32(text);
    for (const Step& step : recipe) {
        switch (step.kind) {
            case StepKind::decode:
                current = base64decode(std::move(current));
                break;
            case StepKind::exchange:
                current = exchange(current, step.n);
                break;
            case StepKind::drop: {
                // A negative count drops nothing, and a count beyond the length empties the text.
                size_t n = step.n > 0 ? static_cast<size_t>(step.n) : 0;
                current.erase(0, std::min(n, current.size()));
                break;
            }
        }
    }
    return toutf8(current);
}

std::string scramble(std::string_view text, const Recipe& recipe,
                     const std::function<char()>& filler) {
    std::string current(text);
    // Steps are undone in reverse order, each by its inverse, because unscramble applies them
    // front to back.
    for (auto it = recipe.rbegin(); it != recipe.rend(); ++it) {
        switch (it->kind) {
            case StepKind::decode:
                current = base64encodetext(current);
                break;
            case StepKind::exchange:
                current = toutf8(unexchange(toutf32(current), it->n));
                break;
            case StepKind::drop: {
                std::string prefix;
                // Without a filler callback, random letters and digits are prepended. The drop
                // step in unscramble removes exactly these n characters again.
                for (int k = 0; k < it->n; ++k) prefix.push_back(filler ? filler() : randomfiller());
                current = prefix + current;
                break;
            }
        }
    }
    return current;
}

}  // namespace vantrel::protocol
