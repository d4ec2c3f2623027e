// The XML summary written beside every saved measurement: site, quality results and texts,
// instrument, processing settings, per-transect results, the measurement's mean discharge,
// uncertainty and properties, and the average cross-section.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <pugixml.hpp>
#include <set>
#include <sstream>

#include "discharge/CrossSectionComp.h"
#include "io/FileAccess.h"
#include "measurement/Measurement.h"
#include "numeric/common_functions.h"
#include "persistence/xml_text.h"
#include "settings/vocabulary.h"

namespace vadora {

namespace {

// NaN and infinity are caught before fmt sees them, so a NaN with its sign bit set still reads
// "nan" and not "-nan". The other values are rounded to `decimals` places: fixed(2.346, 2) gives
// "2.35". Ratios with a zero denominator further down rely on this to come out as text.
std::string fixed(double v, int decimals) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  return fmt::format("{:.{}f}", v, decimals);
}

// Element builders: `type` and `unitsCode` attributes in that (alphabetical) order.
struct Node {
  // A pugixml node is a light handle into the document, so a Node can be copied and passed by
  // value while the copies still write to the same element. The document in xml_summary owns the
  // elements and must outlive them.
  pugi::xml_node node;

  // The new element goes after the existing children, so the order of the calls is the order of
  // the elements in the file.
  Node group(const char* name) { return {node.append_child(name)}; }
  // An empty value still gives an element with its attributes, just without text. A reader can
  // therefore find the name even when there is nothing to report.
  Node text(const char* name, const std::string& value, const char* type = "char",
            const char* units = nullptr) {
    pugi::xml_node n = node.append_child(name);
    n.append_attribute("type") = type;
    if (units) n.append_attribute("unitsCode") = units;
    if (!value.empty()) n.text().set(xml_text(value).c_str());
    return {n};
  }
  // NaN is not left out here: the element is written with the text "nan". Callers that want no
  // element for an unknown value test for NaN before they call.
  void number(const char* name, double v, int decimals, const char* units = nullptr) {
    text(name, fixed(v, decimals), "double", units);
  }
};

// Sample standard deviation over the values that are not NaN, divided by n - 1. For {1, 3} the
// mean is 2, the squared sum 2 and n - 1 is 1, which gives 1.41.
double nan_std(const std::vector<double>& v) {
  const double m = nan_mean(v);
  double s = 0;
  std::size_t n = 0;
  for (double x : v)
    if (!std::isnan(x)) s += (x - m) * (x - m), ++n;
  // With fewer than two usable values the divisor would be zero or wrap around, as n is unsigned,
  // so the result is NaN.
  return n > 1 ? std::sqrt(s / static_cast<double>(n - 1)) : kNaN;
}
std::vector<double> series(const ArrayD& a) { return {a.begin(), a.end()}; }

// The selected series of a sensor; a user value stands for every ensemble.
std::vector<double> selected_series(const SensorStructure<SensorData>& s, std::size_t n) {
  // No selected sensor gives an empty series, which callers must accept as "no values".
  const SensorData* d = s.selected_variant();
  if (!d) return {};
  // A user value is stored once, so it is repeated n times to match a measured series. If n is 0
  // the result is empty even though a user value exists.
  if (s.selected == sensor_source::kUser && d->data.size() == 1)
    return std::vector<double>(n, d->data[0]);
  return series(d->data);
}

// `seconds` counts from the Unix epoch, so 0 gives "01/01/1970 00:00:00". NaN has to be answered
// first because converting it to an integer type is undefined.
std::string utc_text(double seconds) {
  if (std::isnan(seconds)) return "nan";
  // Rounding down rather than towards zero keeps times before 1970 in the right second: -0.5
  // becomes -1, which is 12/31/1969 23:59:59.
  const std::time_t t = static_cast<std::time_t>(std::floor(seconds));
  std::tm tm{};
  // gmtime_r fills the caller's own struct, so no shared static buffer is involved, and the text
  // does not depend on the machine's time zone.
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%m/%d/%Y %H:%M:%S", &tm);
  return buf;
}

// For a manual filter the threshold itself is written in place of the setting's name: 0.25 m/s
// becomes "0.2500", and a manual filter without a value becomes "nan". Any other setting passes
// through unchanged.
std::string filter_text(const std::string& setting, const FilterThreshold& threshold) {
  if (setting == setting::kManual) return fixed(threshold.value_mps.value_or(kNaN), 4);
  return setting;
}

// A negative number stands for automatic beam selection; 3 is written as "3".
std::string beam_filter_text(int setting) { return setting < 0 ? "Auto" : std::to_string(setting); }

// The compass error of an evaluation text: after "Typical Heading Error: <", or after
// ">>> Total error:", digits and points only.
std::string compass_result(const std::vector<PreMeasurement>& evals) {
  // "No" means that no evaluation was made. With several evaluations the last one alone decides.
  if (evals.empty()) return "No";
  const std::string& text = evals.back().data;
  std::string raw;
  // The offset 24 is the length of the searched phrase, so the cut starts right after the "<". Ten
  // characters are enough for the number and keep the rest of the text out. This phrase is tried
  // first, and the other one is used only when it is absent.
  if (const auto p = text.find("Typical Heading Error: <"); p != std::string::npos) {
    raw = text.substr(p + 24, 10);
  } else if (const auto q = text.find(">>> Total error:"); q != std::string::npos) {
    // Here the phrase is 16 characters long, and the 11 characters after it may include padding
    // blanks and a unit, which the loop below drops.
    raw = text.substr(q + 16, 11);
  }
  std::string kept;
  // isdigit is undefined for negative values, which a plain char can have for bytes above 127 such
  // as those of a degree sign, hence the cast.
  for (char c : raw)
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') kept.push_back(c);
  // An evaluation whose error could not be read still counts as done and gives "Yes". A cut of
  // "0.35 deg" leaves "0.35" and gives "Max 0.35".
  return kept.empty() ? "Yes" : "Max " + kept;
}

// Counts matches that do not overlap, also inside longer words: "FAIL" is found once in "FAILED".
// `what` must not be empty, or the search would stay at the same position and never end.
std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
  return n;
}

