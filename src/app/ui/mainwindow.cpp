/*
 * Builds and drives the main window. The constructor lays out fixed-geometry controls, menus, the
 * tray icon and the timers, then applies the designed captions. FormCreate runs the login through
 * shell_.showlogin and closes the window unless the session ends up signed in. The first show
 * enables mainshow, whose single tick builds the area bar, derives the check bases, restores the
 * stored options and loads both web views. Line-chooser handlers change `chooser` first and then
 * call showchooser, which copies into the Qt models only the parts whose version counters changed.
 * A close passes FormCloseQuery, then FormClose saves, tears down and ends the process.
 */
#include "app/ui/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QStringListModel>
#include <QStyleFactory>
#include <QSystemTrayIcon>

#include <filesystem>
#include <map>

#include "app/language.h"
#include "app/maincaptions.h"
#include "app/timing.h"
#include "app/ui/shell.h"
#include "app/ui/webview.h"
#include "lines/hotkeyregistration.h"
#include "lines/ui/areabar.h"
#include "lines/ui/linetableview.h"
#include "netconfig/iphelperqueries.h"
#include "platform/hotkey/hotkey.h"
#include "protocol/tokens.h"
#include "reporting/versioncheck.h"
#include "service/accountservice.h"

namespace vantrel::ui {
namespace {

// The client area has a fixed size; every child below is placed at absolute coordinates inside it,
// and the window is then fixed to the size that results.
constexpr int clientwidth = 791;
constexpr int clientheight = 603;
// Tray balloons are shown for 10 seconds.
constexpr int balloonms = 10000;
// Timer2Timer compares this with dialstatustext() to detect that the connection is up.
constexpr std::string_view connectedstatus = "Connected/Online";

// Hints show at once and move from one control to the next after 100 ms.
class HintTimingStyle final : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_ToolTip_WakeUpDelay) return 0;
        if (hint == SH_ToolTip_FallAsleepDelay) return 100;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}
std::string ss(const QString& text) {
    return text.toStdString();
}

// Sets the object name and the absolute geometry in the parent's coordinates, and returns the same
// pointer so creation and assignment fit on one line.
template <typename W>
W* place(W* widget, const char* name, int x, int y, int w, int h) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

// The caption is read as UTF-8 and the object name as Latin-1.
QAction* action(QMenu* menu, const char* name, const char* caption) {
    QAction* a = menu->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

}  // namespace

