/*
 * Builds the login dialog and runs the sign-in. The constructor lays out the banner view, the
 * credential and language group and the buttons, enables a one-second timer, and calls FormCreate
 * to restore the saved name, password and language. Once the dialog is visible, the timer opens
 * the notice board beside it, and later moves keep the board in place. The login button checks the
 * input, derives the session tokens, checks the node, the version and the account, and on
 * acceptance fills the session and the host's status line, saves the choices, loads the line list
 * and accepts the dialog.
 */
#include "app/ui/loginwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "app/settingsstore.h"
#include "app/textfields.h"
#include "app/ui/loginhost.h"
#include "app/ui/shell.h"
#include "dialogs/ui/noticeboard.h"
#include "dialogs/ui/updateprompt.h"
#include "platform/http/http.h"
#include "protocol/tokens.h"
#include "service/accountservice.h"

namespace vantrel::ui {
namespace {

// Where the notice board sits: just right of the dialog.
constexpr int noticeoffset = 355;

// Conversions between std::string and QString go through UTF-8.
QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string ss(const QString& s) { return s.toStdString(); }

// The login rows of the caption table, in order: English, Simplified.
struct Caption {
    const char* english;
    const char* simplified;
};
constexpr Caption captionuser = {"UserName:", "用户名:"};
constexpr Caption captionpass = {"Password:", "密  码:"};
constexpr Caption captionlang = {"Language:", "语  言:"};
constexpr Caption captionsave = {"save pass", "记住密码"};
constexpr Caption captionregister = {"Register", "帐户注册"};
constexpr Caption captiontopup = {"Top Up", "帐户充值"};
constexpr Caption captionwebsite = {"Website", "最新官网"};
constexpr Caption captionqq = {"Service QQ", "客服QQ"};
constexpr Caption captionlogin = {"Login", "登  录"};
constexpr Caption captionexit = {"Cancel", "关  闭"};
constexpr Caption captionwelcome = {"Welcome to use Vantrel v7.3", "欢迎使用Vantrel v7.3"};
constexpr Caption captiongroup = {"Login", "登录"};

}  // namespace

// The dialog lives on this stack frame and is destroyed as soon as runmodal returns, whether it
// ended by accept or reject.
void runlogindialog(Shell& shell, LoginHost& host) {
    Tfrmlogin dialog(shell, host);
    shell.prompts.runmodal(dialog);
}

Tfrmlogin::Tfrmlogin(Shell& shell, LoginHost& host, QWidget* parent)
    : QDialog(parent), shell_(shell), host_(host) {
    setObjectName(QStringLiteral("Tfrmlogin"));
    // The dialog stays on top and has a fixed size; only the title and close buttons are
    // requested.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(350, 330);

    // The banner page is loaded in showEvent, not here, so it reloads each time the dialog is
    // shown.
    wb1 = shell_.makewebview(this);
    wb1->setObjectName(QStringLiteral("wb1"));
    wb1->setFixedHeight(90);

    // The designed captions are the Simplified ones; a chosen language rewrites them.
    sGroupBox1 = new QGroupBox(QStringLiteral("登录"), this);
    sLabel1 = new QLabel(QStringLiteral("用户名:"), sGroupBox1);
    edt_user = new QLineEdit(sGroupBox1);
    edt_user->setObjectName(QStringLiteral("edt_user"));
    sLabel2 = new QLabel(QStringLiteral("密  码:"), sGroupBox1);
    edt_pass = new QLineEdit(sGroupBox1);
    edt_pass->setObjectName(QStringLiteral("edt_pass"));
    edt_pass->setEchoMode(QLineEdit::Password);
    sLabel3 = new QLabel(QStringLiteral("语  言:"), sGroupBox1);
    lang = new QComboBox(sGroupBox1);
    lang->setObjectName(QStringLiteral("lang"));
    lang->addItems({QStringLiteral("简体中文"), QStringLiteral("English"), QStringLiteral("繁体中文")});
    lang->installEventFilter(this);  // double-click toggles the language
    auto* grid = new QGridLayout(sGroupBox1);
    grid->addWidget(sLabel1, 0, 0);
    grid->addWidget(edt_user, 0, 1);
    grid->addWidget(sLabel2, 1, 0);
    grid->addWidget(edt_pass, 1, 1);
    grid->addWidget(sLabel3, 2, 0);
    grid->addWidget(lang, 2, 1);

    chkpass = new QCheckBox(QStringLiteral("记住密码"), this);
    chkpass->setObjectName(QStringLiteral("chkpass"));
    chkstatus = new QCheckBox(QStringLiteral("断线重拨"), this);
    chkstatus->setVisible(false);
    sButton1 = new QPushButton(QStringLiteral("帐户注册"), this);
    sButton2 = new QPushButton(QStringLiteral("帐户充值"), this);
    sButton3 = new QPushButton(QStringLiteral("最新官网"), this);
    sButton4 = new QPushButton(QStringLiteral("客服QQ"), this);
    sButton3->setVisible(false);
    sButton4->setVisible(false);
    btn_login = new QPushButton(QStringLiteral("登  陆"), this);
    btn_login->setObjectName(QStringLiteral("btn_login"));
    btn_login->setDefault(true);
    btn_login->setAutoDefault(true);
    btn_exit = new QPushButton(QStringLiteral("关  闭"), this);
    btn_exit->setObjectName(QStringLiteral("btn_exit"));
    btn_exit->setAutoDefault(false);
    // Keeping every other button from becoming auto-default means a focused side button never
    // takes over Enter from the login button.
    for (QPushButton* b : {sButton1, sButton2, sButton3, sButton4}) b->setAutoDefault(false);
    // The red status line shows the welcome caption, the progress text while connecting, and
    // refusals passed with inlabel set.
    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setStyleSheet(QStringLiteral("color: red;"));
    Label3->setWordWrap(true);

    auto* options = new QHBoxLayout;
    options->addWidget(chkpass);
    options->addStretch();
    options->addWidget(sButton1);
    options->addWidget(sButton2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_login);
    buttons->addWidget(btn_exit);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    // With no side margins the banner spans the full dialog width, while `body` adds its own 10 px
    // margins.
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(wb1);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 0, 10, 0);
    body->addWidget(sGroupBox1);
    body->addLayout(options);
    body->addLayout(buttons);
    body->addWidget(Label3);
    layout->addLayout(body);

