#pragma once

#include <QEventLoop>
#include <QString>

class QWidget;
class QLayout;

// Marks a layout and every layout inside it for a new size computation (a hidden page does not
// recompute on its own when a widget in it is shown or hidden).
void invalidate_layouts(QLayout* layout);

// Runs what the window has queued for later (posted events such as layout requests, the views'
// zero-time timers for their cell layouts and column resizes), then what that queues in turn,
// until a round finds nothing left or `rounds` rounds have run. Each round takes a layout request
// one parent further up, from a graph deep inside a tab to the window: about six rounds.
void run_queued_events(int rounds, QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);

// A widget painted once for a whole rebuild: its updates are off for the lifetime of the scope;
// at its end the layout work the rebuild queued (layouts' size requests, the tables' cell and
// column layouts, the graphs' resizes) runs first, then the widget is painted in its final
// geometry. Otherwise every table and graph would be painted as it is filled, and the window laid
// out and painted once more afterwards. While the widget's updates are already off (another such
// scope, or a paint waiting for the event loop, below) it does nothing: that one paints.
class paint_once {
 public:
  explicit paint_once(QWidget* widget);
  ~paint_once();
  paint_once(const paint_once&) = delete;
  paint_once& operator=(const paint_once&) = delete;

 private:
  QWidget* widget_;
};

// The same for a rebuild the caller cannot enclose in a scope, such as a change of settings
// followed by its tab's refresh: the widget's updates are off from now until the window is back
// in its event loop, where the queued layout work runs and the widget is painted once. Nothing
// more while such a paint is already pending or a paint_once scope is open on the widget. Other
// work queued before it runs inside it, while the updates are still off: a grab of the window
// belongs after it, not in a call queued behind it.
void paint_once_when_idle(QWidget* widget);

// Shows the program's one error form: a modal box with the critical icon, window title "Error",
// main text "Error" and `text` as the informative text.
void popup_message(const QString& text, QWidget* parent = nullptr);

// The busy cursor for the lifetime of the scope; the normal cursor returns on every exit,
// exceptions included.
class wait_cursor {
 public:
  wait_cursor();
  ~wait_cursor();
  wait_cursor(const wait_cursor&) = delete;
  wait_cursor& operator=(const wait_cursor&) = delete;
};
