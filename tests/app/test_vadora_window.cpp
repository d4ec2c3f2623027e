// Builds the main window on the offscreen platform and checks its frame: tabs, toolbar actions,
// shortcuts, options and the close confirmation.

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <fstream>

#include "Vadora.h"
#include "dialogs/Options.h"
#include "gui_helpers.h"
#include "scripted_dialogs.h"
#include "tab_status.h"
#include "tabs/MainTab.h"
#include "ui_text.h"

namespace {

// Answers the next modal box with the button whose text is `button` and records its texts.
struct ModalAnswer {
  // All three stay empty if no box was answered, so comparing them after the call also proves that
  // a box appeared.
  QString title, text, informative;
  // Must be called before the code that opens the box. That code blocks in the box's own event
  // loop, and the zero timer fires there. Each call answers one box, and the object must outlive
  // the timer because the lambda captures `this`.
  void arm(const QString& button) {
    QTimer::singleShot(0, [this, button] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // With no message box active the timer does nothing and is not repeated, so a box that opens
      // later stays unanswered.
      if (!box) return;
      title = box->windowTitle();
      text = box->text();
      informative = box->informativeText();
      // Button texts can carry a mnemonic marker, so "&Yes" has to match "Yes". The texts are
      // copied before this loop because a click ends the box.
      for (QAbstractButton* b : box->buttons())
        if (b->text().remove('&') == button) b->click();
    });
  }
};

}  // namespace

