// The window's drawing: a 1 000-ensemble x 100-cell speed contour, opening the St. Joseph
// measurement to a drawn Main tab, one Main-tab rebuild after a change of settings, a change
// typed on the WT tab, choosing the WT tab, and stepping to the next transect on it.
#include <benchmark/benchmark.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cmath>
#include <filesystem>

#include "Vadora.h"
#include "graphs/ContourPlottable.h"
#include "graphs/MplCanvas.h"
#include "gui_helpers.h"
#include "tabs/WTTab.h"

namespace {

const std::string kStJoseph =
    std::string(VADORA_SHARED_DATA) + "/trdi/st-joseph-riverray/04180500_235.mmt";

void BM_Contour1000x100(benchmark::State& state) {
  MplCanvas canvas(nullptr, 12, 3, 100);
  canvas.resize(1200, 300);
  auto* c = new ContourPlottable(canvas.xAxis, canvas.yAxis);
  const std::size_t n = 1000, cells = 100;
  std::vector<double> x(n + 1), tops(n * cells), bottoms(n * cells), v(n * cells);
  for (std::size_t j = 0; j <= n; ++j)
    x[j] = static_cast<double>(j) + 0.5 + 0.2 * std::sin(0.1 * j);
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t k = 0; k < cells; ++k) {
      tops[j * cells + k] = 0.3 + 0.1 * k;
      bottoms[j * cells + k] = 0.4 + 0.1 * k;
      v[j * cells + k] = std::fmod(0.01 * (j + k), 2.0);
    }
  c->set_data(x, cells, tops, bottoms, v);
  c->set_color_map("viridis", 0, 2);
  canvas.xAxis->setRange(0, n + 1);
  canvas.yAxis->setRange(0, 11);
  canvas.yAxis->setRangeReversed(true);
  for (auto _ : state) canvas.replot(QCustomPlot::rpImmediateRefresh);
}
BENCHMARK(BM_Contour1000x100)->Unit(benchmark::kMillisecond);

// A shown window of the usual laptop size, answering no question, with its own options folder.
struct Window {
  QTemporaryDir dir;
  Vadora w{nullptr, dir.path().toStdString()};
  Window() {
    w.set_dialog_provider(std::make_unique<UnattendedDialogs>());
    w.resize(1366, 768);
    w.show();
  }
};

// Drawn means every layout, resize, replot and paint the opening queued has run, as the
// screenshot option waits for it.
void settle() { run_queued_events(20); }

// St. Joseph opened in the window, with `tab` of its tab bar shown and drawn.
void open_st_joseph(Vadora& w, QWidget* Vadora_gui::*tab = &Vadora_gui::tab_main) {
  w.open_paths({QString::fromStdString(kStJoseph)}, false);
  w.ui.tab_all->setCurrentWidget(w.ui.*tab);
  settle();
}

void BM_OpenToDrawnMainTab(benchmark::State& state) {
  if (!std::filesystem::exists(kStJoseph)) return state.SkipWithError("shared data absent");
  Window win;
  settle();
  for (auto _ : state) {
    win.w.open_paths({QString::fromStdString(kStJoseph)}, false);
    settle();
  }
}
BENCHMARK(BM_OpenToDrawnMainTab)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_MainTabRebuildAfterChange(benchmark::State& state) {
  if (!std::filesystem::exists(kStJoseph)) return state.SkipWithError("shared data absent");
  Window win;
  Vadora& w = win.w;
  open_st_joseph(w);
  for (auto _ : state) {
    w.change = true;
    w.update_main();
    settle();
  }
}
BENCHMARK(BM_MainTabRebuildAfterChange)->Unit(benchmark::kMillisecond);

// A review tab's change: the water-track excluded distance typed on the WT tab, the measurement
// reprocessed and the tab drawn again.
void BM_WTTabChangeToDrawn(benchmark::State& state) {
  if (!std::filesystem::exists(kStJoseph)) return state.SkipWithError("shared data absent");
  Window win;
  Vadora& w = win.w;
  open_st_joseph(w, &Vadora_gui::tab_wt);
  QLineEdit* edit = w.tabs().wt->ed_excluded_dist;
  int step = 0;
  for (auto _ : state) {
    edit->setText(++step % 2 ? "0.50" : "0.25");
    emit edit->editingFinished();
    settle();
  }
}
BENCHMARK(BM_WTTabChangeToDrawn)->Unit(benchmark::kMillisecond);

// Choosing a review tab: the WT tab of St. Joseph refilled and drawn (then Main again, untimed).
void BM_SwitchToWTTab(benchmark::State& state) {
  if (!std::filesystem::exists(kStJoseph)) return state.SkipWithError("shared data absent");
  Window win;
  Vadora& w = win.w;
  open_st_joseph(w);
  for (auto _ : state) {
    w.ui.tab_all->setCurrentWidget(w.ui.tab_wt);
    settle();
    state.PauseTiming();
    w.ui.tab_all->setCurrentWidget(w.ui.tab_main);
    settle();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SwitchToWTTab)->Unit(benchmark::kMillisecond);

// Down on the WT tab: the next transect's graphs drawn.
void BM_StepTransectOnWTTab(benchmark::State& state) {
  if (!std::filesystem::exists(kStJoseph)) return state.SkipWithError("shared data absent");
  Window win;
  Vadora& w = win.w;
  open_st_joseph(w, &Vadora_gui::tab_wt);
  for (auto _ : state) {
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &down);
    settle();
  }
}
BENCHMARK(BM_StepTransectOnWTTab)->Unit(benchmark::kMillisecond);

}  // namespace
