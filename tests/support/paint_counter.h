#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <map>
#include <vector>

// Counts the paints of some widgets and the layout requests anywhere in the application, to show
// that a rebuild is drawn once in its final geometry and leaves nothing queued. `paints` is the
// most paints any one watched widget received.
struct PaintCounter : QObject {
  std::vector<QWidget*> watched;
  QWidget* tabs;
  std::map<QObject*, int> per_widget;
  int paints = 0, layouts = 0;
  PaintCounter(std::vector<QWidget*> w, QWidget* t) : watched(std::move(w)), tabs(t) {
    qApp->installEventFilter(this);
  }
  ~PaintCounter() override { qApp->removeEventFilter(this); }
  void reset() {
    per_widget.clear();
    paints = layouts = 0;
  }
  bool eventFilter(QObject* o, QEvent* e) override {
    // What the program asks for. An exposed window is painted whatever its widgets' updates (an
    // expose may come while the tabs wait for a measurement to load): not counted.
    if (e->type() == QEvent::Paint && tabs->updatesEnabled() &&
        std::find(watched.begin(), watched.end(), o) != watched.end())
      paints = std::max(paints, ++per_widget[o]);
    if (e->type() == QEvent::LayoutRequest) ++layouts;
    return false;
  }
};

// Runs what the window queued, as its event loop would between two user actions.
inline void settle_window() {
  for (int round = 0; round < 10; ++round) QCoreApplication::processEvents();
}