// Every quality message ordered by level (collection order kept within a level).
std::string quality_messages(const QAData& qa) {
  std::vector<QAMessage> all;
  // The casts give the list one element type, a pointer to the common base. The order in this list
  // decides which message comes first among those of equal severity.
  for (const QACategory* c :
       {static_cast<const QACategory*>(&qa.bt_vel), static_cast<const QACategory*>(&qa.compass),
        static_cast<const QACategory*>(&qa.depths), static_cast<const QACategory*>(&qa.edges),
        &qa.extrapolation, static_cast<const QACategory*>(&qa.gga_vel),
        static_cast<const QACategory*>(&qa.movingbed), &qa.system_tst, &qa.temperature,
        static_cast<const QACategory*>(&qa.transects), static_cast<const QACategory*>(&qa.user),
        static_cast<const QACategory*>(&qa.vtg_vel), static_cast<const QACategory*>(&qa.w_vel)})
    all.insert(all.end(), c->messages.begin(), c->messages.end());
  // Lower severity numbers come first. The sort has to be stable, since a plain std::sort could
  // shuffle messages of the same severity and make the file differ for the same input.
  std::stable_sort(all.begin(), all.end(),
                   [](const QAMessage& a, const QAMessage& b) { return a.severity < b.severity; });
  // The texts are joined without a separator, so any spacing between two messages has to be part
  // of the messages themselves.
  std::string out;
  for (const QAMessage& m : all) out += m.text;
  return out;
}

void moving_bed_group(Node qa, const MovingBedTests& t) {
  Node g = qa.group("MovingBedTest");
  // An exact zero leaves the element empty instead of writing "0.00". NaN does not equal zero and
  // is written as "nan", and a tiny value such as 0.001 is still written as "0.00".
  auto zero_empty = [](double v) { return v == 0.0 ? std::string() : fixed(v, 2); };
  g.text("Filename", t.transect.file_name);
  g.text("TestType", t.type);
  g.number("Duration", t.duration_sec, 2, "sec");
  g.number("PercentInvalidBT", t.percent_invalid_bt, 4);
  g.text("HeadingDifference", zero_empty(t.compass_diff_deg), "double", "deg");
  g.text("MeanFlowDirection", zero_empty(t.flow_dir), "double", "deg");
  g.text("MovingBedDirection", zero_empty(t.mb_dir), "double", "deg");
  g.number("DistanceUpstream", t.dist_us_m, 4, "m");
  g.number("MeanFlowSpeed", t.flow_spd_mps, 4, "mps");
  g.number("MovingBedSpeed", t.mb_spd_mps, 4, "mps");
  g.number("PercentMovingBed", t.percent_mb, 2);
  g.text("TestQuality", t.test_quality);
  g.text("MovingBedPresent", t.moving_bed);
  g.text("UseToCorrect", t.use_2_correct ? "Yes" : "No");
  g.text("UserValid", t.user_valid ? "Yes" : "No");
  if (!t.messages.empty()) {
    std::string m;
    // The separator follows the last message too, so two messages a and b give "a; b; ".
    for (const std::string& s : t.messages) m += s + "; ";
    g.text("Message", m);
  }
}

void qa_group(Node channel, const Measurement& meas) {
  Node qa = channel.group("QA");
  if (meas.system_tst.empty()) {
    qa.text("DiagnosticTestResult", "None");
  } else {
    // Only the latest system test is judged, by how often "FAIL" occurs in its text: two
    // occurrences give "2 Failed", none gives "Pass".
    const std::size_t fails = count_of(meas.system_tst.back().data, "FAIL");
    qa.text("DiagnosticTestResult", fails ? fmt::format("{} Failed", fails) : "Pass");
  }
  qa.text("CompassCalibrationResult", compass_result(meas.compass_eval));
  // The first selected moving-bed test, or the last test.
  std::string type = "None";
  if (!meas.mb_tests.empty()) {
    // The last test's type is the starting value and stays if the loop finds no selected test.
    type = meas.mb_tests.back().type;
    for (const MovingBedTests& t : meas.mb_tests)
      if (t.selected) {
        type = t.type;
        break;
      }
  }
  qa.text("MovingBedTestType", type);
  if (!meas.mb_tests.empty()) {
    // Among the selected tests one "Yes" outweighs everything and ends the search. "No" needs a
    // selected test that says so and none that says yes. Selected tests No, Yes give "Yes"; no
    // selected test leaves "Unknown".
    std::string result = "Unknown";
    for (const MovingBedTests& t : meas.mb_tests) {
      if (!t.selected) continue;
      if (t.moving_bed == mbt::kYes) {
        result = "Yes";
        break;
      }
      if (t.moving_bed == mbt::kNo) result = "No";
    }
    qa.text("MovingBedTestResult", result);
  }
  // Unlike the result above, the full text takes in every system test, in stored order and without
  // separators.
  if (!meas.system_tst.empty()) {
    std::string all;
    for (const PreMeasurement& p : meas.system_tst) all += p.data;
    qa.group("DiagnosticTest").text("Text", all);
  }
  // The first transect stands for the whole measurement. The emptiness test must come first, as
  // front() on an empty vector is undefined.
  const bool sontek =
      !meas.transects.empty() && meas.transects.front().adcp.manufacturer == source::kSonTek;
  std::string cal;
  // Calibrations come before evaluations, and both end up in the one CompassCalibration element.
  for (const auto* list : {&meas.compass_cal, &meas.compass_eval})
    for (const PreMeasurement& p : *list) {
      if (sontek) {
        // For this manufacturer whatever precedes "CAL_TIME" is cut away. A text without that mark
        // is kept whole, so no calibration is lost.
        const auto at = p.data.find("CAL_TIME");
        cal += at == std::string::npos ? p.data : p.data.substr(at);
      } else {
        cal += p.data;
      }
    }
  if (!cal.empty()) qa.group("CompassCalibration").text("Text", cal);
  for (const MovingBedTests& t : meas.mb_tests) moving_bed_group(qa, t);

  Node temp = qa.group("TemperatureCheck");
  // NaN marks a temperature that was not entered, and its element is then left out rather than
  // written as "nan".
  if (!std::isnan(meas.ext_temp_chk.user))
    temp.number("VerificationTemperature", meas.ext_temp_chk.user, 2, "degC");
  if (!std::isnan(meas.ext_temp_chk.adcp))
    temp.number("InstrumentTemperature", meas.ext_temp_chk.adcp, 2, "degC");
  // Starting from NaN lets the first valid value set both ends of the range. Values from 12.1 to
  // 12.6 give a change of 0.50. Without any valid value the difference stays NaN and is written as
  // "nan". All transects count here, not just the checked ones.
  double lo = kNaN, hi = kNaN;
  for (const TransectData& t : meas.transects)
    for (double v :
         selected_series(t.sensors.temperature_deg_c, t.date_time.ens_duration_sec.size())) {
      if (std::isnan(v)) continue;
      lo = std::isnan(lo) ? v : std::min(lo, v);
      hi = std::isnan(hi) ? v : std::max(hi, v);
    }
  temp.number("TemperatureChange", hi - lo, 2, "degC");
  if (meas.qa) {
    const std::string messages = quality_messages(*meas.qa);
    if (!messages.empty()) qa.text("Vadora_Message", messages);
  }
}

