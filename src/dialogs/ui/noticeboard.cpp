/*
 * A fixed-size top-level window holding one web view from the shell's factory, which loads the
 * service's notice page again on every show.
 */
#include "dialogs/ui/noticeboard.h"

#include <QVBoxLayout>

#include "app/ui/shell.h"
#include "protocol/contract.h"

namespace vantrel::ui {

TForm5::TForm5(Shell& shell, QWidget* parent) : QWidget(parent, Qt::Window), shell_(shell) {
    setObjectName(QStringLiteral("TForm5"));
    setWindowTitle(QStringLiteral("公告栏"));  // the same title in every language
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(300, 330);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    web_ = shell_.makewebview(this);
    layout->addWidget(web_);
}

void TForm5::showEvent(QShowEvent* event) {
    web_->navigate(QStringLiteral("http://") + QString::fromStdString(shell_.config.endpoints.noticehost) +
                   QString::fromUtf8(protocol::paths::notice.data(),
                                     static_cast<qsizetype>(protocol::paths::notice.size())));
    QWidget::showEvent(event);
}

}  // namespace vantrel::ui
