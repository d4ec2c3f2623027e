/*
 * Builds the small dialogs that each edit one property, all on a common frame. PropertyDialog lays
 * out an empty body, an optional Apply To group and the buttons; the derived constructors then
 * fill the body and preset their widgets. The dialogs only collect input, and no value is
 * converted between units here.
 */
#include "dialogs/PropertyDialogs.h"

#include <fmt/format.h>

#include <QHBoxLayout>
#include <QRegularExpressionValidator>
#include <cmath>

namespace {

// fmt checks format strings at compile time, and fmt::runtime lifts that because the format
// arrives as a parameter; a wrong one throws when it is used. A width pads on the left: "{:6.2f}"
// turns 1.5 into 1.50 with two leading blanks.
QString fmt_value(const char* spec, double v) {
  return QString::fromStdString(fmt::format(fmt::runtime(spec), v));
}

// The box starts without a parent; adding it to the body, which is already part of the dialog's
// layout, makes the dialog its owner.
QGroupBox* group(QVBoxLayout* body, const QString& title, const char* name) {
  auto* box = new QGroupBox(title);
  box->setObjectName(name);
  new QVBoxLayout(box);
  body->addWidget(box);
  return box;
}

// Puts a radio button and its entry on one row. The button must be created with the box as parent
// but not through radio(), which would give it a row of its own. The cast relies on group() having
// installed a QVBoxLayout.
QLineEdit* edit_in(QGroupBox* box, QRadioButton* beside, const char* name) {
  auto* edit = new QLineEdit(box);
  edit->setObjectName(name);
  auto* row = new QHBoxLayout();
  row->addWidget(beside);
  row->addWidget(edit);
  static_cast<QVBoxLayout*>(box->layout())->addLayout(row);
  return edit;
}

}  // namespace