// Each window test builds its own window on the directory made by init(), so a settings file
// written by one test cannot change the defaults another one expects.
class TestVadoraWindow : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test runs this before each test function. Replacing the pointer deletes the previous
  // directory together with its files.
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
  }

  void frame_at_start() {
    Vadora w(nullptr, dir_->path().toStdString());
    QCOMPARE(w.windowTitle(), QString("Vadora 4.29"));
    QCOMPARE(w.tab_captions(),
             QStringList({"Main", "SysTest", "Compass/P/R", "Temp/Sal", "MovBedTst", "BT", "GPS",
                          "Depth", "WT", "Extrap", "Edges", "EDI", "Adv. Graph"}));
    // The tab widget as a whole is disabled while no measurement is loaded, although its captions
    // are already in place.
    QVERIFY(!w.ui.tab_all->isEnabled());
    QCOMPARE(w.current_tab, QString("Main"));
    QCOMPARE(w.x_axis_type, QString("E"));
    QVERIFY(!w.change);

    QStringList summary, mc;
    for (int i = 0; i < w.tabs().main->tab_summary->count(); ++i)
      summary << w.tabs().main->tab_summary->tabText(i);
    for (int i = 0; i < w.tabs().main->tab_mc->count(); ++i)
      mc << w.tabs().main->tab_mc->tabText(i);
    QCOMPARE(summary, QStringList({"Summary", "Details", "Premeasurement", "Settings", "ADCP"}));
    QCOMPARE(mc, QStringList({"Messages", "Comments"}));
  }

  void toolbar_actions() {
    Vadora w(nullptr, dir_->path().toStdString());
    // One row per toolbar action, in toolbar order, since the names are also compared as a
    // sequence.
    struct Expect {
      const char* name;
      const char* caption;
      const char* tooltip;
      bool enabled;
      bool icon;
    };
    const Expect expected[] = {
        {"actionOpen", "Open", "Open measurement", true, true},
        {"actionSave", "Save", "", false, true},
        {"actionOptions", "options", "Options", false, true},
        {"actionComment", "Comment", "Add comment", false, true},
        {"actionCheck", "Check/Uncheck", "Select transects", false, true},
        {"actionNav_Reference", "Nav Reference:", "Nav Reference:", true, false},
        {"actionBT", "BT", "Set BT as reference", false, false},
        {"actionGGA", "GGA", "Set GGA as reference", false, false},
        {"actionVTG", "VTG", "Set VGT as reference", false, false},
        {"actionComp_Tracks", "Comp Tracks:", "", true, false},
        {"actionON", "ON", "Composite tracks on", false, false},
        {"actionOFF", "OFF", "Composite tracks off", false, false},
        {"actionHome", "Home", "Reset graphs", true, true},
        {"actionZoom", "Zoom", "Zoom", true, true},
        {"actionPan", "Pan", "Pan", true, true},
        {"actionData_Cursor", "Data Cursor", "Data cursor", true, true},
        {"actionGoogle_Earth", "Google Earth", "Plot transects in Google Earth", false, true},
        {"actionHelp", "Help", "Open help documents.", true, true},
    };
    QStringList order;
    // Separators are skipped, so moving one does not fail the test, while adding, removing or
    // reordering an action does.
    for (QAction* a : w.ui.toolBar->actions())
      if (!a->isSeparator()) order << a->objectName();
    QStringList expected_order;
    for (const Expect& e : expected) expected_order << e.name;
    QCOMPARE(order, expected_order);
    for (const Expect& e : expected) {
      auto* a = w.findChild<QAction*>(e.name);
      QVERIFY2(a, e.name);
      QCOMPARE(a->text(), QString(e.caption));
      // An empty tooltip in the table means "not checked", not "has none": Qt derives a tooltip
      // from the action's text when none is set.
      if (*e.tooltip) QCOMPARE(a->toolTip(), QString(e.tooltip));
      QVERIFY2(a->isEnabled() == e.enabled, e.name);
      QVERIFY2(a->icon().isNull() != e.icon, e.name);  // icons resolve from the compiled resources
    }
    // BT and OFF are bold before anything is loaded, even though both actions are still disabled.
    QVERIFY(w.ui.actionBT->font().bold());
    QVERIFY(w.ui.actionOFF->font().bold());
    QVERIFY(!w.ui.actionGGA->font().bold());
    // 24 x 24 rather than 70 x 40: every action stays in view on a 1366-pixel screen.
    QCOMPARE(w.ui.toolBar->iconSize(), QSize(24, 24));
    QVERIFY(!w.ui.toolBar->isMovable());
    QVERIFY(!w.windowIcon().isNull());
  }

  void shortcut_table() {
    Vadora w(nullptr, dir_->path().toStdString());
    // The comparison is exact and ordered, so a new shortcut has to be added here at its own
    // position.
    QCOMPARE(w.shortcut_keys(),
             QStringList({"Ctrl+A", "Ctrl+B", "Ctrl+E", "Ctrl+F", "Ctrl+L", "Ctrl+N", "Ctrl+O",
                          "Ctrl+Q", "Ctrl+S", "Ctrl+T", "Ctrl+W"}));
    // Ctrl+W toggles weighting; without a measurement nothing is stored.
    w.set_use_weighted();
    QVERIFY(w.use_weighted);
    w.x_axis_time();
    QCOMPARE(w.x_axis_type, QString("T"));
    w.x_axis_length();
    QCOMPARE(w.x_axis_type, QString("L"));
    w.set_show_below_sl();
    QVERIFY(w.show_below_sl);
  }

  void graph_modes_exclude_each_other() {
    Vadora w(nullptr, dir_->path().toStdString());
    // Triggering a checkable action toggles it. Each step then checks that the new mode is on and
    // the one just before it is off.
    w.ui.actionZoom->trigger();
    QVERIFY(w.ui.actionZoom->isChecked());
    w.ui.actionPan->trigger();
    QVERIFY(w.ui.actionPan->isChecked() && !w.ui.actionZoom->isChecked());
    w.ui.actionData_Cursor->trigger();
    QVERIFY(w.ui.actionData_Cursor->isChecked() && !w.ui.actionPan->isChecked());
    // Leaves no graph mode selected, unlike the triggers above, which swap one mode for another.
    w.clear_zphd();
    QVERIFY(!w.ui.actionData_Cursor->isChecked());
  }

  void options_from_file_and_uncertainty_tab() {
    {
      // The enclosing block destroys the stream, which flushes and closes the file before the
      // window reads it.
      std::ofstream f(dir_->filePath("Vadora_Settings.json").toStdString());
      f << R"({"Oursin": true, "UseWeighted": true, "UnitsID": "SI"})";
    }
    Vadora w(nullptr, dir_->path().toStdString());
    QCOMPARE(w.tab_captions().last(), QString("Uncertainty"));
    QVERIFY(!w.use_weighted);  // a stored true still starts unweighted
    QCOMPARE(QString::fromStdString(w.units.ID), QString("SI"));
    QVERIFY(w.manual_computational_settings.at("run_oursin"));

    // Starting from the current choice keeps the other options as they are, so each apply changes
    // just the fields set here.
    OptionsChoice c = w.options_choice();
    c.run_oursin = false;
    c.color_map = "jet";
    w.apply_options(c);
    QVERIFY(!w.tab_captions().contains("Uncertainty"));
    QVERIFY(w.change);  // a new colour map rebuilds the Main tab on its next display
    c.run_oursin = true;
    c.units_id = "English";
    w.apply_options(c);
    QCOMPARE(w.tab_captions().last(), QString("Uncertainty"));
    // The 13 tabs of the plain window plus Uncertainty. A tab added twice while switching the
    // model off and on would give 15.
    QCOMPARE(w.tab_captions().size(), 14);
    // The colour map was set in the first apply and must survive the second, which reuses the same
    // choice.
    QCOMPARE(w.options().text(vadora::Option::ColorMap), std::string("jet"));
    QCOMPARE(w.options().units_id(), std::string("English"));
    QVERIFY(w.options().flag(vadora::Option::Oursin));
  }

  void corrupt_options_do_not_stop_start_up() {
    {
      std::ofstream f(dir_->filePath("Vadora_Settings.json").toStdString());
      f << "{ not json";
    }
    Vadora w(nullptr, dir_->path().toStdString());
    auto script = std::make_unique<ScriptedDialogs>();
    // The window takes ownership of the script, so this plain pointer is kept for reading the
    // notices and is valid only while the window holds the script.
    ScriptedDialogs* dialogs = script.get();
    w.set_dialog_provider(std::move(script));
    w.show();
    // Checked first, because an empty note would let the next comparison pass on the bare
    // "Options: " prefix.
    QVERIFY(!w.sticky_settings().recovery_note().empty());
    // Told once, through the dialogs like every other message.
    QCOMPARE(
        dialogs->notices,
        QStringList{"Options: " + QString::fromStdString(w.sticky_settings().recovery_note())});
    // The unreadable file is kept under a new name, and the window starts with the default units,
    // English.
    QVERIFY(QFile::exists(dir_->filePath("Vadora_Settings.json.corrupt")));
    QCOMPARE(QString::fromStdString(w.units.ID), QString("English"));
  }

  void options_dialog_round_trip() {
    OptionsChoice c;
    c.units_id = "SI";
    c.save_all = false;
    c.color_map = "jet";
    c.run_oursin = true;
    c.xs_export = false;
    Options d(c);
    QCOMPARE(d.windowTitle(), QString("Dialog"));
    // The units and colour map strings and the save_all flag each select a radio button; save_all
    // = false corresponds to rb_checked.
    QVERIFY(d.rb_si->isChecked() && d.rb_checked->isChecked() && d.rb_jet->isChecked());
    // Comparing the whole struct shows that the dialog's widgets give back what they were filled
    // with. The line below repeats this for the default choice.
    QVERIFY(d.choice() == c);
    QVERIFY(Options(OptionsChoice{}).choice() == OptionsChoice{});
  }

  void error_box() {
    ModalAnswer answer;
    answer.arm("OK");
    popup_message(ui_text::kNonNumeric, nullptr);
    QCOMPARE(answer.title, QString("Error"));
    // The title and main text are both just "Error"; the message itself goes into the informative
    // text.
    QCOMPARE(answer.text, QString("Error"));
    QCOMPARE(answer.informative,
             QString("You have entered non-numeric text. Enter a numeric value."));
  }

  void close_confirmation() {
    Vadora w(nullptr, dir_->path().toStdString());
    w.show();
    QVERIFY(w.close());  // nothing loaded: closes at once
    // An empty measurement is enough to bring up the confirmation, because what matters is that
    // one is present. The window is shown again since the first close hid it.
    w.meas = std::make_unique<vadora::Measurement>();
    w.show();
    ModalAnswer answer;
    answer.arm("Cancel");
    // Cancel makes close() return false and the window stays open, so the second attempt below
    // starts from the same state. It needs its own arm() call, as the first timer is spent.
    QVERIFY(!w.close());
    QCOMPARE(answer.title, QString("Close"));
    answer.arm("Yes");
    QVERIFY(w.close());
  }

  void busy_cursor_restored_on_exception() {
    try {
      // The cursor is held by a local object, so unwinding from the throw must restore it without
      // any call in the handler.
      wait_cursor busy;
      QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
      throw std::runtime_error("fails");
    } catch (const std::runtime_error&) {
    }
    // Qt returns null when no override cursor is set, so this also fails if an override was left
    // on the stack earlier.
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }

  void tab_status_rules() {
    QCOMPARE(main_tab_status("caution", "warning"), QString("warning"));
    QCOMPARE(main_tab_status("good", "caution"), QString("caution"));
    QCOMPARE(main_tab_status("inactive", "good"), QString("good"));
    Vadora w(nullptr, dir_->path().toStdString());
    w.set_tab_icon(w.ui.tab_bt, "warning");
    // The colour and icon are read by tab index, which is looked up from the page instead of being
    // fixed to a position.
    const int bt = w.ui.tab_all->indexOf(w.ui.tab_bt);
    QCOMPARE(w.ui.tab_all->tabBar()->tabTextColor(bt), QColor(255, 77, 77));
    QVERIFY(!w.ui.tab_all->tabIcon(bt).isNull());
    // From one status to another: the new icon, not the one the tab had.
    const auto image = [](const QIcon& icon) { return icon.pixmap(24).toImage(); };
    w.set_tab_icon(w.ui.tab_bt, "caution");
    // Icons are compared as rendered pixels because QIcon has no equality operator. Mind the file
    // names: the "caution" status uses Warning.png, and Alert.png is the icon the tab had for
    // "warning".
    QCOMPARE(image(w.ui.tab_all->tabIcon(bt)), image(QIcon(":/images/24x24/Warning.png")));
    QVERIFY(image(w.ui.tab_all->tabIcon(bt)) != image(QIcon(":/images/24x24/Alert.png")));
    // Going inactive must remove the icon as well as grey the text, so nothing of the earlier
    // status remains.
    w.set_tab_icon(w.ui.tab_bt, "inactive");
    QCOMPARE(w.ui.tab_all->tabBar()->tabTextColor(bt), QColor(140, 140, 140));
    QVERIFY(w.ui.tab_all->tabIcon(bt).isNull());
  }

 private:
  std::unique_ptr<QTemporaryDir> dir_;
};

// The macro creates the application object that widgets need before the tests run. The moc include
// below is required because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestVadoraWindow)
#include "test_vadora_window.moc"
