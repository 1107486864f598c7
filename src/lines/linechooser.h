// The line chooser of the main window, without its widgets: the two area lists, the area bar
// titles, the line box, the search box, the line table and the rows it refers to.
//
// The chosen line is always the pair (current area, line box text); the table is only how
// the user picks it. The window shows this state and feeds back what the user changes (a
// line picked in the line box, the search text, the focused row); every operation here
// leaves the state complete, so the window only has to redraw it.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/bilingual.h"
#include "lines/linetable.h"
#include "protocol/contract.h"

namespace vantrel {

struct SessionState;
class SettingsStore;

// What a table fill while the batch latency test runs shows instead (an information box).
inline constexpr Bilingual closebatspeedtext{"please close bat speed", "请先关闭测速"};

// What a refresh that got no list shows.
inline constexpr Bilingual refreshfailedtext{
    "Unable to update the server list, please try again later", "无法更新服务器列表，请稍后再试"};

// One title of the area bar.
struct AreaTitle {
    std::string caption;  // the area name
    bool green = false;   // green after a click, else the window-text colour
    bool bold = false;
};

enum class FillResult {
    filled,   // the operation ran (the table may have been left empty)
    refused,  // the batch latency test runs: tell the user, the rows stay
};

enum class RefreshResult {
    refreshed,    // new list, area bar, line box and table
    fillrefused,  // new list, area bar and line box; the table fill was refused
    failed,       // no list came: everything stays as it was
};

// The stored choice as the close writes it, read back by the restore steps: a text that is
// not a whole number, or is out of range, counts as no stored choice. "-1" and an empty text
// mean none. nullopt for none.
std::optional<int> storedindex(std::string_view text, std::size_t count);

class LineChooser {
  public:
    LineChooser(SessionState& session, SettingsStore& store, protocol::Recipe addressrecipe);

    // --- State ---------------------------------------------------------------------------
    std::vector<std::string> areas;    // both area lists (`AreaTxt2`, `AreaTxt`)
    int areaindex = -1;                // `AreaTxt2`'s selection: the current area
    int areatxtindex = -1;             // `AreaTxt`'s selection: follows the stored area at start
    std::vector<std::string> lines;    // the line box `IPAddrTxt`
    int lineindex = -1;                // its selection: the chosen line
    std::string searchtext;            // `linenametxt`
    std::vector<AreaTitle> titles;     // the area bar `sb`
    int xz = -1;                       // `_XZ`: the highlighted title
    int zz = -1;                       // `_zz`: the current title when the bar was last built
    LineTable table;                   // `vt1`
    std::optional<RowId> focusedrow;   // the table's focused row
    std::optional<RowId> currentline;  // the row of the line last dialled
    // Set while the batch latency test runs; probe threads read it.
    std::atomic<bool> batchtesting{false};

    // Change when the corresponding lists are replaced, so a view redraws only what changed.
    std::uint64_t areasversion = 0;
    std::uint64_t linesversion = 0;
    std::uint64_t titlesversion = 0;

    std::string areatext() const;  // empty with no selection
    std::string linetext() const;  // empty with no selection
    // The row of `currentline` while it still exists; nullptr after a fill deleted it.
    const ps* currentrow() const;
    const ps* focusedrecord() const;

    // --- Operations ----------------------------------------------------------------------

    // `AreaTxt2Change`: fill the table from the current area, in document order: only lines
    // with a value get a row; the line box lists every line of the area, the first
    // selected; the search box is emptied. An area without entries empties the line box.
    FillResult AreaTxt2Change();

    // `buildareabar`: both area lists, the stored area and line, the area bar (the current
    // area's title becomes `_zz` and `_XZ`). Registry failures leave the first entries
    // selected.
    void buildareabar();

    // `areaitemClick` on title `title`: the title turns green and bold and becomes `_XZ`; the
    // table is filled from its area and the stored line is selected again when the stored
    // area is this one. An area without entries leaves the table empty and the line box as
    // it was.
    FillResult areaitemClick(int title);

    // `linenamesearchClick`: rebuilds the area lists and the bar around the current area, then
    // fills the table with the lines whose name contains the search text (all lines for an
    // empty text), keeping the search text; the first row gets the focus and its line is
    // selected. Refused while testing: the lists and the bar are still rebuilt and the first
    // existing row is still chosen.
    FillResult linenamesearchClick();

    // `vt1Click` / `vt1DblClick`: the focused row's line is selected in the line box. True
    // when the focused row named a line (the line label then follows the line box); false
    // when there was none and the first line was selected instead.
    bool vt1Click();

    // `vt1HeaderClick`: `column` becomes the sort column, the direction flips (also when the
    // column changed), and the rows are sorted.
    void vt1HeaderClick(int column);

    // Selects the first line box entry equal to `name` without regard to letter case; no
    // selection when there is none. True when one was found.
    bool selectline(std::string_view name);

    // `N14Click` after the fetch: an empty `body` is a failure and changes nothing; otherwise
    // the body becomes the session's line list and the bar, line box and table are rebuilt
    // (the stored area and line are selected again, not the ones chosen before).
    RefreshResult applyrefresh(std::string_view body);

  private:
    // False when the current area has no entries (the line box is then emptied).
    bool filltable(std::optional<std::string_view> filter);
    void setlines(std::vector<std::string> newlines, int selected);
    void buildtitles();
    void setstyle(int title, bool green, bool bold);
    // The stored (area, line) texts; empty when the machine key cannot be read.
    std::pair<std::string, std::string> storedchoice();

    SessionState& session_;
    SettingsStore& store_;
    protocol::Recipe recipe_;
};

}  // namespace vantrel
