#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QRadioButton>

// Asks for the measurement's rating when saving, showing the estimated uncertainty.
class Rating : public QDialog {
  Q_OBJECT
 public:
  // `preselected`: "Excellent", "Good", "Fair" or "Poor".
  Rating(const QString& uncertainty, const QString& preselected, QWidget* parent = nullptr);
  QString choice() const;

  QLineEdit* uncertainty_value = nullptr;
  QRadioButton *rb_excellent = nullptr, *rb_good = nullptr, *rb_fair = nullptr, *rb_poor = nullptr;
};

// The rating preselected for an uncertainty (percent) and a stored rating: the stored word when
// it names one, else from the uncertainty (below 3 Excellent, 5.01 Good, 8.01 Fair, else Poor).
QString preselected_rating(double uncertainty, const QString& stored);
