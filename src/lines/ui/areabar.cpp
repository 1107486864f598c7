/*
 * Shows the chooser's area titles as a column of tool buttons inside a scroll area without a
 * horizontal scroll bar. `settitles` rebuilds the buttons only when their number or captions
 * differ; otherwise it only brings their weight and colour in line. Each button reports its
 * position through `onclick`.
 */
#include "lines/ui/areabar.h"

#include <QToolButton>
#include <QVBoxLayout>

#include "lines/linechooser.h"

namespace vantrel::ui {

QColor areagreen() {
    return QColor(0, 128, 0);
}

AreaBar::AreaBar(QWidget* parent) : QScrollArea(parent), body_(new QWidget) {
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout_ = new QVBoxLayout(body_);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // The trailing stretch keeps the titles packed at the top. Buttons are inserted before it by
    // index.
    layout_->addStretch(1);
    setWidget(body_);
}

QToolButton* AreaBar::title(int index) const {
    if (index < 0 || index >= count()) return nullptr;
    return buttons_[static_cast<std::size_t>(index)];
}

void AreaBar::settitles(const std::vector<AreaTitle>& titles) {
    // The bar counts as unchanged only when every caption matches in order. Only then are the
    // existing buttons and their connections kept.
    bool same = titles.size() == buttons_.size();
    for (std::size_t i = 0; same && i < titles.size(); ++i) {
        same = buttons_[i]->text() == QString::fromStdString(titles[i].caption);
    }
    if (!same) {
        // Deleting a button also drops its click connection, so an old index can never reach
        // `onclick`.
        for (QToolButton* b : buttons_) delete b;
        buttons_.clear();
        for (std::size_t i = 0; i < titles.size(); ++i) {
            auto* b = new QToolButton(body_);
            b->setText(QString::fromStdString(titles[i].caption));
            b->setAutoRaise(false);
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            b->setFixedHeight(titleheight);
            const int index = static_cast<int>(i);
            // The index is captured by value when the button is made, which is why any caption
            // change forces a full rebuild.
            connect(b, &QToolButton::clicked, this, [this, index] {
                if (onclick) onclick(index);
            });
            layout_->insertWidget(index, b);
            buttons_.push_back(b);
        }
    }
    for (std::size_t i = 0; i < titles.size(); ++i) {
        QToolButton* b = buttons_[i];
        QFont font = b->font();
        // The font and palette are set only when they differ, so an unchanged title is not
        // restyled.
        if (font.bold() != titles[i].bold) {
            font.setBold(titles[i].bold);
            b->setFont(font);
        }
        QPalette pal = b->palette();
        // Titles that are not green take the bar's own window-text colour, not the button's.
        QColor colour = titles[i].green ? areagreen() : palette().color(QPalette::WindowText);
        if (pal.color(QPalette::ButtonText) != colour) {
            pal.setColor(QPalette::ButtonText, colour);
            b->setPalette(pal);
        }
    }
}

}  // namespace vantrel::ui
