/*
 * Chooses the shown text for the interface language: English as written, Simplified as written, or
 * Traditional converted from the Simplified text through the character map.
 */
#include "app/language.h"

#include "platform/textmap/textmap.h"

namespace vantrel {

std::string localize(InterfaceLanguage language, std::string_view english,
                     std::string_view simplified, const platform::TextMap& textmap) {
    if (language == languageenglish) return std::string(english);
    if (language == languagetraditional) return textmap.totraditional(simplified);
    return std::string(simplified);
}

std::string Localizer::totraditional(std::string_view text) const {
    // Gives windows the same Traditional conversion the tr rule uses.
    return textmap_.totraditional(text);
}

}  // namespace vantrel