// Without apply_to, rb_all and rb_transect are not created, so a derived constructor that checks
// one of them must pass true.
PropertyDialog::PropertyDialog(const QString& title, bool apply_to, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(title);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  // Added before the other parts, so whatever the derived constructors put in later still appears
  // above Apply To and the buttons.
  body = new QVBoxLayout();
  layout->addLayout(body);
  if (apply_to) {
    auto* box = new QGroupBox("Apply To:", this);
    box->setObjectName("gb_apply_to");
    auto* l = new QHBoxLayout(box);
    rb_all = new QRadioButton("All Transects", box);
    rb_all->setObjectName("rb_all");
    rb_transect = new QRadioButton("Transect Only", box);
    rb_transect->setObjectName("rb_transect");
    l->addWidget(rb_all);
    l->addWidget(rb_transect);
    rb_all->setChecked(true);
    layout->addWidget(box);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName("buttonBox");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

// Puts the focus on the first usable entry and selects its text, so typing replaces the preset
// value. A disabled entry is passed over, such as the speed of sound while the internal source is
// chosen.
void PropertyDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  for (QLineEdit* edit : findChildren<QLineEdit*>())
    if (edit->isEnabled() && !edit->isHidden()) {
      edit->setFocus(Qt::OtherFocusReason);
      edit->selectAll();
      break;
    }
}

// The box as parent makes its buttons exclusive among themselves and independent of the Apply To
// pair.
QRadioButton* PropertyDialog::radio(QGroupBox* box, const char* name, const QString& caption) {
  auto* rb = new QRadioButton(caption, box);
  rb->setObjectName(name);
  box->layout()->addWidget(rb);
  return rb;
}

QLineEdit* PropertyDialog::labelled_edit(const QString& label, const char* name,
                                         const QString& unit) {
  auto* row = new QHBoxLayout();
  row->addWidget(new QLabel(label, this));
  auto* edit = new QLineEdit(this);
  edit->setObjectName(name);
  row->addWidget(edit);
  // A null unit means no unit label; the test is not isEmpty, so an empty but non-null string
  // still gets one.
  if (!unit.isNull()) {
    auto* u = new QLabel(unit, this);
    u->setObjectName("label_units");
    row->addWidget(u);
  }
  body->addLayout(row);
  return edit;
}

MagVar::MagVar(QWidget* parent) : PropertyDialog("Magnetic Variation", true, parent) {
  ed_magvar = labelled_edit("Magnetic Variation", "ed_magvar");
}

HOffset::HOffset(QWidget* parent) : PropertyDialog("Heading Offset", true, parent) {
  ed_hoffset = labelled_edit("Heading Offset", "ed_hoffset");
}

HSource::HSource(bool external_available, QWidget* parent)
    : PropertyDialog("Heading Source", true, parent) {
  QGroupBox* box = group(body, "Heading Source", "gb_h_source");
  rb_internal = radio(box, "rb_internal", "Internal");
  rb_external = radio(box, "rb_external", "External");
  rb_no_compass = radio(box, "rb_no_compass", "Turn off");
  rb_external->setEnabled(external_available);
}

// "Turn off" is reported as "user". The constructor checks no button, so the result is a null
// string until the caller or the user picks one.
QString HSource::h_source() const {
  if (rb_internal->isChecked()) return "internal";
  if (rb_external->isChecked()) return "external";
  if (rb_no_compass->isChecked()) return "user";
  return {};
}

// The unit only chooses the caption, with anything but "F" shown as C; user_temp must already be
// in that unit.
TempSource::TempSource(bool user_selected, double user_temp, const QString& unit, QWidget* parent)
    : PropertyDialog("Temperature Source", true, parent) {
  QGroupBox* box = group(body, "Temperature Source", "gb_temp_source");
  rb_internal = radio(box, "rb_internal", "Internal");
  rb_user = new QRadioButton(unit == "F" ? "User (F)" : "User (C)", box);
  rb_user->setObjectName("rb_user");
  ed_user_temp = edit_in(box, rb_user, "ed_user_temp");
  (user_selected ? rb_user : rb_internal)->setChecked(true);
  // A value that is NaN or infinite leaves the entry empty.
  if (std::isfinite(user_temp)) ed_user_temp->setText(fmt_value("{:3.1f}", user_temp));
}

// The pattern takes 34.5 and at most 69.99; 70 does not fit, since the first of two digits stops
// at 6.
Salinity::Salinity(QWidget* parent) : PropertyDialog("Salinity", true, parent) {
  ed_salinity = labelled_edit("Salinity (ppt)", "ed_salinity");
  // A whole part of 0 to 69 and up to two decimals.
  ed_salinity->setValidator(new QRegularExpressionValidator(
      QRegularExpression("^[0-6]?[0-9](\\.[0-9]{0,2})?$"), ed_salinity));
}

SOSSource::SOSSource(bool internal, double user_speed, const QString& velocity_label,
                     QWidget* parent)
    : PropertyDialog("Speed of Sound Source", true, parent) {
  QGroupBox* box = group(body, "Speed of Sound Source", "gb_sos_source");
  rb_internal = radio(box, "rb_internal", " Internal (ADCP)");
  rb_user = new QRadioButton("User " + velocity_label, box);
  rb_user->setObjectName("rb_user");
  ed_sos_user = edit_in(box, rb_user, "ed_sos_user");
  (internal ? rb_internal : rb_user)->setChecked(true);
  // The toggled signal is connected further down, after the preset, so the starting state has to
  // be set by hand; from then on the entry follows rb_user.
  ed_sos_user->setEnabled(!internal);
  if (!internal && std::isfinite(user_speed))
    ed_sos_user->setText(fmt_value("{:6.1f}", user_speed));
  connect(rb_user, &QRadioButton::toggled, ed_sos_user, &QLineEdit::setEnabled);
}

Draft::Draft(const QString& length_label, QWidget* parent) : PropertyDialog("Draft", true, parent) {
  ed_draft = labelled_edit("Draft", "ed_draft", length_label);
  // labelled_edit returns just the entry, so the unit label is looked up by the name given to it
  // there.
  label_units = findChild<QLabel*>("label_units");
}

// The one dialog here without the Apply To choice. Any value but "Right" presets Left.
StartEdge::StartEdge(const QString& start_edge, QWidget* parent)
    : PropertyDialog("Start Edge", false, parent) {
  QGroupBox* box = group(body, "Start Edge:", "gb_start_edge");
  rb_left = radio(box, "rb_left", "Left");
  rb_right = radio(box, "rb_right", "Right");
  (start_edge == "Right" ? rb_right : rb_left)->setChecked(true);
}

// The coefficient and the discharge are shown only with their own type: a coef passed along with
// "User Q" is ignored. A type that matches none of the four names leaves the group without a
// checked button.
EdgeType::EdgeType(const QString& type, std::optional<double> coef, std::optional<double> user_q,
                   QWidget* parent)
    : PropertyDialog("Edge Type", true, parent) {
  QGroupBox* box = group(body, "Edge Type", "gb_edge_type");
  rb_triangular = radio(box, "rb_triangular", "Triangular (0.3535)");
  rb_rectangular = radio(box, "rb_rectangular", "Rectangular (0.91)");
  rb_custom = new QRadioButton("Custom", box);
  rb_custom->setObjectName("rb_custom");
  ed_custom = edit_in(box, rb_custom, "ed_custom");
  rb_user = new QRadioButton("User Q", box);
  rb_user->setObjectName("rb_user");
  ed_q_user = edit_in(box, rb_user, "ed_q_user");
  // Replaces the frame's preset of All Transects, so an edge change reaches one transect unless
  // the user widens it. The type buttons have another parent and are not affected.
  rb_transect->setChecked(true);
  if (type == "Triangular")
    rb_triangular->setChecked(true);
  else if (type == "Rectangular")
    rb_rectangular->setChecked(true);
  else if (type == "Custom") {
    rb_custom->setChecked(true);
    if (coef) ed_custom->setText(fmt_value("{:1.4f}", *coef));
  } else if (type == "User Q") {
    rb_user->setChecked(true);
    if (user_q) ed_q_user->setText(fmt_value("{:6.2f}", *user_q));
  }
}

EdgeDist::EdgeDist(double distance, QWidget* parent)
    : PropertyDialog("Edge Distance", true, parent) {
  ed_edge_dist = labelled_edit("Distance to Edge", "ed_edge_dist");
  rb_transect->setChecked(true);
  // Two decimals, padded to five characters: 2.5 becomes 2.50 with one leading blank.
  ed_edge_dist->setText(fmt_value("{:5.2f}", distance));
}

// The count comes as a double and is shown without decimals, so 10.0 appears as 10, padded to four
// characters.
EdgeEns::EdgeEns(double number, QWidget* parent) : PropertyDialog("Edge Ensembles", true, parent) {
  ed_edge_ens = labelled_edit("Number of Edge Ensembles", "ed_edge_ens");
  rb_transect->setChecked(true);
  ed_edge_ens->setText(fmt_value("{:4.0f}", number));
}
