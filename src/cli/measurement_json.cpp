/*
 * Turns a processed measurement into a nlohmann::json tree. measurement_json drives the work: it
 * writes one entry per transect, gathers the mean discharge on the way, then hands the
 * extrapolation, settings, uncertainty, QA and simulation results to a builder each. Computed
 * figures such as discharges and percentages pass through number_or_null, so a value that isn't
 * finite becomes null in the tree. The builders read their input by const reference, share no
 * state and return a new value.
 */
#include "measurement_json.h"

#include <cmath>

namespace vadora::cli {

using nlohmann::json;

// JSON has no spelling for NaN or infinity, so both become null in the tree itself, and code that
// inspects the tree before it is printed sees the null too. 0.0 is finite and stays a number.
json number_or_null(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

namespace {

// An unset value and a set but non-finite one both come out as null, so a reader can't tell them
// apart.
json optional_number(const std::optional<double>& v) {
  return v ? number_or_null(*v) : json(nullptr);
}

json threshold_json(const FilterThreshold& t) {
  // A non-empty by_class table wins over value_mps, which is then left out of the output. Each
  // class maps to a two-element array, upper limit first: limits of 0.5 and NaN give [0.5, null].
  // With no classes the result is the single value or null, so readers must accept an object, a
  // number or null.
  if (!t.by_class.empty()) {
    json table = json::object();
    for (const auto& [k, l] : t.by_class)
      table[k] = {number_or_null(l.upper_mps), number_or_null(l.lower_mps)};
    return table;
  }
  return optional_number(t.value_mps);
}

// These overloads let settings_json convert a setting by its static type. They must stay above the
// optional template: for types such as double, name lookup inside a template finds only overloads
// declared before it. Don't pass a string literal, since a pointer converts to bool in preference
// to std::string.
json to_json_value(const std::string& v) { return v; }
json to_json_value(int v) { return v; }
json to_json_value(double v) { return number_or_null(v); }
json to_json_value(bool v) { return v; }
json to_json_value(const FilterThreshold& v) { return threshold_json(v); }
template <class T>
json to_json_value(const std::optional<T>& v) {
  // The inner call picks the overload for T, so a set optional holding NaN still ends as null.
  return v ? to_json_value(*v) : json(nullptr);
}

json messages_json(const std::vector<QAMessage>& m) {
  // Severity and module are written as integer values, so renumbering either one changes the
  // output. No messages gives an empty array, not null.
  json out = json::array();
  for (const QAMessage& x : m)
    out.push_back({{"text", x.text},
                   {"severity", static_cast<int>(x.severity)},
                   {"module", static_cast<int>(x.module)}});
  return out;
}

json category(const QACategory& c) {
  return {{"status", c.status}, {"messages", messages_json(c.messages)}};
}

json fit_json(const SelectFit& f, const std::string& file) {
  return {{"file_name", file},
          {"fit_method", f.fit_method},
          {"top_method", f.top_method},
          {"bot_method", f.bot_method},
          {"exponent", number_or_null(f.exponent)},
          {"top_method_auto", f.top_method_auto},
          {"bot_method_auto", f.bot_method_auto},
          {"exponent_auto", number_or_null(f.exponent_auto)}};
}

// The extrapolation analysis: the composite selection, each transect's, the sensitivity table.
json extrapolation_json(const Measurement& meas) {
  // The emptiness test must come before back(), which is undefined on an empty container. The
  // caller gets null in that case, not an empty object.
  if (!meas.extrap_fit || meas.extrap_fit->sel_fit.empty()) return nullptr;
  const ComputeExtrap& x = *meas.extrap_fit;
  // The last entry of sel_fit is the composite fit. It supplies the top-level methods and
  // exponent, while fit_method, threshold and messages come from the analysis as a whole.
  const SelectFit& c = x.sel_fit.back();
  json out = {{"top_method", c.top_method},
              {"bot_method", c.bot_method},
              {"exponent", number_or_null(c.exponent)},
              {"fit_method", x.fit_method},
              {"threshold", x.threshold},
              {"messages", x.messages},
              {"transects", json::array()}};
  // Stops one short of the end to leave out the composite: with four entries, i runs over 0, 1 and
  // 2. norm_data must run parallel to sel_fit, since the same index supplies the file name.
  for (std::size_t i = 0; i + 1 < x.sel_fit.size(); ++i)
    out["transects"].push_back(fit_json(x.sel_fit[i], x.norm_data[i].file_name));
  // Without a sensitivity result the key is left out rather than set to null.
  if (x.q_sensitivity) {
    const ExtrapQSensitivity& s = *x.q_sensitivity;
    // Both arrays are matched to kCombinations by position alone, so a change to its order or
    // length has to be carried into them and into the loop bound.
    const double means[] = {s.q_pp_mean,      s.q_pp_opt_mean, s.q_cns_mean,
                            s.q_cns_opt_mean, s.q_3p_ns_mean,  s.q_3p_ns_opt_mean};
    const double diffs[] = {s.q_pp_per_diff,      s.q_pp_opt_per_diff, s.q_cns_per_diff,
                            s.q_cns_opt_per_diff, s.q_3p_ns_per_diff,  s.q_3p_ns_opt_per_diff};
    json table = json::array();
    for (std::size_t k = 0; k < 6; ++k) {
      const auto& comb = ExtrapQSensitivity::kCombinations[k];
      // A combination that isn't optimised gets the fixed 0.1667. An optimised one takes pp_exp at
      // index 0 or 1 and ns_exp from index 2 on, so the test on k relies on the pp entries coming
      // first.
      const double exp = !comb.optimised ? 0.1667 : k < 2 ? s.pp_exp : s.ns_exp;
      table.push_back({{"name", comb.name},
                       {"top", comb.top},
                       {"bottom", comb.bot},
                       {"exponent", number_or_null(exp)},
                       {"mean_q", number_or_null(means[k])},
                       {"percent_diff", number_or_null(diffs[k])}});
    }
    // The manual row follows the six fixed ones. man_top alone decides whether it is written, so
    // man_bot and man_exp must be set whenever man_top is.
    if (s.man_top)
      table.push_back({{"name", "manual"},
                       {"top", *s.man_top},
                       {"bottom", *s.man_bot},
                       {"exponent", number_or_null(*s.man_exp)},
                       {"mean_q", number_or_null(s.q_man_mean)},
                       {"percent_diff", number_or_null(s.q_man_per_diff)}});
    out["sensitivity"] = std::move(table);
  }
  return out;
}

}  // namespace

json settings_json(const ProcessingSettings& s) {
  json out = json::object();
  // The value's type selects the to_json_value overload. A setting of a new type needs its own
  // overload, or it may be converted silently to one of the existing types.
  visit_settings(s, [&](const char* key, const auto& v) { out[key] = to_json_value(v); });
  return out;
}

// A null under one of the _user keys means that no value is set or that it isn't finite.
// total_95_user is read as a plain double, so it skips optional_number.
json uncertainty_json(const Uncertainty& u) {
  return {{"cov", number_or_null(u.cov)},
          {"cov_95", number_or_null(u.cov_95)},
          {"invalid_95", number_or_null(u.invalid_95)},
          {"edges_95", number_or_null(u.edges_95)},
          {"extrapolation_95", number_or_null(u.extrapolation_95)},
          {"moving_bed_95", number_or_null(u.moving_bed_95)},
          {"systematic", number_or_null(u.systematic)},
          {"total_95", number_or_null(u.total_95)},
          {"cov_95_user", optional_number(u.cov_95_user)},
          {"invalid_95_user", optional_number(u.invalid_95_user)},
          {"edges_95_user", optional_number(u.edges_95_user)},
          {"extrapolation_95_user", optional_number(u.extrapolation_95_user)},
          {"moving_bed_95_user", optional_number(u.moving_bed_95_user)},
          {"systematic_user", optional_number(u.systematic_user)},
          {"total_95_user", number_or_null(u.total_95_user)}};
}

json qa_json(const QAData& qa) {
  json out = {{"transects", category(qa.transects)}, {"system_tst", category(qa.system_tst)},
              {"compass", category(qa.compass)},     {"temperature", category(qa.temperature)},
              {"movingbed", category(qa.movingbed)}, {"user", category(qa.user)},
              {"depths", category(qa.depths)},       {"bt_vel", category(qa.bt_vel)},
              {"gga_vel", category(qa.gga_vel)},     {"vtg_vel", category(qa.vtg_vel)},
              {"w_vel", category(qa.w_vel)},         {"extrapolation", category(qa.extrapolation)},
              {"edges", category(qa.edges)}};
  // Added under one key as it stands, without the status and messages wrapper of the categories.
  out["settings_dict"] = qa.settings_dict;
  return out;
}

// A table as one object per row, keyed by column.
json table_json(const OursinTable& t) {
  json rows = json::array();
  for (const auto& r : t.rows) {
    json row;
    // Stops at the shorter of the header and the row: two values under three columns yield two
    // keys, and the third is absent, not null. A non-finite cell keeps its key with a null.
    for (std::size_t c = 0; c < t.columns.size() && c < r.size(); ++c)
      row[t.columns[c]] = number_or_null(r[c]);
    rows.push_back(std::move(row));
  }
  return rows;
}

json oursin_json(const Oursin& o) {
  json sims;
  // Each output key is paired with a pointer, so the tables are read in place and not copied. A
  // new simulation table needs an entry here to appear under simulation_totals.
  for (const auto& [name, table] :
       std::initializer_list<std::pair<const char*, const OursinTable*>>{
           {"sim_original", &o.sim_original},
           {"sim_extrap_pp_16", &o.sim_extrap_pp_16},
           {"sim_extrap_pp_opt", &o.sim_extrap_pp_opt},
           {"sim_extrap_pp_min", &o.sim_extrap_pp_min},
           {"sim_extrap_pp_max", &o.sim_extrap_pp_max},
           {"sim_extrap_cns_16", &o.sim_extrap_cns_16},
           {"sim_extrap_cns_opt", &o.sim_extrap_cns_opt},
           {"sim_extrap_cns_min", &o.sim_extrap_cns_min},
           {"sim_extrap_cns_max", &o.sim_extrap_cns_max},
           {"sim_extrap_3pns_16", &o.sim_extrap_3pns_16},
           {"sim_extrap_3pns_opt", &o.sim_extrap_3pns_opt},
           {"sim_edge_min", &o.sim_edge_min},
           {"sim_edge_max", &o.sim_edge_max},
           {"sim_draft_min", &o.sim_draft_min},
           {"sim_draft_max", &o.sim_draft_max},
           {"sim_cells_trdi", &o.sim_cells_trdi},
           {"sim_cells_above", &o.sim_cells_above},
           {"sim_cells_below", &o.sim_cells_below},
           {"sim_cells_before", &o.sim_cells_before},
           {"sim_cells_after", &o.sim_cells_after},
           {"sim_shallow", &o.sim_shallow},
           {"sim_depth_hold", &o.sim_depth_hold},
           {"sim_depth_next", &o.sim_depth_next},
           {"sim_boat_hold", &o.sim_boat_hold},
           {"sim_boat_next", &o.sim_boat_next}}) {
    // Non-finite totals stay in the array as null, so positions still match the values that
    // column_values returned.
    json totals = json::array();
    for (double q : table->column_values("q_total")) totals.push_back(number_or_null(q));
    sims[name] = std::move(totals);
  }
  const double total95 = o.u_measurement.rows.empty() ? kNaN : o.u_measurement.at(0, "total_95");
  // The measurement, contribution and user tables give only their first row, as an object rather
  // than an array. They need at least one row, since at(0) throws on an empty array.
  return {{"cov_68", number_or_null(o.cov_68)},
          {"seed", o.seed},
          {"total_95", number_or_null(total95)},
          {"transects", table_json(o.u)},
          {"measurement", table_json(o.u_measurement).at(0)},
          {"contribution", table_json(o.u_contribution_measurement).at(0)},
          {"contribution_by_transect", table_json(o.u_contribution)},
          {"measured_area_shares", table_json(o.u_contribution_meas)},
          {"user", table_json(o.u_measurement_user).at(0)},
          {"simulation_totals", std::move(sims)},
          {"exponents",
           {{"pp_min", number_or_null(o.exp_pp_min)},
            {"pp_max", number_or_null(o.exp_pp_max)},
            {"ns_min", number_or_null(o.exp_ns_min)},
            {"ns_max", number_or_null(o.exp_ns_max)}}}};
}

json measurement_json(const Measurement& meas) {
  json out = {{"station_name", meas.station_name},
              {"station_number", meas.station_number},
              {"processing", meas.processing},
              {"transects", json::array()}};
  // The mean covers transects that are checked and have a finite total. With 10 and 12 checked and
  // 50 unchecked, sum is 22, count is 2 and the mean is 11; the unchecked transect is still listed
  // in the output.
  double sum = 0.0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < meas.transects.size(); ++i) {
    const TransectData& t = meas.transects[i];
    // discharge must hold an entry for each transect in the same order, as the shared index is the
    // only link between them.
    const QComp& q = meas.discharge[i];
    const auto& r = t.load_report;
    out["transects"].push_back(
        {{"file_name", t.file_name},
         {"checked", t.checked},
         {"top", number_or_null(q.top)},
         {"middle", number_or_null(q.middle)},
         {"bottom", number_or_null(q.bottom)},
         {"left", number_or_null(q.left)},
         {"right", number_or_null(q.right)},
         {"total_uncorrected", number_or_null(q.total_uncorrected)},
         {"total", number_or_null(q.total)},
         {"int_cells", number_or_null(q.int_cells)},
         {"int_ens", number_or_null(q.int_ens)},
         {"correction_factor", number_or_null(q.correction_factor)},
         {"duration_sec", number_or_null(t.date_time.transect_duration_sec)},
         {"start_serial_time", number_or_null(t.date_time.start_serial_time)},
         {"end_serial_time", number_or_null(t.date_time.end_serial_time)},
         {"extrapolation",
          {{"top", t.extrap.top_method},
           {"bottom", t.extrap.bot_method},
           {"exponent", number_or_null(t.extrap.exponent)}}},
         {"load_report",
          {{"skipped_ensembles", r.skipped_ensembles},
           {"skipped_bytes", r.skipped_bytes},
           {"notes", r.notes}}}});
    // The comma keeps both updates under the one condition; as two statements without braces,
    // count would also rise for transects left out of the sum.
    if (t.checked && std::isfinite(q.total)) sum += q.total, ++count;
  }
  // With nothing counted the mean is null, which also avoids dividing zero by zero.
  out["mean_total"] = count ? number_or_null(sum / static_cast<double>(count)) : json(nullptr);
  out["extrapolation"] = extrapolation_json(meas);
  out["moving_bed_tests"] = json::array();
  for (const MovingBedTests& m : meas.mb_tests)
    out["moving_bed_tests"].push_back({{"type", m.type},
                                       {"file_name", m.transect.file_name},
                                       {"duration_sec", number_or_null(m.duration_sec)},
                                       {"percent_invalid_bt", number_or_null(m.percent_invalid_bt)},
                                       {"flow_spd_mps", number_or_null(m.flow_spd_mps)},
                                       {"mb_spd_mps", number_or_null(m.mb_spd_mps)},
                                       {"percent_mb", number_or_null(m.percent_mb)},
                                       {"moving_bed", m.moving_bed},
                                       {"test_quality", m.test_quality},
                                       {"messages", m.messages},
                                       {"selected", m.selected},
                                       {"use_2_correct", m.use_2_correct}});
  out["settings"] = settings_json(meas.current_settings());
  // These three results are optional and their keys are left out when unset, whereas extrapolation
  // keeps its key with a null.
  if (meas.uncertainty) out["uncertainty"] = uncertainty_json(*meas.uncertainty);
  if (meas.qa) out["qa"] = qa_json(*meas.qa);
  if (meas.oursin) out["oursin"] = oursin_json(*meas.oursin);
  json summary = json::object();
  for (const auto& [k, v] : Measurement::mean_discharges(meas)) summary[k] = number_or_null(v);
  json props = json::object();
  for (const auto& [k, v] : Measurement::compute_measurement_properties(meas)) {
    json a = json::array();
    // A non-finite value is kept as null so that the later ones keep their index.
    for (double x : v) a.push_back(number_or_null(x));
    props[k] = std::move(a);
  }
  // Set after the mean discharges, so a discharge entry named "properties" would be replaced.
  summary["properties"] = std::move(props);
  out["summary"] = std::move(summary);
  // Created before the loop so that the key holds an empty array, and isn't missing, when no file
  // was skipped.
  out["skipped_files"] = json::array();
  for (const auto& s : meas.skipped_files)
    out["skipped_files"].push_back({{"file_name", s.file_name}, {"reason", s.reason}});
  return out;
}

}  // namespace vadora::cli
