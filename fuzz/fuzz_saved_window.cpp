// The window on a saved measurement changed field by field (saved_mutations.h): opened as the
// window opens a saved file (as saved), every tab shown in turn, then reprocessed by a change of
// reference and every tab shown again. A refusal is a message box; nothing may read outside an
// array or hang.
#include <QApplication>
#include <cstddef>
#include <cstdint>

#include "Vadora.h"
#include "dialogs/DialogProvider.h"
#include "saved_mutations.h"

namespace {

QApplication& application() {
  static int argc = 1;
  static char name[] = "fuzz_saved_window";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

void show_every_tab(Vadora& w) {
  for (int i = 0; i < w.ui.tab_all->count(); ++i) {
    if (!w.ui.tab_all->isTabEnabled(i)) continue;
    w.ui.tab_all->setCurrentIndex(i);
    QApplication::processEvents();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  application();
  const std::filesystem::path file = vadora::fuzz::write_changed(data, size);
  static const std::filesystem::path settings = vadora::fuzz::saved_base().folder / "settings";
  Vadora w(nullptr, settings);
  w.set_dialog_provider(std::make_unique<UnattendedDialogs>());
  w.resize(1366, 768);
  w.show();
  if (w.open_paths({QString::fromStdString(file.string())}, false)) {
    show_every_tab(w);
    w.set_ref_bt();
    show_every_tab(w);
  }
  return 0;
}
