// The line table `vt1` on screen: a model over the chooser's rows, painted by delay band,
// sorted only when the chooser sorts, whole rows selected.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QTableView>

#include <functional>
#include <optional>

#include "lines/linetable.h"

namespace vantrel {
class LineChooser;
}

namespace vantrel::ui {

class LineTableModel final : public QAbstractTableModel {
  public:
    LineTableModel(const LineTable& table, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void setcaption(int column, const QString& caption);
    QString caption(int column) const;

    // The rows were replaced (a fill): every row is shown anew.
    void resetrows();
    // Runs `reorder`, which permutes the rows without adding or deleting any, keeping the
    // focused and selected rows on the same lines.
    void reorderrows(const std::function<void()>& reorder);
    // Row `id` was written (a new delay): it is painted again.
    void rowchanged(RowId id);

    // The id of the row at `row`, or nullopt.
    std::optional<RowId> rowid(int row) const;
    // The row showing `id`, or nullopt.
    std::optional<int> rowof(RowId id) const;
    const ps* record(int row) const;

  private:
    const LineTable& table_;
    int shown_ = 0;  // rows the views know of; changes only inside a reset
    QString captions_[linecolumn::count];
};

class LineTableView final : public QTableView {
  public:
    LineTableView(const LineTable& table, QWidget* parent = nullptr);

    LineTableModel* linemodel() const { return model_; }

    // The focused row, or nullopt.
    std::optional<RowId> focusedrow() const;
    // Focuses `id` (nothing when it no longer exists or is nullopt: no focus).
    void setfocusedrow(std::optional<RowId> id);

    // Shows the chooser's sort column and direction on the header.
    void showsortindicator(int column, bool ascending);

    std::function<void()> onclick;                      // `vt1Click`
    std::function<void()> ondoubleclick;                // `vt1DblClick`
    std::function<void()> onenter;                      // `vt1KeyPress` with Enter
    std::function<void(int column)> onheader;           // `vt1HeaderClick`
    std::function<void(std::optional<RowId>)> onfocus;  // the user moved the focus
    std::function<void(const QPoint& global)> oncontextmenu;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    LineTableModel* model_;
    bool settingfocus_ = false;
};

}  // namespace vantrel::ui