void instrument_group(Node channel, const Measurement& meas, const TransectData& first) {
  Node g = channel.group("Instrument");
  const InstrumentData& a = first.adcp;
  g.text("Manufacturer", a.manufacturer);
  g.text("Model", a.model);
  g.text("SerialNumber", a.serial_num);
  g.text("FirmwareVersion", a.firmware);
  // A set keeps each frequency once, so four beams at the same frequency count as one value and
  // are written as that number. Two different frequencies give "Multi", and none known gives
  // "nan".
  std::set<double> freqs;
  for (double f : a.frequency_khz)
    if (!std::isnan(f)) freqs.insert(f);
  g.text("Frequency",
         freqs.size() == 1 ? fmt::format("{}", *freqs.begin())
         : freqs.empty()   ? "nan"
                           : "Multi",
         "char", "kHz");
  g.number("BeamAngle", a.beam_angle_deg, 1, "deg");
  // The blanking distance is averaged over all transects, while the other instrument data come
  // from the one passed as `first`.
  std::vector<double> blank;
  for (const TransectData& t : meas.transects) blank.push_back(t.w_vel.blanking_distance_m);
  double b = nan_mean(blank);
  const double excluded = first.w_vel.excluded_dist_m;
  // The larger of the mean blanking and the excluded distance is reported: 0.25 m and 0.16 m give
  // 0.2500. If the excluded distance is NaN the comparison is false and the mean stays.
  if (std::isnan(b) || excluded > b) b = excluded;
  g.number("BlankingDistance", b, 4, "m");
  if (!a.configuration_commands.empty()) {
    std::string commands;
    for (const std::string& c : a.configuration_commands) commands += c + "  ";
    g.text("InstrumentConfiguration", commands);
  }
}

// A value common to the checked transects, or "Varies".
template <class F>
std::string common(const Measurement& meas, F value) {
  // The values are compared as text, so the precision chosen by `value` decides what counts as
  // equal. With no checked transects the set is empty and the result is "Varies". The indices are
  // not range checked and must lie within meas.transects.
  std::set<std::string> seen;
  for (std::size_t i : meas.checked_transect_idx) seen.insert(value(meas.transects[i]));
  return seen.size() == 1 ? *seen.begin() : "Varies";
}

