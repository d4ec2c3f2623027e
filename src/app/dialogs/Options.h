#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QRadioButton>
#include <string>

// The user's choices in the Options dialog: a copy edited by the dialog and committed by the main
// window in one call.
struct OptionsChoice {
  std::string units_id = "English";  // "English" or "SI"
  bool save_all = true;              // save all transects, else only the checked ones
  bool rating_prompt = false;
  bool save_stylesheet = false;
  bool xs_export = true;
  bool use_weighted = false;  // discharge-weighted extrapolation
  std::string color_map = "viridis";
  bool run_oursin = false;  // uncertainty model: Oursin, else the original one

  bool operator==(const OptionsChoice&) const = default;
};

// Modal dialog "Dialog" with the groups Units, Save Options, Extrapolation, Color Map and
// Uncertainty, preset from a choice.
class Options : public QDialog {
  Q_OBJECT
 public:
  explicit Options(const OptionsChoice& current, QWidget* parent = nullptr);
  OptionsChoice choice() const;

  QRadioButton* rb_english;
  QRadioButton* rb_si;
  QRadioButton* rb_all;
  QRadioButton* rb_checked;
  QCheckBox* cb_rating;
  QCheckBox* cb_stylesheet;
  QCheckBox* cb_xs;
  QCheckBox* cb_weighted;
  QRadioButton* rb_viridis;
  QRadioButton* rb_jet;
  QRadioButton* rb_original;
  QRadioButton* rb_oursin;
};
