// The desktop application: one main window, optionally given a measurement file to open.
//
//   vadora [FILE]                    start, then open FILE
//   vadora --embedded GROUPS.json    process groups of a measurement's transects one at a time
//                                    (see Embedded.h); the records go to embedded_results.json
//   vadora --screenshot PNG [--tab CAPTION] [FILE]
//                                    draw the window once into PNG (the tab CAPTION on display)
//                                    and quit (documentation, checks)
//   vadora --help | --version        print and exit (no display needed)

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "Vadora.h"
#include "Version.h"
#include "gui_helpers.h"
#include "numeric/memory_reuse.h"

namespace {

struct CommandLine {
  QStringList files;
  QString screenshot;
  QString tab;
  QString embedded;
};

// The options Qt's own platform layer takes (-platform offscreen, -style ...): accepted and left
// to QApplication.
const char* const kQtOptionsWithValue[] = {"platform",        "platformpluginpath",
                                           "platformtheme",   "plugin",
                                           "qwindowgeometry", "qwindowicon",
                                           "qwindowtitle",    "display",
                                           "geometry",        "style",
                                           "stylesheet",      "session",
                                           "qmljsdebugger",   "fontengine",
                                           "dialogs"};
const char* const kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// Reads the command line before any window exists, so --help, --version and a wrong option are
// answered on a machine without a display. Exits on those; returns what to do otherwise.
CommandLine parse_command_line(int argc, char* argv[]) {
  QCoreApplication core(argc, argv);
  QCoreApplication::setApplicationName("vadora");
  QCoreApplication::setApplicationVersion(VADORA_VERSION_NUMBER);
  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(
      "Vadora computes, reviews and archives river discharge measured from a moving boat with an\n"
      "acoustic Doppler current profiler (ADCP). FILE is a WinRiver II measurement file (.mmt), a\n"
      "saved measurement (*_Vadora.mat), RiverSurveyor transect files (.mat) or their folder.\n"
      "Without FILE the window opens empty.");
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(
      "FILE", "The measurement to open (several RiverSurveyor transect files make one).",
      "[FILE...]");
  const QCommandLineOption screenshot(
      "screenshot", "Draw the window (1366 x 768) into PNG after opening FILE, and quit.", "PNG");
  const QCommandLineOption tab("tab", "With --screenshot: the tab to show.", "CAPTION");
  const QCommandLineOption embedded(
      "embedded", "Process the groups of transects GROUPS.json names, one at a time.",
      "GROUPS.json");
  parser.addOptions({screenshot, tab, embedded});
  for (const char* name : kQtOptionsWithValue) {
    QCommandLineOption o(name, "", "value");
    o.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(o);
  }
  for (const char* name : kQtFlags) {
    QCommandLineOption o(name);
    o.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(o);
  }
  const auto usage_error = [&](const QString& message) {
    std::fprintf(stderr, "vadora: %s\n\n%s", message.toLocal8Bit().constData(),
                 parser.helpText().toLocal8Bit().constData());
    std::exit(2);
  };
  if (!parser.parse(QCoreApplication::arguments())) usage_error(parser.errorText());
  if (parser.isSet("help") || parser.isSet("help-all")) {
    std::printf("%s", parser.helpText().toLocal8Bit().constData());
    std::exit(0);
  }
  if (parser.isSet("version")) {
    std::printf("%s\n", vadora::Vadora_version);
    std::exit(0);
  }
  CommandLine cl;
  cl.files = parser.positionalArguments();
  cl.screenshot = parser.value(screenshot);
  cl.tab = parser.value(tab);
  cl.embedded = parser.value(embedded);
  if (parser.isSet(tab) && !parser.isSet(screenshot)) usage_error("--tab needs --screenshot");
  if (parser.isSet(embedded) && (parser.isSet(screenshot) || !cl.files.isEmpty()))
    usage_error("--embedded takes no other file and no --screenshot");
  if (parser.isSet(screenshot) && cl.screenshot.isEmpty())
    usage_error("--screenshot needs a file name");
  return cl;
}

}  // namespace

int main(int argc, char* argv[]) {
  vadora::keep_freed_memory_for_reuse();
  const CommandLine cl = parse_command_line(argc, argv);
  QApplication app(argc, argv);
  QApplication::setApplicationName("Vadora");
  QApplication::setOrganizationName("Vadora");
  const QStringList& args = cl.files;
  const QString& screenshot = cl.screenshot;
  const QString& tab = cl.tab;
  if (!cl.embedded.isEmpty()) {
    JsonHost host;
    try {
      host = JsonHost::read(cl.embedded);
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
      std::fprintf(
          stderr, "vadora: %s\n",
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
      if (!args.isEmpty() && (!window.open_paths(args, false) || !boxes->errors.isEmpty())) {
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
      // Drawn when every queued layout, resize, replot and paint has run: the queue is emptied
      // until a round finds nothing more, then the window is grabbed (no fixed wait). Not from a
      // queued call of its own: the tabs' one paint, queued by the tab's rebuild, runs the queue
      // while their updates are still off, and would grab them undrawn.
      run_queued_events(20);
      // Long texts are laid out a step at a time on a short timer: all of it now, so the grab
      // shows their final scroll bars however fast the drawing before it was.
      for (QTextEdit* text : window.findChildren<QTextEdit*>())
        text->document()->documentLayout()->blockBoundingRect(text->document()->lastBlock());
      run_queued_events(20);
      const bool ok = window.grab().save(screenshot, "PNG");
      if (!ok)
        std::fprintf(stderr, "vadora: %s: cannot be written\n",
                     QFile::encodeName(screenshot).constData());
      QApplication::exit(ok ? 0 : 1);
    });
    return QApplication::exec();
  }
  if (!args.isEmpty()) window.set_startup_files(args);
  window.showMaximized();
  return QApplication::exec();
}
