// The update prompt: a newer client exists; Download opens it in the user's browser.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace vantrel::ui {

struct Shell;

class TForm6 final : public QDialog {
public:
    explicit TForm6(Shell& shell, QWidget* parent = nullptr);

    // Download: open `downloadurl`, `updatechoice` := "2", close. Whether the address could
    // be opened does not change the outcome.
    void btn_downloadClick();
    // Cancel (and the close box): close; `updatechoice` unchanged.
    void btn_cancelClick();

    QLabel* message;
    QPushButton* btn_download;
    QPushButton* btn_cancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void settexts();
    Shell& shell_;
};

// Opens `url` with the desktop's default handler, but only an http or https address: the
// address comes from the service and must never start a local program or open a file.
bool openwebaddress(Shell& shell, const QString& url);

}  // namespace vantrel::ui
