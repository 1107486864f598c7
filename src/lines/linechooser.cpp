/*
 * Keeps the line chooser's state whole as the line list, the stored choice and the table change.
 * `buildareabar` reads the session's line list and the stored area and line texts, then rebuilds
 * the area bar titles. `AreaTxt2Change`, `areaitemClick` and `linenamesearchClick` refill the
 * table through `filltable`, which first clears the rows and the focused row. `applyrefresh` runs
 * load, `buildareabar` and `AreaTxt2Change` in that order, so a refresh selects the stored choice
 * again. Each replaced list raises its version counter, and `batchtesting` makes the fills report
 * refused instead of filling.
 */
#include "lines/linechooser.h"

#include "app/sessionstate.h"
#include "app/settingsstore.h"
#include "app/textfields.h"
#include "service/linelistdocument.h"

namespace vantrel {

// `todecimal` does the parsing, and a negative number or one at or past `count` gives nullopt.
// With count 3, "2" gives 2, while "3", "-1" and "abc" give nullopt.
std::optional<int> storedindex(std::string_view text, std::size_t count) {
    long long v = 0;
    if (!todecimal(text, v)) return std::nullopt;
    // The cast is made only after `v` is known to be non-negative, so the comparison with the
    // unsigned `count` cannot wrap.
    if (v < 0 || static_cast<unsigned long long>(v) >= count) return std::nullopt;
    return static_cast<int>(v);
}

LineChooser::LineChooser(SessionState& session, SettingsStore& store,
                         protocol::Recipe addressrecipe)
    : session_(session), store_(store), recipe_(std::move(addressrecipe)) {}

std::string LineChooser::areatext() const {
    // A selection of -1, or one left beyond a shortened list, reads as an empty area name, and the
    // line list looks that name up like any other.
    if (areaindex < 0 || static_cast<std::size_t>(areaindex) >= areas.size()) return {};
    return areas[static_cast<std::size_t>(areaindex)];
}

std::string LineChooser::linetext() const {
    if (lineindex < 0 || static_cast<std::size_t>(lineindex) >= lines.size()) return {};
    return lines[static_cast<std::size_t>(lineindex)];
}

const ps* LineChooser::currentrow() const {
    return currentline ? table.find(*currentline) : nullptr;
}

const ps* LineChooser::focusedrecord() const {
    return focusedrow ? table.find(*focusedrow) : nullptr;
}

void LineChooser::setlines(std::vector<std::string> newlines, int selected) {
    lines = std::move(newlines);
    // An empty list forces -1 whatever `selected` is, so `lineindex` never points into an empty
    // line box.
    lineindex = lines.empty() ? -1 : selected;
    ++linesversion;
}

void LineChooser::setstyle(int title, bool green, bool bold) {
    // Out-of-range titles are ignored. This includes -1 when no title is highlighted yet, which is
    // the case on the first `filltable` after start.
    if (title < 0 || static_cast<std::size_t>(title) >= titles.size()) return;
    auto& t = titles[static_cast<std::size_t>(title)];
    t.green = green;
    t.bold = bold;
    ++titlesversion;
}

void LineChooser::buildtitles() {
    titles.clear();
    titles.reserve(areas.size());
    for (const auto& a : areas) titles.push_back(AreaTitle{a});
    // Titles are built one per area in the same order, so the current area's index is also its
    // title's index.
    zz = xz = areaindex;
    ++titlesversion;
}

std::pair<std::string, std::string> LineChooser::storedchoice() {
    try {
        std::string area = store_.readmachinetext(setting::areaindex);
        std::string line = store_.readmachinetext(setting::lineindex);
        return {area, line};
    } catch (const SettingsError&) {
        return {};  // no right to the machine key, or a damaged value: nothing stored
    }
}

bool LineChooser::filltable(std::optional<std::string_view> filter) {
    // The highlighted title loses its green but stays bold. `areaitemClick` later restyles the new
    // title itself.
    setstyle(xz, false, true);
    table.clear();
    // Cleared rows' ids never come back, so a kept focus id would match nothing and is dropped
    // here.
    focusedrow.reset();
    const std::string area = areatext();
    const LineListDocument& doc = session_.linelist;
    // For an area with no entries, the table stays cleared and the line box is emptied.
    if (doc.entries(area).empty()) {
        setlines({}, -1);
        return false;
    }
    table.fill(doc, area, recipe_, filter);
    setlines(doc.lines(area), 0);
    return true;
}

FillResult LineChooser::AreaTxt2Change() {
    if (batchtesting) return FillResult::refused;
    // The search text is cleared only when the area had entries. The result is still filled when
    // the table was left empty.
    if (filltable(std::nullopt)) searchtext.clear();
    return FillResult::filled;
}

void LineChooser::buildareabar() {
    const LineListDocument& doc = session_.linelist;
    areas = doc.areas();
    ++areasversion;
    areaindex = areatxtindex = -1;
    setlines({}, -1);

    auto [storedarea, storedline] = storedchoice();
    // A stored index that is not a number or no longer exists counts as none, so the bar is
    // always built and the first entries are chosen.
    int area = areas.empty() ? -1 : storedindex(storedarea, areas.size()).value_or(0);
    areatxtindex = area;
    areaindex = area;
    // The line box is filled without a selection first, so the stored line index can be checked
    // against this area's own line count.
    setlines(doc.lines(areatext()), -1);
    if (!lines.empty()) lineindex = storedindex(storedline, lines.size()).value_or(0);

    buildtitles();
}

FillResult LineChooser::areaitemClick(int title) {
    if (batchtesting) return FillResult::refused;
    // A click on a title that does not exist changes nothing but still counts as handled.
    if (title < 0 || static_cast<std::size_t>(title) >= titles.size()) return FillResult::filled;
    setstyle(xz, false, false);
    table.clear();
    focusedrow.reset();
    // If a title has no matching area, there is no current area, and the entries check below then
    // returns early.
    areaindex = static_cast<std::size_t>(title) < areas.size() ? title : -1;
    setstyle(title, true, true);
    xz = title;
    // At this point the table is already cleared and the highlight has moved, but the line box
    // keeps its old lines.
    if (session_.linelist.entries(areatext()).empty()) return FillResult::filled;

    AreaTxt2Change();

    // The stored line belongs to the stored area only.
    auto [storedarea, storedline] = storedchoice();
    long long stored = 0;
    // The stored area text is compared as a number with the clicked area. For example, with stored
    // area "2", clicking title 2 restores the stored line when it is in range, while clicking
    // title 1 keeps the first line that `AreaTxt2Change` selected.
    if (todecimal(storedarea, stored) && stored == areaindex) {
        if (auto line = storedindex(storedline, lines.size())) lineindex = *line;
    }
    return FillResult::filled;
}

FillResult LineChooser::linenamesearchClick() {
    const int remembered = areaindex;
    // Rebuild both area lists and the bar around the remembered area.
    areas = session_.linelist.areas();
    ++areasversion;
    // After the reload, the remembered area is kept only if it still exists.
    areaindex =
        (remembered >= 0 && static_cast<std::size_t>(remembered) < areas.size()) ? remembered : -1;
    setlines(session_.linelist.lines(areatext()), -1);
    buildtitles();

    FillResult result = FillResult::refused;
    if (!batchtesting) {
        filltable(searchtext);
        result = FillResult::filled;
    }
    // This also runs when the fill was refused. The rows not cleared by the refused fill then
    // supply the first row.
    if (!table.empty()) {
        focusedrow = table.at(0).id;
        selectline(table.at(0).line.name);
    }
    return result;
}

bool LineChooser::vt1Click() {
    const ps* row = focusedrecord();
    if (row && !row->name.empty()) {
        selectline(row->name);
        return true;
    }
    // With no focused named row, the first line is chosen, or none if the line box is empty.
    lineindex = lines.empty() ? -1 : 0;
    return false;
}

void LineChooser::vt1HeaderClick(int column) {
    // The direction flips from the current one even when a new column is clicked.
    table.setsort(column, !table.ascending());
    table.sort();
}

bool LineChooser::selectline(std::string_view name) {
    const std::string folded = foldcase(name);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Byte lengths are compared before folding, so entries of a different length are never
        // folded.
        if (lines[i].size() == name.size() && foldcase(lines[i]) == folded) {
            lineindex = static_cast<int>(i);
            return true;
        }
    }
    lineindex = -1;
    return false;
}

RefreshResult LineChooser::applyrefresh(std::string_view body) {
    if (body.empty()) return RefreshResult::failed;
    // The list is replaced before `buildareabar`, which reads it. `AreaTxt2Change` then fills from
    // the area that `buildareabar` chose.
    session_.linelist.load(body);
    buildareabar();
    return AreaTxt2Change() == FillResult::filled ? RefreshResult::refreshed
                                                  : RefreshResult::fillrefused;
}

}  // namespace vantrel