// Most settings are read from `first` alone and taken to stand for the measurement. Draft, edge
// types and coefficients, temperature source, salinity and speed of sound are compared across the
// checked transects instead.
void processing_group(Node channel, const Measurement& meas, const TransectData& first,
                      const std::string& version) {
  Node g = channel.group("Processing");
  g.text("SoftwareVersion", version);
  g.text("Type", meas.processing);
  g.text("AreaComputationMethod", "Parallel");

  Node nav = g.group("Navigation");
  const BoatData* boat = first.boat_vel.selected_data();
  // Any reference other than bottom track is treated as GPS. This decides below which filters
  // carry a value.
  const bool gps_ref = first.boat_vel.selected != boat_ref::kBT;
  nav.text("Reference", first.w_vel.nav_ref);
  nav.text("CompositeTrack", first.boat_vel.composite);
  // The variation is taken from the internal compass whichever heading source is selected; without
  // an internal compass it is written as "nan".
  const HeadingData* heading =
      first.sensors.heading_deg.internal ? &*first.sensors.heading_deg.internal : nullptr;
  nav.number("MagneticVariation", heading ? heading->mag_var_deg : kNaN, 2, "deg");
  // Without data for the selected reference the boat filters are left out altogether, while the
  // reference and composite setting above are still written.
  if (boat) {
    nav.text("BeamFilter", beam_filter_text(boat->beam_filter));
    // With a GPS reference the two velocity filter elements remain but are empty, so the element
    // list is the same for both kinds of reference.
    nav.text("ErrorVelocityFilter",
             gps_ref ? "" : filter_text(boat->d_filter, boat->d_filter_thresholds), "char", "mps");
    nav.text("VerticalVelocityFilter",
             gps_ref ? "" : filter_text(boat->w_filter, boat->w_filter_thresholds), "char", "mps");
    nav.text("UseMeasurementThresholds", boat->use_measurement_thresholds ? "Yes" : "No");
    nav.text("OtherFilter", boat->smooth_filter);
    // Fix quality and altitude filters are written for GGA alone; the HDOP filters below are
    // written for every GPS reference.
    if (first.boat_vel.selected == boat_ref::kGGA) {
      nav.text("GPSDifferentialQualityFilter", fmt::format("{}", boat->gps_diff_qual_filter));
      nav.text("GPSAltitudeFilter",
               boat->gps_altitude_filter == setting::kManual
                   ? fmt::format("{}", boat->gps_altitude_filter_change)
                   : boat->gps_altitude_filter,
               "char", "m");
    }
    if (gps_ref) {
      // One setting governs both HDOP limits. When it is manual, each element shows its own limit;
      // otherwise both show the same setting text.
      const bool manual = boat->gps_HDOP_filter == setting::kManual;
      nav.text("HDOPChangeFilter",
               manual ? fixed(boat->gps_HDOP_filter_change, 2) : boat->gps_HDOP_filter);
      nav.text("HDOPThresholdFilter",
               manual ? fixed(boat->gps_HDOP_filter_max, 2) : boat->gps_HDOP_filter);
    }
    nav.text("InterpolationType", boat->interpolate);
  }

  Node depth = g.group("Depth");
  const DepthData* dd = first.depths.selected_data();
  const std::string& sel = first.depths.selected;
  // Anything that is neither the vertical beam nor the depth sounder is reported as "BT".
  depth.text("Reference", sel == depth_ref::kVB ? "VB" : sel == depth_ref::kDS ? "DS" : "BT");
  depth.text("CompositeDepth", first.depths.composite);
  depth.number("ADCPDepth", dd ? dd->draft_use_m : kNaN, 4, "m");
  // Drafts are compared as exact doubles, without a tolerance. Transects without selected depths
  // are skipped, so no draft at all also counts as consistent.
  std::set<double> drafts;
  for (std::size_t i : meas.checked_transect_idx)
    if (const DepthData* d = meas.transects[i].depths.selected_data())
      drafts.insert(d->draft_use_m);
  depth.text("ADCPDepthConsistent", drafts.size() <= 1 ? "Yes" : "No", "boolean");
  depth.text("FilterType", dd ? dd->filter_type : "");
  depth.text("InterpolationType", dd ? dd->interp_type : "");
  depth.text("AveragingMethod", dd ? dd->avg_method : "");
  depth.text("ValidDataMethod", dd ? dd->valid_data_method : "");

  Node wt = g.group("WaterTrack");
  const WaterData& w = first.w_vel;
  wt.number("ExcludedDistance", w.excluded_dist_m, 4, "m");
  wt.text("BeamFilter", beam_filter_text(w.beam_filter));
  wt.text("ErrorVelocityFilter", filter_text(w.d_filter, w.d_filter_thresholds), "char", "mps");
  wt.text("VerticalVelocityFilter", filter_text(w.w_filter, w.w_filter_thresholds), "char", "mps");
  wt.text("UseMeasurementThresholds", w.use_measurement_thresholds ? "Yes" : "No");
  wt.text("OtherFilter", w.smooth_filter);
  wt.text("SNRFilter", w.snr_filter);
  wt.text("CellInterpolation", w.interpolate_cells);
  wt.text("EnsembleInterpolation", w.interpolate_ens);

  Node edge = g.group("Edge");
  edge.text("RectangularEdgeMethod", first.edges.rec_edge_method);
  edge.text("VelocityMethod", first.edges.vel_method);
  for (Bank side : {Bank::left, Bank::right}) {
    const bool left = side == Bank::left;
    auto edge_of = [&](const TransectData& t) -> const EdgeData& { return t.edges.of(side); };
    const std::string type = common(meas, [&](const TransectData& t) { return edge_of(t).type; });
    std::string coef = "N/A";
    // A coefficient has meaning only if the checked transects share one edge type and that type is
    // not a user discharge; otherwise "N/A" stays. The coefficients are compared after rounding,
    // so 0.35351 and 0.35354 both read "0.3535" and count as equal, while a real difference gives
    // "Varies".
    if (type != edge_type::kUserQ && type != edge_type::kVaries)
      coef =
          common(meas, [&](const TransectData& t) { return fixed(QComp::edge_coef(side, t), 4); });
    edge.text(left ? "LeftType" : "RightType", type);
    edge.text(left ? "LeftEdgeCoefficient" : "RightEdgeCoefficient", coef);
  }

  Node ex = g.group("Extrapolation");
  ex.text("TopMethod", first.extrap.top_method);
  ex.text("BottomMethod", first.extrap.bot_method);
  ex.number("Exponent", first.extrap.exponent, 4);
  ex.text("UseWeighted", meas.extrap_fit && meas.extrap_fit->use_weighted ? "Yes" : "No");

  Node sensor = g.group("Sensor");
  sensor.text("TemperatureSource", common(meas, [](const TransectData& t) {
                return t.sensors.temperature_deg_c.selected;
              }));
  // Every ensemble of every checked transect is rounded to one decimal before the comparison, so
  // 0.04 and 0.0 agree as "0.0". If there are no values the result is "Varies".
  std::set<std::string> salinities;
  for (std::size_t i : meas.checked_transect_idx) {
    const TransectData& t = meas.transects[i];
    for (double v : selected_series(t.sensors.salinity_ppt, t.date_time.ens_duration_sec.size()))
      salinities.insert(fixed(v, 1));
  }
  sensor.text("Salinity", salinities.size() == 1 ? *salinities.begin() : "Varies", "char", "ppt");
  sensor.text("SpeedofSound",
              common(meas,
                     [](const TransectData& t) {
                       // The internal source is renamed before the comparison, so the text in the
                       // file is "ADCP" while the other sources keep their own names.
                       const std::string& s = t.sensors.speed_of_sound_mps.selected;
                       return s == sensor_source::kInternal ? std::string("ADCP") : s;
                     }),
              "char", "mps");
}