    // Enter in either edit signs in (the default button); Escape closes (QDialog::reject).
    connect(btn_login, &QPushButton::clicked, this, [this] { btn_loginClick(); });
    connect(btn_exit, &QPushButton::clicked, this, [this] { btn_exitClick(); });
    connect(sButton1, &QPushButton::clicked, this, [this] { sButton1Click(); });
    connect(sButton2, &QPushButton::clicked, this, [this] { sButton2Click(); });
    // activated fires only on a user's choice, not on setCurrentIndex, so FormCreate and
    // langDblClick call langChange themselves.
    connect(lang, &QComboBox::activated, this, [this] { langChange(); });

    // Timer starts disabled, so it does nothing until the enable below. Its first tick after one
    // second opens the notice board.
    Timer1 = std::make_unique<Timer>(shell_.loop, 1000);
    Timer1->ontimer([this] { Timer1Timer(); });
    Timer1->setenabled(true);

    // Centring uses the fixed 350×330 size, so the top-left lands about 175 px left of and 165 px
    // above the centre of the primary screen's available area.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    // Runs last, so the restored texts and language land on controls that already exist.
    FormCreate();
}

// notice_ is a QPointer and becomes null once the board is gone, including after btn_loginClick
// deletes it. Deleting a null pointer does nothing.
Tfrmlogin::~Tfrmlogin() { delete notice_.data(); }

