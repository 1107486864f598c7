/*
 * Builds the update prompt and the guarded opener it uses. Download passes the session's download
 * address through openwebaddress, marks the session's update choice and accepts; Cancel only
 * rejects. Texts are set in the constructor and again on every show, so a language change made
 * between showings is picked up.
 */
#include "dialogs/ui/updateprompt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/ui/shell.h"

namespace vantrel::ui {

bool openwebaddress(Shell& shell, const QString& url) {
    QUrl u(url, QUrl::StrictMode);
    QString scheme = u.scheme().toLower();
    if (!u.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        u.host().isEmpty()) {
        return false;
    }
    // An unset openurl counts as failure instead of calling an empty function.
    return shell.openurl && shell.openurl(u.toString(QUrl::FullyEncoded));
}

TForm6::TForm6(Shell& shell, QWidget* parent) : QDialog(parent), shell_(shell) {
    // This object name is what ScriptedPrompts records in dialogsshown when the dialog is run
    // through runmodal.
    setObjectName(QStringLiteral("TForm6"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(360, 170);
    message = new QLabel(this);
    message->setObjectName(QStringLiteral("message"));
    message->setWordWrap(true);
    message->setStyleSheet(QStringLiteral("color: red;"));
    btn_download = new QPushButton(this);
    btn_download->setObjectName(QStringLiteral("btn_download"));
    btn_cancel = new QPushButton(this);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_download);
    buttons->addWidget(btn_cancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message, 1);
    layout->addLayout(buttons);
    connect(btn_download, &QPushButton::clicked, this, [this] { btn_downloadClick(); });
    connect(btn_cancel, &QPushButton::clicked, this, [this] { btn_cancelClick(); });
    settexts();
}

void TForm6::settexts() {
    setWindowTitle(shell_.tr("Update", "软件更新"));
    message->setText(shell_.tr("There have been updated version, the old version may not be "
                               "available, we strongly recommend that you download the latest "
                               "version",
                               "已经有新版，请立即下载更新，否则可能无法使用"));
    btn_download->setText(shell_.tr("Download", "立即下载"));
    btn_cancel->setText(shell_.tr("Cancel", "下次再说"));
}

void TForm6::showEvent(QShowEvent* event) {
    settexts();  // the texts follow the language each time the prompt is shown
    QDialog::showEvent(event);
}

void TForm6::btn_downloadClick() {
    // The opener's result is ignored: the choice is recorded and the prompt accepted even when
    // nothing opened.
    openwebaddress(shell_, QString::fromStdString(shell_.session.downloadurl));
    shell_.session.updatechoice = flagon;
    accept();
}

void TForm6::btn_cancelClick() { reject(); }

}  // namespace vantrel::ui