// Members are built in declaration order, not in the order of this list. chooser receives
// `settings`, so settings must be declared before chooser.
Tfrmmain::Tfrmmain(Shell& shell, QWidget* parent)
    : QMainWindow(parent),
      settings(*shell.platform.registry, *shell.platform.protect),
      chooser(shell.session, settings, shell.config.contract.addressrecipe()),
      shell_(shell) {
    setObjectName(QStringLiteral("frmmain"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
    // Controls and menus must both exist before setcaptions, because applylanguage writes to both.
    // The tray icon below needs taskmenu1 from buildmenus.
    buildcontrols();
    buildmenus();
    buildtimers();
    setcaptions();

    RzTrayIcon1 = new QSystemTrayIcon(windowIcon(), this);
    RzTrayIcon1->setContextMenu(taskmenu1);
    connect(RzTrayIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Only a plain click (Trigger) restores the window; the context menu handles right
                // clicks.
                if (reason == QSystemTrayIcon::Trigger) N9Click();
            });

    if (shell_.platform.iphelper && shell_.platform.registry) {
        iphelper =
            std::make_unique<IpHelperQueries>(*shell_.platform.iphelper, *shell_.platform.registry);
    }
    // The pressed hotkey's id is ignored; every press triggers the one-key line change action.
    if (shell_.platform.hotkey) shell_.platform.hotkey->onpressed([this](int) { HotKeyDown(); });

    // The window is fixed at the size the layout gives, so the user cannot resize it.
    adjustSize();
    setFixedSize(size());
    if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

Tfrmmain::~Tfrmmain() {
    // Clears the hotkey callback so that no press can reach the window after it is destroyed.
    if (shell_.platform.hotkey) shell_.platform.hotkey->onpressed({});
    // The table view reads the chooser's rows: it goes before the chooser does.
    delete centralWidget();
}

// --- Building ---------------------------------------------------------------------------

void Tfrmmain::buildcontrols() {
    // All controls hang off this client widget. Deleting it in the destructor removes the table
    // view before `chooser` is destroyed.
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(clientwidth, clientheight);
    setCentralWidget(client);

    web1 = shell_.makewebview(client);
    place(web1, "web1", 0, 0, clientwidth, 75);

    sb = place(new AreaBar(client), "sb", 2, 78, 102, 482);
    sb->setToolTip(QStringLiteral("选择你需要连接的国家或地区"));
    // The area bar reports the clicked title's index, which goes straight to areaitemClick.
    sb->onclick = [this](int index) { areaitemClick(index); };

    GroupBox2 = place(new QGroupBox(client), "GroupBox2", 108, 76, 378, 88);
    sLabel3 = place(new QLabel(GroupBox2), "sLabel3", 8, 16, 40, 24);
    IPAddrTxt = place(new QComboBox(GroupBox2), "IPAddrTxt", 48, 16, 170, 24);
    linemodel_ = new QStringListModel(this);
    IPAddrTxt->setModel(linemodel_);
    IPAddrTxt->setEditable(false);
    // Choosing a line only records its index; the line label is updated by vt1Click, not here.
    connect(IPAddrTxt, &QComboBox::activated, this,
            [this](int index) { chooser.lineindex = index; });
    cesu = place(new QPushButton(GroupBox2), "cesu", 224, 16, 70, 24);
    connect(cesu, &QPushButton::clicked, this, [this] { cesuClick(); });
    btn_speed = place(new QPushButton(GroupBox2), "btn_speed", 298, 16, 74, 24);
    connect(btn_speed, &QPushButton::clicked, this, [this] { btn_speedClick(); });
    sLabel4 = place(new QLabel(GroupBox2), "sLabel4", 8, 52, 62, 24);
    rb_pptp =
        place(new QRadioButton(QStringLiteral("模式一"), GroupBox2), "rb_pptp", 70, 52, 66, 24);
    rb_lp2p =
        place(new QRadioButton(QStringLiteral("模式二"), GroupBox2), "rb_lp2p", 138, 52, 66, 24);
    rb_lp2p->setChecked(true);
    sCheckBox1 = place(new QCheckBox(GroupBox2), "sCheckBox1", 206, 52, 166, 24);
    sCheckBox1->setChecked(true);

    linenametxt = place(new QLineEdit(client), "linenametxt", 108, 168, 300, 24);
    // textEdited fires only on user typing, so the setText in showchooser does not write back into
    // chooser.searchtext.
    connect(linenametxt, &QLineEdit::textEdited, this,
            [this](const QString& text) { chooser.searchtext = ss(text); });
    // The filter makes Enter in this field run the search instead of the window's
    // Enter-to-connect.
    linenametxt->installEventFilter(this);
    linenamesearch = place(new QPushButton(client), "linenamesearch", 412, 168, 74, 24);
    connect(linenamesearch, &QPushButton::clicked, this, [this] { linenamesearchClick(); });

    // The view reads chooser.table directly. showchooser resets its model whenever the table's
    // generation changes.
    vt1 = place(new LineTableView(chooser.table, client), "vt1", 108, 196, 378, 346);
    vt1->onclick = [this] { vt1Click(); };
    vt1->ondoubleclick = [this] { vt1DblClick(); };
    // Enter on the table connects, the same as Enter on the window.
    vt1->onenter = [this] { vt1KeyPress('\r'); };
    vt1->onheader = [this](int column) { vt1HeaderClick(column); };
    vt1->onfocus = [this](std::optional<RowId> id) { chooser.focusedrow = id; };
    vt1->oncontextmenu = [this](const QPoint& at) { linemenu->popup(at); };

    btn_conn = place(new QPushButton(client), "btn_conn", 108, 548, 180, 32);
    connect(btn_conn, &QPushButton::clicked, this, [this] { btn_connClick(); });
    btn_disconn = place(new QPushButton(client), "btn_disconn", 306, 548, 180, 32);
    btn_disconn->setEnabled(false);
    connect(btn_disconn, &QPushButton::clicked, this, [this] { btn_disconnClick(); });

    sGroupBox1 = place(new QGroupBox(client), "sGroupBox1", 491, 76, 298, 210);
    aclcheck = place(new QCheckBox(sGroupBox1), "aclcheck", 10, 18, 280, 24);
    sLabel6 = place(new QLabel(sGroupBox1), "sLabel6", 28, 44, 100, 24);
    acltime = place(new QLineEdit(QStringLiteral("180"), sGroupBox1), "acltime", 130, 44, 60, 24);
    sLabel7 = place(new QLabel(sGroupBox1), "sLabel7", 196, 44, 60, 24);
    shortcutkeycheck = place(new QCheckBox(sGroupBox1), "shortcutkeycheck", 10, 70, 190, 24);
    shortcutname = place(new QComboBox(sGroupBox1), "shortcutname", 204, 70, 80, 24);
    // Editable with NoInsert: the user may type a key name, which optionboxes reads through
    // currentText, but the typed name is never added to the list.
    shortcutname->setEditable(true);
    shortcutname->setInsertPolicy(QComboBox::NoInsert);
    // The items follow the order of platform::hotkeynames, so index 0 is the first name there.
    for (std::string_view name : platform::hotkeynames) {
        shortcutname->addItem(
            QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    }
    shortcutname->setCurrentIndex(0);
    acldelcheck = place(new QCheckBox(sGroupBox1), "acldelcheck", 10, 96, 280, 24);
    redialcheck = place(new QCheckBox(sGroupBox1), "redialcheck", 10, 122, 280, 24);
    sLabel8 = place(new QLabel(sGroupBox1), "sLabel8", 28, 148, 100, 24);
    redialtime =
        place(new QLineEdit(QStringLiteral("30"), sGroupBox1), "redialtime", 130, 148, 60, 24);
    sLabel9 = place(new QLabel(sGroupBox1), "sLabel9", 196, 148, 60, 24);
    stoplocalcheck = place(new QCheckBox(sGroupBox1), "stoplocalcheck", 10, 174, 284, 24);

    web2 = shell_.makewebview(client);
    place(web2, "web2", 491, 290, 300, 293);

    Panel1 = place(new QWidget(client), "Panel1", 0, 583, clientwidth, 20);
    auto* status = new QHBoxLayout(Panel1);
    status->setContentsMargins(4, 0, 4, 0);
    status->setSpacing(12);
    // Labels appear left to right in the order of the calls below, and the trailing stretch keeps
    // them left-aligned.
    auto statuslabelof = [&](const char* name) {
        auto* l = new QLabel(Panel1);
        l->setObjectName(QString::fromLatin1(name));
        status->addWidget(l);
        return l;
    };
    statuslabel = statuslabelof("statuslabel");
    protocollabel = statuslabelof("protocollabel");
    linelabel = statuslabelof("linelabel");
    localiplabel = statuslabelof("localiplabel");
    datalabel = statuslabelof("datalabel");
    userlabel = statuslabelof("userlabel");
    status->addStretch(1);

    // Boxes and labels other parts of the program read or write, never shown.
    auto hidden = [&](auto* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        w->hide();
        return w;
    };
    areamodel_ = new QStringListModel(this);
    areamodel2_ = new QStringListModel(this);
    AreaTxt2 = hidden(new QComboBox(client), "AreaTxt2");
    AreaTxt2->setModel(areamodel2_);
    AreaTxt = hidden(new QComboBox(client), "AreaTxt");
    AreaTxt->setModel(areamodel_);
    routetype = hidden(new QComboBox(client), "routetype");
    // The single item's text is rewritten by applylanguage under the name "routetype", and
    // selectroutetype0 selects it after sign-in.
    routetype->addItem(QStringLiteral("全局加速"));
    routetype->setCurrentIndex(0);
    com_game = hidden(new QComboBox(client), "com_game");
    // The box stays hidden and disabled; the area, search and refresh handlers clear it after each
    // refill.
    com_game->setEnabled(false);
    sLabel2 = hidden(new QLabel(client), "sLabel2");
    sLabel5 = hidden(new QLabel(client), "sLabel5");
    lbl_info = hidden(new QLabel(QStringLiteral("PNA/PNA"), client), "lbl_info");
    sb001 = hidden(new QLabel(client), "sb001");
    StatusBar1 = hidden(new QLabel(client), "StatusBar1");
}

// Some entries are created hidden: N10, the whole H1 menu, L2TPQ1, onechangeline, and the tray's
// N5 and N6. They still exist for captions and connections.
void Tfrmmain::buildmenus() {
    QMenuBar* mm1 = menuBar();
    mm1->setObjectName(QStringLiteral("mm1"));

    N2 = mm1->addMenu(QStringLiteral("帐户管理"));
    N2->setObjectName(QStringLiteral("N2"));
    N11 = action(N2, "N11", "帐户注册");
    N3 = action(N2, "N3", "帐户充值");
    N4 = action(N2, "N4", "修改密码");
    N10 = action(N2, "N10", "登录查询");
    N10->setVisible(false);

    H1 = mm1->addMenu(QStringLiteral("使用帮助"));
    H1->setObjectName(QStringLiteral("H1"));
    // Hiding the menu's own action removes the whole help menu from the bar while its items keep
    // their captions.
    H1->menuAction()->setVisible(false);
    V1 = action(H1, "V1", "使用教程");
    A1 = action(H1, "A1", "常见问题");
    N12 = action(H1, "N12", "用户须知");
    N13 = action(H1, "N13", "新闻公告");
    N1 = action(H1, "N1", "关于");

    O1 = mm1->addMenu(QStringLiteral("刷新线路"));
    O1->setObjectName(QStringLiteral("O1"));
    N14 = action(O1, "N14", "刷新线路");
    L2TPQ1 = action(O1, "L2TPQ1", "L2TP强制生效");
    L2TPQ1->setVisible(false);
    // The action is hidden, but HotKeyDown still triggers it, because an invisible QAction that is
    // enabled still fires.
    onechangeline = action(O1, "onechangeline", "一键换IP");
    onechangeline->setVisible(false);

    // A top-level action directly on the menu bar, with no submenu.
    N15 = mm1->addAction(QStringLiteral("高级设置"));
    N15->setObjectName(QStringLiteral("N15"));

    taskmenu1 = new QMenu(this);
    taskmenu1->setObjectName(QStringLiteral("taskmenu1"));
    N9 = action(taskmenu1, "N9", "显示主界面");
    N5 = action(taskmenu1, "N5", "连接");
    N5->setVisible(false);
    N6 = action(taskmenu1, "N6", "断开");
    N6->setVisible(false);
    N16 = action(taskmenu1, "N16", "高级设置");
    N8 = action(taskmenu1, "N8", "关于");
    N7 = action(taskmenu1, "N7", "退出");

    linemenu = new QMenu(this);
    linemenu->setObjectName(QStringLiteral("linemenu"));
    N17 = action(linemenu, "N17", "单个测速");
    N18 = action(linemenu, "N18", "启用连接");
    N19 = action(linemenu, "N19", "复制线路名称");

    // Connects each action to a member handler through a member pointer called on this window.
    auto bind = [this](QAction* a, void (Tfrmmain::*handler)()) {
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    bind(N11, &Tfrmmain::N11Click);
    bind(N3, &Tfrmmain::N3Click);
    bind(N4, &Tfrmmain::N4Click);
    bind(N1, &Tfrmmain::N1Click);
    bind(N14, &Tfrmmain::N14Click);
    bind(N15, &Tfrmmain::N15Click);
    bind(onechangeline, &Tfrmmain::onechangelineClick);
    bind(N9, &Tfrmmain::N9Click);
    // The tray's connect and disconnect items reuse the button handlers; N16 and N8 reuse N15Click
    // and N1Click.
    bind(N5, &Tfrmmain::btn_connClick);
    bind(N6, &Tfrmmain::btn_disconnClick);
    bind(N16, &Tfrmmain::N15Click);
    bind(N8, &Tfrmmain::N1Click);
    bind(N7, &Tfrmmain::N7Click);
    bind(N17, &Tfrmmain::N17Click);
    bind(N18, &Tfrmmain::N18Click);
    bind(N19, &Tfrmmain::N19Click);
}

void Tfrmmain::buildtimers() {
    // Every timer is created disabled by Timer itself and is bound to one handler. Each handler is
    // enabled where the window's behaviour needs it.
    auto make = [this](std::uint32_t ms, void (Tfrmmain::*handler)()) {
        auto t = std::make_unique<Timer>(shell_.loop, ms);
        t->ontimer([this, handler] { (this->*handler)(); });
        return t;
    };
    mainshow = make(1000, &Tfrmmain::mainshowTimer);
    Timer1 = make(2000, &Tfrmmain::Timer1Timer);
    Timer2 = make(1000, &Tfrmmain::Timer2Timer);
    vercheck = make(vercheckintervalms, &Tfrmmain::vercheckTimer);
    // 900000 ms is 15 minutes.
    datecheck = make(900000, &Tfrmmain::datecheckTimer);
    dialupstatus = make(1000, &Tfrmmain::dialupstatusTimer);
    dialupcheck = make(14000, &Tfrmmain::dialupcheckTimer);
    rast12 = make(4000, &Tfrmmain::rast12Timer);
    autodialstatus = make(20000, &Tfrmmain::autodialstatusTimer);
    statuscheck1 = make(4000, &Tfrmmain::statuscheck1Timer);
    statuscheck2 = make(16000, &Tfrmmain::statuscheck2Timer);
    // 218000 ms is 3 minutes 38 seconds.
    statuscheck = make(218000, &Tfrmmain::statuscheckTimer);
    autochangeline = make(30000, &Tfrmmain::autochangelineTimer);
    onechangetime = make(15000, &Tfrmmain::onechangetimeTimer);
}

// The designed captions: the Simplified texts, with the menu items that were designed with
// other words than the language switch writes.
void Tfrmmain::setcaptions() {
    // The session language is switched to Simplified only for the applylanguage call and then
    // restored, so the designed captions appear without changing the user's language. The four
    // items that follow then receive words other than the ones the language table gives.
    InterfaceLanguage saved = shell_.session.language;
    shell_.session.language = languagesimplified;
    applylanguage();
    shell_.session.language = saved;
    N2->setTitle(QStringLiteral("帐户管理"));
    N11->setText(QStringLiteral("帐户注册"));
    N3->setText(QStringLiteral("帐户充值"));
    N18->setText(QStringLiteral("启用连接"));
    sLabel3->setText(QStringLiteral("线路："));
}

QString Tfrmmain::tr(const Bilingual& text) const {
    return shell_.tr(text.english, text.simplified);
}

QString Tfrmmain::apptitle() const {
    return shell_.title();
}

// --- Sign-in host -----------------------------------------------------------------------

void Tfrmmain::setsigninlabels(const QString& user, const QString& status, const QString& localip) {
    userlabel->setText(user);
    statuslabel->setText(status);
    localiplabel->setText(localip);
}

void Tfrmmain::selectroutetype0() {
    routetype->setCurrentIndex(0);
}

// The count is reset so that a new reminder series starts from zero.
void Tfrmmain::startversioncheck() {
    versionballoons = 0;
    vercheck->setenabled(true);
}

// Builds a map from each control's table name to a setter, then walks maincaptions in order and
// applies each row whose name has a setter. Rows naming unknown controls are skipped, and a name
// that appears twice ends with its later row's text.
void Tfrmmain::applylanguage() {
    std::map<std::string_view, std::function<void(const QString&)>> setters;
    auto text = [&](std::string_view name, auto* w) {
        setters[name] = [w](const QString& t) { w->setText(t); };
    };
    // The empty name stands for the window title.
    setters[""] = [this](const QString& t) { setWindowTitle(t); };
    text("sLabel2", sLabel2);
    text("sLabel3", sLabel3);
    text("sLabel4", sLabel4);
    text("sLabel5", sLabel5);
    setters["routetype"] = [this](const QString& t) { routetype->setItemText(0, t); };
    text("sCheckBox1", sCheckBox1);
    text("btn_speed", btn_speed);
    text("cesu", cesu);
    text("statuslabel", statuslabel);
    text("protocollabel", protocollabel);
    // The column names array has three entries, so linecolumn::count must not exceed 3.
    for (int c = 0; c < linecolumn::count; ++c) {
        static constexpr std::string_view columns[] = {"vt1:0", "vt1:1", "vt1:2"};
        setters[columns[c]] = [this, c](const QString& t) { vt1->linemodel()->setcaption(c, t); };
    }
    setters["N2"] = [this](const QString& t) { N2->setTitle(t); };
    setters["H1"] = [this](const QString& t) { H1->setTitle(t); };
    setters["O1"] = [this](const QString& t) { O1->setTitle(t); };
    const std::pair<std::string_view, QAction*> actions[] = {
        {"N11", N11}, {"N3", N3},   {"N4", N4},   {"V1", V1},   {"A1", A1},   {"N12", N12},
        {"N13", N13}, {"N1", N1},   {"N14", N14}, {"N15", N15}, {"N16", N16}, {"N17", N17},
        {"N18", N18}, {"N19", N19}, {"N9", N9},   {"N7", N7},   {"N8", N8}};
    for (const auto& [name, a] : actions) {
        setters[name] = [a](const QString& t) { a->setText(t); };
    }
    text("btn_conn", btn_conn);
    text("btn_disconn", btn_disconn);
    text("linenamesearch", linenamesearch);
    text("aclcheck", aclcheck);
    text("sLabel6", sLabel6);
    text("sLabel7", sLabel7);
    text("acldelcheck", acldelcheck);
    text("shortcutkeycheck", shortcutkeycheck);
    text("redialcheck", redialcheck);
    text("sLabel8", sLabel8);
    text("sLabel9", sLabel9);
    text("stoplocalcheck", stoplocalcheck);

    for (const CaptionRow& row : maincaptions) {
        if (auto it = setters.find(row.control); it != setters.end()) it->second(tr(row.text));
    }
    // The English lock caption is wider than the options box: its whole text stays readable
    // as the box's hint.
    stoplocalcheck->setToolTip(stoplocalcheck->text());
}

// --- Life cycle -------------------------------------------------------------------------

void Tfrmmain::FormCreate() {
    // A failure to load the IP helper is ignored, and the window carries on without it.
    if (iphelper) {
        try {
            iphelper->loadiphelper();
        } catch (...) {
        }
    }
    setWindowTitle(apptitle());
    // The login dialog runs modally from here, and session.signedin reports its outcome. An empty
    // showlogin leaves the session as it was.
    if (shell_.showlogin) shell_.showlogin(*this);
    // The dial-up components are made by the connection work.
    if (!shell_.session.signedin) {
        // Closing without a sign-in goes through closeEvent and FormClose like any other close,
        // which ends the process.
        close();
        return;
    }
    // The tray must be enabled before showballoon or minimizetotray will use it.
    trayenabled = true;
    RzTrayIcon1->setToolTip(windowTitle());
    if (QSystemTrayIcon::isSystemTrayAvailable()) RzTrayIcon1->show();
    // The route lists are sized by the route work.
    applyhinttiming();
}

void Tfrmmain::applyhinttiming() {
    // The style is wrapped only once; the wrapper takes a fresh base style of the same name, so
    // tooltip timing changes and the look stays.
    if (!dynamic_cast<HintTimingStyle*>(QApplication::style())) {
        QApplication::setStyle(
            new HintTimingStyle(QStyleFactory::create(QApplication::style()->name())));
    }
    for (QWidget* w : findChildren<QWidget*>()) {
        // Only widgets that already have a tooltip get the 10 second display time.
        if (!w->toolTip().isEmpty()) w->setToolTipDuration(10000);
    }
}

void Tfrmmain::showEvent(QShowEvent* event) {
    // Shows that come from the window system, and the restore after minimizetotray, skip FormShow,
    // so its setup runs only on a real first show.
    QMainWindow::showEvent(event);
    // Coming back from the tray is the same window, not a new show.
    if (event->spontaneous() || intray_) {
        intray_ = false;
        return;
    }
    FormShow();
}

void Tfrmmain::FormShow() {
    // The flag is consumed one second later by mainshowTimer.
    shell_.session.firstshow = flagon;
    mainshow->setenabled(true);
}

// Runs once per FormShow. Its setup runs only while firstshow is on, and afterwards it clears the
// flag and disables itself. Each step has its own try, so a failing step does not stop the later
// ones.
void Tfrmmain::mainshowTimer() {
    SessionState& session = shell_.session;
    if (session.firstshow == flagon) {
        try {
            buildareabar();
        } catch (...) {
            // If building the bar throws, the window falls back to area 0, or to -1 when there are
            // no areas, and fills the lines from there.
            chooser.areaindex = chooser.areas.empty() ? -1 : 0;
            AreaTxt2Change();
        }
        try {
            // A non-negative zz selects that title on the bar, as if the user had clicked it.
            if (chooser.zz >= 0) areaitemClick(chooser.zz);
        } catch (...) {
        }
        // checkbase2 is derived from checkbase1, so the two must be computed in this order.
        session.checkbase1 =
            protocol::checkbase1(session.usertoken, session.passtoken, shell_.config.contract);
        session.checkbase2 = protocol::checkbase2(session.checkbase1, shell_.config.contract);
        try {
            routetypeChange();
        } catch (...) {
        }
        setlinelabel();
        try {
            // A true result from getlocaldns sets dnsstate to flagoff.
            if (getlocaldns()) session.dnsstate = flagoff;
        } catch (...) {
        }

        // The stored options are read once, mirrored into the session's DNS state, turned into box
        // values, shown, and then mirrored into the session flags and hotkey.
        StoredOptions stored = settings.readoptions();
        mirrordns(session, stored);
        OptionBoxes boxes = restoreoptions(optionboxes(), stored);
        showoptions(boxes);
            mirroroptions(boxes);

        try {
            // Both pages are built on the main host chosen during sign-in; a navigation failure is
            // ignored.
            web1->navigate(qs(serviceurl(session.mainhost, protocol::paths::maintop)));
            web2->navigate(qs(serviceurl(session.mainhost, protocol::paths::news)));
        } catch (...) {
        }
    }
    // The flag is cleared and the timer disabled even when the setup was skipped.
    session.firstshow = flagoff;
    mainshow->setenabled(false);
}

// While enabled, this tick runs every 2 s: it re-sorts the table by its current column and
// refreshes the probe counters. Timer2Timer turns it off once connected.
void Tfrmmain::Timer1Timer() {
    // The table's sort is asked for ascending order; the comparison turns it into the
    // header's direction.
    vt1->linemodel()->reorderrows([this] { chooser.table.sort(); });
    refreshprobecounters();
}

// Polls once a second. Nothing changes until the dial status reads exactly "Connected/Online";
// then it updates the labels and tray, shows the balloon, and disables itself and Timer1.
void Tfrmmain::Timer2Timer() {
    const SessionState& session = shell_.session;
    std::string account = session.accountinfo;
    // Only Traditional converts the account text; the other languages show it as received.
    if (session.language == languagetraditional)
        account = shell_.localizer().totraditional(account);
    const QString text =
        shell_.tr("UserName:", "用户名:") + qs(session.loginuser) + "\n" + qs(account);
    // The balloon text is built before this check, so a tick that is not yet connected does that
    // work and then discards it.
    if (dialstatustext() != connectedstatus) return;

    statuslabel->setText(shell_.tr("Connected", "连接成功"));
    StatusBar1->setText(shell_.tr("Connected", "服务器连接成功"));
    // With taskminflag on, a connection hides the window to the tray.
    if (session.taskminflag == flagon) minimizetotray();
    RzTrayIcon1->setToolTip(windowTitle());
    showballoon(windowTitle(), text);
    Timer2->setenabled(false);
    // A connection ends the batch latency test.
    chooser.batchtesting = false;
    btn_speed->setText(shell_.tr("Bat Speed", "批量测速"));
    Timer1->setenabled(false);
}

void Tfrmmain::vercheckTimer() {
    // The free function decides from the balloon count and the latest version; the window only
    // carries out the step it returns.
    switch (vantrel::vercheckTimer(versionballoons, shell_.session.latestversion)) {
        case VercheckStep::stop:
            vercheck->setenabled(false);
            break;
        case VercheckStep::remind:
            showballoon(tr(updateremindtitle), tr(updateremindtext));
            break;
        case VercheckStep::nothing:
            break;
    }
}

// Enter on the window connects; Enter in the search field is caught earlier by eventFilter.
void Tfrmmain::FormKeyPress(char key) {
    if (key == '\r') btn_connClick();
}

void Tfrmmain::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        FormKeyPress('\r');
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool Tfrmmain::eventFilter(QObject* watched, QEvent* event) {
    // Returning true stops the event here, so keyPressEvent never sees this Enter and does not
    // connect.
    if (watched == linenametxt && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            linenamesearchClick();  // `linenametxtKeyPress`
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Closing while connected needs the user's confirmation, and a refusal minimises the window
// instead. Otherwise the close proceeds only if the option boxes pass their check, which warns and
// cancels the close when they fail.
bool Tfrmmain::FormCloseQuery() {
    if (connection.connected &&
        !shell_.prompts.question(
            this, apptitle(),
            shell_.tr("Network is connected, are you sure you want to close it?",
                      "VPN正在连接,关闭将断开VPN连接,您确定要关闭吗"))) {
        showMinimized();
        return false;
    }
    return checkoptionsshown(optionboxes());
}

void Tfrmmain::closeEvent(QCloseEvent* event) {
    // closing_ lets a second close request, while the first is being handled, pass without running
    // the query and FormClose again.
    if (closing_) {
        event->accept();
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    closing_ = true;
    event->accept();
    FormClose();
}

void Tfrmmain::FormClose() {
    SessionState& session = shell_.session;
    // The area and line indexes and the options are saved only after a sign-in. A close before
    // login skips straight to the teardown.
    if (session.signedin) {
        try {
            settings.writemachinetext(setting::areaindex, std::to_string(chooser.areaindex));
            settings.writemachinetext(setting::lineindex, std::to_string(chooser.lineindex));
        } catch (...) {
        }
        applysettings();
    }
    try {
        unregisterhotkey(shell_.platform.hotkey.get(), session);
    } catch (...) {
    }
    chooser.batchtesting = false;
    undoroutechanges();
    // Local DNS is restored only while dnsstate marks it as changed, and the flag is then cleared.
    if (session.dnsstate == flagon) {
        try {
            restorelocaldns();
        } catch (...) {
        }
        session.dnsstate = flagoff;
    }
    hangupentry();
    trayenabled = false;
    RzTrayIcon1->hide();
    // The names are appended directly, so appfolder must end with a path separator for these files
    // to be found inside it.
    for (const char* name : {"delroute.bat", "route.bat"}) {
        std::error_code ec;
        std::filesystem::remove(session.appfolder + name, ec);  // a missing file is fine
    }
    destroydialupcomponents();
    // Ending the process is the last step; nothing after it is relied on.
    shell_.endprocess(0);
}

// A non-numeric field gets a message built from its own text; every other problem uses the table
// text for its kind, in the session's language.
bool Tfrmmain::checkoptionsshown(const OptionBoxes& boxes) {
    OptionsCheck check = checkoptions(boxes);
    if (check.ok()) return true;
    if (check.problem == OptionsProblem::notanumber) {
        shell_.prompts.warning(this, apptitle(), qs(notanumbertext(check.badnumber)));
    } else {
        shell_.prompts.warning(this, apptitle(), tr(optionsmessage(check.problem)));
    }
    return false;
}

// When the check fails, nothing is saved or mirrored and the result is false.
bool Tfrmmain::applysettings() {
    OptionBoxes boxes = optionboxes();
    if (!checkoptionsshown(boxes)) return false;
    settings.saveoptions(storedoptions(boxes));
    mirroroptions(boxes);
    return true;
}

// mirrorhotkey must run before the registration below, because it sets hotkeyflag, which decides
// between registering and unregistering.
void Tfrmmain::mirroroptions(const OptionBoxes& boxes) {
    SessionState& session = shell_.session;
    mirrorautochange(session, boxes);
    mirrorhotkey(session, boxes);
    try {
        if (session.hotkeyflag == flagon) {
            registerhotkey(shell_.platform.hotkey.get(), session);
        } else {
            unregisterhotkey(shell_.platform.hotkey.get(), session);
        }
    } catch (...) {
    }
    mirrorpurge(session, boxes);
    mirrorredial(session, boxes);
    mirrorstoplocal(session, boxes);
}

// Takes a snapshot of the raw box values; validation happens separately in checkoptions.
OptionBoxes Tfrmmain::optionboxes() const {
    OptionBoxes b;
    b.aclcheck = aclcheck->isChecked();
    b.acltime = ss(acltime->text());
    b.shortcutkeycheck = shortcutkeycheck->isChecked();
    b.shortcutname = ss(shortcutname->currentText());
    b.acldelcheck = acldelcheck->isChecked();
    b.redialcheck = redialcheck->isChecked();
    b.redialtime = ss(redialtime->text());
    b.stoplocalcheck = stoplocalcheck->isChecked();
    return b;
}

void Tfrmmain::showoptions(const OptionBoxes& b) {
    aclcheck->setChecked(b.aclcheck);
    acltime->setText(qs(b.acltime));
    shortcutkeycheck->setChecked(b.shortcutkeycheck);
    // On this editable box, setCurrentText writes the edit text even when the name is not in the
    // list.
    shortcutname->setCurrentText(qs(b.shortcutname));
    acldelcheck->setChecked(b.acldelcheck);
    redialcheck->setChecked(b.redialcheck);
    redialtime->setText(qs(b.redialtime));
    stoplocalcheck->setChecked(b.stoplocalcheck);
}

// --- Line chooser -----------------------------------------------------------------------

void Tfrmmain::showchooser() {
    // Each list is rebuilt only when its version counter differs from the one last shown. The
    // indexes are applied after the lists, because replacing a model's strings resets the current
    // selection.
    if (shownareas_ != chooser.areasversion) {
        QStringList areas;
        areas.reserve(static_cast<qsizetype>(chooser.areas.size()));
        for (const auto& a : chooser.areas) areas.push_back(qs(a));
        areamodel_->setStringList(areas);
        areamodel2_->setStringList(areas);
        shownareas_ = chooser.areasversion;
    }
    AreaTxt2->setCurrentIndex(chooser.areaindex);
    AreaTxt->setCurrentIndex(chooser.areatxtindex);
    if (shownlines_ != chooser.linesversion) {
        QStringList lines;
        lines.reserve(static_cast<qsizetype>(chooser.lines.size()));
        for (const auto& l : chooser.lines) lines.push_back(qs(l));
        linemodel_->setStringList(lines);
        shownlines_ = chooser.linesversion;
    }
    IPAddrTxt->setCurrentIndex(chooser.lineindex);
    // Comparing first avoids setText while the user is typing, which would move the cursor.
    if (linenametxt->text() != qs(chooser.searchtext)) linenametxt->setText(qs(chooser.searchtext));
    if (showntitles_ != chooser.titlesversion) {
        sb->settitles(chooser.titles);
        showntitles_ = chooser.titlesversion;
    }
    // A new table generation resets the whole row model; sorting alone goes through reorderrows
    // instead.
    if (shownrows_ != chooser.table.generation()) {
        vt1->linemodel()->resetrows();
        shownrows_ = chooser.table.generation();
    }
    vt1->setfocusedrow(chooser.focusedrow);
    vt1->showsortindicator(chooser.table.sortcolumn(), chooser.table.ascending());
}

void Tfrmmain::refusefill() {
    shell_.prompts.information(this, apptitle(), tr(closebatspeedtext));
}

void Tfrmmain::setlinelabel() {
    // The label shows whatever line the selector currently holds.
    linelabel->setText(shell_.tr("Line:", "当前节点：") + IPAddrTxt->currentText());
}

void Tfrmmain::buildareabar() {
    chooser.buildareabar();
    // Rebuilds the area bar in the chooser, then clears the hidden game box and shows the new
    // state.
    com_game->clear();
    showchooser();
}

void Tfrmmain::AreaTxt2Change() {
    FillResult r = chooser.AreaTxt2Change();
    showchooser();
    if (r == FillResult::refused) refusefill();
}

void Tfrmmain::areaitemClick(int title) {
    FillResult r = chooser.areaitemClick(title);
    showchooser();
    if (r == FillResult::refused) refusefill();
}

void Tfrmmain::linenamesearchClick() {
    chooser.searchtext = ss(linenametxt->text());
    FillResult r = chooser.linenamesearchClick();
    com_game->clear();
    if (r == FillResult::refused) {
        // The lists and the bar are rebuilt before the fill is refused.
        showchooser();
        refusefill();
        return;
    }
    showchooser();
}

void Tfrmmain::vt1Click() {
    // The view's focused row is copied into the chooser before it handles the click. A true result
    // means the line changed, so the label is updated too.
    chooser.focusedrow = vt1->focusedrow();
    bool named = chooser.vt1Click();
    IPAddrTxt->setCurrentIndex(chooser.lineindex);
    if (named) setlinelabel();
}

void Tfrmmain::vt1DblClick() {
    // A double click does the same as a single click.
    vt1Click();
}

void Tfrmmain::vt1KeyPress(char key) {
    if (key == '\r') btn_connClick();
}

void Tfrmmain::vt1HeaderClick(int column) {
    // Sorts inside reorderrows, then sets the header indicator from the table's new column and
    // direction.
    vt1->linemodel()->reorderrows([&] { chooser.vt1HeaderClick(column); });
    vt1->showsortindicator(chooser.table.sortcolumn(), chooser.table.ascending());
    refreshprobecounters();
}

void Tfrmmain::N14Click() {
    // The refresh is fetched on this thread, and pending events then run before the body is
    // applied.
    std::string body = fetchurltext(*shell_.platform.http, linelistrefreshurl(shell_.session));
    shell_.loop.processevents();
    RefreshResult r = chooser.applyrefresh(body);
    // A failed refresh shows the message and returns without redrawing or clearing anything.
    if (r == RefreshResult::failed) {
        shell_.prompts.plain(this, apptitle(), tr(refreshfailedtext));
        return;
    }
    com_game->clear();
    showchooser();
    if (r == RefreshResult::fillrefused) refusefill();
}

void Tfrmmain::N17Click() {
    cesuClick();
}

void Tfrmmain::N18Click() {
    btn_connClick();
}

void Tfrmmain::N19Click() {
    // Copies the selected line's name, as shown in the selector.
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(IPAddrTxt->currentText());
    }
}

// --- Menus and tray ---------------------------------------------------------------------

void Tfrmmain::N1Click() {
    // The About box shows the same title in every language.
    shell_.prompts.plain(this, shell_.tr("About", "关于"),
                         shell_.tr(applicationtitle, applicationtitle));
}

void Tfrmmain::N3Click() {
    // The top-up dialog is opened here once it exists.
}

void Tfrmmain::N4Click() {
    // The password dialog is opened here once it exists.
}

void Tfrmmain::N7Click() {
    // Disconnects first when connected, then closes through closeEvent and its query.
    if (connection.connected) btn_disconnClick();
    close();
}

void Tfrmmain::N9Click() {
    // Restores a window hidden in the tray or minimised and brings it in front.
    if (isHidden()) show();
    showNormal();
    raise();
    activateWindow();
}

void Tfrmmain::N11Click() {
    // The registration dialog is opened here once it exists.
}

void Tfrmmain::N15Click() {
    // The advanced settings dialog is opened here once it exists.
}

void Tfrmmain::HotKeyDown() {
    // The press goes through the hidden action, so the hotkey and the menu item share one handler.
    onechangeline->trigger();
}

void Tfrmmain::onechangelineClick() {
    // The one-key line change.
}

void Tfrmmain::showballoon(const QString& title, const QString& text) {
    // Every balloon is recorded in the list, even when the tray cannot show it.
    balloons.emplace_back(title, text);
    if (!trayenabled || !QSystemTrayIcon::isSystemTrayAvailable() ||
        !QSystemTrayIcon::supportsMessages()) {
        return;
    }
    RzTrayIcon1->showMessage(title, text, QSystemTrayIcon::Information, balloonms);
}

void Tfrmmain::minimizetotray() {
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !trayenabled) {
        showMinimized();
        return;
    }
    // intray_ makes the next showEvent skip FormShow, because the restore is the same window
    // coming back.
    intray_ = true;
    hide();
}

// --- Entry points of the connection, latency, route and DNS work -----------------------
// Each is called from where the window's behaviour needs it; the work that fills it in
// (connect and disconnect sequences, connection monitor, redial, status reports, batch and
// single-line latency tests, route and DNS control, dial-up entry) replaces the empty body.

void Tfrmmain::btn_connClick() {}
void Tfrmmain::btn_disconnClick() {}
void Tfrmmain::btn_conn2Click() {}
void Tfrmmain::btn_disconn2Click() {}
void Tfrmmain::btn_speedClick() {}
void Tfrmmain::cesuClick() {}
void Tfrmmain::routetypeChange() {}
void Tfrmmain::dialupstatusTimer() {}
void Tfrmmain::dialupcheckTimer() {}
void Tfrmmain::rast12Timer() {}
void Tfrmmain::autodialstatusTimer() {}
void Tfrmmain::statuscheck1Timer() {}
void Tfrmmain::statuscheck2Timer() {}
void Tfrmmain::statuscheckTimer() {}
void Tfrmmain::autochangelineTimer() {}
void Tfrmmain::onechangetimeTimer() {}
void Tfrmmain::datecheckTimer() {}

std::string Tfrmmain::dialstatustext() const {
    return {};
}
bool Tfrmmain::getlocaldns() {
    return false;
}
void Tfrmmain::undoroutechanges() {}
void Tfrmmain::restorelocaldns() {}
void Tfrmmain::hangupentry() {}
void Tfrmmain::destroydialupcomponents() {}
void Tfrmmain::refreshprobecounters() {}

}  // namespace vantrel::ui
