// The rule by which every text shown to the user is chosen for the interface language.
#pragma once

#include <string>
#include <string_view>

#include "app/sessionstate.h"

namespace vantrel {
namespace platform {
class TextMap;
}

// The application title, the same in every language.
inline constexpr std::string_view applicationtitle = "Vantrel v7.3";

// `english` for language 2; `totraditional(simplified)` for 3; `simplified` otherwise.
std::string localize(InterfaceLanguage language, std::string_view english,
                     std::string_view simplified, const platform::TextMap& textmap);

// Binds the rule to the session's language and the program's character map, so a window
// writes `tr("Connect", "启动连接")`. The language is read at each call.
class Localizer {
public:
    Localizer(const SessionState& session, const platform::TextMap& textmap)
        : session_(session), textmap_(textmap) {}
    std::string operator()(std::string_view english, std::string_view simplified) const {
        return localize(session_.language, english, simplified, textmap_);
    }
    std::string totraditional(std::string_view text) const;
    InterfaceLanguage language() const { return session_.language; }

private:
    const SessionState& session_;
    const platform::TextMap& textmap_;
};

}  // namespace vantrel