void transect_group(Node channel, const Measurement& meas, std::size_t i,
                    const std::map<std::string, std::vector<double>>& props) {
  const TransectData& t = meas.transects[i];
  // at() throws when the transect has no computed discharge. xml_summary therefore tests the index
  // against discharge.size() before it calls this.
  const QComp& q = meas.discharge.at(i);
  Node g = channel.group("Transect");
  g.text("Filename", t.file_name);
  g.text("StartDateTime", utc_text(t.date_time.start_serial_time));
  g.text("EndDateTime", utc_text(t.date_time.end_serial_time));
  Node d = g.group("Discharge");
  d.number("Top", q.top, 5, "cms");
  d.number("Middle", q.middle, 5, "cms");
  d.number("Bottom", q.bottom, 5, "cms");
  d.number("Left", q.left, 5, "cms");
  d.number("Right", q.right, 5, "cms");
  d.number("Total", q.total, 5, "cms");
  // The change that the moving-bed correction made to the total, in percent: 105 against an
  // uncorrected 100 gives 5.00. A zero uncorrected total gives "nan" or "inf" as text, not a
  // failure.
  d.number("MovingBedPercentCorrection", (q.total / q.total_uncorrected - 1.0) * 100.0, 2);

  Node e = g.group("Edge");
  e.text("StartEdge", t.start_edge);
  e.text("RectangularEdgeMethod", t.edges.rec_edge_method);
  e.text("VelocityMethod", t.edges.vel_method);
  for (Bank side : {Bank::left, Bank::right}) {
    const bool left = side == Bank::left;
    const EdgeData& ed = t.edges.of(side);
    e.text(left ? "LeftType" : "RightType", ed.type);
    // An edge with a user discharge has no coefficient, so its element is empty here, where the
    // Processing group writes "N/A".
    e.text(left ? "LeftEdgeCoefficient" : "RightEdgeCoefficient",
           ed.type == edge_type::kUserQ ? "" : fixed(QComp::edge_coef(side, t), 4), "double");
    e.number(left ? "LeftDistance" : "RightDistance", ed.distance_m, 4, "m");
    e.number(left ? "LeftNumberEnsembles" : "RightNumberEnsembles", ed.number_ensembles, 0);
  }

  // The ensemble count is needed to spread a single user value over the transect in
  // selected_series.
  const std::size_t n = t.date_time.ens_duration_sec.size();
  Node s = g.group("Sensor");
  s.text("TemperatureSource", t.sensors.temperature_deg_c.selected);
  s.number("MeanTemperature", nan_mean(selected_series(t.sensors.temperature_deg_c, n)), 2, "degC");
  s.number("MeanSalinity", nan_mean(selected_series(t.sensors.salinity_ppt, n)), 0, "ppt");
  const SensorData* sos = t.sensors.speed_of_sound_mps.selected_variant();
  s.text("SpeedofSoundSource", sos ? sos->source : "");
  s.number("SpeedofSound", nan_mean(selected_series(t.sensors.speed_of_sound_mps, n)), 4, "mps");

  Node o = g.group("Other");
  // The property columns hold transect i in row i. A missing column or a short one gives NaN, so
  // the element is still written, as "nan".
  auto prop = [&](const char* key) {
    const auto it = props.find(key);
    return it != props.end() && i < it->second.size() ? it->second[i] : kNaN;
  };
  o.number("Duration", t.date_time.transect_duration_sec, 2, "sec");
  o.number("Width", prop("width"), 4, "m");
  o.number("Area", prop("area"), 4, "sqm");
  o.number("MeanBoatSpeed", prop("avg_boat_speed"), 4, "mps");
  o.number("QoverA", prop("avg_water_speed"), 4, "mps");
  o.number("CourseMadeGood", prop("avg_boat_course"), 2, "deg");
  o.number("MeanFlowDirection", prop("avg_water_dir"), 2, "deg");
  // The second dimension of the velocity array runs over the ensembles, the first over the depth
  // cells.
  o.text("NumberofEnsembles", std::to_string(t.w_vel.u_mps.dim(1)), "integer");
  const TransectData::RawValid raw = TransectData::raw_valid_data(t);
  const double valid_cells =
      static_cast<double>(std::count(raw.cells.begin(), raw.cells.end(), true));
  // Validity is measured against the cells above the side lobe limit, not against the whole array:
  // 950 valid cells of 1000 give 5.00 percent invalid. If no cell lies above the limit, the
  // division yields a non-finite value that is written as text.
  const double above = static_cast<double>(
      std::count(t.w_vel.cells_above_sl.begin(), t.w_vel.cells_above_sl.end(), true));
  o.number("PercentInvalidBins", (1.0 - valid_cells / above) * 100.0, 2);
  const double valid_ens =
      static_cast<double>(std::count(raw.ensembles.begin(), raw.ensembles.end(), true));
  o.number("PercentInvalidEns",
           (1.0 - valid_ens / static_cast<double>(raw.ensembles.size())) * 100.0, 2);
  const SensorData* pitch = t.sensors.pitch_deg.selected_variant();
  const SensorData* roll = t.sensors.roll_deg.selected_variant();
  const std::vector<double> p = pitch ? series(pitch->data) : std::vector<double>{};
  const std::vector<double> r = roll ? series(roll->data) : std::vector<double>{};
  o.number("MeanPitch", nan_mean(p), 2, "deg");
  o.number("MeanRoll", nan_mean(r), 2, "deg");
  o.number("PitchStdDev", nan_std(p), 2, "deg");
  o.number("RollStdDev", nan_std(r), 2, "deg");
  const DepthData* dd = t.depths.selected_data();
  o.number("ADCPDepth", dd ? dd->draft_use_m : kNaN, 4, "m");
}

