#pragma once

// The small modal dialogs that change one property of the measurement, opened from the cells of
// the review tabs' tables. Each has OK and Cancel; most let the change apply to every transect or
// only to the transect of the clicked row. Object names are those the tests look widgets up by.

#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QString>
#include <QVBoxLayout>
#include <optional>

// A dialog with a body above an optional "Apply To:" group and OK/Cancel.
class PropertyDialog : public QDialog {
  Q_OBJECT
 public:
  PropertyDialog(const QString& title, bool apply_to, QWidget* parent);
  // True when the change goes to every transect.
  bool all_transects() const { return !rb_transect || !rb_transect->isChecked(); }

  QRadioButton* rb_all = nullptr;
  QRadioButton* rb_transect = nullptr;

 protected:
  // Opens with the focus in the first entry box that takes text, so typing goes there.
  void showEvent(QShowEvent* event) override;
  QVBoxLayout* body = nullptr;
  // A radio button in `box` named `name`.
  static QRadioButton* radio(QGroupBox* box, const char* name, const QString& caption);
  // A labelled edit on one line of the body.
  QLineEdit* labelled_edit(const QString& label, const char* name, const QString& unit = {});
};

class MagVar : public PropertyDialog {
  Q_OBJECT
 public:
  explicit MagVar(QWidget* parent = nullptr);
  QLineEdit* ed_magvar;
};

class HOffset : public PropertyDialog {
  Q_OBJECT
 public:
  explicit HOffset(QWidget* parent = nullptr);
  QLineEdit* ed_hoffset;
};

class HSource : public PropertyDialog {
  Q_OBJECT
 public:
  HSource(bool external_available, QWidget* parent = nullptr);
  QRadioButton *rb_internal, *rb_external, *rb_no_compass;
  // "internal", "external", "user" (turned off) or empty when none is chosen.
  QString h_source() const;
};

class TempSource : public PropertyDialog {
  Q_OBJECT
 public:
  // `unit` "C" or "F"; `user_temp` in that unit, NaN for none.
  TempSource(bool user_selected, double user_temp, const QString& unit, QWidget* parent = nullptr);
  QRadioButton *rb_internal, *rb_user;
  QLineEdit* ed_user_temp;
};

class Salinity : public PropertyDialog {
  Q_OBJECT
 public:
  explicit Salinity(QWidget* parent = nullptr);
  QLineEdit* ed_salinity;
};

class SOSSource : public PropertyDialog {
  Q_OBJECT
 public:
  // `user_speed` in display units; `velocity_label` such as "(m/s)".
  SOSSource(bool internal, double user_speed, const QString& velocity_label,
            QWidget* parent = nullptr);
  QRadioButton *rb_internal, *rb_user;
  QLineEdit* ed_sos_user;
};

class Draft : public PropertyDialog {
  Q_OBJECT
 public:
  Draft(const QString& length_label, QWidget* parent = nullptr);
  QLineEdit* ed_draft;
  QLabel* label_units;
};

class StartEdge : public PropertyDialog {
  Q_OBJECT
 public:
  StartEdge(const QString& start_edge, QWidget* parent = nullptr);
  QRadioButton *rb_left, *rb_right;
};

class EdgeType : public PropertyDialog {
  Q_OBJECT
 public:
  // `type` as stored; `coef` and `user_q` (display units) when the edge has them.
  EdgeType(const QString& type, std::optional<double> coef, std::optional<double> user_q,
           QWidget* parent = nullptr);
  QRadioButton *rb_triangular, *rb_rectangular, *rb_custom, *rb_user;
  QLineEdit *ed_custom, *ed_q_user;
};

class EdgeDist : public PropertyDialog {
  Q_OBJECT
 public:
  EdgeDist(double distance, QWidget* parent = nullptr);
  QLineEdit* ed_edge_dist;
};

class EdgeEns : public PropertyDialog {
  Q_OBJECT
 public:
  EdgeEns(double number, QWidget* parent = nullptr);
  QLineEdit* ed_edge_ens;
};
