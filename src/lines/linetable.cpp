#include "lines/linetable.h"

#include <algorithm>
#include <numeric>

#include "app/textfields.h"
#include "service/linelistdocument.h"

namespace vantrel {
namespace {

// UTF-8 byte order is code point order; UTF-16 code unit order differs only in that the
// surrogates of U+10000 and above (lead bytes F0..F4) come before U+E000..U+FFFF (lead bytes
// EE and EF). Moving those two lead bytes above F4 gives the UTF-16 order.
unsigned utf16rank(unsigned char c) {
    return (c == 0xEE || c == 0xEF) ? c + 0x10u : c;
}

const std::string& columntext(const ps& line, int column) {
    return column == linecolumn::name ? line.name : line.onlinerate;
}

}  // namespace

long long delaysortkey(std::string_view delay) {
    long long v = 0;
    return todecimal(delay, v) ? v : unmeasureddelay;
}

int compareutf16(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(a[i]);
        auto y = static_cast<unsigned char>(b[i]);
        if (x != y) return utf16rank(x) < utf16rank(y) ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

int vt1CompareNodes(const ps& r1, const ps& r2, int column, bool ascending) {
    bool greater = false;
    switch (column) {
        case linecolumn::name:
        case linecolumn::onlinerate:
            greater = compareutf16(columntext(r1, column), columntext(r2, column)) > 0;
            break;
        case linecolumn::delay:
            greater = delaysortkey(r1.delay) > delaysortkey(r2.delay);
            break;
        default:
            return 0;
    }
    if (ascending) return greater ? 1 : -1;
    return greater ? -1 : 1;
}

std::optional<Rgb> delayband(std::string_view delay) {
    if (delay == "NA") return std::nullopt;
    long long v = 0;
    if (!todecimal(delay, v)) v = 0;
    if (v < 0) return std::nullopt;
    if (v <= 200) return delayband1;
    if (v <= 250) return delayband2;
    if (v <= 300) return delayband3;
    return delayband4;
}

CellPaint vt1DrawText(std::string_view delay, bool focused) {
    CellPaint paint;
    if (focused) {
        paint.fill = focusedrowfill;
        paint.bold = true;
        paint.text = focusedrowtext;
    }
    // A negative delay selects no band and leaves whatever fill the cell already has.
    if (auto band = delayband(delay)) paint.fill = band;
    return paint;
}

void LineTable::clear() {
    rows_.clear();
    positions_.clear();
    firstid_ = nextid_;
    ++generation_;
}

RowId LineTable::append(ps line) {
    RowId id = nextid_++;
    positions_.push_back(static_cast<std::uint32_t>(rows_.size()));
    rows_.push_back(LineRow{id, std::move(line)});
    ++generation_;
    return id;
}

void LineTable::fill(const LineListDocument& doc, std::string_view area,
                     const protocol::Recipe& addressrecipe,
                     std::optional<std::string_view> filter) {
    clear();
    const LineListDocument::Section* section = doc.section(area);
    if (!section) return;
    rows_.reserve(section->entries.size());
    positions_.reserve(section->entries.size());
    for (const auto& entry : section->entries) {
        if (!entry.named) continue;  // a nameless entry has no value to look up
        if (filter && !filter->empty() && entry.key.find(*filter) == std::string::npos) continue;
        // The value by key: a repeated key reads the first entry's value.
        const LineListDocument::Entry* first = section->find(entry.key);
        if (!first || first->value.empty()) continue;
        append(makelinerecord(entry.key, first->value, addressrecipe));
    }
}

std::optional<std::size_t> LineTable::position(RowId id) const {
    if (id < firstid_ || id >= nextid_) return std::nullopt;
    return positions_[id - firstid_];
}

ps* LineTable::find(RowId id) {
    auto p = position(id);
    return p ? &rows_[*p].line : nullptr;
}

const ps* LineTable::find(RowId id) const {
    auto p = position(id);
    return p ? &rows_[*p].line : nullptr;
}

void LineTable::setsort(int column, bool ascending) {
    sortcolumn_ = column;
    ascending_ = ascending;
}

void LineTable::sort() {
    const int column = sortcolumn_;
    if (column < 0 || column >= linecolumn::count || rows_.size() < 2) return;

    // A merge sort that takes the right-hand row only when vt1CompareNodes(left, right) > 0
    // is a stable sort in ascending order; in descending order it takes the right-hand row on
    // ties, which makes it the exact reverse of the stable ascending result. Sorting keys
    // computed once per row gives the same order without the comparator's cost per step.
    std::vector<std::uint32_t> order(rows_.size());
    std::iota(order.begin(), order.end(), 0u);
    if (column == linecolumn::delay) {
        std::vector<long long> keys(rows_.size());
        for (std::size_t i = 0; i < rows_.size(); ++i) keys[i] = delaysortkey(rows_[i].line.delay);
        std::stable_sort(order.begin(), order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    } else {
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return compareutf16(columntext(rows_[a].line, column),
                                columntext(rows_[b].line, column)) < 0;
        });
    }
    if (!ascending_) std::reverse(order.begin(), order.end());

    std::vector<LineRow> sorted;
    sorted.reserve(rows_.size());
    for (std::uint32_t i : order) sorted.push_back(std::move(rows_[i]));
    rows_ = std::move(sorted);
    reindex();
}

void LineTable::reindex() {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        positions_[rows_[i].id - firstid_] = static_cast<std::uint32_t>(i);
    }
}

}  // namespace vantrel
