// The main window: the line chooser, the connection buttons and options, the two web panels,
// the status line, the menus and the tray icon, and every timer of the session. Its creation
// runs the sign-in; its close undoes what the session changed and ends the process.
#pragma once

#include <QMainWindow>
#include <QString>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/mainoptions.h"
#include "app/settingsstore.h"
#include "app/ui/loginhost.h"
#include "connection/connectionstate.h"
#include "lines/linechooser.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QStringListModel;
class QSystemTrayIcon;

namespace vantrel {
class IpHelperQueries;
class Timer;
}  // namespace vantrel

namespace vantrel::ui {

struct Shell;
class AreaBar;
class LineTableView;
class WebView;

class Tfrmmain final : public QMainWindow, public LoginHost {
  public:
    explicit Tfrmmain(Shell& shell, QWidget* parent = nullptr);
    ~Tfrmmain() override;

    // --- Sign-in host ----------------------------------------------------------------------
    void setsigninlabels(const QString& user, const QString& status,
                         const QString& localip) override;
    void selectroutetype0() override;
    void startversioncheck() override;
    void applylanguage() override;

    // --- Life cycle ------------------------------------------------------------------------
    // Runs the sign-in and prepares the window; call once, right after construction. When
    // the user did not sign in, the window closes, which ends the process.
    void FormCreate();
    void FormShow();
    void mainshowTimer();
    void Timer1Timer();
    void Timer2Timer();
    void vercheckTimer();
    void FormKeyPress(char key);
    // True when the window may close; may show the connected question or a settings warning.
    bool FormCloseQuery();
    void FormClose();

    // Checks the options group and, when every check passes, saves it and refreshes the
    // session's mirrors (registering or releasing the hotkey). False after a failed check,
    // which has shown its warning and saved nothing.
    bool applysettings();

    // --- Line chooser ----------------------------------------------------------------------
    void buildareabar();
    void AreaTxt2Change();
    void areaitemClick(int title);
    void linenamesearchClick();
    void vt1Click();
    void vt1DblClick();
    void vt1KeyPress(char key);
    void vt1HeaderClick(int column);
    void N14Click();  // refresh the line list
    void N17Click();  // single-line speed test
    void N18Click();  // connect
    void N19Click();  // copy the line name

    // --- Menus and tray --------------------------------------------------------------------
    void N1Click();  // About (also `N8`)
    void N3Click();
    void N4Click();
    void N7Click();
    void N9Click();
    void N11Click();
    void N15Click();  // also `N16`
    void HotKeyDown();
    void onechangelineClick();

    // --- Entry points filled by the connection, latency, route and DNS work ----------------
    void btn_connClick();
    void btn_disconnClick();
    void btn_conn2Click();
    void btn_disconn2Click();
    void btn_speedClick();
    void cesuClick();
    void routetypeChange();
    void dialupstatusTimer();
    void dialupcheckTimer();
    void rast12Timer();
    void autodialstatusTimer();
    void statuscheck1Timer();
    void statuscheck2Timer();
    void statuscheckTimer();
    void autochangelineTimer();
    void onechangetimeTimer();
    void datecheckTimer();

    // Shows a tray balloon with the information icon for 10 seconds; nothing when the
    // desktop has no tray or the tray icon is disabled. Every request is remembered in
    // `balloons`.
    void showballoon(const QString& title, const QString& text);
    void minimizetotray();

    // The options group as its boxes hold it, and back.
    OptionBoxes optionboxes() const;
    // Refreshes the session's settings mirrors from the option boxes, registering or
    // releasing the hotkey.
    void mirroroptions(const OptionBoxes& boxes);
    void showoptions(const OptionBoxes& boxes);

    // Redraws the chooser's widgets from its state.
    void showchooser();

