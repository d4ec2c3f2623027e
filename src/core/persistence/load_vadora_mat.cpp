// Reopening a saved measurement: every object rebuilt from "meas_struct", the file's conventions
// turned back into the in-memory ones, defaults for what older files lack.

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "io/FileAccess.h"
#include "measurement/Measurement.h"
#include "persistence/mat_convert.h"
#include "settings/vocabulary.h"

namespace vadora {

namespace {

// Comments: a cell per comment (itself a one-element cell, a text, or the character matrix an
// earlier version wrote: rows joined, a blank row a line break), or a single text.
std::vector<std::string> read_comments(const MatValue& m) {
  std::vector<std::string> out;
  // A lambda can't name itself, so it is handed to itself as an argument to recurse. Nested cells
  // are flattened in order into the one list.
  auto one = [&](const MatValue& c, auto&& self) -> void {
    if (c.type == MatValue::Type::Cell) {
      for (const MatValue& e : c.elements) self(e, self);
    } else if (c.type == MatValue::Type::Text) {
      // A text of one row, or of none, is taken as it stands; with more rows it is the character
      // matrix. Rows "ab", an empty one and "cd" give "ab", a line break and "cd", while rows
      // without an empty one between them run together.
      if (c.dims.size() == 2 && c.dims[0] <= 1) {
        out.push_back(c.as_text());
      } else {
        std::string joined;
        for (const std::string& row : c.as_text_rows()) joined += row.empty() ? "\n" : row;
        out.push_back(joined);
      }
    } else if (!c.is_empty()) {
      // A numeric comment is kept as text, its values separated by spaces: 1.5 and 2.5 give "1.5
      // 2.5". An empty number array adds no comment.
      std::string printed;
      for (double d : c.as_numbers())
        printed += (printed.empty() ? "" : " ") + fmt::format("{}", d);
      out.push_back(printed);
    }
  };
  one(m, one);
  return out;
}

// A missing field, a text and an array of several numbers all give NaN, so callers can pass the
// result of a field lookup unchecked and need a single test.
double number_or_nan(const MatValue* m) {
  if (!m || m->type != MatValue::Type::Number || m->numel() != 1) return kNaN;
  return m->as_number();
}

// System tests and compass records: one per structure element with a text.
// A structure array read record by record holds at most what a saved measurement can.
void check_records(const MatValue& m, const char* what) {
  if (m.numel() > mat::kMaxRecords)
    throw std::runtime_error(
        fmt::format("{} {}, more than any saved measurement holds", m.numel(), what));
}

// Results stored in the file are preferred; where they are missing they are derived again from the
// record's text. The kind "TST" selects system tests, and any other value is read as a compass
// record.
std::vector<PreMeasurement> read_pre_measurement(const MatValue* m, const std::string& kind) {
  std::vector<PreMeasurement> out;
  if (!m || !m->is_struct()) return out;
  check_records(*m, "system tests or compass records");
  for (std::size_t i = 0; i < m->numel(); ++i) {
    const MatValue r = m->record(i);
    const MatValue* data = r.field("data");
    // A record without text is dropped, so the list can be shorter than the structure array and
    // its positions need not match.
    if (!data || data->as_text().empty()) continue;
    PreMeasurement p;
    p.time_stamp = r.field("timeStamp") ? r.field("timeStamp")->as_text() : "";
    p.data = data->as_text();
    const MatValue* result = r.field("result");
    if (kind == "TST") {
      const MatValue* st = result ? result->field("sysTest") : nullptr;
      if (st) {
        PreMeasurement::SysTest counts;
        double n = number_or_nan(st->field("nTests")), f = number_or_nan(st->field("nFailed"));
        // Negative counts are raised to zero before the conversion, because a negative double
        // can't be converted to an unsigned type. A NaN leaves the count at its default.
        if (!std::isnan(n)) counts.n_tests = static_cast<std::size_t>(std::max(0.0, n));
        if (!std::isnan(f)) counts.n_failed = static_cast<std::size_t>(std::max(0.0, f));
        p.sys_test = counts;
      } else {
        // Takes no argument and works on the record itself, so p.data has to be filled before this
        // point; the same goes for compass_read below.
        p.sys_test_read();
      }
      if (const MatValue* pt3 = result ? result->field("pt3") : nullptr) {
        PreMeasurement::Pt3 tables;
        mat::in(*pt3, tables);
        p.pt3 = tables;
      }
    } else {
      const MatValue* c = result ? result->field("compass") : nullptr;
      // The presence of the field decides, not its value: an "error" that isn't a single number
      // still gives a compass result, with its error left unset.
      if (c && c->field("error")) {
        PreMeasurement::Compass e;
        const double err = number_or_nan(c->field("error"));
        if (!std::isnan(err)) e.error_deg = err;
        p.compass = e;
      } else {
        p.compass_read();
      }
    }
    out.push_back(std::move(p));
  }
  return out;
}

// Defaults and shapes of one transect that the generic reader cannot know.
void finish_transect(TransectData& t, const MatValue& s) {
  // Runs after the generic reader and before check_shapes. It needs the raw record beside the
  // filled transect, because only the record shows whether a field was absent or merely equal to
  // its default.
  t.file_name = bare_file_name(t.file_name);
  if (!s.has("orig_start_edge")) t.orig_start_edge = t.start_edge;
  // GPS data count as present only with "diffQualEns"; otherwise the object is dropped, so that
  // later tests of t.gps treat the transect as one without GPS.
  if (const MatValue* g = s.field("gps"); !g || !g->has("diffQualEns")) t.gps.reset();

  // Boat references: only those saved with velocities.
  if (const MatValue* b = s.field("boatVel")) {
    // A reference without "u_mps" is reset to empty, so code that asks whether a reference exists
    // doesn't meet one without velocities.
    for (auto [name, ref] :
         {std::pair{"btVel", &t.boat_vel.bt_vel}, std::pair{"ggaVel", &t.boat_vel.gga_vel},
          std::pair{"vtgVel", &t.boat_vel.vtg_vel}}) {
      const MatValue* r = b->field(name);
      if (!r || !r->has("u_mps")) ref->reset();
    }
  } else {
    throw std::runtime_error("a transect has no boat velocities (\"boatVel\")");
  }
  // One reference of the three is enough. The test has to follow the resets above, which may have
  // removed the last one.
  if (!t.boat_vel.bt_vel && !t.boat_vel.gga_vel && !t.boat_vel.vtg_vel)
    throw std::runtime_error("a transect has no boat-velocity reference");

  // Water track: ping type for every cell, the original excluded distance.
  WaterData& w = t.w_vel;
  if (const std::size_t cells = w.u_mps.dim(0), n = w.u_mps.dim(1);
      w.ping_type.size() != cells * n) {
    // A single stored ping type is spread over the whole array: with 20 cells and 300 ensembles,
    // one value becomes 6000. An array of another wrong size is replaced by "U" throughout.
    const ShortText fill = w.ping_type.size() == 1 ? w.ping_type[0] : ShortText("U");
    w.ping_type = Array<ShortText>({cells, n}, fill);
  }
  if (const MatValue* wv = s.field("wVel"); wv && !wv->has("orig_excluded_dist_m")) {
    // Tried in order: the current field name, the name "orig_excludedDist", and last the distance
    // now in use, which amounts to no change since loading.
    if (const MatValue* o = wv->field("orig_excludedDist"))
      w.orig_excluded_dist_m = o->as_number();
    else
      w.orig_excluded_dist_m = w.excluded_dist_m;
  }

  // Depths: composite only with a second source; original cell sizes default to the current.
  DepthStructure& d = t.depths;
  // Bottom-track depths are required even when another depth source is selected; the other two may
  // be absent.
  if (!d.bt_depths) throw std::runtime_error("a transect has no bottom-track depths");
  if (!d.vb_depths && !d.ds_depths) d.composite = "Off";
  // check_shapes later demands the original cell sizes in full, so a depth source saved without
  // them would be refused if they weren't filled here.
  for (std::optional<DepthData>* dd : {&d.bt_depths, &d.vb_depths, &d.ds_depths})
    if (*dd && (*dd)->depth_cell_size_orig_m.empty())
      (*dd)->depth_cell_size_orig_m = (*dd)->depth_cell_size_m;

  // Heading alignment as loaded; edges as loaded when the file predates them.
  if (auto& h = t.sensors.heading_deg.internal) {
    // Steps down one level at a time and stays null once a level is missing, in which case the
    // value is left as it was read.
    const MatValue* hs = s.field("sensors");
    hs = hs ? hs->field("heading_deg") : nullptr;
    hs = hs ? hs->field("internal") : nullptr;
    if (hs && !hs->has("align_correction_orig_deg"))
      h->align_correction_orig_deg = h->align_correction_deg;
  }
  for (EdgeData* e : {&t.edges.left, &t.edges.right})
    if (!e->orig_type) {
      // The original type stands for the whole set: when it is missing, all five original values
      // are taken from the current edge, so that they describe one and the same state.
      e->orig_type = e->type;
      e->orig_distance_m = e->distance_m;
      e->orig_number_ensembles = e->number_ensembles;
      e->orig_cust_coef = e->cust_coef;
      e->orig_user_discharge_cms = e->user_discharge_cms;
    }
  // In memory, no user discharge is an empty optional, while a file may hold NaN for it. This runs
  // after the copy above so that a NaN copied into the original value is cleared as well.
  for (EdgeData* e : {&t.edges.left, &t.edges.right}) {
    if (e->user_discharge_cms && std::isnan(*e->user_discharge_cms)) e->user_discharge_cms.reset();
    if (e->orig_user_discharge_cms && std::isnan(*e->orig_user_discharge_cms))
      e->orig_user_discharge_cms.reset();
  }
}

// The arrays the computation indexes must agree with the transect's numbers of cells and
// ensembles; a file where they do not is damaged, whatever else it holds.
void check_shapes(const TransectData& t) {
  // The east velocity array sets the reference size, cells by ensembles, and the other arrays are
  // measured against it. The first mismatch throws and nothing is repaired, so defaults must
  // already be filled in by finish_transect.
  const WaterData& w = t.w_vel;
  const std::size_t cells = w.u_mps.dim(0), n = w.u_mps.dim(1);
  using Shape = std::vector<std::size_t>;
  // Compares one shape and names the array in the error, for example "water velocities: 20 x 299
  // where 20 x 300 was expected". Passing false as the last argument makes the array mandatory.
  auto need = [&](const char* what, const std::vector<std::size_t>& shape, const Shape& want,
                  bool may_be_empty = true) {
    // A shape without dimensions and one with a zero dimension both count as empty.
    if (may_be_empty && (shape.empty() || std::find(shape.begin(), shape.end(), 0u) != shape.end()))
      return;
    if (shape != want)
      throw std::runtime_error(
          fmt::format("inconsistent array sizes ({}: {} where {} was expected)", what,
                      shape.empty() || std::find(shape.begin(), shape.end(), 0u) != shape.end()
                          ? std::string("nothing")
                          : fmt::format("{}", fmt::join(shape, " x ")),
                      fmt::join(want, " x ")));
  };
  // Without an ensemble there is nothing to check against, so this comes before the other
  // comparisons.
  if (w.u_mps.ndim() != 2 || n == 0) throw std::runtime_error("no water-track velocities");
  // What processing reads must be there, whole; what it only writes may be missing.
  for (const ArrayD* a : {&w.v_mps, &w.u_processed_mps, &w.v_processed_mps, &w.w_mps, &w.d_mps,
                          &w.u_earth_no_ref_mps, &w.v_earth_no_ref_mps})
    need("water velocities", a->shape(), {cells, n}, false);
  // Validity has a leading axis of filter layers, whose number must match exactly, since layers
  // are addressed by fixed indices such as water_layer::composite.
  need("water validity", w.valid_data.shape(), {water_layer::count, cells, n}, false);
  need("cells above the side lobe", w.cells_above_sl.shape(), {cells, n}, false);
  need("cells above the side lobe (bottom track)", w.cells_above_sl_bt.shape(), {cells, n}, false);
  need("ping type", w.ping_type.shape(), {cells, n}, false);
  // Leaves out the first axis and compares the remaining two, so its length is free. The min keeps
  // the iterator inside the shape when the array has no dimensions at all; the empty remainder is
  // then refused.
  need("raw water velocities",
       Shape(w.raw_vel_mps.shape().begin() + std::min<std::size_t>(1, w.raw_vel_mps.ndim()),
             w.raw_vel_mps.shape().end()),
       {cells, n}, false);
  // These are optional, and the test of ndim keeps begin() + 1 from stepping past an empty shape.
  for (const ArrayD* a : {&w.corr, &w.rssi})
    if (a->ndim())
      need("water correlation and intensity", Shape(a->shape().begin() + 1, a->shape().end()),
           {cells, n});
  for (const ArrayD* a : {&w.frequency_khz, &w.sl_cutoff_m, &w.sl_lag_effect_m, &w.snr_rng,
                          &w.smooth_speed, &w.smooth_upper_limit, &w.smooth_lower_limit})
    need("water series", a->shape(), {n});
  need("ensemble durations", t.date_time.ens_duration_sec.shape(), {n}, false);
  // The indices are zero-based: with 300 ensembles, 299 is the last one accepted. They are later
  // used to index the per-ensemble arrays.
  for (std::size_t e : t.in_transect_idx)
    if (e >= n) throw std::runtime_error("an in-transect ensemble beyond the last ensemble");
  for (const std::optional<BoatData>* b :
       {&t.boat_vel.bt_vel, &t.boat_vel.gga_vel, &t.boat_vel.vtg_vel}) {
    // A reference that is absent is skipped; finish_transect has made sure that at least one is
    // there.
    if (!*b) continue;
    const BoatData& d = **b;
    for (const ArrayD* a : {&d.u_mps, &d.v_mps, &d.u_processed_mps, &d.v_processed_mps})
      need("boat velocities", a->shape(), {n}, false);
    for (const ArrayD* a :
         {&d.frequency_khz, &d.smooth_speed, &d.smooth_upper_limit, &d.smooth_lower_limit})
      need("boat velocities", a->shape(), {n});
    // GPS references have no vertical or error velocity: a single NaN.
    for (const ArrayD* a : {&d.w_mps, &d.d_mps})
      if (a->size() != 1) need("boat vertical and error velocities", a->shape(), {n});
    need("boat velocities", d.u_processed_mps.shape(), {n}, false);
    need("boat validity", d.valid_data.shape(), {boat_layer::count, n}, false);
    // Only the ensemble axis is compared. The guard is needed because dim(1) of an array without
    // dimensions has no meaning.
    if (d.raw_vel_mps.ndim()) need("raw boat velocities", {d.raw_vel_mps.dim(1)}, {n});
    if (!d.processed_source.empty() && d.processed_source.size() != n)
      throw std::runtime_error("inconsistent array sizes (boat velocity sources)");
  }
  for (const std::optional<DepthData>* dp :
       {&t.depths.bt_depths, &t.depths.vb_depths, &t.depths.ds_depths}) {
    if (!*dp) continue;
    const DepthData& d = **dp;
    // The number of beams comes from the source's own beam array, so it may differ between
    // sources; the original depths, validity and smoothed series of that source must then agree
    // with it.
    const std::size_t beams = d.depth_beams_m.dim(0);
    need("depths", d.depth_processed_m.shape(), {n}, false);
    need("depths by beam", d.depth_beams_m.shape(), {beams, n}, false);
    need("original depths", d.depth_orig_m.shape(), {beams, n}, false);
    need("depth validity", d.valid_data.shape(), {n}, false);
    need("beam validity", d.valid_beams.shape(), {beams, n});
    need("depth frequency", d.depth_freq_kHz.shape(), {n});
    for (const ArrayD* a : {&d.depth_cell_depth_m, &d.depth_cell_size_m, &d.depth_cell_depth_orig_m,
                            &d.depth_cell_size_orig_m})
      need("cell depths", a->shape(), {cells, n}, false);
    for (const ArrayD* a : {&d.smooth_depth, &d.smooth_upper_limit, &d.smooth_lower_limit})
      need("smoothed depths", a->shape(), {beams, n});
    if (d.depth_source_ens.size() != n)
      throw std::runtime_error("inconsistent array sizes (depth sources)");
    // Looks at contents rather than sizes: each ensemble's source must be one of the known labels,
    // and an unknown one refuses the file with the label in the message.
    for (const std::string& src : d.depth_source_ens)
      if (src != depth_source::kBT && src != depth_source::kVB && src != depth_source::kDS &&
          src != depth_source::kInterpolated && src != depth_source::kNone)
        throw std::runtime_error(
            fmt::format("a depth source \"{}\" that is none of BT, VB, DS, IN, NA", src));
  }
  // The series may be missing one by one, as need() accepts empty shapes here, but a series that
  // is present must cover all ensembles.
  if (t.gps)
    for (const ArrayD* a :
         {&t.gps->gga_lat_ens_deg, &t.gps->gga_lon_ens_deg, &t.gps->gga_serial_time_ens,
          &t.gps->hdop_ens, &t.gps->num_sats_ens, &t.gps->altitude_ens_m, &t.gps->diff_qual_ens})
      need("GPS series", a->shape(), {n});
  // A sensor series may be empty or hold one value standing for the whole transect; from two
  // values on it must have one per ensemble.
  auto sensor = [&](const char* what, const SensorData* d) {
    if (d && d->data.size() != n && d->data.size() > 1)
      throw std::runtime_error(fmt::format("inconsistent array sizes ({})", what));
  };
  // Each quantity has three possible sources, every one of them optional; an absent one is passed
  // as null and skipped.
  for (const auto* s : {&t.sensors.pitch_deg, &t.sensors.roll_deg, &t.sensors.temperature_deg_c,
                        &t.sensors.salinity_ppt, &t.sensors.speed_of_sound_mps})
    for (const auto* v : {&s->internal, &s->external, &s->user})
      sensor("sensor series", *v ? &**v : nullptr);
  // The heading follows the same rule as the other sensors: one value per ensemble, a single
  // value, or none.
  for (const auto* v : {&t.sensors.heading_deg.internal, &t.sensors.heading_deg.external,
                        &t.sensors.heading_deg.user})
    if (*v && (*v)->data.size() != n && (*v)->data.size() > 1)
      throw std::runtime_error("inconsistent array sizes (heading)");
}

// A missing or wrongly typed field gives an empty list here, and the caller decides that a
// measurement without transects can't be opened.
std::vector<TransectData> read_transects(const MatValue* m) {
  std::vector<TransectData> out;
  if (!m || !m->is_struct()) return out;
  check_records(*m, "transects");
  for (std::size_t i = 0; i < m->numel(); ++i) {
    const MatValue r = m->record(i);
    TransectData t;
    mat::in(r, t);
    // The order matters: finish_transect fills in the ping types and original cell sizes that
    // check_shapes then demands. Errors from both are thrown again with the transect's 1-based
    // number, so the message says which one is damaged.
    try {
      finish_transect(t, r);
      check_shapes(t);
    } catch (const std::exception& e) {
      throw std::runtime_error(fmt::format("transect {}: {}", i + 1, e.what()));
    }
    out.push_back(std::move(t));
  }
  return out;
}

// The extrapolation analysis keeps the entries of the saved transects and the composite.
void keep_saved_transects(ComputeExtrap& x, const std::vector<TransectData>& transects) {
  // The analysis has one entry per transect and the composite at the end, so a size of transects
  // plus one needs no work. With 7 entries and 4 saved transects, the first 6 are looked up by
  // name, 4 remain if each name matches once, and the composite makes 5.
  if (x.norm_data.empty() || x.norm_data.size() == transects.size() + 1) return;
  std::vector<NormData> norm;
  std::vector<SelectFit> fits;
  for (std::size_t i = 0; i + 1 < x.norm_data.size(); ++i) {
    // Matched by file name, because positions no longer agree once entries are left over.
    const bool saved = std::any_of(transects.begin(), transects.end(), [&](const TransectData& t) {
      return t.file_name == x.norm_data[i].file_name;
    });
    if (!saved) continue;
    norm.push_back(x.norm_data[i]);
    // Fits run parallel to the normalized data by index, so both lists are thinned in the same
    // step.
    if (i < x.sel_fit.size()) fits.push_back(x.sel_fit[i]);
  }
  norm.push_back(x.norm_data.back());
  // The last fit is the composite's only if the fits were as many as the data; otherwise it would
  // be some transect's. The sizes compared are the old ones, so the new lists are moved in
  // afterwards.
  if (x.sel_fit.size() == x.norm_data.size()) fits.push_back(x.sel_fit.back());
  x.norm_data = std::move(norm);
  x.sel_fit = std::move(fits);
}

// The Oursin tables the window and the summaries read, each with whole rows: one per checked
// transect, or one for the measurement.
bool oursin_tables_whole(const Oursin& o, std::size_t checked) {
  // A table passes with exactly the expected number of rows and every row as wide as the column
  // list. A table without columns fails, even when no rows are expected.
  auto whole = [](const OursinTable& t, std::size_t rows) {
    if (t.columns.empty() || t.rows.size() != rows) return false;
    return std::all_of(t.rows.begin(), t.rows.end(),
                       [&](const std::vector<double>& r) { return r.size() == t.columns.size(); });
  };
  // The list of checked transects must be as long as the per-transect tables, since their rows
  // stand for its entries.
  return whole(o.u, checked) && whole(o.u_user, checked) && whole(o.u_contribution, checked) &&
         whole(o.u_contribution_meas, checked) && whole(o.u_measurement, 1) &&
         whole(o.u_measurement_user, 1) && whole(o.u_contribution_measurement, 1) &&
         o.checked_idx.size() == checked;
}

// The quality tables of a saved assessment have the shapes of a fresh one (flags per transect,
// and per filter row).
bool qa_tables_whole(const QAData& saved, const QAData& fresh) {
  // Compares shapes and lengths, not values: a saved assessment may differ from the fresh one in
  // its flags and still be kept.
  auto same = [](const InterpolationQA& a, const InterpolationQA& b) {
    for (auto [x, y] : {std::pair{&a.q_total_caution, &b.q_total_caution},
                        std::pair{&a.q_total_warning, &b.q_total_warning},
                        std::pair{&a.q_max_run_caution, &b.q_max_run_caution},
                        std::pair{&a.q_max_run_warning, &b.q_max_run_warning}})
      if (x->shape() != y->shape()) return false;
    return a.q_total.shape() == b.q_total.shape() && a.q_max_run.shape() == b.q_max_run.shape() &&
           a.all_invalid.size() == b.all_invalid.size();
  };
  return same(saved.depths, fresh.depths) && same(saved.bt_vel, fresh.bt_vel) &&
         same(saved.gga_vel, fresh.gga_vel) && same(saved.vtg_vel, fresh.vtg_vel) &&
         same(saved.w_vel, fresh.w_vel);
}

}  // namespace

// The order of the sections matters. Transects come first because the fits, discharges and quality
// tables are checked against them, and the uncertainty comes last because it is computed from the
// rest. Errors can be thrown midway, when earlier members are already set, so after a failure the
// object is partly filled. It expects a new measurement: mb_tests is appended to, not cleared.
void Measurement::load_vadora_mat(const MatValue& m) {
  if (!m.is_struct() || m.numel() == 0)
    throw std::runtime_error("\"meas_struct\" is not a structure");
  // An absent field gives an empty string, the same as an empty text in the file.
  auto text = [&](const char* name) {
    const MatValue* f = m.field(name);
    return f ? f->as_text() : std::string();
  };
  station_name = text("stationName");
  station_number = text("stationNumber");
  processing = text("processing");
  if (const MatValue* c = m.field("comments")) comments = read_comments(*c);
  user_rating = m.has("userRating") ? text("userRating") : "";
  if (const MatValue* s = m.field("initialSettings"); s && s->is_struct()) {
    ProcessingSettings settings;
    mat::in(*s, settings);
    initial_settings = settings;
  }
  if (const MatValue* e = m.field("extTempChk")) {
    // The current values are read before the originals, which fall back on them when the file has
    // no "user_orig" or "adcp_orig".
    ext_temp_chk.user = number_or_nan(e->field("user"));
    ext_temp_chk.units = e->field("units") ? e->field("units")->as_text() : "C";
    ext_temp_chk.adcp = number_or_nan(e->field("adcp"));
    ext_temp_chk.user_orig =
        e->has("user_orig") ? number_or_nan(e->field("user_orig")) : ext_temp_chk.user;
    ext_temp_chk.adcp_orig =
        e->has("adcp_orig") ? number_or_nan(e->field("adcp_orig")) : ext_temp_chk.adcp;
  }
  system_tst = read_pre_measurement(m.field("sysTest"), "TST");
  compass_cal = read_pre_measurement(m.field("compassCal"), "TCC");
  compass_eval = read_pre_measurement(m.field("compassEval"), "TCC");

  transects = read_transects(m.field("transects"));
  if (transects.empty()) throw std::runtime_error("the file holds no transect");
  if (const MatValue* mb = m.field("mbTests"); mb && mb->is_struct()) {
    check_records(*mb, "moving-bed tests");
    for (std::size_t i = 0; i < mb->numel(); ++i) {
      const MatValue r = mb->record(i);
      MovingBedTests test;
      mat::in(r, test);
      // The generic reader has already filled test.transect; the raw record is fetched again
      // because finish_transect must see which fields were absent.
      const MatValue* tr = r.field("transect");
      if (!tr || !tr->is_struct())
        throw std::runtime_error(fmt::format("moving-bed test {}: no transect", i + 1));
      // A test's transect is completed and checked exactly as one of the measurement's, and errors
      // carry the number of the test.
      try {
        finish_transect(test.transect, *tr);
        check_shapes(test.transect);
      } catch (const std::exception& e) {
        throw std::runtime_error(fmt::format("moving-bed test {}: {}", i + 1, e.what()));
      }
      // One field stands for the whole group: without "bt_percent_mb", the bottom-track results
      // are taken from the test's general ones.
      if (!r.has("bt_percent_mb")) {
        test.bt_percent_mb = test.percent_mb;
        test.bt_dist_us_m = test.dist_us_m;
        test.bt_mb_dir = test.mb_dir;
        test.bt_mb_spd_mps = test.mb_spd_mps;
        test.bt_flow_spd_mps = test.flow_spd_mps;
      }
      mb_tests.push_back(std::move(test));
    }
  }
  if (const MatValue* x = m.field("extrapFit"); x && x->is_struct()) {
    ComputeExtrap fit;
    mat::in(*x, fit);
    // Must come before the loop below, which pairs sel_fit[i] with transect i; with entries of
    // unsaved transects still in the list, a manual fit would land on the wrong transect.
    keep_saved_transects(fit, transects);
    // A manual row of the sensitivity table needs its top, bottom and exponent.
    if (fit.q_sensitivity) {
      ExtrapQSensitivity& q = *fit.q_sensitivity;
      if (!q.man_top || !q.man_bot || !q.man_exp || q.man_top->empty() || q.man_bot->empty() ||
          std::isnan(*q.man_exp)) {
        // The three go together: if one is missing, all are cleared, and the results that depended
        // on them become NaN so that no discharge is left without its settings.
        q.man_top.reset(), q.man_bot.reset(), q.man_exp.reset();
        q.q_man_mean = q.q_man_per_diff = kNaN;
      }
    }
    // Under an automatic measurement fit, a transect saved with a manual one had it chosen by
    // the user on that transect: it stays with it through the next reprocess.
    if (fit.fit_method == extrap_fit::kAutomatic)
      for (std::size_t i = 0; i + 1 < fit.sel_fit.size() && i < transects.size(); ++i)
        if (const SelectFit& f = fit.sel_fit[i]; f.fit_method == extrap_fit::kManual)
          fit.transect_manual[i] = {f.top_method, f.bot_method, f.exponent};
    extrap_fit = std::move(fit);
  }
  if (const MatValue* q = m.field("discharge"); q && q->is_struct()) {
    mat::in(*q, discharge);
    // NaN marks a factor the file didn't hold. It is recovered from the two totals: 10.5 corrected
    // over 10.0 uncorrected gives 1.05.
    for (QComp& d : discharge)
      if (std::isnan(d.correction_factor)) d.correction_factor = d.total / d.total_uncorrected;
  }
  // Discharge arrays are indexed by position among the in-transect ensembles, so their length must
  // be that count and not the number of ensembles in the file. Empty arrays pass.
  for (std::size_t i = 0; i < discharge.size() && i < transects.size(); ++i) {
    const QComp& q = discharge[i];
    const std::size_t nin = transects[i].in_transect_idx.size(),
                      cells = transects[i].w_vel.n_cells();
    const bool ok =
        (q.top_ens.empty() || q.top_ens.size() == nin) &&
        (q.bottom_ens.empty() || q.bottom_ens.size() == nin) &&
        (q.middle_ens.empty() || q.middle_ens.size() == nin) &&
        (q.middle_cells.empty() || q.middle_cells.shape() == std::vector<std::size_t>{cells, nin});
    if (!ok)
      throw std::runtime_error(
          fmt::format("inconsistent array sizes (discharge of transect {})", i + 1));
    // Edge ensembles: positions among the in-transect ensembles (TRDI), else ensembles.
    const std::size_t bound = transects[i].adcp.manufacturer == source::kTRDI
                                  ? nin
                                  : transects[i].date_time.ens_duration_sec.size();
    // Positions are zero-based, so with a bound of 40 the last one accepted is 39.
    for (const std::vector<std::size_t>* idx : {&q.left_idx, &q.right_idx})
      for (std::size_t p : *idx)
        if (p >= bound)
          throw std::runtime_error(
              fmt::format("an edge ensemble beyond the ensembles of transect {}", i + 1));
  }
  // One discharge per transect is needed, as the two lists are paired by index; with another
  // number they are computed anew. Extrapolation fits are already in place at this point.
  if (discharge.size() != transects.size()) compute_discharge();

  // Derived from the loaded transects rather than read from the file; the threshold lookup and the
  // Oursin table check below depend on it.
  checked_transect_idx = checked_transects(*this);
  if (const MatValue* o = m.field("observed_no_moving_bed")) observed_no_moving_bed = o->as_bool();
  if (const MatValue* r = m.field("run_oursin")) run_oursin = r->as_bool();
  if (extrap_fit) use_weighted = extrap_fit->use_weighted;
  // The first checked transect that has bottom track decides for the whole measurement, and
  // without one the setting keeps its default.
  for (std::size_t i : checked_transect_idx)
    if (transects[i].boat_vel.bt_vel) {
      use_measurement_thresholds = transects[i].boat_vel.bt_vel->use_measurement_thresholds;
      break;
    }

  // Uncertainty and quality as saved, over a fresh computation that supplies what older files
  // lack; the Oursin results as saved when present.
  const bool oursin_saved = m.has("oursin") && m.field("oursin")->is_struct();
  // Saved Oursin results make a new run needless, so the switch is turned off for the fresh
  // computation and then set back to the value from the file. Without the restore, the reopened
  // measurement would have lost its setting.
  const bool run = run_oursin;
  run_oursin = run && !oursin_saved;
  compute_uncertainty();
  run_oursin = run;
  if (oursin_saved) {
    Oursin saved;
    mat::in(*m.field("oursin"), saved);
    // Incomplete tables (an edited file) are results the program can make again.
    if (oursin_tables_whole(saved, checked_transect_idx.size())) {
      // Whole tables replace the fresh state. Incomplete ones are discarded, and new ones are made
      // only where the measurement has Oursin switched on, followed by a refresh of the quality
      // assessment.
      oursin = std::move(saved);
    } else if (run_oursin) {
      compute_oursin();
      update_qa();
    }
  }
  // Read over the computed object, which compute_uncertainty must have created by now, since the
  // optional is dereferenced here.
  if (const MatValue* u = m.field("uncertainty"); u && u->is_struct()) mat::in(*u, *uncertainty);
  if (const MatValue* qa_saved = m.field("qa"); qa_saved && qa_saved->is_struct()) {
    // The saved assessment when its tables have the measurement's shape, else the fresh one.
    QAData saved = *qa;
    // Reading into a copy of the fresh assessment leaves the fresh one untouched, both as the
    // yardstick for the shapes and as the result to keep if they differ.
    mat::in(*qa_saved, saved);
    if (qa_tables_whole(saved, *qa)) *qa = std::move(saved);
  }
}

}  // namespace vadora
