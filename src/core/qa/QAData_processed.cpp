// Quality assessment of the processed data (depths, boat and water velocities, extrapolation,
// edges) and of settings changed from their defaults.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "discharge/ComputeExtrap.h"
#include "discharge/MovingBedTests.h"
#include "discharge/QComp.h"
#include "qa/QAData.h"
#include "settings/vocabulary.h"
#include "transect/TransectData.h"
#include "uncertainty/Uncertainty.h"

namespace vadora {

namespace {

// Thresholds of the quality rules; the message texts quote the same numbers.
constexpr double kShallowDraftM = 0.01;   // a transducer depth this small was never entered
// A mean of exactly 0.24 m/s passes, because the test in boat_qa is a strict "less than".
constexpr double kVtgMinSpeedMps = 0.24;  // VTG course unreliable below this boat speed
constexpr double kGpsLagWarningSec = 10;  // mean lag of GPS behind bottom track
constexpr double kGpsLagCautionSec = 2;
constexpr double kExtrapUncertaintyPct = 2;  // extrapolation uncertainty
constexpr double kEdgeSharePct = 5;          // mean edge discharge, percent of the mean total
// The same limit as kEdgeSharePct, written as a fraction because it is compared with a plain
// ratio. The message texts in edges_qa spell out "5%", so a new limit has to be changed in all of
// these places.
constexpr double kEdgeShare = 0.05;          // one transect's edge discharge over the mean total
constexpr double kEdgeSignMinPct = 0.5;      // mixed signs matter above this share, percent
constexpr double kEdgeInvalidShare = 0.25;   // invalid edge ensembles over edge ensembles

// |interpolated / total| x 100; NaN (never above a threshold) for a transect without discharge.
double percent_of(double q, double total) {
  // The sign of either value is dropped: q = -3 with total = 60 gives 5. A NaN input also gives
  // NaN, and since every comparison with NaN is false, no flag is set from it.
  return total == 0.0 ? kNaN : std::abs(q / total) * 100.0;
}

// Rounds to the given number of decimals by scaling, rounding to an integer and scaling back. In
// the default rounding mode exact halves go to the even neighbour, so 0.125 with 2 decimals
// becomes 0.12. NaN stays NaN.
double round_to(double v, int decimals) {
  const double f = std::pow(10.0, decimals);
  return std::nearbyint(v * f) / f;
}

bool any_true(const ArrayB& a) {
  for (bool b : a)
    if (b) return true;
  return false;
}

// Flags of one cell (transect, row) of an interpolation table from its two percentages.
void set_flags(InterpolationQA& t, std::size_t k, double total_pct, double run_pct,
               const QAData& qa) {
  // The comparisons are strict and a warning excludes the caution of the same kind. With the
  // default thresholds a run of 4 % sets only the caution flag, 6 % only the warning flag, and
  // exactly 3 % neither. The function only sets flags to true, so the table has to be reset before
  // it is filled again.
  if (total_pct > qa.q_total_threshold_warning)
    t.q_total_warning[k] = true;
  else if (total_pct > qa.q_total_threshold_caution)
    t.q_total_caution[k] = true;
  if (run_pct > qa.q_run_threshold_warning)
    t.q_max_run_warning[k] = true;
  else if (run_pct > qa.q_run_threshold_caution)
    t.q_max_run_caution[k] = true;
}

}  // namespace

// Judges each checked transect's selected depths, writes discharge and flags into the table, then
// turns the flags and the drafts into messages. The vectors in.transects and in.discharge are read
// with the same index, so they must have the same length and order.
void QAData::depths_qa(const Input& in) {
  Depths& q = depths;
  const std::vector<TransectData>& ts = *in.transects;
  q.reset({ts.size()});
  // The draft code belongs to Depths, not to InterpolationQA, so the base class reset cannot clear
  // it and it is done here.
  q.draft = 0;
  if (ts.empty()) {
    q.status = "inactive";
    return;
  }
  std::vector<double> drafts;
  for (std::size_t i = 0; i < ts.size(); ++i) {
    const TransectData& t = ts[i];
    if (!t.checked) continue;
    // Without selected depth data the transect adds no draft and no flags; its row stays as the
    // reset left it.
    const DepthData* d = t.depths.selected_data();
    if (!d) continue;
    drafts.push_back(d->draft_use_m);
    std::vector<bool> valid;
    for (std::size_t e : t.in_transect_idx) {
      // Ensembles past the end of the source list get "NA" instead of an out-of-range read. The
      // two branches have different types, so the result is a temporary string, which the const
      // reference keeps alive until the end of the loop body.
      const std::string& src = e < d->depth_source_ens.size() ? d->depth_source_ens[e] : "NA";
      // An interpolated depth counts as invalid here: the aim is to find how much discharge rests
      // on depths that were not measured.
      valid.push_back(src != depth_source::kNone && src != depth_source::kInterpolated);
    }
    // For a transect without in-transect ensembles the list is empty and none_of returns true, so
    // it is reported as having no valid depths.
    q.all_invalid[i] = std::none_of(valid.begin(), valid.end(), [](bool v) { return v; });
    const Invalid inv = invalid_qa(valid, (*in.discharge)[i]);
    q.q_total[i] = inv.q_total;
    q.q_max_run[i] = inv.q_max_run;
    const double total = (*in.discharge)[i].total;
    set_flags(q, i, percent_of(inv.q_total, total), percent_of(inv.q_max_run, total), *this);
  }
  // Each step may only raise the status: a shallow draft stays a warning whatever follows.
  auto raise = [&](const char* level) {
    if (status_rank(level) > status_rank(q.status)) q.status = level;
  };
  // Drafts are compared after rounding to centimetres, so tiny differences do not count. 0.161 and
  // 0.164 both become 0.16 and agree; 0.164 and 0.166 become 0.16 and 0.17 and are reported as
  // inconsistent.
  std::set<double> rounded;
  for (double d : drafts) rounded.insert(round_to(d, 2));
  if (rounded.size() > 1) {
    raise("caution");
    q.draft = 1;
    q.add("Depth: Transducer depth is not consistent among transects;", Severity::caution,
          QAModule::depths);
  }
  // The test uses the rounded drafts: 0.004 becomes 0 and is flagged, while 0.006 becomes 0.01 and
  // passes. If the drafts are inconsistent as well, code 2 replaces code 1 but both messages stay.
  if (std::any_of(rounded.begin(), rounded.end(), [](double d) { return d < kShallowDraftM; })) {
    raise("warning");
    q.draft = 2;
    q.add("DEPTH: Transducer depth is too shallow, likely 0;", Severity::warning, QAModule::depths);
  }
  // One message covers all transects: a single warning flag selects the warning text, and the
  // caution text is then left out even if other transects have caution flags.
  if (any_true(q.q_max_run_warning)) {
    raise("warning");
    q.add(fmt::format("DEPTH: Int. Q for consecutive invalid ensembles exceeds {:2.0f}%;",
                      q_run_threshold_warning),
          Severity::warning, QAModule::depths);
  } else if (any_true(q.q_max_run_caution)) {
    raise("caution");
    q.add(fmt::format("Depth: Int. Q for consecutive invalid ensembles exceeds {:2.0f}%;",
                      q_run_threshold_caution),
          Severity::caution, QAModule::depths);
  }
  if (any_true(q.q_total_warning)) {
    raise("warning");
    q.add(fmt::format("DEPTH: Int. Q for invalid ensembles in a transect exceeds {:2.0f}%;",
                      q_total_threshold_warning),
          Severity::warning, QAModule::depths);
  } else if (any_true(q.q_total_caution)) {
    raise("caution");
    q.add(fmt::format("Depth: Int. Q for invalid ensembles in a transect exceeds {:2.0f}%;",
                      q_total_threshold_caution),
          Severity::caution, QAModule::depths);
  }
  if (std::any_of(q.all_invalid.begin(), q.all_invalid.end(), [](bool b) { return b; })) {
    raise("warning");
    q.add("DEPTH: There are no valid depths for one or more transects.", Severity::caution,
          QAModule::depths);
  }
}

// Fills the three boat velocity tables, one column per filter row, and derives their messages and
// status. The lag check at the end raises the status set by the table loop, so it has to come
// after that loop.
void QAData::boat_qa(const Input& in) {
  const std::vector<TransectData>& ts = *in.transects;
  boat = QACategory{};
  // The results are kept in bt_vel, gga_vel and vtg_vel; the general boat category gets no verdict
  // of its own here.
  boat.status = "";
  struct Kind {
    InterpolationQA* table;
    const std::optional<BoatData> BoatStructure::*record;
    const char *warn, *caution;
    QAModule module;
    const char* labels[6];
  };
  // The member pointer lets one loop read whichever velocity record belongs to the table. A null
  // label marks a filter row that does not exist for that reference; VTG has two of them. The
  // label list is indexed by row, so it needs an entry for each of the boat_layer::count rows.
  const Kind kinds[] = {
      {&bt_vel,
       &BoatStructure::bt_vel,
       "BT-",
       "bt-",
       QAModule::bt_interpolation,
       {"All: ", "Original: ", "ErrorVel: ", "VertVel: ", "Other: ", "3Beams: "}},
      {&gga_vel,
       &BoatStructure::gga_vel,
       "GGA-",
       "gga-",
       QAModule::boat,
       {"All: ", "Original: ", "DGPS: ", "Altitude: ", "Other: ", "HDOP: "}},
      {&vtg_vel,
       &BoatStructure::vtg_vel,
       "VTG-",
       "vtg-",
       QAModule::boat,
       {"All: ", "Original: ", nullptr, nullptr, "Other: ", "HDOP: "}},
  };
  for (const Kind& k : kinds) {
    InterpolationQA& q = *k.table;
    q.reset({ts.size(), boat_layer::count});
    q.status = "inactive";
    // Kept apart from q.status, which the row loop sets back to "inactive" on each pass. It is
    // copied over the status only after all rows are done.
    std::string found;  // worst level found by the row messages
    for (std::size_t row = 0; row < boat_layer::count; ++row) {
      if (!k.labels[row]) continue;
      q.status = "inactive";
      for (std::size_t i = 0; i < ts.size(); ++i) {
        const TransectData& t = ts[i];
        if (!t.checked || !(t.boat_vel.*k.record)) continue;
        // One checked transect with this kind of record is enough to make the table active.
        // Whether that holds does not depend on the row, so each labelled row ends with the same
        // status.
        q.status = "good";
        const BoatData& b = *(t.boat_vel.*k.record);
        std::vector<bool> valid;
        // The second dimension of valid_data is the ensemble; an ensemble beyond it counts as
        // invalid.
        for (std::size_t e : t.in_transect_idx)
          valid.push_back(e < b.valid_data.dim(1) && b.valid_data(row, e));
        // Row 0 combines all filters, so only this row decides whether the transect has no valid
        // data at all.
        if (row == 0 && std::none_of(valid.begin(), valid.end(), [](bool v) { return v; }))
          q.all_invalid[i] = true;
        const Invalid inv = invalid_qa(valid, (*in.discharge)[i]);
        q.q_total(i, row) = inv.q_total;
        q.q_max_run(i, row) = inv.q_max_run;
        const double total = (*in.discharge)[i].total;
        // The flat index must address the same cell as (i, row), with the transect index running
        // fastest. With 4 transects, transect 1 in row 2 is cell 1 + 4 * 2 = 9. A change of the
        // array layout would put the flags in the wrong cells.
        set_flags(q, i + ts.size() * row, percent_of(inv.q_total, total),
                  percent_of(inv.q_max_run, total), *this);
      }
      // The worst flag over all transects decides the row's text, so a row yields at most one
      // message about runs and one about totals.
      bool run_w = false, run_c = false, tot_w = false, tot_c = false;
      for (std::size_t i = 0; i < ts.size(); ++i) {
        run_w = run_w || q.q_max_run_warning(i, row);
        run_c = run_c || q.q_max_run_caution(i, row);
        tot_w = tot_w || q.q_total_warning(i, row);
        tot_c = tot_c || q.q_total_caution(i, row);
      }
      const std::string label = k.labels[row];
      if (run_w) {
        q.add(fmt::format("{}{}Int. Q for consecutive invalid ensembles exceeds {:3.1f}%;", k.warn,
                          label, q_run_threshold_warning),
              Severity::warning, k.module);
        found = "warning";
      } else if (run_c) {
        q.add(fmt::format("{}{}Int. Q for consecutive invalid ensembles exceeds {:3.1f}%;",
                          k.caution, label, q_run_threshold_caution),
              Severity::caution, k.module);
        // A caution must not lower a warning that an earlier row or the run check has already
        // found.
        if (found != qa_status::kWarning) found = "caution";
      }
      if (tot_w) {
        q.add(fmt::format("{}{}Int. Q for invalid ensembles in a transect exceeds {:3.1f}%;",
                          k.warn, label, q_total_threshold_warning),
              Severity::warning, k.module);
        found = "warning";
      } else if (tot_c) {
        q.add(fmt::format("{}{}Int. Q for invalid ensembles in a transect exceeds {:3.1f}%;",
                          k.caution, label, q_total_threshold_caution),
              Severity::caution, k.module);
        if (found != qa_status::kWarning) found = "caution";
      }
    }
    if (k.table == &vtg_vel) {
      // Average boat speed of the VTG reference too low for a reliable course over ground; once
      // per measurement, in the column of row 2 (VTG has no filter of its own there).
      for (std::size_t i = 0; i < ts.size(); ++i) {
        const TransectData& t = ts[i];
        if (!t.checked || t.boat_vel.selected != boat_ref::kVTG || !t.boat_vel.vtg_vel) continue;
        const BoatData& b = *t.boat_vel.vtg_vel;
        // The mean speed is taken over the whole record, not just the in-transect ensembles, and
        // NaN speeds are left out of both sum and count. Speeds 0.20, NaN and 0.26 average to 0.23
        // m/s, which is below the limit.
        double s = 0;
        std::size_t n = 0;
        for (std::size_t e = 0; e < b.u_mps.size(); ++e) {
          const double sp = std::hypot(b.u_mps[e], b.v_mps[e]);
          if (!std::isnan(sp)) s += sp, ++n;
        }
        if (n && s / static_cast<double>(n) < kVtgMinSpeedMps) {
          q.q_total_caution(i, 2) = true;
          if (status_rank(found) < 2) found = "caution";
          q.add(
              "vtg-AvgSpeed: VTG data may not be accurate for average boat speed less than0.24 "
              "m/s (0.8 ft/s);",
              Severity::caution, QAModule::boat);
        }
        break;
      }
    }
    // A transect without any valid data outranks whatever the rows found, so the level is set
    // without comparing.
    if (std::any_of(q.all_invalid.begin(), q.all_invalid.end(), [](bool b) { return b; })) {
      found = "warning";
      q.add(std::string(k.warn) + "All: There are no valid data for one or more transects.;",
            Severity::warning, k.module);
    }
    // With nothing found the status stays "good", or "inactive" if no checked transect has this
    // reference.
    if (!found.empty()) q.status = found;
  }

  // GPS timing against bottom track, over every transect.
  double gga_sum = 0, vtg_sum = 0;
  std::size_t gga_n = 0, vtg_n = 0;
  for (const TransectData& t : ts) {
    const TransectData::GpsLag lag = TransectData::compute_gps_lag(t);
    // Absolute values keep leads and lags from cancelling: +3 s and -3 s average to 3 s, not 0.
    // Transects with a missing or NaN lag are left out of the count as well as the sum.
    if (lag.gga && !std::isnan(*lag.gga)) gga_sum += std::abs(*lag.gga), ++gga_n;
    if (lag.vtg && !std::isnan(*lag.vtg)) vtg_sum += std::abs(*lag.vtg), ++vtg_n;
  }
  auto timing = [&](InterpolationQA& q, double sum, std::size_t n, const char* warn,
                    const char* caution) {
    // Without a single lag there is nothing to judge, and the status from the table loop stands.
    // This also avoids dividing by zero.
    if (n == 0) return;
    const double mean = sum / static_cast<double>(n);
    // Both limits are strict: a mean of 12 s is a warning, 5 s a caution, and exactly 2 s gives no
    // message. The caution branch leaves an existing warning in place.
    if (mean > kGpsLagWarningSec) {
      q.status = "warning";
      q.add(warn, Severity::warning, QAModule::boat);
    } else if (mean > kGpsLagCautionSec) {
      q.add(caution, Severity::caution, QAModule::boat);
      if (q.status != qa_status::kWarning) q.status = "caution";
    }
  };
  timing(gga_vel, gga_sum, gga_n, "GGA: BT and GGA do not appear to be sychronized",
         "gga: Lag between BT and GGA > 2 sec");
  timing(vtg_vel, vtg_sum, vtg_n, "VTG: BT and VTG do not appear to be sychronized",
         "vtg: Lag between BT and VTG > 2 sec");
}

// Fills the water velocity table, one column per filter layer, and derives messages and status
// from it. It differs from the boat check in that single rejected cells count too, not just whole
// ensembles.
void QAData::water_qa(const Input& in) {
  const std::vector<TransectData>& ts = *in.transects;
  InterpolationQA& q = w_vel;
  // The first transect decides for the whole measurement whether the SNR layer is assessed.
  const bool trdi = !ts.empty() && ts.front().adcp.manufacturer == source::kTRDI;
  // Layer 6 is not assessed for any instrument. Its column still exists, because the column number
  // equals the layer number, and its empty label only keeps the later labels in place.
  std::vector<std::size_t> rows = {0, 1, 2, 3, 4, 5};
  if (!trdi) rows.push_back(7);
  const char* labels[] = {
      "All: ", "Original: ", "ErrorVel: ", "VertVel: ", "Other: ", "3Beams: ", "", "SNR:"};
  // Columns are the layer numbers: 0 to 6 for TRDI data, 0 to 7 with the SNR layer.
  q.reset({ts.size(), trdi ? std::size_t{7} : std::size_t{8}});
  if (std::none_of(ts.begin(), ts.end(), [](const TransectData& t) { return t.checked; })) {
    q.status = "inactive";
    return;
  }
  for (const std::size_t row : rows) {
    const std::size_t col = row;
    for (std::size_t i = 0; i < ts.size(); ++i) {
      const TransectData& t = ts[i];
      if (!t.checked) continue;
      const QComp& dq = (*in.discharge)[i];
      const std::size_t cells = t.w_vel.n_cells();
      std::vector<bool> valid;
      double cell_q = 0.0;  // interpolated cells and invalid ensembles of this row
      // Two indices run side by side: e is the ensemble number in the velocity data, k its
      // position within the transect. The discharge arrays hold the in-transect ensembles only and
      // are therefore read with k. Mixing them up would pair a velocity with another ensemble's
      // discharge.
      for (std::size_t k = 0; k < t.in_transect_idx.size(); ++k) {
        const std::size_t e = t.in_transect_idx[k];
        bool any_row = false, any_orig = false;
        for (std::size_t c = 0; c < cells; ++c) {
          const bool in_row = t.w_vel.valid_data(row, c, e);
          any_row = any_row || in_row;
          any_orig = any_orig || t.w_vel.valid_data(water_layer::original, c, e);
          // Discharge in a cell that this layer rejects counts as interpolated. NaN cells carry no
          // discharge and would turn the whole sum into NaN, so they are skipped.
          if (!in_row && k < dq.middle_cells.dim(1) && !std::isnan(dq.middle_cells(c, k)))
            cell_q += dq.middle_cells(c, k);
        }
        // In rows 0 and 1 an ensemble is valid if at least one of its cells is. In the filter rows
        // it is invalid only if the original data had a valid cell and the filter left none. An
        // ensemble that was empty from the start is thus charged to rows 0 and 1, not to each
        // filter.
        const bool v = row <= 1 ? any_row : !(any_orig && !any_row);
        valid.push_back(v);
        // If no cell of the ensemble is usable, its top and bottom discharge count as interpolated
        // too, in addition to the middle cells added above.
        if (!v) {
          if (k < dq.top_ens.size() && !std::isnan(dq.top_ens[k])) cell_q += dq.top_ens[k];
          if (k < dq.bottom_ens.size() && !std::isnan(dq.bottom_ens[k])) cell_q += dq.bottom_ens[k];
        }
      }
      if (row == 0 && std::none_of(valid.begin(), valid.end(), [](bool b) { return b; }))
        q.all_invalid[i] = true;
      const Invalid inv = invalid_qa(valid, dq);
      q.q_total(i, col) = inv.q_total;
      q.q_max_run(i, col) = inv.q_max_run;
      const double total = dq.total;
      const double total_pct = percent_of(inv.q_total, total);
      const double run_pct = percent_of(inv.q_max_run, total);
      // The warning looks at whole invalid ensembles, the caution below at rejected cells plus
      // invalid ensembles. Both flags of one cell can therefore be set, unlike in set_flags; the
      // messages then use the warning.
      q.q_total_warning(i, col) = total_pct > q_total_threshold_warning;
      if (run_pct > q_run_threshold_warning)
        q.q_max_run_warning(i, col) = true;
      else if (run_pct > q_run_threshold_caution)
        q.q_max_run_caution(i, col) = true;
      // With a total of 100, 8 in invalid ensembles and 5 in single rejected cells of other
      // ensembles, cell_q is 13, or 13 %, which exceeds the default 10 %. The zero test prevents a
      // division by zero.
      q.q_total_caution(i, col) =
          total != 0.0 && cell_q / total * 100.0 > q_total_threshold_caution;
    }
  }
  // The levels are collected over all rows and the status is set once at the end, so the order of
  // the rows has no influence on it.
  bool warning = false, caution = false;
  for (const std::size_t col : rows) {
    bool run_w = false, run_c = false, tot_w = false, tot_c = false;
    for (std::size_t i = 0; i < ts.size(); ++i) {
      run_w = run_w || q.q_max_run_warning(i, col);
      run_c = run_c || q.q_max_run_caution(i, col);
      tot_w = tot_w || q.q_total_warning(i, col);
      tot_c = tot_c || q.q_total_caution(i, col);
    }
    const std::string label = labels[col];
    if (run_w) {
      q.add(fmt::format("WT-{}Int. Q for consecutive invalid ensembles exceeds {:3.0f}%;", label,
                        q_run_threshold_warning),
            Severity::warning, QAModule::water);
      warning = true;
    } else if (run_c) {
      q.add(fmt::format("wt-{}Int. Q for consecutive invalid ensembles exceeds {:3.0f}%;", label,
                        q_run_threshold_caution),
            Severity::caution, QAModule::water);
      caution = true;
    }
    if (tot_w) {
      q.add(fmt::format("WT-{}Int. Q for invalid cells and ensembles in a transect exceeds "
                        "{:3.0f}%;",
                        label, q_total_threshold_warning),
            Severity::warning, QAModule::water);
      warning = true;
    } else if (tot_c) {
      q.add(fmt::format("wt-{}Int. Q for invalid cells and ensembles in a transect exceeds "
                        "{:3.0f}%;",
                        label, q_total_threshold_caution),
            Severity::caution, QAModule::water);
      caution = true;
    }
  }
  if (std::any_of(q.all_invalid.begin(), q.all_invalid.end(), [](bool b) { return b; })) {
    q.add("WT-All: There are no valid data for one or more transects.", Severity::warning,
          QAModule::water);
    warning = true;
  }
  q.status = warning ? "warning" : caution ? "caution" : "good";
}

// Rates the extrapolation by the uncertainty computed from the checked transects. The category is
// rebuilt from scratch on each call.
void QAData::extrapolation_qa(const Input& in) {
  QACategory& q = extrapolation;
  q = QACategory{};
  if (in.use_weighted)
    q.add("Extrapolation: Discharge weighted extrapolation is True", Severity::caution,
          QAModule::extrapolation);
  // Holds pointers into in.discharge, not copies, so that vector must not change while the list is
  // in use.
  std::vector<const QComp*> checked;
  for (std::size_t i = 0; i < in.transects->size(); ++i)
    if ((*in.transects)[i].checked) checked.push_back(&(*in.discharge)[i]);
  if (checked.empty()) {
    q.status = "inactive";
    return;
  }
  // The pointer is null if there is no fit or the fit holds no sensitivity result; the uncertainty
  // function is called in either case.
  const ExtrapQSensitivity* s =
      in.extrap_fit && in.extrap_fit->q_sensitivity ? &*in.extrap_fit->q_sensitivity : nullptr;
  // A NaN uncertainty fails the comparison and leaves the status at "good".
  if (std::abs(Uncertainty::uncertainty_extrapolation(s, checked)) > kExtrapUncertaintyPct) {
    q.status = "caution";
    q.add("Extrapolation: The extrapolation uncertainty is more than 2 percent;", Severity::caution,
          QAModule::extrapolation);
    q.add("    Carefully review the extrapolation;", Severity::caution, QAModule::extrapolation);
  }
}

// Runs six checks on the checked transects. Checks 1 to 4 assign "caution" without looking at the
// current status, and checks 5 and 6 assign "warning". The order matters: a caution check moved
// behind them would overwrite a warning.
void QAData::edges_qa(const Input& in) {
  Edges& q = edges;
  q = Edges{};
  const std::vector<TransectData>& ts = *in.transects;
  // Maps a position k in the vectors below to a transect index. If transects 0 and 2 are checked,
  // idx is {0, 2} and k = 1 means transect 2. The index lists in the result hold transect indices,
  // not positions.
  std::vector<std::size_t> idx;
  for (std::size_t i = 0; i < ts.size(); ++i)
    if (ts[i].checked) idx.push_back(i);
  if (idx.empty()) {
    q.status = "inactive";
    return;
  }
  // Mean of the values that are not NaN, or NaN if there are none. The later comparisons with NaN
  // are false, so missing data raises no message.
  auto nanmean = [](const std::vector<double>& v) {
    double s = 0;
    std::size_t n = 0;
    for (double x : v)
      if (!std::isnan(x)) s += x, ++n;
    return n ? s / static_cast<double>(n) : kNaN;
  };
  std::vector<double> totals, lefts, rights, left_dist, right_dist, dmg;
  for (std::size_t i : idx) {
    const QComp& d = (*in.discharge)[i];
    totals.push_back(d.total), lefts.push_back(d.left), rights.push_back(d.right);
    left_dist.push_back(ts[i].edges.left.distance_m);
    right_dist.push_back(ts[i].edges.right.distance_m);
  }
  const double mean_total = nanmean(totals);

  // 1. Share of the discharge in each edge.
  auto share = [&](const std::vector<double>& edge_q, const char* side, int& flag,
                   std::vector<std::size_t>& list) {
    // Two tests against the mean total: the mean edge discharge, and each transect's own. With a
    // mean total of 100, edges of 2 and 7 average 4.5 % and pass the first test, but 7 is above 5
    // % and puts its transect on the list, which gives the "One or more transects" message.
    const double pct = nanmean(edge_q) / mean_total * 100.0;
    for (std::size_t k = 0; k < idx.size(); ++k)
      if (edge_q[k] / mean_total > kEdgeShare) list.push_back(idx[k]);
    if (std::abs(pct) > kEdgeSharePct) {
      q.status = "caution";
      flag = 1;
      q.add(fmt::format("Edges: {} edge Q is greater than 5%;", side), Severity::warning,
            QAModule::edges);
    } else if (!list.empty()) {
      q.status = "caution";
      flag = 1;
      q.add(fmt::format("Edges: One or more transects have a {} edge Q greater than 5%;",
                        std::string(side) == bank::kLeft ? "left" : "right"),
            Severity::warning, QAModule::edges);
    }
    // The share is returned because the sign check below ignores edges that carry almost no
    // discharge.
    return pct;
  };
  const double left_pct = share(lefts, "Left", q.left_q, q.left_q_idx);
  const double right_pct = share(rights, "Right", q.right_q, q.right_q_idx);

  // 2. Consistent sign of each edge.
  auto mixed = [](const std::vector<double>& v) {
    bool pos = false, neg = false;
    // The conditional picks which of the two variables is set to true. Only values below zero
    // count as negative, so 0 falls on the positive side.
    for (double x : v) (x < 0 ? neg : pos) = true;
    return pos && neg;
  };
  if (mixed(lefts) && left_pct > kEdgeSignMinPct) {
    q.status = "caution";
    q.left_sign = 1;
    q.add("Edges: Sign of left edge Q is not consistent;", Severity::caution, QAModule::edges);
  }
  if (mixed(rights) && right_pct > kEdgeSignMinPct) {
    q.status = "caution";
    q.right_sign = 1;
    q.add("Edges: Sign of right edge Q is not consistent;", Severity::caution, QAModule::edges);
  }

  // 3. Boat movement while the edge ensembles were recorded.
  std::vector<EdgeMovement> moved;
  for (std::size_t i : idx) {
    moved.push_back(edge_distance_moved(ts[i]));
    dmg.push_back(moved.back().dmg_m);
  }
  // Five percent of the mean distance made good, one of the two limits for boat movement. It comes
  // after the loop because it needs the distances of all checked transects.
  const double five_pct = 0.05 * nanmean(dmg);
  // Takes the smaller of the two limits, or the one that is known. With a mean distance made good
  // of 100 m the first is 5 m; if the mean edge distance is 3 m, the limit is 3 m and a boat that
  // moved 4 m is listed. If both are NaN, so is the limit, and no transect is listed.
  auto limit_of = [&](const std::vector<double>& dist) {
    const double m = nanmean(dist);
    if (std::isnan(five_pct)) return m;
    if (std::isnan(m)) return five_pct;
    return std::min(five_pct, m);
  };
  const double right_limit = limit_of(right_dist), left_limit = limit_of(left_dist);
  for (std::size_t k = 0; k < idx.size(); ++k)
    if (moved[k].right_m > right_limit) q.right_dist_moved_idx.push_back(idx[k]);
  if (!q.right_dist_moved_idx.empty()) {
    q.status = "caution";
    q.add("Edges: Excessive boat movement in right edge ensembles;", Severity::caution,
          QAModule::edges);
  }
  for (std::size_t k = 0; k < idx.size(); ++k)
    if (moved[k].left_m > left_limit) q.left_dist_moved_idx.push_back(idx[k]);
  if (!q.left_dist_moved_idx.empty()) {
    q.status = "caution";
    q.add("Edges: Excessive boat movement in left edge ensembles;", Severity::caution,
          QAModule::edges);
  }

  // 4. Invalid ensembles among the edge ensembles.
  for (std::size_t i : idx) {
    const TransectData& t = ts[i];
    const std::size_t m = t.in_transect_idx.size(), cells = t.w_vel.n_cells();
    // Takes a position within the transect, not an ensemble number. An ensemble is usable if it
    // has a valid cell and a cell above the side lobe limit; the two are looked for independently
    // of each other.
    auto invalid = [&](std::size_t k) {
      const std::size_t e = t.in_transect_idx[k];
      bool water = false, above = false;
      for (std::size_t c = 0; c < cells; ++c) {
        water = water || t.w_vel.valid_data(water_layer::composite, c, e);
        above = above || t.w_vel.cells_above_sl(c, e);
      }
      return !(water && above);
    };
    // Tells at which end of the ensemble sequence each edge lies: the starting bank's edge is made
    // up of the first ensembles, the other bank's of the last ones.
    const bool left_start = t.start_edge == bank::kLeft;
    auto edge_share = [&](double number, bool at_start) {
      // The number of ensembles is stored as a double. It is cut to a whole number and kept
      // between 0 and m, so 10.7 becomes 10, and a negative or NaN value becomes 0. The limit m
      // keeps the index below within the transect.
      const auto n =
          std::min<std::size_t>(m, static_cast<std::size_t>(std::max(0.0, std::trunc(number))));
      // An edge without ensembles has no invalid share; returning here avoids 0 / 0.
      if (n == 0) return std::pair<double, std::size_t>{0.0, 0};
      std::size_t bad = 0;
      // With m = 100 and n = 10 the starting edge covers positions 0 to 9 and the ending edge 90
      // to 99. Three invalid ensembles among them give a share of 0.3, above the limit of 0.25.
      for (std::size_t j = 0; j < n; ++j) bad += invalid(at_start ? j : m - n + j);
      return std::pair<double, std::size_t>{static_cast<double>(bad) / static_cast<double>(n), bad};
    };
    const auto [left_share, left_bad] = edge_share(t.edges.left.number_ensembles, left_start);
    const auto [right_share, right_bad] = edge_share(t.edges.right.number_ensembles, !left_start);
    if (std::max(left_share, right_share) > kEdgeInvalidShare) {
      q.status = "caution";
      if (left_bad > 0) q.invalid_transect_left_idx.push_back(i);
      if (right_bad > 0) q.invalid_transect_right_idx.push_back(i);
    }
  }
  if (!q.invalid_transect_left_idx.empty() || !q.invalid_transect_right_idx.empty())
    q.add("Edges: The percent of invalid ensembles exceeds 25% in one or more transects.",
          Severity::caution, QAModule::edges);

  // 5. An edge without discharge.
  for (std::size_t k = 0; k < idx.size(); ++k) {
    // Rounding to four decimals makes a negligible discharge count as zero: 0.00004 is listed,
    // 0.00006 is not. A NaN discharge is never equal to zero and is not listed.
    if (round_to(lefts[k], 4) == 0.0) q.left_zero_idx.push_back(idx[k]);
    if (round_to(rights[k], 4) == 0.0) q.right_zero_idx.push_back(idx[k]);
  }
  if (!q.left_zero_idx.empty()) {
    q.status = "warning";
    q.left_zero = 2;
    q.add("EDGES: Left edge has zero Q;", Severity::warning, QAModule::edges);
  }
  if (!q.right_zero_idx.empty()) {
    q.status = "warning";
    q.right_zero = 2;
    q.add("EDGES: Right edge has zero Q;", Severity::warning, QAModule::edges);
  }

  // 6. One edge type on each bank.
  std::set<std::string> left_types, right_types;
  // Types are compared as exact strings over the checked transects; more than one distinct entry
  // in a set means that the type changed.
  for (std::size_t i : idx) {
    left_types.insert(ts[i].edges.left.type);
    right_types.insert(ts[i].edges.right.type);
  }
  if (left_types.size() > 1) {
    q.status = "warning";
    q.left_type = 2;
    q.add("EDGES: Left edge type is not consistent;", Severity::warning, QAModule::edges);
  }
  if (right_types.size() > 1) {
    q.status = "warning";
    q.right_type = 2;
    q.add("EDGES: Right edge type is not consistent;", Severity::warning, QAModule::edges);
  }
}

// --- Settings changed from their defaults ---

namespace {

template <class T>
bool differs(const T& a, const T& b) {
  return !(a == b);
}
// For two doubles this overload is chosen over the template. It treats two NaN values as equal,
// because NaN marks a value that was not set; a plain comparison would report every unset value as
// changed by the user.
bool differs(double a, double b) { return !(a == b || (std::isnan(a) && std::isnan(b))); }

}  // namespace

// The tab starts as "Default" and the first changed setting turns it to "Custom". As in the other
// settings checks, the messages have severity "setting" and leave the category's status as it is.
void QAData::check_bt_setting(const Input& in) {
  settings_dict["tab_bt"] = "Default";
  const ProcessingSettings &s = in.current, &d = in.defaults;
  auto note = [&](bool changed, const char* text) {
    if (!changed) return;
    bt_vel.add(text, Severity::setting, QAModule::boat);
    settings_dict["tab_bt"] = "Custom";
  };
  note(differs(s.BTbeamFilter, d.BTbeamFilter), "BT: User modified default beam setting.");
  note(differs(s.BTdFilter, d.BTdFilter), "BT: User modified default error velocity filter.");
  note(differs(s.BTwFilter, d.BTwFilter), "BT: User modified default vertical velocity filter.");
  note(differs(s.BTsmoothFilter, d.BTsmoothFilter), "BT: User modified default smooth filter.");
}

void QAData::check_wt_settings(const Input& in) {
  settings_dict["tab_wt"] = "Default";
  const ProcessingSettings &s = in.current, &d = in.defaults;
  auto note = [&](bool changed, const char* text) {
    if (!changed) return;
    w_vel.add(text, Severity::setting, QAModule::water);
    settings_dict["tab_wt"] = "Custom";
  };
  // Distances are compared to the centimetre, so 0.160 and 0.161 count as unchanged.
  note(differs(round_to(s.WTExcludedDistance, 2), round_to(d.WTExcludedDistance, 2)),
       "WT: User modified excluded distance.");
  note(differs(s.WTbeamFilter, d.WTbeamFilter), "WT: User modified default beam setting.");
  note(differs(s.WTdFilter, d.WTdFilter), "WT: User modified default error velocity filter.");
  note(differs(s.WTwFilter, d.WTwFilter), "WT: User modified default vertical velocity filter.");
  note(differs(s.WTsnrFilter, d.WTsnrFilter), "WT: User modified default SNR filter.");
}

void QAData::check_depth_settings(const Input& in) {
  settings_dict["tab_depth"] = "Default";
  const ProcessingSettings &s = in.current, &d = in.defaults;
  auto note = [&](bool changed, const char* text) {
    if (!changed) return;
    depths.add(text, Severity::setting, QAModule::depths);
    settings_dict["tab_depth"] = "Custom";
  };
  // The reference and the composite setting share one message.
  note(differs(s.depthReference, d.depthReference) || differs(s.depthComposite, d.depthComposite),
       "Depths: User modified depth reference.");
  note(differs(s.depthAvgMethod, d.depthAvgMethod), "Depths: User modified averaging method.");
  note(differs(s.depthFilterType, d.depthFilterType), "Depths: User modified filter type.");
  // The draft is not part of the processing settings, so it is compared per transect with its
  // original value, using the bottom-track depths. The first difference is enough; the break
  // prevents repeated messages.
  for (const TransectData& t : *in.transects) {
    if (!t.checked || !t.depths.bt_depths) continue;
    if (differs(t.depths.bt_depths->draft_use_m, t.depths.bt_depths->draft_orig_m)) {
      note(true, "Depths: User modified draft.");
      break;
    }
  }
}

void QAData::check_gps_settings(const Input& in) {
  settings_dict["tab_gps"] = "Default";
  bool gga = false;
  // The GPS filters are compared only if a checked transect has GGA data; otherwise the tab stays
  // "Default" whatever the settings are.
  for (const TransectData& t : *in.transects) gga = gga || (t.checked && t.boat_vel.gga_vel);
  if (!gga) return;
  const ProcessingSettings &s = in.current, &d = in.defaults;
  auto note = [&](bool changed, const char* text) {
    if (!changed) return;
    gga_vel.add(text, Severity::setting, QAModule::boat);
    settings_dict["tab_gps"] = "Custom";
  };
  note(differs(s.ggaDiffQualFilter, d.ggaDiffQualFilter),
       "GPS: User modified default quality setting.");
  note(differs(s.ggaAltitudeFilter, d.ggaAltitudeFilter),
       "GPS: User modified default altitude filter.");
  note(differs(s.GPSHDOPFilter, d.GPSHDOPFilter), "GPS: User modified default HDOP filter.");
  note(differs(s.GPSSmoothFilter, d.GPSSmoothFilter), "GPS: User modified default smooth filter.");
}

// Must run after edges_qa, which replaces the whole category and would delete these messages.
void QAData::check_edge_settings(const Input& in) {
  settings_dict["tab_edges"] = "Default";
  std::set<std::string> notes;
  std::vector<std::string> order;
  // The same change in several transects is reported once. The set recognises repeats, while the
  // vector keeps the order in which the texts first came up: a left edge type changed in transects
  // 1 and 3 gives one message.
  auto note = [&](bool changed, const std::string& text) {
    if (changed && notes.insert(text).second) order.push_back(text);
  };
  for (const TransectData& t : *in.transects) {
    if (!t.checked) continue;
    note(t.start_edge != t.orig_start_edge, "Edges: User modified start edge.");
    for (const auto& [name, e] : {std::pair<const char*, const EdgeData*>{"left", &t.edges.left},
                                  {"right", &t.edges.right}}) {
      // Without a recorded original type there is nothing to compare with, and the type counts as
      // unchanged.
      note(e->orig_type && e->type != *e->orig_type,
           fmt::format("Edges: User modified {} edge type.", name));
      note(differs(e->distance_m, e->orig_distance_m),
           fmt::format("Edges: User modified {} edge distance.", name));
      note(differs(e->number_ensembles, e->orig_number_ensembles),
           fmt::format("Edges: User modified {} number of ensembles.", name));
      note(e->user_discharge_cms != e->orig_user_discharge_cms,
           fmt::format("Edges: User modified {} user discharge.", name));
      note(e->cust_coef != e->orig_cust_coef,
           fmt::format("Edges: User modified {} custom coefficient.", name));
    }
  }
  for (const std::string& text : order) {
    edges.add(text, Severity::setting, QAModule::depths);
    settings_dict["tab_edges"] = "Custom";
  }
}

void QAData::check_extrap_settings(const Input& in) {
  settings_dict["tab_extrap"] = "Default";
  // Without a fit there is no user choice to report, and the calls to front() below need at least
  // one element.
  if (!in.extrap_fit || in.extrap_fit->sel_fit.empty()) return;
  const ComputeExtrap& x = *in.extrap_fit;
  auto note = [&](bool changed, const char* text) {
    if (!changed) return;
    extrapolation.add(text, Severity::setting, QAModule::extrapolation);
    settings_dict["tab_extrap"] = "Custom";
  };
  note(x.sel_fit.front().fit_method != extrap_fit::kAutomatic,
       "Extrapolation: User modified default automatic setting.");
  // The data type is read from the last entry of norm_data and compared in lower case, so "Q" and
  // "q" are the same. An empty list counts as the default "q".
  std::string type = x.norm_data.empty() ? "q" : x.norm_data.back().data_type;
  // The character goes through unsigned char because std::tolower has undefined behaviour for
  // negative values.
  std::transform(type.begin(), type.end(), type.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  note(type != "q", "Extrapolation: User modified data type ");
  // The defaults for the threshold (20) and the subsection (0 to 100) are written here and not
  // taken from in.defaults, so they have to be kept in step with the extrapolation code.
  note(x.threshold != 20, "Extrapolation: User modified default threshold.");
  note(x.subsection[0] != 0 || x.subsection[1] != 100,
       "Extrapolation: User modified subsectioning");
}

void QAData::check_tempsal_settings(const Input& in) {
  settings_dict["tab_tempsal"] = "Default";
  bool temp = false, sos = false;
  for (const TransectData& t : *in.transects) {
    if (!t.checked) continue;
    // A single checked transect with a source other than the internal sensor is enough to mark the
    // setting as changed.
    temp = temp || t.sensors.temperature_deg_c.selected != sensor_source::kInternal;
    sos = sos || t.sensors.speed_of_sound_mps.selected != sensor_source::kInternal;
  }
  auto note = [&](bool changed, const char* text) {
    if (!changed) return;
    temperature.add(text, Severity::setting, QAModule::temperature);
    settings_dict["tab_tempsal"] = "Custom";
  };
  note(temp, "Temperature: User modified temperature source.");
  note(sos, "Temperature: User modified speed of sound source.");
  // An unset temperature is NaN. NaN before and after counts as unchanged, while NaN replaced by
  // 20.5 counts as a change.
  note(differs(in.ext_temp_user, in.ext_temp_user_orig),
       "Temperature: User modified independent temperature.");
  note(differs(in.ext_temp_adcp, in.ext_temp_adcp_orig),
       "Temperature: User modified ADCP temperature.");
}

void QAData::check_mbt_settings(const Input& in) {
  settings_dict["tab_mbt"] = "Default";
  const std::vector<MovingBedTests>& tests = *in.mb_tests;
  auto note = [&](const char* text) {
    movingbed.add(text, Severity::setting, QAModule::moving_bed);
    settings_dict["tab_mbt"] = "Custom";
  };
  if (!tests.empty()) {
    if (std::any_of(tests.begin(), tests.end(),
                    [](const MovingBedTests& m) { return !m.user_valid; }))
      note("Moving-Bed Test: User modified valid test settings.");
    // The automatic choice is worked out again from the same tests and compared entry by entry, so
    // the result must have one entry per test in the same order. One message is enough, hence the
    // break at the first difference.
    const std::vector<MovingBedTests::Choice> automatic =
        MovingBedTests::automatic_choice(tests, "BT");
    for (std::size_t i = 0; i < tests.size(); ++i)
      if (tests[i].use_2_correct != automatic[i].use_2_correct) {
        note("Moving-Bed Test: User modified use to correct settings.");
        break;
      }
  }
  // This observation marks the tab as changed without adding a message, and it applies even if
  // there are no tests.
  if (in.observed_no_moving_bed) settings_dict["tab_mbt"] = "Custom";
}

void QAData::check_compass_settings(const Input& in) {
  settings_dict["tab_compass"] = "Default";
  bool magvar = false, align = false;
  for (const TransectData& t : *in.transects) {
    if (!t.checked) continue;
    // The magnetic variation is compared for the internal compass and the heading offset for the
    // external one; a transect may have either, both or neither.
    const auto& h = t.sensors.heading_deg;
    if (h.internal)
      magvar = magvar || differs(h.internal->mag_var_deg, h.internal->mag_var_orig_deg);
    if (h.external)
      align =
          align || differs(h.external->align_correction_deg, h.external->align_correction_orig_deg);
  }
  auto note = [&](bool changed, const char* text) {
    if (!changed) return;
    compass.add(text, Severity::setting, QAModule::compass);
    settings_dict["tab_compass"] = "Custom";
  };
  note(magvar, "Compass: User modified magnetic variation.");
  note(align, "Compass: User modified heading offset.");
}

// Builds the text from the flags set by the quality checks and returns an empty string if none is
// set. The percentages come from this object's thresholds, so the text follows if they are
// changed.
std::string QAData::q_qa_message(const InterpolationQA& t, int column, std::size_t i) const {
  const bool one_d = column < 0;
  auto flag = [&](const ArrayB& a) {
    // One-dimensional tables are read by transect only, the others by transect and filter column.
    return one_d ? a[i] : a(i, static_cast<std::size_t>(column));
  };
  std::string out;
  // all_invalid is held per transect, not per filter, so in a two-dimensional table it is shown
  // only in the first column.
  if ((one_d || column == 0) && i < t.all_invalid.size() && t.all_invalid[i])
    out += "No valid data. \n";
  if (flag(t.q_total_warning))
    out += fmt::format(
        "Interpolated Q for invalid cells and ensembles in a transect exceeds {:3.0f}%;\n",
        q_total_threshold_warning);
  if (flag(t.q_max_run_warning))
    out += fmt::format("Interpolated Q for consecutive invalid ensembles exceeds {:3.0f}%;\n",
                       q_run_threshold_warning);
  // Not an "else" of the warnings above: a water velocity cell can have the warning and the
  // caution for the total set together, and the tooltip then shows both lines.
  if (flag(t.q_total_caution))
    out += fmt::format(
        "Interpolated Q for invalid cells and ensembles in a transect exceeds {:3.0f}%;\n",
        q_total_threshold_caution);
  if (flag(t.q_max_run_caution))
    out += fmt::format("Interpolated Q for consecutive invalid ensembles exceeds {:3.0f}%;\n",
                       q_run_threshold_caution);
  return out;
}

}  // namespace vadora