// The Oursin model's measurement uncertainties (automatic and with the user's values) and its
// advanced settings; every value only when known, the "computed" defaults as text.
void oursin_group(Node summary, const Oursin& o) {
  Node g = summary.group("OursinUncertainty");
  // Pairs of element name and table column. The list serves both the automatic and the user table,
  // so an entry added here appears in both.
  const std::pair<const char*, const char*> components[] = {
      {"System", "u_syst"},      {"Compass", "u_compass"},    {"MovingBed", "u_movbed"},
      {"Ensembles", "u_ens"},    {"Measured", "u_meas"},      {"Top", "u_top"},
      {"Bottom", "u_bot"},       {"Left", "u_left"},          {"Right", "u_right"},
      {"InvalidBoat", "u_boat"}, {"InvalidDepth", "u_depth"}, {"InvalidWater", "u_water"},
      {"COV", "u_cov"},          {"AutoTotal95", "total_95"}};
  for (const auto& [name, col] : components) {
    // Row 0 holds the measurement's values. The caller makes sure that the table has a row before
    // it calls this function.
    const double v = o.u_measurement.at(0, col);
    if (!std::isnan(v)) g.number(name, v, 2);
  }
  // A key that is absent gives NaN, so "not stored" and "stored as NaN" are treated alike by the
  // loops below.
  auto setting = [](const std::map<std::string, double>& m, const std::string& key) {
    const auto it = m.find(key);
    return it == m.end() ? kNaN : it->second;
  };
  // These settings are written in any case, since a NaN here means that the model derives the
  // value itself. The word "computed" then takes the number's place and the element gets type
  // "char".
  const std::pair<const char*, const char*> always[] = {
      {"ExtrapPPMin", "exp_pp_min"},    {"ExtrapPPMax", "exp_pp_max"},
      {"ExtrapNSMin", "exp_ns_min"},    {"ExtrapNSMax", "exp_ns_max"},
      {"DraftErrorm", "draft_error_m"}, {"GGABoatVelErrormps", "gga_boat_mps"}};
  for (const auto& [name, key] : always) {
    const double v = setting(o.default_advanced_settings, key);
    if (std::isnan(v))
      g.text(name, "computed");
    else
      g.number(name, v, 2);
  }
  const std::pair<const char*, const char*> defaults[] = {
      {"BinErrorPer", "dzi_prct"},
      {"REdgeDistErrorPer", "right_edge_dist_prct"},
      {"LEdgeDistErrorPer", "left_edge_dist_prct"},
      {"VTGBoatVelErrormps", "vtg_boat_mps"},
      {"CompassErrordeg", "compass_error_deg"},
      {"BayesCOVPriorper", "cov_prior"},
      {"BayesCOVPriorUncertaintyper", "cov_prior_u"}};
  for (const auto& [name, key] : defaults) {
    const double v = setting(o.default_advanced_settings, key);
    if (!std::isnan(v)) g.number(name, v, 2);
  }
  // The user table may be empty, and reading row 0 must then be avoided. The joined name is a
  // temporary that lives until the end of the call, which is long enough for c_str().
  if (!o.u_measurement_user.rows.empty())
    for (const auto& [name, col] : components) {
      const double v = o.u_measurement_user.at(0, col);
      if (!std::isnan(v)) g.number((std::string(name) + "User").c_str(), v, 2);
    }
  // These names are spelled out because they cannot be built by adding "User" to the ones above:
  // "BinErrorPer" has a capital P and "BinErrorperUser" a small one. XML names are case sensitive,
  // so the spelling matters to readers of the file.
  const std::pair<const char*, const char*> user[] = {
      {"ExtrapPPMinUser", "exp_pp_min_user"},
      {"ExtrapPPMaxUser", "exp_pp_max_user"},
      {"ExtrapNSMinUser", "exp_ns_min_user"},
      {"ExtrapNSMaxUser", "exp_ns_max_user"},
      {"DraftErrormUser", "draft_error_m_user"},
      {"BinErrorperUser", "dzi_prct_user"},
      {"REdgeDistErrorperUser", "right_edge_dist_prct_user"},
      {"LEdgeDistErrorperUser", "left_edge_dist_prct_user"},
      {"GGABoatVelErrormpsUser", "gga_boat_mps_user"},
      {"VTGBoatVelErrormpsUser", "vtg_boat_mps_user"},
      {"CompassErrordegUser", "compass_error_deg_user"},
      {"BayesCOVPriorperUser", "cov_prior_user"},
      {"BayesCOVPriorUncertaintyperUser", "cov_prior_u_user"}};
  for (const auto& [name, key] : user) {
    const double v = setting(o.user_advanced_settings, key);
    if (!std::isnan(v)) g.number(name, v, 2);
  }
}

