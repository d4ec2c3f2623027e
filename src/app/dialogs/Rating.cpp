/*
 * Lays out a dialog that shows an uncertainty as read-only text above four exclusive rating
 * buttons, and turns the checked button back into a word. preselected_rating supplies a word the
 * constructor understands, and choice() answers from the same set of four. OK and Cancel only end
 * the dialog; nothing is stored, so the caller reads choice() after acceptance.
 */
#include "dialogs/Rating.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

Rating::Rating(const QString& uncertainty, const QString& preselected, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("Rating");
  auto* layout = new QVBoxLayout(this);
  auto* note = new QLabel(
      "<b>IMPORTANT:</b> The rating for a measurement should include the uncertainty of the stage "
      "associated with the measurement in addition to the uncertainty of the discharge.",
      this);
  note->setWordWrap(true);
  layout->addWidget(note);
  auto* row = new QHBoxLayout();
  row->addWidget(new QLabel("Vadora Estimated Uncertainty", this));
  uncertainty_value = new QLineEdit(uncertainty, this);
  uncertainty_value->setObjectName("uncertainty_value");
  uncertainty_value->setReadOnly(true);
  row->addWidget(uncertainty_value);
  row->addWidget(new QLabel("%", this));
  layout->addLayout(row);
  auto* group = new QGroupBox("Rating:", this);
  auto* g = new QVBoxLayout(group);
  rb_excellent = new QRadioButton("Excellent (< 3%)", group);
  rb_good = new QRadioButton("Good (3 - 5 %)", group);
  rb_fair = new QRadioButton("Fair (5 - 8 %)", group);
  rb_poor = new QRadioButton("Poor (> 8 %)", group);
  for (QRadioButton* b : {rb_excellent, rb_good, rb_fair, rb_poor}) g->addWidget(b);
  // Radio buttons with the same parent exclude each other, so checking a later one clears
  // Excellent. An unknown word leaves Excellent checked.
  rb_excellent->setChecked(true);
  if (preselected == "Good") rb_good->setChecked(true);
  if (preselected == "Fair") rb_fair->setChecked(true);
  if (preselected == "Poor") rb_poor->setChecked(true);
  layout->addWidget(group);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

QString Rating::choice() const {
  if (rb_good->isChecked()) return "Good";
  if (rb_fair->isChecked()) return "Fair";
  if (rb_poor->isChecked()) return "Poor";
  return "Excellent";
}

QString preselected_rating(double u, const QString& stored) {
  const QString s = stored.trimmed();
  // The search is case-sensitive, so "Good (3 - 5 %)" gives Good but "good" does not. Text naming
  // none of the four falls through to the uncertainty.
  if (!s.isEmpty() && s != "Not Rated")
    for (const char* word : {"Excellent", "Good", "Fair", "Poor"})
      if (s.contains(word)) return word;
  // The limits are exclusive: 3.0 and 5.0 are Good, 5.01 is Fair. NaN fails each comparison and
  // ends as Poor.
  if (u < 3) return "Excellent";
  if (u < 5.01) return "Good";
  if (u < 8.01) return "Fair";
  return "Poor";
}
