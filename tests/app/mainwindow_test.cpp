/*
 * Exercises the main window Tfrmmain inside a TestShell whose showlogin callback fakes the
 * sign-in: when the fixture's signin flag is set it fills the session with a user, tokens, a main
 * host and the line list from document(), and writes the three status labels through the
 * LoginHost. create() runs FormCreate, which calls showlogin; start() also shows the window and
 * advances the loop past the one-second first-show timer that fills the area bar, the table and
 * the line box. Settings go through SettingsStore over the simulated registry, and RefreshTest
 * adds a CannedServer for the list-refresh item.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <memory>

#include "app/settingsstore.h"
#include "app/ui/mainwindow.h"
#include "lines/ui/areabar.h"
#include "lines/ui/linetableview.h"
#include "platform/hotkey/hotkey.h"
#include "platform/registry/registry.h"
#include "platform/tempfolder.h"
#include "platform/textmap/textmap.h"
#include "protocol/scrambling.h"
#include "protocol/tokens.h"
#include "support/cannedserver.h"
#include "support/gui/testshell.h"

namespace vantrel::ui {
namespace {

using testing::CannedReply;
using testing::CannedRequest;
using testing::CannedServer;
using Names = QStringList;

std::string line(const std::string& name, int n) {
    static const protocol::Recipe recipe = protocol::ProtocolContract{}.addressrecipe();
    return name + "=" + protocol::scramble("127.0.2." + std::to_string(n), recipe) + ",9" +
           std::to_string(n % 10) + "%,1,1|1,\n";
}

// Three areas at indices 0, 1 and 2 holding 3, 1 and 7 lines; the third area's lines use n from 11
// to 17, so every address differs.
std::string document() {
    std::string d = "[香港]\n" + line("hk-01", 1) + line("hk-02", 2) + line("hk-03", 3);
    d += "[日本]\n" + line("jp-01", 4);
    d += "[韩国]\n";
    for (int i = 1; i <= 7; ++i) d += line("kr-0" + std::to_string(i), 10 + i);
    return d;
}

class MainWindowTest : public ::testing::Test {
  protected:
    MainWindowTest() {
        // The trailing slash matters because the window builds file paths by appending names; the
        // close test's route files sit in this folder.
        t.session.appfolder = folder.path().string() + "/";
        t.shell.showlogin = [this](LoginHost& host) {
            ++logins;
            // Without signin the session is never marked signed in, which makes FormCreate end the
            // process.
            if (!signin) return;
            t.session.signedin = true;
            t.session.mainhost = "127.0.0.1:8000";
            t.session.loginuser = "demo";
            t.session.accountinfo = "2027-01-01";
            t.session.usertoken = protocol::usertoken("demo", t.config.contract);
            t.session.passtoken = protocol::passtoken("demo123", t.config.contract);
            t.session.viewtoken = protocol::viewtoken("demo", "demo123");
            t.session.linelist.load(linelist);
            // The labels go through the host so a test can check the window kept what the sign-in
            // wrote.
            host.setsigninlabels("用户名：demo  2027-01-01", "未连接", "本地IP为：127.0.0.9");
        };
    }

    // Creates the window (which runs the faked sign-in).
    std::unique_ptr<Tfrmmain> create() {
        // FormCreate is called explicitly after construction, and that is where showlogin runs.
        auto w = std::make_unique<Tfrmmain>(t.shell);
        w->FormCreate();
        return w;
    }

    // Creates, shows, and lets the first-show timer run.
    std::unique_ptr<Tfrmmain> start() {
        auto w = create();
        w->show();
        // The first-show timer fires at exactly 1000 ms; 999 ms is not enough.
        t.loop.advance(1000);
        return w;
    }

    // These casts assume the shell's platform holds the simulated hotkey and registry, as every
    // test that calls them leaves it.
    platform::SimHotkey& hotkey() { return static_cast<platform::SimHotkey&>(*t.platform.hotkey); }
    platform::SimRegistry& registry() {
        return static_cast<platform::SimRegistry&>(*t.platform.registry);
    }
    // A new store over the same registry on each call, so reads see everything the window has
    // written so far.
    SettingsStore store() { return SettingsStore(*t.platform.registry, *t.platform.protect); }

    // Reads the first column in display order, so the result follows any sorting.
    Names rows(const Tfrmmain& w) {
        Names out;
        auto* m = w.vt1->linemodel();
        for (int r = 0; r < m->rowCount(); ++r) out.push_back(m->index(r, 0).data().toString());
        return out;
    }
    Names lines(const Tfrmmain& w) {
        Names out;
        for (int i = 0; i < w.IPAddrTxt->count(); ++i) out.push_back(w.IPAddrTxt->itemText(i));
        return out;
    }

    testing::TempFolder folder;
    testing::TestShell t;
    bool signin = true;
    int logins = 0;
    // Kept as a member so a test can append areas and reload the session from it.
    std::string linelist = document();
};

TEST_F(MainWindowTest, NotSignedInEndsTheProcessWithoutAShow) {
    signin = false;
    auto w = create();
    // showlogin ran exactly once, and the recorded exit code is 0.
    EXPECT_EQ(logins, 1);
    EXPECT_EQ(t.exits, std::vector<int>{0});
    EXPECT_FALSE(w->trayenabled);
    // The first-show timer is never enabled because the window is never shown.
    EXPECT_FALSE(w->mainshow->enabled());
    EXPECT_TRUE(t.session.firstshow.empty());
}

TEST_F(MainWindowTest, FirstShowWithoutSettings) {
    auto w = create();
    EXPECT_EQ(w->windowTitle(), "Vantrel v7.3");
    EXPECT_TRUE(w->trayenabled);
    EXPECT_EQ(w->RzTrayIcon1->toolTip(), "Vantrel v7.3");
    EXPECT_FALSE(w->mainshow->enabled());
    w->show();
    // Showing the window sets firstshow to "2" and enables the timer; when it fires, firstshow
    // becomes "1" and the timer turns itself off.
    EXPECT_EQ(t.session.firstshow, "2");
    EXPECT_TRUE(w->mainshow->enabled());
    t.loop.advance(999);
    EXPECT_TRUE(rows(*w).isEmpty());
    t.loop.advance(1);
    EXPECT_EQ(t.session.firstshow, "1");
    EXPECT_FALSE(w->mainshow->enabled());

    // The first area, its lines in document order, the first line chosen.
    EXPECT_EQ(rows(*w), (Names{"hk-01", "hk-02", "hk-03"}));
    EXPECT_EQ(w->IPAddrTxt->currentText(), "hk-01");
    EXPECT_EQ(w->linelabel->text(), "当前节点：hk-01");
    ASSERT_EQ(w->sb->count(), 3);
    EXPECT_TRUE(w->sb->title(0)->font().bold());
    EXPECT_FALSE(w->sb->title(1)->font().bold());

    // Options at their designed values, every mirror off, no DNS group.
    EXPECT_EQ(w->acltime->text(), "180");
    EXPECT_EQ(w->redialtime->text(), "30");
    EXPECT_EQ(w->shortcutname->currentText(), "F6");
    for (QCheckBox* box :
         {w->aclcheck, w->shortcutkeycheck, w->acldelcheck, w->redialcheck, w->stoplocalcheck}) {
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
    }
    EXPECT_EQ(t.session.autochangeflag, "1");
    EXPECT_EQ(t.session.hotkeyflag, "1");
    EXPECT_EQ(t.session.purgeflag, "1");
    EXPECT_EQ(t.session.redialflag, "1");
    EXPECT_EQ(t.session.stoplocalflag, "1");
    EXPECT_TRUE(t.session.dnsvalue.empty());
    EXPECT_TRUE(hotkey().registered.empty());

    // Both check bases are derived from the session's user and pass tokens when the window is
    // first shown.
    EXPECT_EQ(t.session.checkbase1,
              protocol::checkbase1(t.session.usertoken, t.session.passtoken, t.config.contract));
    EXPECT_EQ(t.session.checkbase2, protocol::checkbase2(t.session.checkbase1, t.config.contract));

    ASSERT_EQ(t.webviews.size(), 2u);
    // Both pages come from the signed-in main host.
    EXPECT_EQ(t.webviews[0]->visited, QStringList{"http://127.0.0.1:8000/zelclient73/maintop.htm"});
    EXPECT_EQ(t.webviews[1]->visited, QStringList{"http://127.0.0.1:8000/zelclient73/news.htm"});
    EXPECT_TRUE(t.prompts.shown.empty());

    // The user name, status and address the sign-in wrote stay.
    EXPECT_EQ(w->userlabel->text(), "用户名：demo  2027-01-01");
    EXPECT_EQ(w->statuslabel->text(), "未连接");
}

TEST_F(MainWindowTest, StoredAreaAndLineComeBack) {
    store().writemachinetext(setting::areaindex, "2");
    store().writemachinetext(setting::lineindex, "5");
    auto w = start();
    EXPECT_EQ(w->AreaTxt2->currentIndex(), 2);
    EXPECT_EQ(w->AreaTxt2->currentText(), "韩国");
    EXPECT_EQ(w->IPAddrTxt->currentText(), "kr-06");
    EXPECT_EQ(w->linelabel->text(), "当前节点：kr-06");
    EXPECT_EQ(rows(*w).size(), 7);
    QToolButton* third = w->sb->title(2);
    EXPECT_TRUE(third->font().bold());
    // The chosen title is bold and its text colour is the bar's window text colour.
    EXPECT_EQ(third->palette().color(QPalette::ButtonText),
              w->sb->palette().color(QPalette::WindowText));
    EXPECT_FALSE(w->sb->title(0)->font().bold());

    // Clicking another title turns it green; the stored line belongs to the stored area only.
    w->sb->title(0)->click();
    // The stored line belongs to the stored area only: area 0 gets its first line, and returning
    // to area 2 brings back kr-06.
    EXPECT_EQ(w->IPAddrTxt->currentText(), "hk-01");
    EXPECT_FALSE(third->font().bold());
    w->sb->title(2)->click();
    EXPECT_EQ(w->IPAddrTxt->currentText(), "kr-06");

    // An area without lines: green and bold, empty table, the line box as it was.
    linelist += "[空]\n";
    // Appending an empty section adds a fourth area with no lines, and buildareabar rebuilds the
    // titles from the reloaded list.
    t.session.linelist.load(linelist);
    w->buildareabar();
    w->sb->title(3)->click();
    EXPECT_TRUE(rows(*w).isEmpty());
    EXPECT_TRUE(w->sb->title(3)->font().bold());
    EXPECT_EQ(w->sb->title(3)->palette().color(QPalette::ButtonText), areagreen());
}

TEST_F(MainWindowTest, StoredOptionsAreRestoredAndMirrored) {
    SettingsStore s = store();
    // Positional order as in saveoptions: interval, auto change, hotkey name, hotkey on, purge,
    // redial interval, redial, lock.
    s.saveoptions({"45", true, "F9", true, true, "20", false, true});
    s.writetext(setting::selectdnsindex, "3");
    s.writetext(setting::selectdnsvalue, "127.0.0.53,127.0.0.54");
    auto w = start();
    EXPECT_EQ(w->acltime->text(), "45");
    EXPECT_TRUE(w->aclcheck->isChecked());
    EXPECT_EQ(w->shortcutname->currentText(), "F9");
    EXPECT_TRUE(w->shortcutkeycheck->isChecked());
    EXPECT_TRUE(w->acldelcheck->isChecked());
    EXPECT_EQ(w->redialtime->text(), "20");
    EXPECT_FALSE(w->redialcheck->isChecked());
    EXPECT_TRUE(w->stoplocalcheck->isChecked());
    EXPECT_EQ(t.session.autochangeflag, "2");
    EXPECT_EQ(t.session.autochangeinterval, "45");
    EXPECT_EQ(t.session.hotkeyflag, "2");
    EXPECT_EQ(t.session.hotkeyname, "F9");
    EXPECT_EQ(t.session.purgeflag, "2");
    EXPECT_EQ(t.session.redialflag, "1");
    EXPECT_EQ(t.session.stoplocalflag, "2");
    EXPECT_EQ(t.session.dnsindex, "3");
    EXPECT_EQ(t.session.dnsvalue, "127.0.0.53,127.0.0.54");
    // Only the ticked hotkey is registered, once, under the stored name.
    ASSERT_EQ(hotkey().registered.size(), 1u);
    EXPECT_EQ(hotkey().registered.begin()->second, "F9");

    // The hotkey runs the hidden one-key menu item.
    int fired = 0;
    QObject::connect(w->onechangeline, &QAction::triggered, [&] { ++fired; });
    EXPECT_TRUE(hotkey().press("F9"));
    EXPECT_EQ(fired, 1);
}

TEST_F(MainWindowTest, UnknownStoredHotkeyIsShownButNotRegistered) {
    store().saveoptions({"180", false, "PAUSE", true, false, "30", false, false});
    auto w = start();
    EXPECT_EQ(w->shortcutname->currentText(), "PAUSE");
    EXPECT_EQ(t.session.hotkeyflag, "2");
    // No call of any kind reaches the hotkey, not even a registration attempt, although the flag
    // is "2".
    EXPECT_TRUE(hotkey().calls.empty());
}

TEST_F(MainWindowTest, StoredFlagOfTheWrongTypeSkipsOnlyItself) {
    // aclcheck is stored as text where a flag is expected; that one value is skipped and the box
    // stays unticked, while redialtime still loads.
    registry().openkey(platform::Hive::currentuser, userkey, true);
    registry().writevalue(platform::Hive::currentuser, userkey, setting::aclcheck,
                          platform::RegistryValue{std::string("yes")});
    registry().writevalue(platform::Hive::currentuser, userkey, setting::redialtime,
                          platform::RegistryValue{std::string("25")});
    auto w = start();
    EXPECT_FALSE(w->aclcheck->isChecked());
    EXPECT_EQ(w->redialtime->text(), "25");
}

TEST_F(MainWindowTest, SearchFromTheBoxAndTheButton) {
    auto w = start();
    w->sb->title(2)->click();

    // Enter in the search box searches; a matching text keeps only its lines.
    w->linenametxt->setFocus();
    // Enter in the search box runs the search: "05" leaves one row and selects kr-05, while the
    // line box still lists all seven lines of the area.
    QTest::keyClicks(w->linenametxt, "05");
    QTest::keyClick(w->linenametxt, Qt::Key_Return);
    EXPECT_EQ(rows(*w), Names{"kr-05"});
    EXPECT_EQ(w->linenametxt->text(), "05");
    EXPECT_EQ(w->IPAddrTxt->currentText(), "kr-05");
    // The focused row is the first row of the search result.
    EXPECT_EQ(w->vt1->focusedrow(), w->chooser.table.at(0).id);
    EXPECT_EQ(lines(*w).size(), 7);

    // A text that matches nothing: empty table, every line in the line box.
    w->linenametxt->setText("zz");
    w->linenamesearch->click();
    EXPECT_TRUE(rows(*w).isEmpty());
    EXPECT_EQ(lines(*w).size(), 7);
    // With no match the line box falls back to the area's first line.
    EXPECT_EQ(w->IPAddrTxt->currentText(), "kr-01");

    // An empty box lists the whole area.
    w->linenametxt->clear();
    w->linenamesearch->click();
    EXPECT_EQ(rows(*w).size(), 7);
    EXPECT_EQ(w->sb->count(), 3);
    EXPECT_TRUE(t.prompts.shown.empty());

    // A new area fill empties the search box.
    w->linenametxt->setText("kr");
    w->linenamesearch->click();
    // Clicking an area title clears the search text.
    w->sb->title(0)->click();
    EXPECT_TRUE(w->linenametxt->text().isEmpty());
}

TEST_F(MainWindowTest, FillsAreRefusedWhileTheBatchTestRuns) {
    auto w = start();
    // While a batch test runs, area fills are refused with an information prompt, leaving the
    // rows, the area index and the title colour as they were.
    w->chooser.batchtesting = true;
    const Names before = rows(*w);

    w->sb->title(1)->click();
    ASSERT_EQ(t.prompts.shown.size(), 1u);
    EXPECT_EQ(t.prompts.shown[0].kind, Prompts::Kind::information);
    EXPECT_EQ(t.prompts.shown[0].caption, "Vantrel v7.3");
    EXPECT_EQ(t.prompts.shown[0].text, "请先关闭测速");
    EXPECT_EQ(rows(*w), before);
    EXPECT_EQ(w->AreaTxt2->currentIndex(), 0);
    EXPECT_NE(w->sb->title(1)->palette().color(QPalette::ButtonText), areagreen());

    // The search still rebuilds the lists and picks the first row's line, but keeps the rows.
    w->IPAddrTxt->setCurrentIndex(2);
    w->chooser.lineindex = 2;
    w->linenametxt->setText("03");
    w->linenamesearch->click();
    ASSERT_EQ(t.prompts.shown.size(), 2u);
    EXPECT_EQ(t.prompts.shown[1].text, "请先关闭测速");
    EXPECT_EQ(rows(*w), before);
    EXPECT_EQ(w->IPAddrTxt->currentText(), "hk-01");
    EXPECT_EQ(w->linenametxt->text(), "03");

    // Session language 2 gives the English prompt.
    t.session.language = 2;
    w->AreaTxt2Change();
    EXPECT_EQ(t.prompts.shown.back().text, "please close bat speed");
}

TEST_F(MainWindowTest, RowsChooseTheLineAndHeadersSort) {
    auto w = start();
    w->sb->title(2)->click();
    // Delays as a batch test leaves them.
    const char* delays[] = {"250", "NA", "45", "禁ping", "301", "0", "-1"};
    // rowchanged tells the model each row's delay has changed, so the view reads the new text.
    for (std::size_t i = 0; i < 7; ++i) {
        RowId id = w->chooser.table.at(i).id;
        w->chooser.table.find(id)->delay = delays[i];
        w->vt1->linemodel()->rowchanged(id);
    }

    // A click on a row picks its line; a double click does the same and starts nothing.
    QRect second = w->vt1->visualRect(w->vt1->linemodel()->index(1, 0));
    QTest::mouseClick(w->vt1->viewport(), Qt::LeftButton, {}, second.center());
    // A single click picks the clicked row's line and updates the line label.
    EXPECT_EQ(w->IPAddrTxt->currentText(), "kr-02");
    EXPECT_EQ(w->linelabel->text(), "当前节点：kr-02");
    QRect fifth = w->vt1->visualRect(w->vt1->linemodel()->index(4, 0));
    QTest::mouseClick(w->vt1->viewport(), Qt::LeftButton, {}, fifth.center());
    w->IPAddrTxt->setCurrentIndex(0);
    w->chooser.lineindex = 0;
    QTest::mouseDClick(w->vt1->viewport(), Qt::LeftButton, {}, fifth.center());
    EXPECT_EQ(w->IPAddrTxt->currentText(), "kr-05");

    // The delay column starts ascending; a click on its header flips it.
    QHeaderView* header = w->vt1->horizontalHeader();
    QPoint delayheader(header->sectionViewportPosition(1) + 20, 10);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, delayheader);
    // Sorting by delay, numeric delays order as numbers (301 above 250 above 45, 0 above -1); the
    // two non-numeric delays sit above them when descending and below them when ascending.
    EXPECT_EQ(rows(*w), (Names{"kr-04", "kr-02", "kr-05", "kr-01", "kr-03", "kr-06", "kr-07"}));
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // chooser.table follows the sorted order, so at(2) is kr-05 here.
    EXPECT_EQ(w->vt1->focusedrow(), w->chooser.table.at(2).id);  // kr-05 keeps the focus
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, delayheader);
    EXPECT_EQ(rows(*w), (Names{"kr-07", "kr-06", "kr-03", "kr-01", "kr-05", "kr-04", "kr-02"}));

    // Another column: the direction flips again, now descending by name.
    w->vt1HeaderClick(0);
    EXPECT_EQ(rows(*w), (Names{"kr-07", "kr-06", "kr-05", "kr-04", "kr-03", "kr-02", "kr-01"}));

    // Enter in the table connects exactly as the connect button does (a stub for now): it
    // must not search or change the line.
    QTest::keyClick(w->vt1, Qt::Key_Return);
    EXPECT_EQ(w->IPAddrTxt->currentText(), "kr-05");
}

TEST_F(MainWindowTest, CellsArePaintedByDelayBand) {
    auto w = start();
    w->sb->title(2)->click();
    // Delays 0 and 200 share the first band while 201 starts the next, and 251 and 301 each start
    // another band; "NA" and negative delays keep the base colour.
    const char* delays[] = {"0", "200", "201", "251", "301", "NA", "-5"};
    for (std::size_t i = 0; i < 7; ++i) {
        w->chooser.table.find(w->chooser.table.at(i).id)->delay = delays[i];
    }
    w->vt1->linemodel()->rowchanged(w->chooser.table.at(0).id);
    // A fixed size keeps all seven rows visible in the grab.
    w->vt1->resize(378, 346);
    QImage image = w->vt1->viewport()->grab().toImage();
    const QColor base = w->vt1->palette().color(QPalette::Base);
    const QColor expected[] = {QColor(170, 255, 155),
                               QColor(170, 255, 155),
                               QColor(200, 255, 150),
                               QColor(225, 255, 140),
                               QColor(240, 255, 140),
                               base,
                               base};
    for (int r = 0; r < 7; ++r) {
        QRect cell = w->vt1->visualRect(w->vt1->linemodel()->index(r, 2));
        // A point right of any text in the cell.
        QPoint p(cell.right() - 2, cell.top() + 3);
        // Points are scaled by the device pixel ratio so they address the right pixel on
        // high-density screens.
        EXPECT_EQ(QColor(image.pixel(p * image.devicePixelRatio())), expected[r]) << "row " << r;
    }
    // The focused "NA" row is light blue; a focused banded row keeps its band.
    w->vt1->setfocusedrow(w->chooser.table.at(5).id);
    image = w->vt1->viewport()->grab().toImage();
    QRect cell = w->vt1->visualRect(w->vt1->linemodel()->index(5, 2));
    EXPECT_EQ(QColor(image.pixel(QPoint(cell.right() - 2, cell.top() + 3))), QColor(100, 200, 255));
}

TEST_F(MainWindowTest, LineMenuCopiesTheLineBoxText) {
    auto w = start();
    w->IPAddrTxt->setCurrentIndex(2);
    w->vt1->setfocusedrow(w->chooser.table.at(0).id);
    w->N19->trigger();
    // The copy takes the line box's text, hk-03, not the focused row's line, hk-01.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "hk-03");
}

TEST_F(MainWindowTest, ApplySettingsChecksSavesAndMirrors) {
    auto w = start();
    struct Case {
        const char* what;
        std::function<void(Tfrmmain&)> set;
        QString warning;  // empty: passes
    } cases[] = {
        {"interval 29", [](Tfrmmain& m) { m.acltime->setText("29"); }, "间隔时间不能小于30秒"},
        {"interval 30", [](Tfrmmain& m) { m.acltime->setText("30"); }, ""},
        {"redial 14", [](Tfrmmain& m) { m.redialtime->setText("14"); },
         "自动重拨间隔时间不能小于15秒"},
        {"redial 15", [](Tfrmmain& m) { m.redialtime->setText("15"); }, ""},
        {"both automatic",
         [](Tfrmmain& m) {
             m.aclcheck->setChecked(true);
             m.redialcheck->setChecked(true);
         },
         "自动换IP和自动重拨不能同时启用"},
        {"empty hotkey", [](Tfrmmain& m) { m.shortcutname->setEditText(""); }, "热键不能为空"},
        {"interval not a number", [](Tfrmmain& m) { m.acltime->setText("abc"); },
         "'abc' is not a valid integer value"},
        {"empty interval", [](Tfrmmain& m) { m.acltime->setText(""); }, "间隔时间不能为空"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the designed boxes and clears the stored user keys, so any saved
        // interval afterwards means this apply saved it.
        w->showoptions(OptionBoxes{});
        c.set(*w);
        t.prompts.shown.clear();
        registry().userkeys.clear();
        bool saved = w->applysettings();
        EXPECT_EQ(saved, c.warning.isEmpty());
        if (c.warning.isEmpty()) {
            EXPECT_TRUE(t.prompts.shown.empty());
            EXPECT_EQ(store().readtext(setting::acltime), w->acltime->text().toStdString());
        } else {
            ASSERT_EQ(t.prompts.shown.size(), 1u);
            EXPECT_EQ(t.prompts.shown[0].kind, Prompts::Kind::warning);
            EXPECT_EQ(t.prompts.shown[0].caption, "Vantrel v7.3");
            EXPECT_EQ(t.prompts.shown[0].text, c.warning);
            // A failed check saves none of the options, not just the faulty field.
            EXPECT_FALSE(store().exists(setting::acltime));  // nothing saved
        }
        // The close runs the same checks.
        t.prompts.shown.clear();
        // Closing runs the same checks and shows the same single warning.
        EXPECT_EQ(w->FormCloseQuery(), c.warning.isEmpty());
        EXPECT_EQ(t.prompts.shown.size(), c.warning.isEmpty() ? 0u : 1u);
    }

    // A passing save mirrors every group and registers the hotkey.
    w->showoptions({.aclcheck = true,
                    .acltime = "60",
                    .shortcutkeycheck = true,
                    .shortcutname = "HOME",
                    .acldelcheck = true,
                    .redialtime = "20",
                    .stoplocalcheck = true});
    ASSERT_TRUE(w->applysettings());
    EXPECT_EQ(t.session.autochangeflag, "2");
    EXPECT_EQ(t.session.autochangeinterval, "60");
    EXPECT_EQ(t.session.hotkeyname, "HOME");
    EXPECT_EQ(t.session.purgeflag, "2");
    // The redial box was left unticked, so its flag mirrors as "1".
    EXPECT_EQ(t.session.redialflag, "1");
    EXPECT_EQ(t.session.stoplocalflag, "2");
    // The hotkey is registered under the id kept in the session.
    EXPECT_EQ(hotkey().registered.at(t.session.hotkeyid), "HOME");
    EXPECT_TRUE(store().readflag(setting::shortcutkeycheck));
    EXPECT_EQ(store().readtext(setting::shortcutname), "HOME");

    // Turning the hotkey off releases it.
    w->shortcutkeycheck->setChecked(false);
    ASSERT_TRUE(w->applysettings());
    EXPECT_EQ(t.session.hotkeyflag, "1");
    EXPECT_TRUE(hotkey().registered.empty());

    // English warnings.
    t.session.language = 2;
    w->acltime->setText("29");
    t.prompts.shown.clear();
    EXPECT_FALSE(w->applysettings());
    // Session language 2 gives the English text.
    EXPECT_EQ(t.prompts.shown[0].text, "Interval Time cannot be less than 30 seconds");
}

// Records the close's steps through what each step touches.
class OrderedHotkey final : public platform::Hotkey {
  public:
    // Records only releases; addatom always returns the same atom and every registration succeeds,
    // so the close's order shows up in the notes.
    explicit OrderedHotkey(std::function<void(std::string)> note) : note_(std::move(note)) {}
    std::uint16_t addatom(std::string_view) override { return 0xC001; }
    void deleteatom(std::uint16_t) override { note_("deleteatom"); }
    bool registerkey(int, std::string_view) override { return true; }
    void unregisterkey(int) override { note_("unregisterkey"); }
    void onpressed(std::function<void(int)>) override {}

  private:
    std::function<void(std::string)> note_;
};

TEST_F(MainWindowTest, CloseSavesReleasesCleansAndExitsInOrder) {
    std::vector<std::string> steps;
    bool closing = false;
    t.platform.hotkey = std::make_unique<OrderedHotkey>([&](std::string s) {
        // When the hotkey is released the choice and the options are already saved.
        if (closing && s == "unregisterkey") {
            EXPECT_EQ(store().readmachinetext(setting::areaindex), "2");
            EXPECT_EQ(store().readmachinetext(setting::lineindex), "3");
            EXPECT_EQ(store().readtext(setting::acltime), "90");
        }
        steps.push_back(s);
    });
    testing::TempFolder::write(folder / "route.bat", "x");
    testing::TempFolder::write(folder / "delroute.bat", "x");
    auto w = start();
    // Cleared so only the calls made by the close itself are recorded.
    steps.clear();
    Tfrmmain* window = w.get();
    t.shell.endprocess = [&](int code) {
        // Before the exit, the batch test is stopped, the tray is disabled and both route files
        // are deleted.
        EXPECT_FALSE(window->chooser.batchtesting);
        EXPECT_FALSE(window->trayenabled);
        EXPECT_FALSE(std::filesystem::exists(folder / "route.bat"));
        EXPECT_FALSE(std::filesystem::exists(folder / "delroute.bat"));
        steps.push_back("exit " + std::to_string(code));
    };
    w->sb->title(2)->click();
    w->IPAddrTxt->setCurrentIndex(3);
    w->chooser.lineindex = 3;
    w->acltime->setText("90");
    w->chooser.batchtesting = true;
    closing = true;
    EXPECT_TRUE(w->close());
    // The options' save releases the hotkey (its option is off), then the close releases it.
    EXPECT_EQ(steps, (std::vector<std::string>{"unregisterkey", "deleteatom", "unregisterkey",
                                               "deleteatom", "exit 0"}));
    EXPECT_TRUE(t.prompts.shown.empty());
}

TEST_F(MainWindowTest, CloseWhileConnectedAsksFirst) {
    auto w = start();
    w->connection.connected = true;
    // Answers are used in order; refusing leaves the window minimised and does not end the
    // process.
    t.prompts.answers = {false};
    EXPECT_FALSE(w->close());
    ASSERT_EQ(t.prompts.shown.size(), 1u);
    EXPECT_EQ(t.prompts.shown[0].kind, Prompts::Kind::question);
    EXPECT_EQ(t.prompts.shown[0].text, "VPN正在连接,关闭将断开VPN连接,您确定要关闭吗");
    EXPECT_TRUE(w->isMinimized());
    EXPECT_TRUE(t.exits.empty());

    // A failing check refuses the close too, after the question.
    t.prompts.answers = {true};
    // Answering yes is not enough while the interval is below 30; the check still blocks the
    // close.
    w->acltime->setText("10");
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(t.exits.empty());
    w->acltime->setText("30");
    t.prompts.answers = {true};
    EXPECT_TRUE(w->close());
    EXPECT_EQ(t.exits, std::vector<int>{0});
}

TEST_F(MainWindowTest, CloseBeforeSignInSavesNothing) {
    signin = false;
    auto w = create();
    EXPECT_EQ(t.exits, std::vector<int>{0});
    // Without a sign-in nothing is written to the registry, machine keys or user keys.
    EXPECT_TRUE(registry().machinekeys.empty());
    EXPECT_TRUE(registry().userkeys.empty());
}

class RefreshTest : public MainWindowTest {
  protected:
    RefreshTest() {
        // Every request gets the current reply, whatever its path.
        server.sethandler([this](const CannedRequest&) { return CannedReply::text(reply); });
    }
    CannedServer server;
    std::string reply;
};

TEST_F(RefreshTest, NewListRebuildsTheChooserFromTheStoredChoice) {
    store().writemachinetext(setting::areaindex, "1");
    auto w = start();
    t.session.mainhost = server.host();
    w->sb->title(2)->click();
    reply = "[欧洲]\n" + line("de-01", 1) + "[美国]\n" + line("us-01", 2) + line("us-02", 3);
    w->N14->trigger();
    ASSERT_EQ(server.requestcount(), 1u);
    CannedRequest r = server.requests()[0];
    EXPECT_EQ(r.path(), "/sysadmin/useradmin/flushvpnlistzel73.php");
    // The refresh sends the view token and the user name as the query.
    EXPECT_EQ(r.query(), "viewstr=" + t.session.viewtoken + "&&viewuser=demo");
    EXPECT_EQ(w->sb->count(), 2);
    EXPECT_EQ(w->sb->title(1)->text(), "美国");
    // The stored area index 1 is applied to the new list, so the second new area is chosen; the
    // area clicked before the refresh is ignored.
    EXPECT_EQ(w->AreaTxt2->currentText(), "美国");  // the stored area, not the last clicked
    EXPECT_EQ(rows(*w), (Names{"us-01", "us-02"}));
    EXPECT_EQ(w->IPAddrTxt->currentText(), "us-01");
    EXPECT_TRUE(t.prompts.shown.empty());
}

TEST_F(RefreshTest, EmptyReplyKeepsEverything) {
    auto w = start();
    t.session.mainhost = server.host();
    reply = "";
    w->N14->trigger();
    ASSERT_EQ(t.prompts.shown.size(), 1u);
    // An empty reply leaves the titles, rows and session list untouched and shows one prompt.
    EXPECT_EQ(t.prompts.shown[0].text, "无法更新服务器列表，请稍后再试");
    EXPECT_EQ(t.prompts.shown[0].caption, "Vantrel v7.3");
    EXPECT_EQ(w->sb->count(), 3);
    EXPECT_EQ(rows(*w), (Names{"hk-01", "hk-02", "hk-03"}));
    EXPECT_EQ(t.session.linelist.areas().size(), 3u);

    // A service that cannot be reached is the same failure.
    testing::RefusingPort refusing;
    t.session.mainhost = refusing.host();
    t.session.language = 2;
    // An unreachable host gives the same message, here in English.
    w->N14Click();
    EXPECT_EQ(t.prompts.shown.back().text,
              "Unable to update the server list, please try again later");
}

TEST_F(RefreshTest, ReplyWithoutSectionsEmptiesTheChooser) {
    auto w = start();
    t.session.mainhost = server.host();
    reply = "<html>maintenance</html>";
    w->N14->trigger();
    // A reply without any bracketed section replaces the list with an empty one, without a prompt.
    EXPECT_TRUE(t.prompts.shown.empty());
    EXPECT_EQ(w->sb->count(), 0);
    EXPECT_EQ(w->IPAddrTxt->count(), 0);
    EXPECT_EQ(w->AreaTxt2->count(), 0);
    EXPECT_TRUE(rows(*w).isEmpty());
}

TEST_F(MainWindowTest, VersionReminderShowsTwoBalloons) {
    t.session.latestversion = "7.4";
    t.shell.showlogin = [this](LoginHost& host) {
        t.session.signedin = true;
        t.session.linelist.load(linelist);
        // Starting the check during sign-in enables the reminder timer before the window appears.
        host.startversioncheck();  // the sign-in starts it while the dialog is open
    };
    auto w = create();
    EXPECT_TRUE(w->vercheck->enabled());
    t.loop.advance(45000);
    // After 45 seconds two balloons are shown and the timer turns itself off, so another 60
    // seconds adds none.
    ASSERT_EQ(w->balloons.size(), 2u);
    EXPECT_EQ(w->balloons[0].first, "更新提示");
    EXPECT_EQ(w->balloons[0].second, "已经有更新版本，强烈建议您下载最新版本");
    EXPECT_FALSE(w->vercheck->enabled());
    t.loop.advance(60000);
    EXPECT_EQ(w->balloons.size(), 2u);
}

TEST_F(MainWindowTest, LanguageRewritesTheCaptions) {
    auto w = create();
    // Designed captions before any language choice.
    EXPECT_EQ(w->btn_conn->text(), "启动连接");
    EXPECT_EQ(w->N2->title(), "帐户管理");
    EXPECT_EQ(w->N18->text(), "启用连接");
    EXPECT_EQ(w->vt1->linemodel()->caption(1), "延时(ms)");

    // The main window reads the session language: 2 gives English and 3 gives traditional text
    // through the textmap.
    t.session.language = 2;
    w->applylanguage();
    EXPECT_EQ(w->windowTitle(), "Vantrel v7.3");
    EXPECT_EQ(w->btn_conn->text(), "Connect");
    EXPECT_EQ(w->btn_disconn->text(), "Disconnect");
    EXPECT_EQ(w->N2->title(), "User Management");
    EXPECT_EQ(w->N18->text(), "Connect");
    EXPECT_EQ(w->N19->text(), "copy line name");
    EXPECT_EQ(w->acldelcheck->text(), "Auto clean  IE cache and Cookies");
    EXPECT_EQ(w->routetype->itemText(0), "global");
    EXPECT_EQ(w->protocollabel->text(), "Protocol: Mode one");
    EXPECT_EQ(w->vt1->linemodel()->caption(0), "Line name");
    EXPECT_EQ(w->vt1->linemodel()->caption(2), "Online rate");
    EXPECT_EQ(w->sLabel6->text(), "Interval:");

    t.session.language = 3;
    w->applylanguage();
    EXPECT_EQ(w->N2->title(),
              QString::fromStdString(t.platform.textmap->totraditional("用户管理")));
    EXPECT_EQ(w->sLabel8->text(),
              QString::fromStdString(t.platform.textmap->totraditional("重拨间隔时间：")));

    // About shows the title in a plain box.
    w->N1->trigger();
    ASSERT_EQ(t.prompts.shown.size(), 1u);
    // About shows the window title in a plain box, with a caption in the current language.
    EXPECT_EQ(t.prompts.shown[0].kind, Prompts::Kind::plain);
    EXPECT_EQ(t.prompts.shown[0].text, "Vantrel v7.3");
    EXPECT_EQ(t.prompts.shown[0].caption,
              QString::fromStdString(t.platform.textmap->totraditional("关于")));
}

TEST_F(MainWindowTest, MenusHoldEveryItem) {
    auto w = create();
    for (const char* name : {"N11",
                             "N3",
                             "N4",
                             "N10",
                             "V1",
                             "A1",
                             "N12",
                             "N13",
                             "N1",
                             "N14",
                             "L2TPQ1",
                             "N15",
                             "onechangeline",
                             "N9",
                             "N5",
                             "N6",
                             "N16",
                             "N8",
                             "N7",
                             "N17",
                             "N18",
                             "N19"}) {
        // Each item is found by its object name anywhere in the window.
        EXPECT_NE(w->findChild<QAction*>(name), nullptr) << name;
    }
    EXPECT_FALSE(w->N10->isVisible());
    EXPECT_FALSE(w->H1->menuAction()->isVisible());
    EXPECT_FALSE(w->L2TPQ1->isVisible());
    EXPECT_FALSE(w->onechangeline->isVisible());
    EXPECT_FALSE(w->N5->isVisible());
    EXPECT_FALSE(w->N6->isVisible());
    EXPECT_EQ(w->RzTrayIcon1->contextMenu(), w->taskmenu1);
    // The central widget keeps a fixed 791 by 603 size.
    EXPECT_EQ(w->centralWidget()->size(), QSize(791, 603));
    EXPECT_FALSE(w->btn_disconn->isEnabled());
    EXPECT_TRUE(w->rb_lp2p->isChecked());
    EXPECT_TRUE(w->sCheckBox1->isChecked());
}

}  // namespace
}  // namespace vantrel::ui