void summary_group(Node channel, const Measurement& meas,
                   const std::map<std::string, std::vector<double>>& props) {
  Node g = channel.group("ChannelSummary");
  const auto means = Measurement::mean_discharges(meas);
  // A mean that is not in the map becomes NaN, and the sums and ratios built on it turn into "nan"
  // as well.
  auto mean = [&](const char* key) {
    const auto it = means.find(key);
    return it != means.end() ? it->second : kNaN;
  };
  Node d = g.group("Discharge");
  d.number("Top", mean("top_mean"), 5, "cms");
  d.number("Middle", mean("mid_mean"), 5, "cms");
  d.number("Bottom", mean("bot_mean"), 5, "cms");
  d.number("Left", mean("left_mean"), 5, "cms");
  d.number("Right", mean("right_mean"), 5, "cms");
  d.number("Total", mean("total_mean"), 5, "cms");
  // The correction is the ratio of the two mean totals, which is not the same as the mean of the
  // transects' percentages.
  d.number("MovingBedPercentCorrection",
           (mean("total_mean") / mean("uncorrected_mean") - 1.0) * 100.0, 2);

  if (meas.uncertainty) {
    const Uncertainty& u = *meas.uncertainty;
    Node un = g.group("Uncertainty");
    // COV, random and total uncertainty are left out when unknown; the other components are
    // written even if they are NaN.
    if (!std::isnan(u.cov)) un.number("COV", u.cov, 1);
    if (!std::isnan(u.cov_95)) un.number("AutoRandom", u.cov_95, 1);
    un.number("AutoInvalidData", u.invalid_95, 1);
    un.number("AutoEdge", u.edges_95, 1);
    un.number("AutoExtrapolation", u.extrapolation_95, 1);
    un.number("AutoMovingBed", u.moving_bed_95, 1);
    un.number("AutoSystematic", u.systematic, 1);
    if (!std::isnan(u.total_95)) un.number("AutoTotal", u.total_95, 1);
    // A value the user entered, 0 included, replaces the automatic one.
    const std::pair<const char*, const std::optional<double>*> user[] = {
        {"UserRandom", &u.cov_95_user},           {"UserInvalidData", &u.invalid_95_user},
        {"UserEdge", &u.edges_95_user},           {"UserExtrapolation", &u.extrapolation_95_user},
        {"UserMovingBed", &u.moving_bed_95_user}, {"UserSystematic", &u.systematic_user}};
    // The outer dereference reaches the optional and the second its number, so the test for
    // presence must come first. Components the user did not touch get no "User" element.
    for (const auto& [name, value] : user)
      if (*value && !std::isnan(**value)) un.number(name, **value, 1);
    // The total is a plain double and not an optional, so NaN alone tells that there is none.
    if (!std::isnan(u.total_95_user)) un.number("UserTotal", u.total_95_user, 1);
    // Presence is tested, not the value: a user 0 against an automatic 2.5 gives 0.0. A NaN from
    // the user counts as no entry.
    auto pick = [](const std::optional<double>& user_value, double automatic) {
      return user_value && !std::isnan(*user_value) ? *user_value : automatic;
    };
    const double random = pick(u.cov_95_user, u.cov_95);
    if (!std::isnan(random)) un.number("Random", random, 1);
    un.number("InvalidData", pick(u.invalid_95_user, u.invalid_95), 1);
    un.number("Edge", pick(u.edges_95_user, u.edges_95), 1);
    un.number("Extrapolation", pick(u.extrapolation_95_user, u.extrapolation_95), 1);
    un.number("MovingBed", pick(u.moving_bed_95_user, u.moving_bed_95), 1);
    un.number("Systematic", pick(u.systematic_user, u.systematic), 1);
    if (!std::isnan(u.total_95_user)) un.number("Total", u.total_95_user, 1);
  }

  // The row test protects oursin_group, which reads row 0 without asking.
  if (meas.oursin && !meas.oursin->u_measurement.rows.empty()) oursin_group(g, *meas.oursin);

  // The property columns have one more row than there are transects: rows 0 to n - 1 belong to the
  // transects and row n to the measurement as a whole. With six transects that is row 6.
  const std::size_t n = meas.transects.size();
  auto row = [&](const char* key) {
    const auto it = props.find(key);
    return it != props.end() && n < it->second.size() ? it->second[n] : kNaN;
  };
  Node o = g.group("Other");
  o.number("MeanWidth", row("width"), 4, "m");
  if (!std::isnan(row("width_cov"))) o.number("WidthCOV", row("width_cov"), 4);
  o.number("MeanArea", row("area"), 4, "sqm");
  if (!std::isnan(row("area_cov"))) o.number("AreaCOV", row("area_cov"), 2);
  o.number("MeanBoatSpeed", row("avg_boat_speed"), 4, "mps");
  o.number("MeanQoverA", row("avg_water_speed"), 4, "mps");
  // The course of the last transect: a measurement has no single course made good.
  const auto course = props.find("avg_boat_course");
  o.number("MeanCourseMadeGood",
           course != props.end() && !course->second.empty() ? course->second.back() : kNaN, 2,
           "deg");
  o.number("MeanFlowDirection", row("avg_water_dir"), 2, "deg");
  o.number("MeanDepth", row("avg_depth"), 4, "m");
  o.number("MaximumDepth", row("max_depth"), 4, "m");
  o.number("MaximumWaterSpeed", row("max_water_speed"), 4, "mps");
  o.text("NumberofTransects", std::to_string(meas.checked_transect_idx.size()), "integer");
  // Only checked transects add to the duration, in line with the transect count above.
  double duration = 0;
  for (std::size_t i : meas.checked_transect_idx)
    duration += meas.transects[i].date_time.transect_duration_sec;
  o.number("Duration", duration, 2, "sec");
  // The percentages are shares of the mean total: a left edge of 2 with a total of 50 gives 4.00.
  // A zero total gives "nan" or "inf".
  const double total = mean("total_mean");
  o.number("LeftQPer", 100.0 * mean("left_mean") / total, 2);
  o.number("RightQPer", 100.0 * mean("right_mean") / total, 2);
  o.number("InvalidCellsQPer", 100.0 * mean("int_cells_mean") / total, 2);
  o.number("InvalidEnsQPer", 100.0 * mean("int_ensembles_mean") / total, 2);
  o.text("UserRating", meas.user_rating.empty() ? "Not Rated" : meas.user_rating);
  // Both the fit and its sensitivity result can be absent, and they have to be tested in this
  // order.
  o.number("DischargePPDefault",
           meas.extrap_fit && meas.extrap_fit->q_sensitivity
               ? meas.extrap_fit->q_sensitivity->q_pp_mean
               : kNaN,
           2);
}

