// Filling the line table from an area of 5,000 lines and sorting it by delay: the chooser's
// own work, and the same through the main window (model, view, line box, painting).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>

#include <random>
#include <string>

#include "app/settingsstore.h"
#include "app/ui/mainwindow.h"
#include "lines/linechooser.h"
#include "lines/ui/linetableview.h"
#include "platform/protect/protect.h"
#include "platform/registry/registry.h"
#include "protocol/scrambling.h"
#include "support/gui/testshell.h"

namespace {

// Lines in the large area; the fill benchmarks report an error if the table or model ends up with
// a different row count.
constexpr int linecount = 5000;

const std::string& document() {
    static const std::string text = [] {
        vantrel::protocol::ProtocolContract c;
        std::string t =
            "[Small]\nx=" + vantrel::protocol::scramble("127.0.0.1", c.addressrecipe()) +
            ",1%,1,1|1,\n[Large 区域]\n";
        for (int i = 0; i < linecount; ++i) {
            std::string ip = "127.0." + std::to_string(i / 250) + "." + std::to_string(i % 250);
            t += "line-" + std::to_string(i) +
                 " 线路=" + vantrel::protocol::scramble(ip, c.addressrecipe()) + "," +
                 std::to_string(i % 100) + "%,1,1|1,\n";
        }
        return t;
    }();
    return text;
}

// Delays as a batch test leaves them: mostly measured, some unanswered, some not yet probed.
void measure(vantrel::LineTable& table, std::mt19937& random) {
    // Each row has a 1 in 10 chance of "NA" and a 1 in 10 chance of "禁ping"; the rest get a number
    // from 0 to 599 as text, so every sort has to deal with delays that are not numbers.
    for (const auto& row : table.rows()) {
        auto* line = table.find(row.id);
        unsigned r = random() % 10;
        line->delay = r == 0 ? "NA" : r == 1 ? "禁ping" : std::to_string(random() % 600);
    }
}

// Members are built in order, so settings can use registry and protect, and chooser can use
// session and settings. The constructor loads the document and selects the large area without
// filling the table.
struct Chooser {
    Chooser() {
        session.linelist.load(document());
        chooser.buildareabar();
        chooser.areaindex = 1;
    }
    vantrel::platform::SimRegistry registry;
    vantrel::platform::SimProtect protect;
    vantrel::SettingsStore settings{registry, protect};
    vantrel::SessionState session;
    vantrel::LineChooser chooser{session, settings,
                                 vantrel::protocol::ProtocolContract{}.addressrecipe()};
};

// Each iteration refills all 5,000 rows from the selected area; the row count is checked once
// after the loop.
void BM_ChooserFill(benchmark::State& state) {
    Chooser c;
    for (auto _ : state) {
        c.chooser.AreaTxt2Change();
        benchmark::DoNotOptimize(c.chooser.table.size());
    }
    if (c.chooser.table.size() != linecount) state.SkipWithError("wrong row count");
}
BENCHMARK(BM_ChooserFill)->Unit(benchmark::kMillisecond);

// New delays are written with timing paused, so only the sort is measured; the fixed seed makes
// every run see the same delays.
void BM_ChooserSortByDelay(benchmark::State& state) {
    Chooser c;
    c.chooser.AreaTxt2Change();
    std::mt19937 random(1);
    for (auto _ : state) {
        state.PauseTiming();
        measure(c.chooser.table, random);
        state.ResumeTiming();
        c.chooser.table.sort();
    }
}
BENCHMARK(BM_ChooserSortByDelay)->Unit(benchmark::kMillisecond);

// The share of a fill that is the address unscrambling of every line.
void BM_UnscrambleArea(benchmark::State& state) {
    // The address is the part of each value before its first comma; collecting them is done
    // outside the timed loop, so only unscrambling is measured.
    vantrel::LineListDocument doc(document());
    const auto recipe = vantrel::protocol::ProtocolContract{}.addressrecipe();
    std::vector<std::string> scrambled;
    for (const auto& e : doc.entries("Large 区域")) {
        scrambled.push_back(e.value.substr(0, e.value.find(',')));
    }
    for (auto _ : state) {
        for (const auto& s : scrambled) {
            benchmark::DoNotOptimize(vantrel::protocol::unscramble(s, recipe));
        }
    }
}
BENCHMARK(BM_UnscrambleArea)->Unit(benchmark::kMillisecond);

struct Window {
    Window() {
        // The login hook marks the session signed in and loads the document directly, so the
        // window comes up with the line list already present.
        t.shell.showlogin = [this](vantrel::ui::LoginHost&) {
            t.session.signedin = true;
            t.session.linelist.load(document());
        };
        w = std::make_unique<vantrel::ui::Tfrmmain>(t.shell);
        w->FormCreate();
        w->show();
        // Advancing the virtual loop by one second lets the window's timed start-up work run
        // before the benchmarks use it.
        t.loop.advance(1000);
        w->chooser.areaindex = 1;
        QApplication::processEvents();
    }
    vantrel::testing::TestShell t;
    // Declared after t, so the window is destroyed before the shell that its constructor was
    // given.
    std::unique_ptr<vantrel::ui::Tfrmmain> w;
};

void BM_WindowFill(benchmark::State& state) {
    Window win;
    for (auto _ : state) {
        // Processing events after each fill puts the model, view and painting work inside the
        // measured time.
        win.w->AreaTxt2Change();
        QApplication::processEvents();  // layout and painting of the new rows
    }
    if (win.w->vt1->linemodel()->rowCount() != linecount) state.SkipWithError("wrong row count");
}
BENCHMARK(BM_WindowFill)->Unit(benchmark::kMillisecond);

void BM_WindowResortByDelay(benchmark::State& state) {
    Window win;
    win.w->AreaTxt2Change();
    // A row in the middle is focused so that every timed re-sort runs with a focused row, as it
    // would in use.
    win.w->vt1->setfocusedrow(win.w->chooser.table.at(2500).id);
    std::mt19937 random(2);
    for (auto _ : state) {
        state.PauseTiming();
        measure(win.w->chooser.table, random);
        state.ResumeTiming();
        win.w->Timer1Timer();  // the periodic re-sort of a batch test
        QApplication::processEvents();
    }
}
BENCHMARK(BM_WindowResortByDelay)->Unit(benchmark::kMillisecond);

void BM_WindowHeaderClick(benchmark::State& state) {
    Window win;
    win.w->AreaTxt2Change();
    std::mt19937 random(3);
    // Delays are set once; because each click reverses the direction, iterations alternate between
    // ascending and descending sorts.
    measure(win.w->chooser.table, random);
    for (auto _ : state) {
        win.w->vt1HeaderClick(vantrel::linecolumn::delay);  // flips the direction each time
        QApplication::processEvents();
    }
}
BENCHMARK(BM_WindowHeaderClick)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The offscreen platform is used only when none is already set, and QApplication is created
    // before any benchmark builds widgets.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Unknown arguments make the run fail instead of being ignored.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
