// The area bar `sb`: a vertical bar of area titles, scrolled with the wheel; each title is a
// caption only (its body is empty). The current title is green and bold after a click.
#pragma once

#include <QScrollArea>

#include <functional>
#include <vector>

class QToolButton;
class QVBoxLayout;

namespace vantrel {
struct AreaTitle;
}

namespace vantrel::ui {

class AreaBar final : public QScrollArea {
  public:
    explicit AreaBar(QWidget* parent = nullptr);

    // Shows `titles`: the buttons are made anew when the captions changed, otherwise only
    // their colour and weight follow.
    void settitles(const std::vector<AreaTitle>& titles);

    int count() const { return static_cast<int>(buttons_.size()); }
    QToolButton* title(int index) const;

    // A title was clicked.
    std::function<void(int index)> onclick;

    static constexpr int titleheight = 30;

  private:
    QWidget* body_;
    QVBoxLayout* layout_;
    std::vector<QToolButton*> buttons_;
};

// The colour of a green title.
QColor areagreen();

}  // namespace vantrel::ui