// Without a precision fmt writes the fewest digits that read back to the same double. Coordinates
// use this because a fixed number of decimals could shift the position.
std::string shortest(double v) { return std::isnan(v) ? "nan" : fmt::format("{}", v); }

void cross_section_group(Node channel, const Measurement& meas) {
  const CrossSectionComp xs(meas.transects);
  Node g = channel.group("CrossSectionSurvey");
  // The CrossSectionSurvey element already exists at this point, so without a section it stays in
  // the file as an empty element.
  if (xs.cross_section.empty()) return;
  // The last entry is the average section; the entries before it are not written.
  const ArrayD& avg = xs.cross_section.back();
  for (std::size_t r = 0; r < avg.dim(0); ++r) {
    Node p = g.group("MeasurementPoints");
    p.text("TableRow", std::to_string(r), "integer");
    // The section is held in northing and easting, so each point is converted back to geographic
    // coordinates for the file.
    const auto [lat, lon] =
        xs.to_lat_lon(avg(r, CrossSectionComp::kNorthing), avg(r, CrossSectionComp::kEasting));
    // One entry per quantity of the point. `metres` decides about the unitsCode attribute, which
    // the two angles do not get. Distances are rounded to three decimals, which is a millimetre.
    const struct {
      const char* name;
      const char* units;
      std::string value;
      bool metres;
    } rows[] = {
        {"Latitude", "Degrees", shortest(lat), false},
        {"Longitude", "Degrees", shortest(lon), false},
        {"Distance", "Meters", fixed(avg(r, CrossSectionComp::kStation), 3), true},
        {"Distance X", "Meters", fixed(avg(r, CrossSectionComp::kX), 3), true},
        {"Distance Y", "Meters", fixed(avg(r, CrossSectionComp::kY), 3), true},
        {"Depth", "Meters", fixed(avg(r, CrossSectionComp::kDepth), 3), true},
    };
    for (const auto& row : rows) {
      Node m = p.group("Measurements");
      Node param = m.group("Sensor").group("SensorType").group("Parameter");
      // Name and Units are added through the raw node because they carry no type attribute. Their
      // texts are literals from the table above, so they do not need xml_text.
      param.node.append_child("Name").text().set(row.name);
      param.node.append_child("Units").text().set(row.units);
      m.text("Value", row.value, "double", row.metres ? "m" : nullptr);
    }
  }
}

}  // namespace

std::string Measurement::xml_summary(const std::string& version,
                                     const std::string& file_stem) const {
  pugi::xml_document doc;
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "utf-8";
  // The stylesheet instruction has to stand between the declaration and the root element, so it is
  // appended before Channel is created.
  doc.append_child(pugi::node_pi).set_name("xml-stylesheet");
  doc.last_child().set_value("type= \"text/xsl\" href=\"VadoraStylesheet.xsl\"");
  Node channel{doc.append_child("Channel")};
  channel.node.append_attribute("VadoraFilename") = xml_text(file_stem).c_str();
  channel.node.append_attribute("VadoraVersion") = xml_text(version).c_str();

  if (!station_name.empty() || !station_number.empty()) {
    Node site = channel.group("SiteInformation");
    if (!station_name.empty()) site.text("StationName", station_name);
    // The identifier is written even if it is empty, as long as the station has a name.
    site.text("SiteID", station_number);
  }
  qa_group(channel, *this);
  // The first checked transect supplies the settings; if none is checked, transect 0 does. With no
  // transects at all the test below fails, and the Instrument and Processing groups are left out.
  const std::size_t first_idx = checked_transect_idx.empty() ? 0 : checked_transect_idx.front();
  if (first_idx < transects.size()) {
    const TransectData& first = transects[first_idx];
    instrument_group(channel, *this, first);
    processing_group(channel, *this, first, version);
  }
  // Computed once and shared: the transect groups read their own rows and the summary reads the
  // row after them.
  const auto props = compute_measurement_properties(*this);
  // A checked transect without a computed discharge is skipped, which keeps at() in transect_group
  // from throwing.
  for (std::size_t i : checked_transect_idx)
    if (i < discharge.size()) transect_group(channel, *this, i, props);
  summary_group(channel, *this, props);
  if (comments.size() > 1) {
    std::string all;
    // Taken by value, so that replacing the line breaks leaves the stored comment as it is.
    for (std::string c : comments) {
      // Each line break becomes the four characters " |||", and the search resumes behind them. A
      // comment "a", line break, "b" is written as "a |||b |||".
      for (auto p = c.find('\n'); p != std::string::npos; p = c.find('\n', p + 4))
        c.replace(p, 1, " |||");
      all += c + " |||";
    }
    channel.text("UserComment", all);
  }
  if (export_xs) cross_section_group(channel, *this);

  std::ostringstream out;
  // pugixml adds a default declaration only if the document has none, so the one appended above is
  // the only one. Its encoding attribute has to agree with the encoding passed here.
  doc.save(out, "\t", pugi::format_indent, pugi::encoding_utf8);
  return out.str();
}

void Measurement::xml_output(const std::string& version,
                             const std::filesystem::path& file_name) const {
  std::string stem = file_name.filename().string();
  // The last four characters are cut whatever they are, on the assumption of an extension such as
  // ".xml": "river.xml" gives "river". A name of four characters or fewer gives an empty stem.
  stem = stem.size() > 4 ? stem.substr(0, stem.size() - 4) : std::string();
  // The whole text is built before the writing starts, so an exception in xml_summary leaves an
  // existing file untouched.
  write_file_atomically(file_name, xml_summary(version, stem));
}

}  // namespace vadora
