// Strict reading of the HTML form bodies and query strings the client sends. A request is
// either read whole into the fields a handler asks for, or refused: a handler never works on
// a half-understood request.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vantrel::server {

class FormFields {
  public:
    // Reads "name=value" pairs separated by "&" with percent escapes and "+" for a space.
    // Empty pieces (as in "a=1&&b=2") are skipped. Returns nullopt for a malformed escape,
    // a piece without "=", a field named twice, or a name or value that is not UTF-8.
    static std::optional<FormFields> parse(std::string_view encoded);

    // The value of `name`, or nullopt when the request did not carry it.
    std::optional<std::string> get(std::string_view name) const;

    // Values of every name in `names`, in that order; nullopt when any is missing.
    std::optional<std::vector<std::string>> require(std::initializer_list<const char*> names) const;

  private:
    std::unordered_map<std::string, std::string> values_;
};

// Percent-decoding with "+" as a space. Returns nullopt on a malformed escape.
std::optional<std::string> percentdecode(std::string_view text);

}  // namespace vantrel::server
