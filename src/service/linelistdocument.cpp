#include "service/linelistdocument.h"

#include "app/textfields.h"

namespace vantrel {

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
        size_t eol = text.find_first_of("\r\n");
        std::string_view raw = text.substr(0, eol);
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        std::string line = trim(raw);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            Section s;
            s.name = trim(std::string_view(line).substr(1, line.size() - 2));
            firstsection_.try_emplace(foldcase(s.name), sections_.size());
            sections_.push_back(std::move(s));
            current = &sections_.back();
            continue;
        }
        if (!current) continue;
        Entry e;
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            e.named = false;
            e.value = line;
        } else {
            e.key = trim(std::string_view(line).substr(0, eq));
            e.value = trim(std::string_view(line).substr(eq + 1));
            current->firstkey.try_emplace(foldcase(e.key), current->entries.size());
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
    static const std::vector<Entry> none;
    const Section* s = section(area);
    return s ? s->entries : none;
}

std::string LineListDocument::value(std::string_view area, std::string_view key) const {
    const Section* s = section(area);
    if (!s) return {};
    auto it = s->firstkey.find(foldcase(key));
    return it == s->firstkey.end() ? std::string() : s->entries[it->second].value;
}

}  // namespace vantrel