void Tfrmlogin::FormCreate() {
    shell_.loop.processevents();
    setWindowTitle(shell_.title());
    try {
        // Any exception from the store ends the restore at that point; the catch below keeps
        // whatever was already applied.
        SettingsStore store(*shell_.platform.registry, *shell_.platform.protect);
        bool remember = store.readflag(setting::savepassword);
        chkpass->setChecked(remember);
        // The name and password are filled in only when the saved flag says to remember them.
        if (remember) {
            edt_user->setText(qs(store.readtext(setting::username)));
            edt_pass->setText(qs(store.readpassword()));
        }
        std::string saved = store.readtext(setting::savelang);
        if (!saved.empty()) {
            long long index = 0;
            if (!todecimal(saved, index)) return;  // not a number: the designed language stays
            // An index outside 0..2 sets the selection to -1. With -1, langChange returns at once
            // and the designed captions stay.
            lang->setCurrentIndex(index >= 0 && index < lang->count() ? static_cast<int>(index) : -1);
            langChange();
        } else {
            // With no saved language, index 0 (which langChange maps to Simplified) is selected
            // without calling langChange, matching the Simplified captions the constructor already
            // set.
            lang->setCurrentIndex(0);
        }
    } catch (...) {
        // Whatever was set before the failure stays.
    }
}

void Tfrmlogin::showEvent(QShowEvent* event) {
    wb1->navigate(QStringLiteral("http://") + qs(shell_.config.endpoints.bannerhost) +
                  QString::fromUtf8(protocol::paths::banner.data(),
                                    static_cast<qsizetype>(protocol::paths::banner.size())));
    QDialog::showEvent(event);
}

void Tfrmlogin::placenotice() {
    // The board's left edge sits 355 px right of the dialog frame's left edge at the same top. A
    // frame at x 400 puts the board at x 755, just past the 350 px wide dialog.
    if (notice_) notice_->move(frameGeometry().left() + noticeoffset, frameGeometry().top());
}

void Tfrmlogin::Timer1Timer() {
    // While the dialog is not yet visible, this return skips the disable at the end, so the timer
    // keeps ticking every second until a tick finds the dialog shown.
    if (!isVisible()) return;
    try {
        // The board has no parent widget; it is tracked only through the QPointer and deleted
        // either in the destructor or after a successful sign-in.
        notice_ = new TForm5(shell_);
        placenotice();
        notice_->show();
        // The session flag tells moveEvent to keep the board beside the dialog from now on.
        shell_.session.noticeflag = flagon;
        // The dialog is brought back in front of the board that was just shown, and it keeps the
        // keyboard focus.
        raise();
        activateWindow();
    } catch (...) {
    }
    // The timer is disabled even if creating the board threw, so each dialog makes at most one
    // attempt.
    Timer1->setenabled(false);
}

void Tfrmlogin::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    // placenotice also checks notice_, so a move after the board has been deleted does nothing
    // even while the flag is still on.
    if (shell_.session.noticeflag == flagon) placenotice();
}