    // --- Controls --------------------------------------------------------------------------
    WebView* web1;
    AreaBar* sb;
    QGroupBox* GroupBox2;
    QLabel* sLabel3;
    QComboBox* IPAddrTxt;
    QLabel* sLabel4;
    QRadioButton* rb_pptp;
    QRadioButton* rb_lp2p;
    QCheckBox* sCheckBox1;
    QPushButton* cesu;
    QPushButton* btn_speed;
    QLineEdit* linenametxt;
    QPushButton* linenamesearch;
    LineTableView* vt1;
    QPushButton* btn_conn;
    QPushButton* btn_disconn;
    QGroupBox* sGroupBox1;
    QCheckBox* aclcheck;
    QLabel* sLabel6;
    QLineEdit* acltime;
    QLabel* sLabel7;
    QCheckBox* shortcutkeycheck;
    QComboBox* shortcutname;
    QCheckBox* acldelcheck;
    QCheckBox* redialcheck;
    QLabel* sLabel8;
    QLineEdit* redialtime;
    QLabel* sLabel9;
    QCheckBox* stoplocalcheck;
    WebView* web2;
    QWidget* Panel1;
    QLabel* statuslabel;
    QLabel* protocollabel;
    QLabel* linelabel;
    QLabel* localiplabel;
    QLabel* datalabel;
    QLabel* userlabel;
    // Hidden.
    QComboBox* AreaTxt2;
    QComboBox* AreaTxt;
    QComboBox* routetype;
    QComboBox* com_game;
    QLabel* sLabel2;
    QLabel* sLabel5;
    QLabel* lbl_info;
    QLabel* sb001;
    QLabel* StatusBar1;  // the first panel of the small status bar

    // --- Menus -----------------------------------------------------------------------------
    QMenu* N2;
    QAction* N11;
    QAction* N3;
    QAction* N4;
    QAction* N10;
    QMenu* H1;
    QAction* V1;
    QAction* A1;
    QAction* N12;
    QAction* N13;
    QAction* N1;
    QMenu* O1;
    QAction* N14;
    QAction* L2TPQ1;
    QAction* N15;
    QAction* onechangeline;
    QMenu* taskmenu1;
    QAction* N9;
    QAction* N5;
    QAction* N6;
    QAction* N16;
    QAction* N8;
    QAction* N7;
    QMenu* linemenu;
    QAction* N17;
    QAction* N18;
    QAction* N19;

    QSystemTrayIcon* RzTrayIcon1;
    bool trayenabled = false;
    std::vector<std::pair<QString, QString>> balloons;  // (title, text) asked for

    // --- Timers ----------------------------------------------------------------------------
    std::unique_ptr<Timer> mainshow;
    std::unique_ptr<Timer> Timer1;
    std::unique_ptr<Timer> Timer2;
    std::unique_ptr<Timer> vercheck;
    std::unique_ptr<Timer> datecheck;
    std::unique_ptr<Timer> dialupstatus;
    std::unique_ptr<Timer> dialupcheck;
    std::unique_ptr<Timer> rast12;
    std::unique_ptr<Timer> autodialstatus;
    std::unique_ptr<Timer> statuscheck1;
    std::unique_ptr<Timer> statuscheck2;
    std::unique_ptr<Timer> statuscheck;
    std::unique_ptr<Timer> autochangeline;
    std::unique_ptr<Timer> onechangetime;

    // --- State -----------------------------------------------------------------------------
    SettingsStore settings;
    LineChooser chooser;
    ConnectionState connection;
    std::unique_ptr<IpHelperQueries> iphelper;
    int versionballoons = 0;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildcontrols();
    void buildmenus();
    void buildtimers();
    void setcaptions();
    QString tr(const Bilingual& text) const;
    QString apptitle() const;
    // The options checks with their warning boxes; false after the first failure.
    bool checkoptionsshown(const OptionBoxes& boxes);
    // Shows the batch-test refusal.
    void refusefill();
    void setlinelabel();
    void applyhinttiming();

    // The dial-up connection's status text; empty until the dial-up layer is wired.
    std::string dialstatustext() const;
    // Local DNS servers at first show; false when they could not be read.
    bool getlocaldns();
    // Close steps that belong to the route, DNS and dial-up work.
    void undoroutechanges();
    void restorelocaldns();
    void hangupentry();
    void destroydialupcomponents();
    // The batch test's counter label.
    void refreshprobecounters();

    Shell& shell_;
    QStringListModel* areamodel_;
    QStringListModel* areamodel2_;
    QStringListModel* linemodel_;
    std::uint64_t shownareas_ = ~0ull;
    std::uint64_t shownlines_ = ~0ull;
    std::uint64_t showntitles_ = ~0ull;
    std::uint64_t shownrows_ = ~0ull;
    bool intray_ = false;   // hidden to the tray: showing it again is not a new show
    bool closing_ = false;  // the close has run; the process is ending
};

}  // namespace vantrel::ui
