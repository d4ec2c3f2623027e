// The desktop application: one main window, optionally given a measurement file to open.
//
//   vadora [FILE]                    start, then open FILE
//   vadora --embedded GROUPS.json    process groups of a measurement's transects one at a time
//                                    (see Embedded.h); the records go to embedded_results.json
//   vadora --screenshot PNG [--tab CAPTION] [FILE]
//                                    draw the window once into PNG (the tab CAPTION on display)
//                                    and quit (documentation, checks)

#include <QApplication>
#include <QFile>
#include <cstdio>
#include <QTimer>

#include "Vadora.h"
#include "numeric/memory_reuse.h"

int main(int argc, char* argv[]) {
  vadora::keep_freed_memory_for_reuse();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Vadora");
  QApplication::setOrganizationName("Vadora");
  QStringList args = QApplication::arguments().mid(1);
  QString screenshot;
  if (args.size() >= 2 && args.at(0) == "--screenshot") {
    screenshot = args.at(1);
    args = args.mid(2);
  }
  QString tab;
  if (!screenshot.isEmpty() && args.size() >= 2 && args.at(0) == "--tab") {
    tab = args.at(1);
    args = args.mid(2);
  }
  if (args.size() == 2 && args.at(0) == "--embedded") {
    JsonHost host;
    try {
      host = JsonHost::read(args.at(1));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "vadora: %s\n", e.what());
      return 1;
    }
    Vadora window;
    // Opening asks nobody: an error is printed, not shown in a box no one will close.
    auto unattended = std::make_unique<UnattendedDialogs>();
    UnattendedDialogs* opening = unattended.get();
    window.set_dialog_provider(std::move(unattended));
    if (!window.open_paths({host.measurement}, false) || !window.meas) {
      std::fprintf(stderr, "vadora: %s\n",
                   (opening->errors.isEmpty() ? QFile::encodeName(host.measurement) + ": cannot be opened"
                                              : opening->errors.join("; ").toUtf8())
                       .constData());
      return 1;
    }
    window.set_dialog_provider(make_qt_dialogs());
    window.options().set(vadora::Option::Folder, host.output.toStdString());
    try {
      window.start_embedded(host.groups, std::move(window.meas), &host);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "vadora: %s\n", e.what());
      return 1;
    }
    window.showMaximized();
    const int rc = QApplication::exec();
    std::printf("%s\n", QFile::encodeName(host.results_file()).constData());
    return rc;
  }
  Vadora window;
  if (!screenshot.isEmpty()) {
    // Drawn at the smallest screen the window is laid out for, after the file (if any) is open.
    // Nobody answers boxes here: a file that cannot be opened ends the run with its message.
    auto unattended = std::make_unique<UnattendedDialogs>();
    UnattendedDialogs* boxes = unattended.get();
    window.set_dialog_provider(std::move(unattended));
    window.resize(1366, 768);
    window.show();
    QTimer::singleShot(0, &window, [&] {
      if (!args.isEmpty() && (!window.open_paths({args.at(0)}, false) || !boxes->errors.isEmpty())) {
        std::fprintf(stderr, "vadora: %s\n",
                     (boxes->errors.isEmpty() ? QFile::encodeName(args.at(0)) + ": cannot be opened"
                                              : boxes->errors.join("; ").toUtf8())
                         .constData());
        QApplication::exit(1);
        return;
      }
      if (!tab.isEmpty()) {
        const int idx = window.tab_captions().indexOf(tab);
        if (idx < 0) {
          std::fprintf(stderr, "vadora: no tab \"%s\"\n", tab.toUtf8().constData());
          QApplication::exit(1);
          return;
        }
        window.ui.tab_all->setCurrentIndex(idx);
      }
      QTimer::singleShot(300, &window, [&] {
        const bool ok = window.grab().save(screenshot, "PNG");
        if (!ok)
          std::fprintf(stderr, "vadora: %s: cannot be written\n",
                       QFile::encodeName(screenshot).constData());
        QApplication::exit(ok ? 0 : 1);
      });
    });
    return QApplication::exec();
  }
  if (!args.isEmpty()) window.set_startup_file(args.at(0));
  window.showMaximized();
  return QApplication::exec();
}
