// The rows of the line table: one line record per row, the order the user sorted them in,
// and how a row is painted for its delay.
//
// Rows are known by a RowId that is never reused: every fill gives its rows new ids, so a
// reference kept across a fill (the row last dialled, a probe result on its way back) finds
// nothing instead of a different line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/linerecord.h"

namespace vantrel {

class LineListDocument;

using RowId = std::uint64_t;

// Columns of the table.
namespace linecolumn {
inline constexpr int name = 0;
inline constexpr int delay = 1;
inline constexpr int onlinerate = 2;
inline constexpr int count = 3;
}  // namespace linecolumn

// The sort key of a delay that is not a whole number ("NA", a no-answer word): after every
// measured line in ascending order.
inline constexpr long long unmeasureddelay = 37000000;

// `delay` read as a decimal whole number, or `unmeasureddelay`.
long long delaysortkey(std::string_view delay);

// Compares two UTF-8 texts in the order of their UTF-16 code units (case-sensitive, no
// locale): <0, 0 or >0.
int compareutf16(std::string_view a, std::string_view b);

// Compares rows `r1` and `r2` for `column` in the given direction. Ascending: +1 when r1's key
// is greater, otherwise -1; descending: -1 when r1's key is greater, otherwise +1. Equal keys
// therefore never compare equal. Any other column compares as equal (0).
int vt1CompareNodes(const ps& r1, const ps& r2, int column, bool ascending);

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const Rgb&) const = default;
};

// Painting of a cell: the focused row's fill and text colour, the delay bands, and the
// blended selection.
inline constexpr Rgb focusedrowfill{100, 200, 255};
inline constexpr Rgb focusedrowtext{0, 0, 255};
inline constexpr Rgb selectionblend{55, 109, 125};
inline constexpr int selectionblendfactor = 200;  // of 255
inline constexpr Rgb delayband1{170, 255, 155};   // 0 to 200
inline constexpr Rgb delayband2{200, 255, 150};   // 201 to 250
inline constexpr Rgb delayband3{225, 255, 140};   // 251 to 300
inline constexpr Rgb delayband4{240, 255, 140};   // 301 and above

// The band colour behind a row with this delay: none for "NA" and for a negative number; a
// text that is not a whole number counts as 0.
std::optional<Rgb> delayband(std::string_view delay);

// How one cell is painted before its text is drawn: the focused row is filled light blue with
// bold blue text, then any row whose delay is measured gets its band colour over that.
struct CellPaint {
    std::optional<Rgb> fill;  // none: the table's own background (and selection)
    bool bold = false;
    std::optional<Rgb> text;  // none: the table's own text colour
};
CellPaint vt1DrawText(std::string_view delay, bool focused);

struct LineRow {
    RowId id = 0;
    ps line;
};

class LineTable {
  public:
    // Deletes every row.
    void clear();
    // Appends a row and returns its id.
    RowId append(ps line);

    // Deletes every row, then appends one row per entry of `area` in document order whose
    // value (looked up by area and key) is not empty and, when `filter` is given, whose key
    // contains it (case-sensitive). Each record starts with delay "NA".
    void fill(const LineListDocument& doc, std::string_view area,
              const protocol::Recipe& addressrecipe,
              std::optional<std::string_view> filter = std::nullopt);

    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    const std::vector<LineRow>& rows() const { return rows_; }
    const LineRow& at(std::size_t position) const { return rows_[position]; }

    // Position of row `id` in the present order, or nullopt when it no longer exists.
    std::optional<std::size_t> position(RowId id) const;
    ps* find(RowId id);
    const ps* find(RowId id) const;

    // The header's sort column and direction; the initial sort is by delay, ascending.
    int sortcolumn() const { return sortcolumn_; }
    bool ascending() const { return ascending_; }
    void setsort(int column, bool ascending);

    // Orders all rows by the sort column in the sort direction, as a merge sort driven by
    // vt1CompareNodes orders them: ascending keeps rows with equal keys in their present
    // order; descending gives exactly the reverse of the ascending result. Another column
    // leaves the order as it is.
    void sort();

    // Changes whenever rows are added or deleted (not when they are sorted or written).
    std::uint64_t generation() const { return generation_; }

  private:
    void reindex();

    std::vector<LineRow> rows_;
    // Position of each row by id - firstid_; rows of one fill have consecutive ids.
    std::vector<std::uint32_t> positions_;
    RowId firstid_ = 1;
    RowId nextid_ = 1;
    int sortcolumn_ = linecolumn::delay;
    bool ascending_ = true;
    std::uint64_t generation_ = 0;
};

}  // namespace vantrel
