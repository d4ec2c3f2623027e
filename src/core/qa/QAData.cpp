// Quality assessment of the transects as a set, the pre-measurement tests, compass, pitch and
// roll, temperature, moving-bed tests and site information.

#include "qa/QAData.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "discharge/ComputeExtrap.h"
#include "discharge/MovingBedTests.h"
#include "discharge/QComp.h"
#include "io/PreMeasurement.h"
#include "numeric/common_functions.h"
#include "settings/vocabulary.h"
#include "transect/TransectData.h"
#include "transect/track_sums.h"
#include "uncertainty/Uncertainty.h"

namespace vadora {

namespace {

// Thresholds of the quality rules; the message texts quote the same numbers.
constexpr double kMinDurationSec = 720;        // total duration of the selected transects
constexpr double kSampleGapSec = 1.5;          // a longer SonTek/Nortek ensemble is a gap
constexpr double kTwoTransectCovPct = 2;       // random uncertainty of two transects asking a third
constexpr double kCalibrationErrorDeg = 0.2;   // compass calibration result
constexpr double kEvaluationErrorDeg = 1;      // compass evaluation result
constexpr double kMagErrorPct = 2;             // field change from the calibration
constexpr double kMeanAttitudeWarningDeg = 8;  // mean pitch or roll
constexpr double kMeanAttitudeCautionDeg = 4;
constexpr double kAttitudeStdCautionDeg = 5;     // pitch or roll standard deviation
constexpr double kTemperatureRangeWarningC = 2;  // during the measurement
constexpr double kTemperatureRangeCautionC = 1;
constexpr double kTemperatureCheckC = 2;   // independent reading against the ADCP
constexpr double kBtGpsDifferencePct = 2;  // moving-bed percentages of bottom track and GPS
constexpr double kMovingBedPct = 1;        // a moving bed from this percentage on

}  // namespace

// Turns a status into a number so that two can be compared: warning 3, caution 2, good 1. Every
// other string, an empty one included, ranks 0 and therefore loses against a real verdict.
int status_rank(const std::string& s) {
  if (s == qa_status::kWarning) return 3;
  if (s == qa_status::kCaution) return 2;
  if (s == qa_status::kGood) return 1;
  return 0;
}

// Gives the result arrays a new shape and clears what an earlier run left. Discharges start as
// NaN, which reads as not computed rather than as zero, and the flags start false. all_invalid has
// one entry along the first dimension, or none when the shape is empty; the test keeps shape[0]
// from being read in that case.
void InterpolationQA::reset(std::vector<std::size_t> shape) {
  status = "good";
  messages.clear();
  q_total = ArrayD(shape, kNaN);
  q_max_run = ArrayD(shape, kNaN);
  q_total_caution = ArrayB(shape, false);
  q_total_warning = ArrayB(shape, false);
  q_max_run_caution = ArrayB(shape, false);
  q_max_run_warning = ArrayB(shape, false);
  all_invalid.assign(shape.empty() ? 0 : shape[0], false);
}

// Marks each settings tab as "Default". The constructor taking an Input delegates here first, so
// the entries exist before its settings checks run.
QAData::QAData() {
  for (const char* tab : {"tab_compass", "tab_tempsal", "tab_mbt", "tab_bt", "tab_gps", "tab_depth",
                          "tab_wt", "tab_extrap", "tab_edges"})
    settings_dict[tab] = "Default";
}

// Runs the whole assessment once, the data checks first and the settings checks after them. The
// settings check for moving-bed tests is not in this list because moving_bed_qa calls it itself on
// each of its exits.
QAData::QAData(const Input& in) : QAData() {
  transects_qa(in);
  system_tst_qa(in);
  compass_qa(in);
  temperature_qa(in);
  moving_bed_qa(in);
  user_qa(in);
  depths_qa(in);
  boat_qa(in);
  water_qa(in);
  extrapolation_qa(in);
  edges_qa(in);
  check_bt_setting(in);
  check_wt_settings(in);
  check_depth_settings(in);
  check_gps_settings(in);
  check_edge_settings(in);
  check_extrap_settings(in);
  check_tempsal_settings(in);
  check_compass_settings(in);
}

// The worse status of the two GPS references; on a tie the GGA status is returned.
std::string QAData::gps_status() const {
  return status_rank(gga_vel.status) >= status_rank(vtg_vel.status) ? gga_vel.status
                                                                    : vtg_vel.status;
}

// Sums the discharge of the invalid ensembles and finds the largest run of consecutive ones. With
// valid = {no, no, yes, no} and ensemble discharges {1, 2, 5, -4}, count is 3, q_total is -1, the
// runs are {3, -4} and q_max_run is 4. With fewer than two runs q_max_run keeps the value Invalid
// starts with.
QAData::Invalid QAData::invalid_qa(const std::vector<bool>& valid, const QComp& q) {
  Invalid out;
  const std::size_t m = valid.size();
  // Middle, top and bottom discharge of one ensemble. A NaN part, or an index past the end of an
  // array, adds nothing, so one missing part does not turn the whole sum into NaN.
  auto ens_q = [&](std::size_t i) {
    double s = 0.0;
    for (const ArrayD* a : {&q.middle_ens, &q.top_ens, &q.bottom_ens})
      if (i < a->size() && !std::isnan((*a)[i])) s += (*a)[i];
    return s;
  };
  std::vector<double> runs;
  double run = 0.0;
  bool in_run = false;
  for (std::size_t i = 0; i < m; ++i) {
    if (valid[i]) {
      if (in_run) runs.push_back(run);
      in_run = false;
      continue;
    }
    ++out.count;
    const double v = ens_q(i);
    out.q_total += v;
    // The first invalid ensemble after a valid one starts a new sum; the following ones add to it.
    run = in_run ? run + v : v;
    in_run = true;
  }
  // A run that reaches the last ensemble has no valid ensemble after it to close it, so it is
  // stored here.
  if (in_run) runs.push_back(run);
  if (runs.size() >= 2) {
    // Runs are compared by magnitude, since discharge is negative in one direction of flow: of 3
    // and -4 the second is the larger run.
    double best = 0.0;
    for (double r : runs)
      if (!std::isnan(r)) best = std::max(best, std::abs(r));
    out.q_max_run = best;
  }
  return out;
}

// Integrates the selected boat velocity into a track and measures straight-line distances on it:
// from the start to the end of the transect, and across the ensembles of each edge. Without a
// selected boat velocity the displacements are NaN.
QAData::EdgeMovement QAData::edge_distance_moved(const TransectData& t) {
  EdgeMovement out;
  const BoatData* boat = t.boat_vel.selected_data();
  // The track over the ensembles the edge positions count in: the in-transect ensembles for
  // TRDI instruments, every ensemble for the others (their edges lie outside the transect).
  std::vector<std::size_t> all;
  if (t.adcp.manufacturer != source::kTRDI) {
    all.resize(t.date_time.ens_duration_sec.size());
    for (std::size_t e = 0; e < all.size(); ++e) all[e] = e;
  }
  // An empty list stands for "use the in-transect ensembles". That is the case for TRDI, and also
  // for another instrument whose transect has no durations.
  const std::vector<std::size_t>& idx = all.empty() ? t.in_transect_idx : all;
  std::vector<double> dx(idx.size()), dy(idx.size());
  for (std::size_t i = 0; i < idx.size(); ++i) {
    const std::size_t e = idx[i];
    // Displacement is velocity times duration: 1.5 m/s east over 0.8 s moves the track 1.2 m in x.
    const double d = per_ensemble(t.date_time.ens_duration_sec, e);
    dx[i] = boat ? boat->u_processed_mps[e] * d : kNaN;
    dy[i] = boat ? boat->v_processed_mps[e] * d : kNaN;
  }
  // Must come before the track is read: back() on an empty vector is undefined. The distances then
  // keep their initial values.
  if (idx.empty()) return out;
  const TrackSums track = track_sums(dx, dy);
  const std::vector<double>&x = track.x_m, &y = track.y_m;
  out.dmg_m = std::hypot(x.back(), y.back());
  // Distance between the first and the last ensemble of an edge, not the length of the path
  // between them, so a boat that drifts away and returns shows little movement. The ensemble
  // numbers serve as positions in the track; no edge ensembles, or a last one beyond the track,
  // give NaN.
  auto moved = [&](Bank edge) {
    const std::vector<std::size_t> e = QComp::edge_ensembles(edge, t);
    if (e.empty() || e.back() >= x.size()) return kNaN;
    return std::hypot(x[e.back()] - x[e.front()], y[e.back()] - y[e.front()]);
  };
  out.right_m = moved(Bank::right);
  out.left_m = moved(Bank::left);
  return out;
}

// Judges the checked transects together: duration, missing ensembles, load problems, count,
// spread, sign and reciprocity of discharge. Messages accumulate, while the status may only get
// worse: a warning is assigned directly, and a caution that can follow a warning first tests for
// it. in.discharge must run parallel to in.transects, because both are read with the same index.
void QAData::transects_qa(const Input& in) {
  Transects& q = transects;
  q = Transects{};
  const std::vector<TransectData>& ts = *in.transects;
  double duration = 0.0;
  std::size_t checked = 0;
  std::vector<const QComp*> discharges;
  std::size_t left_starts = 0, right_starts = 0;
  bool any_zero = false;
  for (std::size_t i = 0; i < ts.size(); ++i) {
    const TransectData& t = ts[i];
    if (!t.checked) continue;
    ++checked;
    duration += t.date_time.transect_duration_sec;
    const QComp& dq = (*in.discharge)[i];
    discharges.push_back(&dq);
    (t.start_edge == bank::kRight ? right_starts : left_starts)++;
    any_zero = any_zero || dq.total == 0.0;
  }
  // Exactly 720 s passes. With nothing selected the sum is 0, so this caution appears beside the
  // later warning about no transects.
  if (duration < kMinDurationSec) {
    q.status = "caution";
    q.add("Transects: Duration of selected transects is less than 720 seconds;", Severity::caution,
          QAModule::transects);
    q.duration = 1;
  }
  for (const TransectData& t : ts) {
    if (!t.checked) continue;
    const ArrayD& dur = t.date_time.ens_duration_sec;
    // Missing ensembles are found in two ways: SonTek and Nortek show them as overlong durations,
    // the other instruments as NaN durations.
    long missing = 0;
    if (t.adcp.manufacturer == source::kSonTek || t.adcp.manufacturer == source::kNortek) {
      double total = 0, gaps = 0;
      std::size_t n_gaps = 0;
      for (double d : dur) {
        if (std::isnan(d)) continue;
        total += d;
        if (d > kSampleGapSec) gaps += d, ++n_gaps;
      }
      if (n_gaps > 0) {
        // Typical duration of the ensembles that are not gaps. Eight ensembles of 1 s and one of 4
        // s give (12 - 4) / (9 - 1) = 1 s; the gap then holds 4 / 1 = 4 ensembles, of which one
        // was recorded, so 3 are missing.
        const double avg = (total - gaps) / static_cast<double>(dur.size() - n_gaps);
        // A clock that jumped (or an average of nothing) counts no missing ensemble rather than
        // an absurd number.
        const double count = std::nearbyint(gaps / avg);
        // The test has to precede the cast, since converting a double that is not finite or does
        // not fit into a long is undefined. The limit of 1e9 fits a 32-bit long too.
        if (std::isfinite(count) && std::abs(count) < 1e9)
          missing = static_cast<long>(count) - static_cast<long>(n_gaps);
      }
    } else {
      // One NaN duration is accepted without a message: three of them count as 2 missing
      // ensembles, and none gives -1, which the test below ignores.
      long nan = 0;
      for (double d : dur) nan += std::isnan(d);
      missing = nan - 1;
    }
    if (missing > 0) {
      // An earlier transect may already have raised a warning through its clock steps; the caution
      // must not lower it.
      if (q.status != qa_status::kWarning) q.status = "caution";
      q.add(fmt::format("Transects: {} is missing {} ensembles;", t.file_name, missing),
            Severity::caution, QAModule::transects);
    }
    // A clock that stepped: the durations were repaired, but the hydrographer must know.
    for (const TransectData::LoadReport::ClockStep& c : t.load_report.clock_steps) {
      q.status = "warning";
      // Seconds within the day, for the clock time in the message: 90061 s leaves 3661, shown as
      // 01:01:01. A time that is not finite is shown as 00:00:00 instead of being cast.
      const long day = std::isfinite(c.time) ? static_cast<long>(std::floor(c.time)) % 86400 : 0;
      q.add(
          fmt::format("TRANSECTS: {} has a clock step of {:+.0f} s after {:02d}:{:02d}:{:02d} UTC; "
                      "that ensemble's duration was taken from its neighbours;",
                      t.file_name, c.step_sec, day / 3600, day % 3600 / 60, day % 60),
          Severity::warning, QAModule::transects);
    }
    // Settings the measurement file gave in a form that could not be used, and what was.
    for (const std::string& note : t.load_report.notes) {
      if (q.status != qa_status::kWarning) q.status = "caution";
      q.add(fmt::format("Transects: {}: {};", t.file_name, note), Severity::caution,
            QAModule::transects);
    }
    // Data the reader could not use: damaged or cut-off ensembles of the file.
    if (t.load_report.skipped_bytes > 0) {
      q.status = q.status == qa_status::kWarning ? q.status : "caution";
      q.add(fmt::format("Transects: {} has {} damaged or cut-off ensembles ({} bytes skipped);",
                        t.file_name, t.load_report.skipped_ensembles, t.load_report.skipped_bytes),
            Severity::caution, QAModule::transects);
    }
  }
  // The load notes are optional: a null pointer means there are none to report.
  if (in.load_notes)
    for (const std::string& note : *in.load_notes) {
      if (q.status != qa_status::kWarning) q.status = "caution";
      q.add(fmt::format("Transects: {};", note), Severity::caution, QAModule::transects);
    }
  for (const auto& [file, reason] : in.skipped_files) {
    if (q.status != qa_status::kWarning) q.status = "caution";
    q.add(fmt::format("Transects: {} was not loaded ({});", file, reason), Severity::caution,
          QAModule::transects);
  }
  if (checked == 0) {
    q.status = "warning";
    q.add("TRANSECTS: No transects selected;", Severity::warning, QAModule::transects);
    // None and one selected both store 2 here, while from two transects on the field holds the
    // count itself. A reader of number alone cannot tell these cases apart; the messages do.
    q.number = 2;
  } else if (checked == 1) {
    q.status = q.status == qa_status::kWarning ? q.status : "caution";
    q.add("Transects: Only one transect selected;", Severity::caution, QAModule::transects);
    q.number = 2;
  } else {
    q.number = static_cast<int>(checked);
    if (checked == 2) {
      // Asked for two transects only. The first value of the result is compared as a percentage.
      const double cov = Uncertainty::uncertainty_q_random(discharges, &QComp::total).first;
      if (cov > kTwoTransectCovPct) {
        q.status = q.status == qa_status::kWarning ? q.status : "caution";
        q.add("Transects: Uncertainty would be reduced by additional transects;", Severity::caution,
              QAModule::transects);
      }
    }
    bool positive = false, negative = false;
    // A total of zero counts as positive here, so totals of 0 and -5 are reported as inconsistent
    // in sign as well as containing a zero.
    for (const QComp* d : discharges) (d->total < 0 ? negative : positive) = true;
    if (positive && negative) {
      q.status = "warning";
      q.add(
          "TRANSECTS: Sign of total Q is not consistent. One or more start banks may be "
          "incorrect;",
          Severity::warning, QAModule::transects);
      q.sign = 1;
    }
    // Reciprocal means as many starts on the left bank as on the right. Two and two pass; three
    // selected transects cannot pass, as an odd number does not split evenly.
    if (left_starts != right_starts) {
      q.status = "warning";
      q.add("TRANSECTS: Transects selected are not reciprocal transects;", Severity::warning,
            QAModule::transects);
      q.recip = 1;
    }
  }
  // Stands outside the branches on the count, so a single selected transect with zero discharge is
  // reported too.
  if (any_zero) {
    q.status = "warning";
    q.add("TRANSECTS: One or more transects have zero Q;", Severity::warning, QAModule::transects);
  }
}

// Rates the system tests as a set: failures in every one are a warning, failures in some a
// caution, and PT3 interference in any of them at least a caution.
void QAData::system_tst_qa(const Input& in) {
  QACategory& q = system_tst;
  q = QACategory{};
  const std::vector<PreMeasurement>& tests = *in.system_tst;
  if (tests.empty()) {
    q.status = "warning";
    q.add("SYSTEM TEST: No system test;", Severity::warning, QAModule::system_test);
    // Without this return the comparison of failed tests with all tests below would be 0 == 0 and
    // report that every test failed.
    return;
  }
  bool pt3_fail = false;
  std::size_t failed = 0;
  for (const PreMeasurement& t : tests) {
    pt3_fail = pt3_fail || t.pt3_interference();
    // A test without a result, or without a count of failures, is not counted as failed. It
    // therefore also keeps the set from being rated as failed throughout.
    if (t.sys_test && t.sys_test->n_failed && *t.sys_test->n_failed > 0) ++failed;
  }
  if (pt3_fail) {
    q.status = "caution";
    q.add("System Test: One or more PT3 tests in the system test indicate potential EMI;",
          Severity::caution, QAModule::system_test);
  }
  if (failed == tests.size()) {
    q.status = "warning";
    q.add("SYSTEM TEST: All system test sets have at least one test that failed;",
          Severity::warning, QAModule::system_test);
  } else if (failed > 0) {
    if (q.status != qa_status::kWarning) q.status = "caution";
    q.add("System Test: One or more system test sets have at least one test that failed;",
          Severity::caution, QAModule::system_test);
  }
}

namespace {

// The first transect in use, or null when none is checked. The pointer refers into the vector and
// holds only as long as that is not changed.
const TransectData* first_checked(const std::vector<TransectData>& ts) {
  for (const TransectData& t : ts)
    if (t.checked) return &t;
  return nullptr;
}

// True for Nortek as well as SonTek; the compass checks treat both alike.
bool is_sontek(const TransectData& t) {
  return t.adcp.manufacturer == source::kSonTek || t.adcp.manufacturer == source::kNortek;
}

// The status of higher rank; a tie returns the first argument.
std::string worse(const std::string& a, const std::string& b) {
  return status_rank(a) >= status_rank(b) ? a : b;
}

}  // namespace

// Builds two separate verdicts and joins them at the end: status1 from calibration and evaluation,
// status2 from magnetic variation, heading offset, pitch, roll and magnetic field. The first
// checked transect decides whether there is a compass to judge and which maker's rules apply to
// the calibration; the second part looks at each checked transect.
void QAData::compass_qa(const Input& in) {
  Compass& q = compass;
  q = Compass{};
  q.status = "inactive";
  const std::vector<TransectData>& ts = *in.transects;
  const TransectData* first = first_checked(ts);
  if (!first || !first->sensors.heading_deg.internal) return;
  const ArrayD& heading = first->sensors.heading_deg.internal->data;
  std::set<double> distinct;
  bool all_zero = true;
  for (double h : heading)
    if (!std::isnan(h)) distinct.insert(h), all_zero = all_zero && h == 0.0;
  // A heading that holds one value throughout, or no number at all, is taken as no working
  // compass, and the status stays "inactive".
  if (distinct.size() <= 1 || all_zero) return;

  // Calibration and evaluation.
  const bool gps = first->boat_vel.gga_vel.has_value() || first->boat_vel.vtg_vel.has_value();
  // Calibration matters when GPS data or a loop test is present, since both depend on the heading.
  // Otherwise its absence is no fault and gives "default".
  bool loop = false;
  for (const MovingBedTests& m : *in.mb_tests) loop = loop || m.type == mbt::kLoop;
  const std::vector<PreMeasurement>& cal = *in.compass_cal;
  const std::vector<PreMeasurement>& eval = *in.compass_eval;
  if (gps || loop) {
    if (is_sontek(*first)) {
      // SonTek and Nortek need a calibration only; an evaluation is not asked for. Of several
      // calibrations the last in the list is judged, and one without an error value passes.
      if (cal.empty()) {
        q.status1 = "warning";
        q.add("COMPASS: No compass calibration;", Severity::warning, QAModule::compass);
      } else {
        const auto& c = cal.back().compass;
        if (c && c->error_deg && *c->error_deg > kCalibrationErrorDeg) {
          q.status1 = "caution";
          q.add("Compass: Calibration result > 0.2 deg;", Severity::caution, QAModule::compass);
        }
      }
    } else if (cal.empty() && eval.empty()) {
      q.status1 = "warning";
      q.add("COMPASS: No compass calibration or evaluation;", Severity::warning, QAModule::compass);
    } else if (cal.empty()) {
      q.status1 = "caution";
      q.add("Compass: No compass calibration;", Severity::caution, QAModule::compass);
    } else if (eval.empty()) {
      q.status1 = "caution";
      q.add("Compass: No compass evaluation;", Severity::caution, QAModule::compass);
    } else {
      // With both present, the evaluation is the one rated, by its last entry; the calibration's
      // own error is not looked at for these instruments.
      const auto& c = eval.back().compass;
      if (c && c->error_deg && *c->error_deg > kEvaluationErrorDeg) {
        q.status1 = "caution";
        q.add("Compass: Evaluation result > 1 deg;", Severity::caution, QAModule::compass);
      }
    }
  } else {
    q.status1 = cal.empty() && eval.empty() ? "default" : "good";
  }

  // Consistency among the checked transects, pitch and roll.
  std::vector<double> magvar, align;
  // Translates a position among the checked transects into the index in the full list. With
  // transects 0 and 2 checked it holds {0, 2}, so position 1 means transect 2.
  std::vector<std::size_t> checked_idx;
  bool pitch_limit = false, roll_limit = false;
  std::vector<double> pitch_mean, pitch_std, roll_mean, roll_std;
  for (std::size_t i = 0; i < ts.size(); ++i) {
    const TransectData& t = ts[i];
    if (!t.checked) continue;
    checked_idx.push_back(i);
    const auto& h = t.sensors.heading_deg;
    magvar.push_back(h.internal ? h.internal->mag_var_deg : kNaN);
    if (h.external) align.push_back(h.external->align_correction_deg);
    const SensorData* p = t.sensors.pitch_deg.selected_variant();
    const SensorData* r = t.sensors.roll_deg.selected_variant();
    const auto [pm, ps] =
        p ? nan_mean_std({p->data.data(), p->data.size()}) : std::pair<double, double>{kNaN, kNaN};
    const auto [rm, rs] =
        r ? nan_mean_std({r->data.data(), r->data.size()}) : std::pair<double, double>{kNaN, kNaN};
    // One entry per checked transect, NaN where the sensor is absent, to keep these lists in step
    // with checked_idx. NaN exceeds no threshold, so such a transect is not flagged.
    pitch_mean.push_back(pm), pitch_std.push_back(ps), roll_mean.push_back(rm),
        roll_std.push_back(rs);
    if (is_sontek(t)) {
      // The calibration limits are stored with the upper one first and the lower one second. A
      // single sample outside them sets the flag for the whole measurement.
      const HeadingData* sel = h.selected_variant();
      if (sel && sel->pitch_limit && p)
        for (double v : p->data)
          pitch_limit = pitch_limit || v > (*sel->pitch_limit)[0] || v < (*sel->pitch_limit)[1];
      if (sel && sel->roll_limit && r)
        for (double v : r->data)
          roll_limit = roll_limit || v > (*sel->roll_limit)[0] || v < (*sel->roll_limit)[1];
      if (sel && sel->mag_error) {
        bool over = false;
        for (double v : *sel->mag_error) over = over || v > kMagErrorPct;
        if (over) q.mag_error_idx.push_back(i);
      }
    }
  }
  // Raises status2 but does not lower it, so the checks below can run in any order.
  auto raise2 = [&](const char* level) {
    if (status_rank(level) > status_rank(q.status2)) q.status2 = level;
  };
  // A set keeps each distinct value once, so more than one element means the transects differ. The
  // comparison is exact, without a tolerance.
  if (std::set<double>(magvar.begin(), magvar.end()).size() > 1) {
    raise2("caution");
    q.add("Compass: Magnetic variation is not consistent among transects;", Severity::caution,
          QAModule::compass);
    q.magvar = 1;
  }
  if (std::set<double>(align.begin(), align.end()).size() > 1) {
    raise2("caution");
    q.add("Compass: Heading offset is not consistent among transects;", Severity::caution,
          QAModule::compass);
    q.align = 1;
  }
  if (gps) {
    for (std::size_t k = 0; k < magvar.size(); ++k)
      if (magvar[k] == 0.0) q.magvar_idx.push_back(k);
    if (!q.magvar_idx.empty()) {
      raise2("warning");
      q.add("COMPASS: Magnetic variation is 0 and GPS data are present;", Severity::warning,
            QAModule::compass);
      // Replaces the 1 the consistency check may have stored: zero variation beside GPS data is
      // the more serious finding.
      q.magvar = 2;
    }
  }
  // Sorts transects by the size of their mean angle, whatever its sign. Means of {5, -9} put the
  // second in both lists; as there is a warning, the caution list is then cleared, so the transect
  // with 5 is not listed and one message is given.
  auto attitude = [&](const std::vector<double>& mean, std::vector<std::size_t>& warn_idx,
                      std::vector<std::size_t>& caution_idx, const char* warning,
                      const char* caution) {
    for (std::size_t k = 0; k < mean.size(); ++k) {
      if (std::abs(mean[k]) > kMeanAttitudeWarningDeg) warn_idx.push_back(checked_idx[k]);
      if (std::abs(mean[k]) > kMeanAttitudeCautionDeg) caution_idx.push_back(checked_idx[k]);
    }
    if (!warn_idx.empty()) {
      raise2("warning");
      q.add(warning, Severity::warning, QAModule::compass);
      caution_idx.clear();
    } else if (!caution_idx.empty()) {
      raise2("caution");
      q.add(caution, Severity::caution, QAModule::compass);
    }
  };
  attitude(pitch_mean, q.pitch_mean_warning_idx, q.pitch_mean_caution_idx,
           "PITCH: One or more transects have a mean pitch > 8 deg;",
           "Pitch: One or more transects have a mean pitch > 4 deg;");
  attitude(roll_mean, q.roll_mean_warning_idx, q.roll_mean_caution_idx,
           "ROLL: One or more transects have a mean roll > 8 deg;",
           "Roll: One or more transects have a mean roll > 4 deg;");
  for (std::size_t k = 0; k < pitch_std.size(); ++k)
    if (pitch_std[k] > kAttitudeStdCautionDeg) q.pitch_std_caution_idx.push_back(checked_idx[k]);
  if (!q.pitch_std_caution_idx.empty()) {
    raise2("caution");
    q.add("Pitch: One or more transects have a pitch std dev > 5 deg;", Severity::caution,
          QAModule::compass);
  }
  for (std::size_t k = 0; k < roll_std.size(); ++k)
    if (roll_std[k] > kAttitudeStdCautionDeg) q.roll_std_caution_idx.push_back(checked_idx[k]);
  if (!q.roll_std_caution_idx.empty()) {
    raise2("caution");
    q.add("Roll: One or more transects have a roll std dev > 5 deg;", Severity::caution,
          QAModule::compass);
  }
  if (pitch_limit) {
    raise2("caution");
    q.add("Compass: One or more transects have pitch exceeding calibration limits;",
          Severity::caution, QAModule::compass);
  }
  if (roll_limit) {
    raise2("caution");
    q.add("Compass: One or more transects have roll exceeding calibration limits;",
          Severity::caution, QAModule::compass);
  }
  if (!q.mag_error_idx.empty()) {
    raise2("caution");
    q.add("Compass: One or more transects have a change in mag field exceeding 2%;",
          Severity::caution, QAModule::compass);
  }
  // Ranks below caution, such as "default", become "good" in the overall status, which replaces
  // the "inactive" set at the start.
  const std::string combined = worse(q.status1, q.status2);
  q.status = status_rank(combined) >= 2 ? combined : "good";
}

// Two independent checks, the spread of the ADCP temperature over the checked transects and its
// agreement with a separate reading; the worse level becomes the status.
void QAData::temperature_qa(const Input& in) {
  QACategory& q = temperature;
  q = QACategory{};
  double lo = kNaN, hi = kNaN, sum = 0;
  std::size_t n = 0;
  for (const TransectData& t : *in.transects) {
    if (!t.checked) continue;
    const SensorData* temp = t.sensors.temperature_deg_c.selected_variant();
    if (!temp) continue;
    for (double v : temp->data) {
      if (std::isnan(v)) continue;
      // NaN marks that no value has been seen yet, so the first valid reading becomes both minimum
      // and maximum.
      lo = std::isnan(lo) ? v : std::min(lo, v);
      hi = std::isnan(hi) ? v : std::max(hi, v);
      sum += v, ++n;
    }
  }
  // Without a single reading the range counts as 0 and raises no message.
  const double range = n ? hi - lo : 0.0;
  int level = 1;
  if (range > kTemperatureRangeWarningC) {
    level = 3;
    q.add(fmt::format("TEMPERATURE: Temperature range is {:3.1f} degrees C which is greater than "
                      "2 degrees;",
                      range),
          Severity::warning, QAModule::temperature);
  } else if (range > kTemperatureRangeCautionC) {
    level = 2;
    q.add(fmt::format("Temperature: Temperature range is {:3.1f} degrees C which is greater than "
                      "1 degree;",
                      range),
          Severity::caution, QAModule::temperature);
  }
  int level2 = 1;
  if (std::isnan(in.ext_temp_user)) {
    level2 = 2;
    q.add("Temperature: No independent temperature reading;", Severity::caution,
          QAModule::temperature);
  } else {
    // The ADCP temperature the user entered comes first, then the mean of all valid samples, then
    // NaN if there are none.
    const double reference = !std::isnan(in.ext_temp_adcp) ? in.ext_temp_adcp
                             : n                           ? sum / static_cast<double>(n)
                                                           : kNaN;
    const double diff = std::abs(in.ext_temp_user - reference);
    // Written as a negation so that a NaN difference, from a missing reference, ends in the
    // warning too. Readings of 20.0 and 18.5 differ by 1.5 and pass; a difference of exactly 2
    // does not.
    if (!(diff < kTemperatureCheckC)) {
      level2 = 3;
      q.add(fmt::format(
                "TEMPERATURE: The difference between ADCP and reference is > 2:  {:3.1f} C;", diff),
            Severity::warning, QAModule::temperature);
    }
  }
  const int worst = std::max(level, level2);
  q.status = worst == 1 ? "good" : worst == 2 ? "caution" : "warning";
}

// Status and code move together: 1 with good, 2 with caution, 3 with warning. Missing tests, no
// valid test and duplicate files are settled first; the quality of the selected tests is looked at
// only if none of these applied.
void QAData::moving_bed_qa(const Input& in) {
  MovingBed& q = movingbed;
  q = MovingBed{};
  const std::vector<MovingBedTests>& tests = *in.mb_tests;
  if (tests.empty()) {
    if (in.observed_no_moving_bed) {
      q.status = "caution";
      q.code = 2;
      q.add("Moving-Bed Test: Visually observed no moving bed;", Severity::caution,
            QAModule::moving_bed);
    } else {
      q.status = "warning";
      q.code = 3;
      q.add("MOVING-BED TEST: No moving bed test;", Severity::warning, QAModule::moving_bed);
    }
    check_mbt_settings(in);
    return;
  }
  std::vector<std::string> files, loop_results;
  bool gps_diff = false, gps_disagree = false;
  std::vector<const MovingBedTests*> selected;
  std::size_t user_valid = 0;
  for (const MovingBedTests& m : tests) {
    // A test the user rejected counts in none of the comparisons below, even if it is marked as
    // selected.
    if (!m.user_valid) continue;
    ++user_valid;
    files.push_back(m.transect.file_name);
    if (m.type == mbt::kLoop && m.test_quality != mbt::kErrors)
      loop_results.push_back(m.moving_bed);
    if (!std::isnan(m.gps_percent_mb)) {
      // The two flags are independent. Bottom track 0.5 % and GPS 1.2 % differ by only 0.7 but
      // fall on opposite sides of the 1 % limit, so they disagree; 2 % and 5 % both show a moving
      // bed but differ by more than 2.
      gps_diff = gps_diff || std::abs(m.bt_percent_mb - m.gps_percent_mb) > kBtGpsDifferencePct;
      gps_disagree =
          gps_disagree || (m.bt_percent_mb >= kMovingBedPct) != (m.gps_percent_mb >= kMovingBedPct);
    }
    if (m.selected) selected.push_back(&m);
  }
  if (user_valid == 0) {
    q.status = "warning";
    q.code = 3;
    q.add("MOVING-BED TEST: No valid moving-bed test based on user input;", Severity::warning,
          QAModule::moving_bed);
  } else if (std::set<std::string>(files.begin(), files.end()).size() < files.size()) {
    q.status = "warning";
    q.code = 3;
    q.add("MOVING-BED TEST: Duplicate moving-bed test files marked valid;", Severity::warning,
          QAModule::moving_bed);
  }
  // A code still at 0 means that neither check above has failed the tests.
  if (q.code == 0) {
    // Searches the selected tests only. For an empty selection each search is false, which leads
    // to the last branch, the one for critical errors.
    auto any = [&](auto pred) { return std::any_of(selected.begin(), selected.end(), pred); };
    // The branches go from best to worst, so one good test is enough even if others have warnings.
    if (any([](const MovingBedTests* m) { return m->test_quality == mbt::kGood; })) {
      q.status = "good";
      q.code = 1;
      if (any([](const MovingBedTests* m) { return m->moving_bed == mbt::kYes; })) {
        q.status = "caution";
        q.code = 2;
        q.add("Moving-Bed Test: A moving-bed is present, use GPS or moving-bed correction;",
              Severity::caution, QAModule::moving_bed);
      }
      // Each checked transect needs GGA or VTG data for this to stay true. If they all have it,
      // GPS can serve as the reference and fewer than three stationary tests are not reported.
      bool all_gps = true;
      for (const TransectData& t : *in.transects)
        if (t.checked) all_gps = all_gps && (t.boat_vel.gga_vel || t.boat_vel.vtg_vel);
      if (any([](const MovingBedTests* m) { return m->type == mbt::kStationary; }) &&
          selected.size() < 3 && !all_gps)
        q.add("Moving-Bed Test: Less than 3 stationary tests available for moving-bed correction;",
              Severity::caution, QAModule::moving_bed);
    } else if (any([](const MovingBedTests* m) { return m->test_quality == mbt::kWarnings; })) {
      q.status = "caution";
      q.code = 2;
      q.add(
          "Moving-Bed Test: The moving-bed test(s) has warnings, please review tests to "
          "determine validity;",
          Severity::caution, QAModule::moving_bed);
    } else if (any([](const MovingBedTests* m) { return m->test_quality == mbt::kManual; })) {
      q.status = "warning";
      q.code = 3;
      q.add("MOVING-BED TEST: The user has manually forced the use of some tests;",
            Severity::warning, QAModule::moving_bed);
    } else {
      q.status = "warning";
      q.code = 3;
      q.add("MOVING-BED TEST: The moving-bed test(s) have critical errors and will not be used;",
            Severity::warning, QAModule::moving_bed);
    }
    // Adds the message in any case, but leaves a status that is already a warning as it is.
    auto caution = [&](const char* text) {
      q.add(text, Severity::caution, QAModule::moving_bed);
      if (q.code != 3) {
        q.code = 2;
        q.status = "caution";
      }
    };
    if (std::set<std::string>(loop_results.begin(), loop_results.end()).size() > 1)
      caution(
          "Moving-Bed Test: Results of valid loops are not consistent, review moving-bed tests;");
    if (gps_diff) caution("Moving-Bed Test: Bottom track and GPS results differ by more than 2%.");
    if (gps_disagree) caution("Moving-Bed Test: Bottom track and GPS results do not agree.");
  }
  check_mbt_settings(in);
}

// Checks that the station name and number were entered. Each is tested on its own, so both
// messages can appear together.
void QAData::user_qa(const Input& in) {
  User& q = user;
  q = User{};
  // A text that is absent, empty or made up of spaces, tabs and line breaks counts as not entered.
  auto blank = [](const std::optional<std::string>& s) {
    return !s || s->find_first_not_of(" \t\r\n") == std::string::npos;
  };
  if (blank(in.station_name)) {
    q.status = "caution";
    q.add("Site Info: Station name not entered;", Severity::caution, QAModule::site);
    q.sta_name = true;
  }
  if (blank(in.station_number)) {
    q.status = "caution";
    q.add("Site Info: Station number not entered;", Severity::caution, QAModule::site);
    q.sta_number = true;
  }
}

}  // namespace vadora
