/*
 * Presents a `LineTable` to Qt as a flat table model and a view. The model reads rows straight
 * from the table but exposes only `shown_` rows, a count `resetrows` brings up to date after a
 * fill. `reorderrows` wraps a sort so that persistent indexes follow their rows by `RowId`. The
 * view paints cells through a delegate built on `vt1DrawText` and hands header clicks, clicks,
 * double clicks, Enter, user focus changes and context menu requests to its callbacks.
 * `setfocusedrow` moves the focus in code without reporting it back through `onfocus`.
 */
#include "lines/ui/linetableview.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace vantrel::ui {
namespace {

QColor qcolor(const Rgb& c) {
    return QColor(c.r, c.g, c.b);
}

// Any column other than name and delay shows the online rate.
const std::string& celltext(const ps& line, int column) {
    switch (column) {
        case linecolumn::name:
            return line.name;
        case linecolumn::delay:
            return line.delay;
        default:
            return line.onlinerate;
    }
}

// Paints a cell the way the table always has: the blended selection, then the focused
// row's light blue and the delay band over the whole cell, then the text; a horizontal grid
// line under each row and no focus rectangle.
class LineDelegate final : public QStyledItemDelegate {
  public:
    LineDelegate(LineTableView* view) : QStyledItemDelegate(view), view_(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The lookup returns nullptr for rows past `shown_` or past the table, and such a cell is
        // left unpainted.
        const ps* line = view_->linemodel()->record(index.row());
        if (!line) return;
        const QRect cell = option.rect;
        painter->save();
        // The base colour is laid first so the translucent selection blend sits over it and not
        // over stale pixels.
        painter->fillRect(cell, option.palette.base());
        if (option.state & QStyle::State_Selected) {
            QColor blend = qcolor(selectionblend);
            blend.setAlpha(selectionblendfactor);
            painter->fillRect(cell, blend);
        }
        // Focus is decided by row, so every cell of the current row gets the focused fill and bold
        // text.
        const bool focused = view_->currentIndex().row() == index.row();
        CellPaint paint = vt1DrawText(line->delay, focused);
        // A measured delay's band colour replaces the focused fill, because `vt1DrawText` applies
        // the band last.
        if (paint.fill) painter->fillRect(cell, qcolor(*paint.fill));

        QFont font = option.font;
        font.setBold(paint.bold);
        painter->setFont(font);
        painter->setPen(paint.text ? qcolor(*paint.text) : option.palette.color(QPalette::Text));
        // The text is inset by 4 pixels on each side and elided at the right to fit.
        const QRect textrect = cell.adjusted(4, 0, -4, 0);
        const QString text = QString::fromStdString(celltext(*line, index.column()));
        painter->drawText(textrect, Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetrics(font).elidedText(text, Qt::ElideRight, textrect.width()));

        // This line stands in for the grid that the view turns off, drawing one rule under each
        // cell.
        painter->setPen(option.palette.color(QPalette::Mid));
        painter->drawLine(cell.bottomLeft(), cell.bottomRight());
        painter->restore();
    }

  private:
    LineTableView* view_;
};

}  // namespace

LineTableModel::LineTableModel(const LineTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table) {}

int LineTableModel::rowCount(const QModelIndex& parent) const {
    // The table is flat, so any valid parent has no children.
    return parent.isValid() ? 0 : shown_;
}

int LineTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : linecolumn::count;
}

const ps* LineTableModel::record(int row) const {
    // Both bounds are checked because the table can already hold fewer rows than `shown_` before
    // `resetrows` is called.
    if (row < 0 || row >= shown_ || static_cast<std::size_t>(row) >= table_.size()) return nullptr;
    return &table_.at(static_cast<std::size_t>(row)).line;
}

std::optional<RowId> LineTableModel::rowid(int row) const {
    if (!record(row)) return std::nullopt;
    return table_.at(static_cast<std::size_t>(row)).id;
}

QVariant LineTableModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole) return {};
    const ps* line = record(index.row());
    if (!line) return {};
    return QString::fromStdString(celltext(*line, index.column()));
}

QVariant LineTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section < 0 || section >= linecolumn::count) return {};
    return captions_[section];
}

void LineTableModel::setcaption(int column, const QString& caption) {
    if (column < 0 || column >= linecolumn::count) return;
    captions_[column] = caption;
    // The header is told to redraw only the changed column.
    emit headerDataChanged(Qt::Horizontal, column, column);
}