bool Tfrmlogin::eventFilter(QObject* watched, QEvent* event) {
    // Returning true consumes the double click, so the combo box does not also react to it.
    if (watched == lang && event->type() == QEvent::MouseButtonDblClick) {
        langDblClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void Tfrmlogin::langDblClick() {
    // Toggles only between items 0 and 1; from item 2 a double click goes to 0.
    lang->setCurrentIndex(lang->currentIndex() == 0 ? 1 : 0);
    langChange();
}

void Tfrmlogin::langChange() {
    int index = lang->currentIndex();
    if (index < 0) return;
    SessionState& s = shell_.session;
    // Index 1 means English and index 2 Traditional; any other index, in practice 0, means
    // Simplified.
    s.language = index == 1 ? languageenglish : index == 2 ? languagetraditional : languagesimplified;
    // The application display name is set from shell_.title(), which is read after the language
    // changes, so the title follows the new choice.
    QGuiApplication::setApplicationDisplayName(shell_.title());
    // Each caption offers only the English and Simplified texts; Shell::tr chooses between them
    // for the language just stored in the session.
    auto tr = [this](const Caption& c) { return shell_.tr(c.english, c.simplified); };
    setWindowTitle(shell_.title());
    sLabel1->setText(tr(captionuser));
    sLabel2->setText(tr(captionpass));
    sLabel3->setText(tr(captionlang));
    chkpass->setText(tr(captionsave));
    sButton1->setText(tr(captionregister));
    sButton2->setText(tr(captiontopup));
    sButton3->setText(tr(captionwebsite));
    sButton4->setText(tr(captionqq));
    btn_login->setText(tr(captionlogin));
    btn_exit->setText(tr(captionexit));
    Label3->setText(tr(captionwelcome));
    sGroupBox1->setTitle(tr(captiongroup));
    // The main window then rewrites its own captions for the same language.
    host_.applylanguage();
}

// Rejecting leaves session.signedin unset, which makes the main window close itself after the
// dialog returns.
void Tfrmlogin::btn_exitClick() { reject(); }

// The account dialogs come with their own issue; until then the buttons open nothing.
void Tfrmlogin::sButton1Click() {}
void Tfrmlogin::sButton2Click() {}

// Checks of empty fields pass inlabel false, so the status line keeps its current text; account
// refusals pass true and also show the reason there.
void Tfrmlogin::refuse(const QString& text, bool inlabel) {
    shell_.prompts.warning(this, shell_.title(), text);
    if (inlabel) Label3->setText(text);
}

void Tfrmlogin::shownetworkmessage() {
    shell_.prompts.plain(this, shell_.title(),
                         shell_.tr("network quality is poor, please try connecting again or try "
                                   "again later",
                                   "服务器繁忙或此时网络质量差，请重新尝试连接或稍后再试"));
}

// The steps run in a fixed order: non-empty fields, tokens, node check, version decision, account
// check. The first failing step returns with the dialog still open, except for a compulsory or
// declined update, which closes it. Only an accepted account reaches the session fill, the saving
// and accept().
void Tfrmlogin::btn_loginClick() {
    SessionState& s = shell_.session;
    platform::Http& http = *shell_.platform.http;

    // Emptiness is tested on the raw edit text, before trimming.
    if (edt_user->text().isEmpty()) {
        refuse(shell_.tr("The user name cannot be empty", "账号不能为空"), false);
        edt_user->setFocus();
        return;
    }
    if (edt_pass->text().isEmpty()) {
        refuse(shell_.tr("Password cannot be empty", "密码必须输入"), false);
        edt_pass->setFocus();
        return;
    }
    const std::string user = trim(ss(edt_user->text()));
    const std::string pass = trim(ss(edt_pass->text()));
    const auto& contract = shell_.config.contract;
    // The tokens are stored in the session before any network step, so they are set even when the
    // sign-in is refused later.
    s.usertoken = protocol::usertoken(user, contract);
    s.passtoken = protocol::passtoken(pass, contract);
    s.viewtoken = protocol::viewtoken(user, pass);

    Label3->setVisible(true);
    Label3->setText(shell_.tr("Connecting to server, please wait......",
                              "请稍候，正在向主节点获取连接信息......"));
    // Paints the new status text before nodecheck runs on this thread.
    shell_.loop.processevents();

    if (nodecheck(s, shell_.config.endpoints, http) == NodeCheckResult::failed) {
        shownetworkmessage();
        shell_.loop.processevents();
        Label3->setVisible(false);
        return;
    }

    // A result of none skips this whole block. Compulsory closes the dialog and opens the download
    // address. Any other result shows the update prompt.
    UpdateDecision update = versiondecision(s);
    if (update != UpdateDecision::none) {
        // Any available update starts the main window's reminder balloons, whether or not the user
        // goes on signing in.
        host_.startversioncheck();
        // A compulsory update ends the dialog without signing in and opens the download address
        // from the session.
        if (update == UpdateDecision::compulsory) {
            reject();
            openwebaddress(shell_, qs(s.downloadurl));
            return;
        }
        Label3->setText(shell_.tr("There have been updated version, the old version may not be "
                                  "available, we strongly recommend that you download the latest "
                                  "version",
                                  "已经新版本，旧版本可能无法使用，建议您下载最新版本"));
        {
            // The prompt is scoped so it is destroyed before the session's update choice is read.
            TForm6 prompt(shell_, this);
            shell_.prompts.runmodal(prompt);
        }
        // flagon ends the sign-in here; any other choice continues with the current version.
        if (s.updatechoice == flagon) {
            reject();
            return;
        }
    }

    // The trimmed credentials are checked; on acceptance the reply body becomes the account
    // information shown in the status line.
    UserCheck check = usercheck(s, http, user, pass);
    switch (check.result) {
        // No reply hides the status line instead of writing a reason into it.
        case UserCheckResult::noreply:
            shownetworkmessage();
            Label3->setVisible(false);
            edt_user->setFocus();
            return;
        case UserCheckResult::refused:
            refuse(shell_.tr("The user name or password is incorrect", "用户名或密码错误"), true);
            edt_user->setFocus();
            return;
        case UserCheckResult::expired:
            refuse(shell_.tr("This account has expired, please recharge in time to use",
                             "此帐户已过期，请及时充值后才能使用此功能"),
                   true);
            edt_user->setFocus();
            return;
        case UserCheckResult::usedup:
            refuse(shell_.tr("This account free test time has run out, please register normal "
                             "account",
                             "此帐户免费测试时间已经用完，请注册正式帐户"),
                   true);
            edt_user->setFocus();
            return;
        case UserCheckResult::accepted:
            break;
    }

    // The session is marked signed in before the URLs, status line, saved choices and line list
    // are filled. The password, registration and top-up addresses are all built on the main host.
    s.signedin = true;
    s.passwordurl = serviceurl(s.mainhost, protocol::paths::password);
    s.registerurl = serviceurl(s.mainhost, protocol::paths::registration);
    s.topupurl = serviceurl(s.mainhost, protocol::paths::topup);
    s.loginuser = user;
    // The session keeps the trimmed credentials, while the settings below save the raw edit texts.
    s.loginpass = pass;
    s.accountinfo = check.body;

    // Only the fixed part follows the language; the colon is full-width in every language.
    QString userprefix = s.language == languageenglish ? QStringLiteral("UserName：")
                                                       : shell_.tr("UserName：", "用户名：");
    // For user "u1" and account body "B", the English user label reads "UserName：u1  B".
    host_.setsigninlabels(userprefix + qs(s.loginuser) + QStringLiteral("  ") + qs(s.accountinfo),
                          shell_.tr("Disconnected", "未连接"),
                          shell_.tr("Local IP：", "本地IP为：") + qs(s.peerip));

    LoginChoices choices;
    choices.savepassword = chkpass->isChecked();
    choices.saveautodial = chkstatus->isChecked();
    // The language is saved as its index in decimal text, which FormCreate reads back through
    // todecimal.
    choices.savelang = std::to_string(lang->currentIndex());
    choices.username = ss(edt_user->text());
    choices.password = ss(edt_pass->text());
    try {
        SettingsStore(*shell_.platform.registry, *shell_.platform.protect).savelogin(choices);
    } catch (...) {
        // A failing save does not stop the sign-in.
    }

    // The line list is fetched and loaded into the session before the dialog is accepted.
    s.linelist.load(fetchlinelist(s, http));

    try {
        host_.selectroutetype0();
    } catch (...) {
    }
    // The dialog is accepted before the board is deleted. The QPointer then becomes null, so the
    // destructor's delete does nothing.
    accept();
    delete notice_.data();
}

}  // namespace vantrel::ui
