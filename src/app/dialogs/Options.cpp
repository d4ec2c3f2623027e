/*
 * Builds the options dialog, presets it from an OptionsChoice and reads the widgets back into a
 * new one. The constructor and choice() mirror each other: a setting handled in just one of them
 * is either not shown as it stands or comes back as the default of OptionsChoice. Nothing outside
 * the dialog is changed here.
 */
#include "dialogs/Options.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QVBoxLayout>

namespace {

// The box is the widget's parent, and Qt makes radio buttons with the same parent exclusive; this
// keeps a click in one group from clearing another. The box needs a layout already, which group()
// gives it.
template <typename Widget>
Widget* add(QGroupBox* box, const char* name, const QString& text) {
  auto* w = new Widget(text, box);
  w->setObjectName(name);
  box->layout()->addWidget(w);
  return w;
}

// The parent must have its layout before this is called, because the box is added to it. The order
// of the calls is the order on the screen.
QGroupBox* group(QWidget* parent, const QString& title) {
  auto* box = new QGroupBox(title, parent);
  new QVBoxLayout(box);
  parent->layout()->addWidget(box);
  return box;
}

}  // namespace

Options::Options(const OptionsChoice& current, QWidget* parent) : QDialog(parent) {
  setObjectName("Options");
  setWindowTitle("Dialog");
  setModal(true);
  QFont font = this->font();
  font.setPointSize(12);
  setFont(font);
  auto* layout = new QVBoxLayout(this);

  QGroupBox* units = group(this, "Units");
  rb_english = add<QRadioButton>(units, "rb_english", "English");
  rb_si = add<QRadioButton>(units, "rb_si", "SI");
  QGroupBox* save = group(this, "Save Options");
  rb_all = add<QRadioButton>(save, "rb_all", "All Transects");
  rb_checked = add<QRadioButton>(save, "rb_checked", "Only Checked Transects");
  cb_rating = add<QCheckBox>(save, "cb_rating", "Prompt for rating on save");
  cb_stylesheet = add<QCheckBox>(save, "cb_stylesheet", "Save style sheet with data");
  cb_xs = add<QCheckBox>(save, "cb_xs", "Export Mean Cross-Section");
  QGroupBox* extrap = group(this, "Extrapolation");
  cb_weighted = add<QCheckBox>(extrap, "cb_weighted", "Discharge weighted");
  QGroupBox* colours = group(this, "Color Map");
  rb_viridis = add<QRadioButton>(colours, "rb_viridis", "viridis");
  rb_jet = add<QRadioButton>(colours, "rb_jet", "jet");
  QGroupBox* uncertainty = group(this, "Uncertainty");
  rb_original = add<QRadioButton>(uncertainty, "rb_original", "Vadora Original");
  rb_oursin = add<QRadioButton>(uncertainty, "rb_oursin", "Oursin");

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  (current.units_id == "SI" ? rb_si : rb_english)->setChecked(true);
  (current.save_all ? rb_all : rb_checked)->setChecked(true);
  cb_rating->setChecked(current.rating_prompt);
  cb_stylesheet->setChecked(current.save_stylesheet);
  cb_xs->setChecked(current.xs_export);
  cb_weighted->setChecked(current.use_weighted);
  (current.color_map == "jet" ? rb_jet : rb_viridis)->setChecked(true);
  (current.run_oursin ? rb_oursin : rb_original)->setChecked(true);
}

// One button of each pair is enough, as the other is its opposite. Values the dialog does not know
// are replaced: a color_map of "gray" presets viridis and comes back as "viridis".
OptionsChoice Options::choice() const {
  OptionsChoice c;
  c.units_id = rb_si->isChecked() ? "SI" : "English";
  c.save_all = rb_all->isChecked();
  c.rating_prompt = cb_rating->isChecked();
  c.save_stylesheet = cb_stylesheet->isChecked();
  c.xs_export = cb_xs->isChecked();
  c.use_weighted = cb_weighted->isChecked();
  c.color_map = rb_jet->isChecked() ? "jet" : "viridis";
  c.run_oursin = rb_oursin->isChecked();
  return c;
}