QString LineTableModel::caption(int column) const {
    return (column >= 0 && column < linecolumn::count) ? captions_[column] : QString();
}

void LineTableModel::resetrows() {
    beginResetModel();
    // After each fill or clear, this must run so the view sees the table's new row count.
    shown_ = static_cast<int>(table_.size());
    endResetModel();
}

void LineTableModel::reorderrows(const std::function<void()>& reorder) {
    emit layoutAboutToBeChanged();
    // Each persistent index's `RowId` is taken before `reorder` and looked up again after it. For
    // example, an index on row 0 holding id 7 moves to row 3 if the sort put id 7 there. An id
    // that no longer exists becomes an invalid index.
    const QModelIndexList before = persistentIndexList();
    std::vector<std::optional<RowId>> ids;
    ids.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& i : before) ids.push_back(rowid(i.row()));
    reorder();
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        auto pos = ids[static_cast<std::size_t>(i)]
                       ? table_.position(*ids[static_cast<std::size_t>(i)])
                       : std::nullopt;
        after.push_back(pos ? index(static_cast<int>(*pos), before[i].column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

std::optional<int> LineTableModel::rowof(RowId id) const {
    auto pos = table_.position(id);
    // Rows the view has not yet been told about count as absent.
    if (!pos || static_cast<int>(*pos) >= shown_) return std::nullopt;
    return static_cast<int>(*pos);
}

void LineTableModel::rowchanged(RowId id) {
    auto pos = table_.position(id);
    if (!pos || static_cast<int>(*pos) >= shown_) return;
    int row = static_cast<int>(*pos);
    // The whole row is repainted, because the delay band colours every cell in it.
    emit dataChanged(index(row, 0), index(row, linecolumn::count - 1));
}

LineTableView::LineTableView(const LineTable& table, QWidget* parent)
    : QTableView(parent), model_(new LineTableModel(table, this)) {
    setModel(model_);
    setItemDelegate(new LineDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::CustomContextMenu);

    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height of 20 pixels.
    rows->setDefaultSectionSize(20);
    rows->setMinimumSectionSize(20);

    QHeaderView* header = horizontalHeader();
    header->setFixedHeight(22);
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSortIndicatorShown(true);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    setColumnWidth(linecolumn::name, 200);
    setColumnWidth(linecolumn::delay, 80);
    setColumnWidth(linecolumn::onlinerate, 75);
    // The indicator starts on delay, ascending, which is the table's own initial sort.
    showsortindicator(linecolumn::delay, true);

    connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
        if (onheader) onheader(section);
    });
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex&) {
        if (onclick) onclick();
    });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) {
        if (ondoubleclick) ondoubleclick();
    });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
                // The row changed under the band painting: both rows are painted again.
                viewport()->update();
                // `settingfocus_` keeps focus changes made by `setfocusedrow` from being reported
                // as the user's.
                if (!settingfocus_ && onfocus) onfocus(model_->rowid(current.row()));
            });
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (oncontextmenu) oncontextmenu(viewport()->mapToGlobal(pos));
    });
}

std::optional<RowId> LineTableView::focusedrow() const {
    QModelIndex current = currentIndex();
    return current.isValid() ? model_->rowid(current.row()) : std::nullopt;
}

void LineTableView::setfocusedrow(std::optional<RowId> id) {
    // Setting the same focus again does nothing and emits no selection change.
    if (focusedrow() == id) return;
    settingfocus_ = true;
    // An id that is missing or not yet shown clears the selection instead.
    std::optional<int> pos = id ? model_->rowof(*id) : std::nullopt;
    if (pos) {
        QModelIndex target = model_->index(*pos, 0);
        selectionModel()->setCurrentIndex(
            target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(target);
    } else {
        selectionModel()->clear();
    }
    settingfocus_ = false;
}

void LineTableView::showsortindicator(int column, bool ascending) {
    horizontalHeader()->setSortIndicator(column,
                                         ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void LineTableView::keyPressEvent(QKeyEvent* event) {
    // Enter goes to `onenter` and is consumed, so the base view never handles it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (onenter) onenter();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void LineTableView::mousePressEvent(QMouseEvent* event) {
    // A right click opens the line menu without moving the focus or the selection.
    if (event->button() == Qt::RightButton) {
        // Accepting the event here stops the base view from acting on the press. The context menu
        // still arrives separately through `customContextMenuRequested`.
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

}  // namespace vantrel::ui
