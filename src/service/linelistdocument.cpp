/*
 * Parses INI-style text line by line into a vector of sections, each holding its entries in order,
 * plus a map from case-folded section name to the index of the first section with that name. A
 * lookup folds the name it is given, goes through that map to one section, then through the
 * section's lazily built key index to one entry. Duplicate sections and keys are kept in order,
 * but lookups return only the first of each.
 */
#include "service/linelistdocument.h"

namespace vantrel {
namespace {

// Every byte up to 0x20 counts as blank, so tabs, CR and other control characters are trimmed too,
// while bytes from 0x80 up are never trimmed.
std::string_view trimview(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
    return text.substr(begin, end - begin);
}

}  // namespace

std::string foldcase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

void LineListDocument::load(std::string_view text) {
    sections_.clear();
    firstsection_.clear();
    Section* current = nullptr;
    while (!text.empty()) {
        // A "\r\n" pair ends the line at "\r" and leaves an empty line, which the skip below
        // drops. A last line with no line end is taken whole.
        size_t eol = text.find_first_of("\r\n");
        std::string_view raw = text.substr(0, eol);
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        std::string_view line = trimview(raw);
        if (line.empty() || line.front() == ';') continue;
        // "[ a ]" opens section "a", and "[]" opens one with an empty name.
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            Section s;
            s.name = std::string(trimview(line.substr(1, line.size() - 2)));
            // try_emplace leaves an existing index alone, so a later "[A]" or "[a]" adds a section
            // that lookups never reach.
            firstsection_.try_emplace(foldcase(s.name), sections_.size());
            sections_.push_back(std::move(s));
            // current is taken again after each push_back, so growth of sections_ never leaves it
            // pointing at a moved section.
            current = &sections_.back();
            continue;
        }
        if (!current) continue;
        Entry e;
        // The split is at the first "=" only: "k = a=b" gives key "k" and value "a=b", and "=x" is
        // a named entry with an empty key.
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            e.named = false;
            e.value = std::string(line);
        } else {
            e.key = std::string(trimview(line.substr(0, eq)));
            e.value = std::string(trimview(line.substr(eq + 1)));
        }
        current->entries.push_back(std::move(e));
    }
}

std::vector<std::string> LineListDocument::areas() const {
    std::vector<std::string> out;
    out.reserve(sections_.size());
    for (const Section& s : sections_) out.push_back(s.name);
    return out;
}

const LineListDocument::Section* LineListDocument::section(std::string_view area) const {
    auto it = firstsection_.find(foldcase(area));
    return it == firstsection_.end() ? nullptr : &sections_[it->second];
}

std::vector<std::string> LineListDocument::lines(std::string_view area) const {
    std::vector<std::string> out;
    if (const Section* s = section(area)) {
        out.reserve(s->entries.size());
        for (const Entry& e : s->entries) out.push_back(e.named ? e.key : std::string());
    }
    return out;
}

const std::vector<LineListDocument::Entry>& LineListDocument::entries(std::string_view area) const {
    // The static empty vector lets a missing area still return a reference that outlives the call.
    static const std::vector<Entry> none;
    const Section* s = section(area);
    return s ? s->entries : none;
}

const LineListDocument::Entry* LineListDocument::Section::find(std::string_view key) const {
    // The index is built once, from the entries present at the first lookup. Nameless entries are
    // left out of it, and try_emplace keeps the first of any duplicate folded keys.
    if (!indexed) {
        firstkey.reserve(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].named) firstkey.try_emplace(foldcase(entries[i].key), i);
        }
        indexed = true;
    }
    auto it = firstkey.find(foldcase(key));
    return it == firstkey.end() ? nullptr : &entries[it->second];
}

std::string LineListDocument::value(std::string_view area, std::string_view key) const {
    const Section* s = section(area);
    const Entry* e = s ? s->find(key) : nullptr;
    return e ? e->value : std::string();
}

}  // namespace vantrel
