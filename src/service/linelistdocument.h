// The line list the service sends: INI layout, sections are areas, keys are line names.
// Parsed once into an ordered store; lookups ignore letter case; order is kept exactly.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vantrel {

class LineListDocument {
public:
    struct Entry {
        std::string key;    // trimmed text before the first "="; empty for a nameless entry
        std::string value;  // trimmed text after the first "="; the whole line when nameless
        bool named = true;  // false for a line without "="
        // The entry as a "key=value" line, or the nameless line itself.
        std::string text() const { return named ? key + "=" + value : value; }
    };

    LineListDocument() = default;
    explicit LineListDocument(std::string_view text) { load(text); }

    // Replaces the whole store by `text`:
    //  - each line is trimmed of blanks and control characters; empty lines and lines
    //    starting with ";" are skipped;
    //  - "[name]" opens a section (name trimmed); lines before the first section are ignored;
    //  - "key=value" is an entry (both trimmed, split at the first "="); any other line is a
    //    nameless entry whose text is kept as its value.
    void load(std::string_view text);

    bool empty() const { return sections_.empty(); }

    // Every section name in document order, duplicates included.
    std::vector<std::string> areas() const;

    // Keys of the first section named `area` (letter case ignored), in order; nameless
    // entries give empty keys. Empty when there is no such section.
    std::vector<std::string> lines(std::string_view area) const;

    // Entries of the first section named `area`, in order.
    const std::vector<Entry>& entries(std::string_view area) const;

    // The value of the first entry named `key` in the first section named `area`, both
    // ignoring letter case; empty when either is missing. Nameless entries never match.
    std::string value(std::string_view area, std::string_view key) const;

    // All sections in document order (used by scans that walk every line).
    struct Section {
        std::string name;
        std::vector<Entry> entries;
        // Folded key -> index of its first entry; built on the first lookup, so loading a
        // large list costs only the parse.
        mutable std::unordered_map<std::string, size_t> firstkey;
        mutable bool indexed = false;
        const Entry* find(std::string_view key) const;
    };
    const std::vector<Section>& sections() const { return sections_; }

    // The section that lookups of `area` read (the first of that name), or nullptr.
    const Section* section(std::string_view area) const;

private:
    std::vector<Section> sections_;
    std::unordered_map<std::string, size_t> firstsection_;  // folded name -> index
};

// Letter-case folding for lookups: ASCII letters only, so names in any script compare
// exactly otherwise.
std::string foldcase(std::string_view text);

}  // namespace vantrel
