/*
 * Decodes form-encoded text such as "a=1&b=x%20y" into a map from field name to value. parse
 * splits on "&", decodes each side with percentdecode, and checks UTF-8 and duplicate names. Any
 * failure rejects the whole input. get and require then read the finished map.
 */
#include "forms.h"

#include "protocol/utf8.h"

namespace vantrel::server {
namespace {

// -1 marks a character that is not a hex digit, which percentdecode treats as a malformed escape.
int hexvalue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> percentdecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
            // Both hex digits must follow the "%": in "a%41" (size 4) the escape at i=1 needs
            // i+2=3 < 4, while a trailing "%4" is refused.
            if (i + 2 >= text.size()) return std::nullopt;
            int hi = hexvalue(text[i + 1]);
            int lo = hexvalue(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            // The decoded byte may be anything, including "&" or "=". Splitting happens before
            // decoding, so "%26" stays inside a value.
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::optional<FormFields> FormFields::parse(std::string_view encoded) {
    FormFields form;
    while (!encoded.empty()) {
        size_t amp = encoded.find('&');
        std::string_view piece = encoded.substr(0, amp);
        encoded = amp == std::string_view::npos ? std::string_view() : encoded.substr(amp + 1);
        // A piece with an empty value, such as "a=", is kept with an empty string; only an empty
        // name is refused below.
        if (piece.empty()) continue;
        size_t eq = piece.find('=');
        if (eq == std::string_view::npos) return std::nullopt;
        auto name = percentdecode(piece.substr(0, eq));
        auto value = percentdecode(piece.substr(eq + 1));
        if (!name || !value || name->empty()) return std::nullopt;
        if (!protocol::isvalidutf8(*name) || !protocol::isvalidutf8(*value)) return std::nullopt;
        // A second occurrence of a name rejects the form instead of choosing one value.
        if (!form.values_.emplace(std::move(*name), std::move(*value)).second) return std::nullopt;
    }
    return form;
}

std::optional<std::string> FormFields::get(std::string_view name) const {
    auto it = values_.find(std::string(name));
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::vector<std::string>> FormFields::require(
    std::initializer_list<const char*> names) const {
    std::vector<std::string> out;
    out.reserve(names.size());
    for (const char* name : names) {
        auto it = values_.find(name);
        if (it == values_.end()) return std::nullopt;
        out.push_back(it->second);
    }
    return out;
}

}  // namespace vantrel::server
