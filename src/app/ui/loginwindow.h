// The login dialog: user name, password, language; the banner page; the notice board
// beside it; and the sign-in sequence behind the login button.
#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vantrel {
class Timer;
}

namespace vantrel::ui {

struct Shell;
class LoginHost;
class TForm5;
class WebView;

class Tfrmlogin final : public QDialog {
public:
    Tfrmlogin(Shell& shell, LoginHost& host, QWidget* parent = nullptr);
    ~Tfrmlogin() override;

    // Handlers, named after their control and event.
    void FormCreate();
    void Timer1Timer();
    void btn_loginClick();
    void btn_exitClick();
    void sButton1Click();
    void sButton2Click();
    void langChange();
    void langDblClick();

    // Controls.
    WebView* wb1;
    QGroupBox* sGroupBox1;
    QLabel* sLabel1;
    QLineEdit* edt_user;
    QLabel* sLabel2;
    QLineEdit* edt_pass;
    QLabel* sLabel3;
    QComboBox* lang;
    QCheckBox* chkpass;
    QCheckBox* chkstatus;  // hidden, never checked; saved as `saveautodial`
    QPushButton* sButton1;
    QPushButton* sButton2;
    QPushButton* sButton3;  // hidden
    QPushButton* sButton4;  // hidden
    QPushButton* btn_login;
    QPushButton* btn_exit;
    QLabel* Label3;
    std::unique_ptr<Timer> Timer1;

    TForm5* noticeboard() const { return notice_; }

protected:
    void showEvent(QShowEvent* event) override;  // FormShow
    void moveEvent(QMoveEvent* event) override;  // WMMove
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows `text` in a warning box and in the status line.
    void refuse(const QString& text, bool inlabel);
    void shownetworkmessage();
    void placenotice();

    Shell& shell_;
    LoginHost& host_;
    QPointer<TForm5> notice_;
};

}  // namespace vantrel::ui
