/*
 * Loads the raw water-track velocities of a transect and derives from them the component,
 * unreferenced and processed velocities that the rest of the class reads. populate_data comes
 * first: it merges surface and regular cells, sets up the validity table and shapes the arrays. A
 * change_coord_sys call to Earth then fills the unreferenced pair, which set_nav_reference adds
 * the boat velocity to and change_heading rotates. The raw array is never altered after loading,
 * so a coordinate change can be repeated from it. The processed pair is a copy of u and v with NaN
 * where the composite layer is false, and the two mean functions read it.
 */
#include "transect/WaterData.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "instrument/CoordError.h"
#include "instrument/InstrumentData.h"
#include "instrument/Sensors.h"
#include "instrument/attitude_series.h"
#include "instrument/transform_setup.h"
#include "numeric/common_functions.h"
#include "settings/vocabulary.h"
#include "transect/BoatData.h"
#include "transect/BoatStructure.h"

namespace vadora {

namespace {

// An empty array gives true because the loop never runs. NaN compares unequal to zero, so an array
// holding a NaN counts as having data.
bool empty_or_all_zero(const ArrayD& a) {
  for (double v : a)
    if (v != 0.0) return false;
  return true;
}

}  // namespace

// While composite_deferred_ is set this does nothing, so layer 0 keeps its previous state until a
// call made after the flag is cleared.
void WaterData::update_composite() {
  if (!composite_deferred_) composite_validity(valid_data);
}

void WaterData::populate_data(Input in) {
  frequency_khz = in.freq_in;
  orig_coord_sys = coord_sys = in.coord_sys_in;
  orig_nav_ref = nav_ref = in.nav_ref_in;
  water_mode = in.wm_in;
  excluded_dist_m = orig_excluded_dist_m = in.excluded_dist_in;
  rssi_units = in.rssi_units_in;
  sl_lag_effect_m = in.sl_lag_effect_in;
  sl_cutoff_m = in.sl_cutoff_m;
  sl_cutoff_percent = in.sl_cutoff_per_in;
  sl_cutoff_number = in.sl_cutoff_num_in;
  sl_cutoff_type = in.sl_cutoff_type_in;
  use_measurement_thresholds = in.use_measurement_thresholds;

  // The sizes are read here because vel_in may be moved from further down.
  const std::size_t n_reg = in.vel_in.dim(1), n = in.vel_in.dim(2);
  double surface_total = 0.0;
  // A single NaN would turn the sum into NaN, and the test for surface cells below would then fail
  // for the whole record.
  for (double s : in.surface_num_cells_in)
    if (!std::isnan(s)) surface_total += s;

  // A list shorter than the record falls back to its first entry for the ensembles beyond its end.
  auto ping_of = [&](std::size_t e) {
    return in.ping_type.empty() ? ShortText("U") : in.ping_type[e < in.ping_type.size() ? e : 0];
  };

  // The flag array supplies the merged row count, so it must have at least n_reg rows or the
  // unsigned subtraction for n_surf would wrap. With 25 flag rows and 20 regular cells, n_surf is
  // 5.
  if (surface_total > 0.0 && in.cells_above_sl_in.dim(0) >= n_reg && in.vel_in.dim(0) == 4) {
    // Surface cells lie above the regular ones: rows 0 .. surface rows hold them, then each
    // ensemble's regular cells start at its own number of surface cells.
    const std::size_t total = in.cells_above_sl_in.dim(0);
    const std::size_t n_surf = total - n_reg;
    raw_vel_mps = ArrayD({4, total, n}, kNaN);
    rssi = ArrayD({4, total, n}, kNaN);
    corr = ArrayD({4, total, n}, kNaN);
    ping_type = Array<ShortText>({total, n});
    for (std::size_t e = 0; e < n; ++e)
      for (std::size_t c = 0; c < total; ++c)
        ping_type(c, e) = c < n_surf ? ShortText("S") : ping_of(e);
    // The copy stops at the smaller extent of source and target. A source that is empty or lacks 4
    // beams leaves the target NaN.
    auto copy_surface = [&](const ArrayD& src, ArrayD& dst) {
      if (src.empty() || src.dim(0) != 4) return;
      for (std::size_t e = 0; e < n && e < src.dim(2); ++e)
        for (std::size_t c = 0; c < n_surf && c < src.dim(1); ++c)
          for (std::size_t b = 0; b < 4; ++b) dst(b, c, e) = src(b, c, e);
    };
    copy_surface(in.surface_vel_in, raw_vel_mps);
    copy_surface(in.surface_rssi_in, rssi);
    copy_surface(in.surface_corr_in, corr);
    // This must follow the surface copy, because regular cells replace whatever it left from row
    // `start` on. With 25 rows, 20 regular cells and 3 surface cells in the ensemble, the regular
    // cells take rows 3 to 22; rows 23 and 24 stay NaN.
    for (std::size_t e = 0; e < n; ++e) {
      const double s = per_ensemble(in.surface_num_cells_in, e);
      // Converting NaN to an integer is undefined, so an unknown count is taken as no surface
      // cells.
      const std::size_t start = std::isnan(s) ? 0 : static_cast<std::size_t>(s);
      for (std::size_t c = 0; c < n_reg && start + c < total; ++c)
        for (std::size_t b = 0; b < 4; ++b) {
          raw_vel_mps(b, start + c, e) = in.vel_in(b, c, e);
          if (in.rssi_in.same_shape(in.vel_in)) rssi(b, start + c, e) = in.rssi_in(b, c, e);
          if (in.corr_in.same_shape(in.vel_in)) corr(b, start + c, e) = in.corr_in(b, c, e);
        }
    }
  } else {
    // The input's arrays are taken over, not copied (they are the size of the whole record).
    const bool no_corr = empty_or_all_zero(in.corr_in);
    // Shape and zero test are both taken before the moves below, which leave the inputs unusable
    // for them.
    const auto corr_shape = in.rssi_in.empty() ? in.vel_in.shape() : in.rssi_in.shape();
    raw_vel_mps = std::move(in.vel_in);
    rssi = std::move(in.rssi_in);
    // Missing correlation is stored as NaN, so that it does not read as a measured correlation of
    // zero.
    corr = no_corr ? ArrayD(corr_shape, kNaN) : std::move(in.corr_in);
    ping_type = Array<ShortText>({n_reg, n});
    for (std::size_t e = 0; e < n; ++e)
      for (std::size_t c = 0; c < n_reg; ++c) ping_type(c, e) = ping_of(e);
  }

  // Side-lobe flags cover the cell rows of the velocities; rows they lack are below the cutoff (a
  // file with surface cells from an instrument that does not merge them gives more flag rows).
  const std::size_t cells = raw_vel_mps.dim(1);
  // Without flags no cell is taken to be below the cutoff.
  if (in.cells_above_sl_in.empty()) {
    cells_above_sl = ArrayB({cells, n}, true);
  } else if (in.cells_above_sl_in.dim(0) == cells && in.cells_above_sl_in.dim(1) == n) {
    cells_above_sl = std::move(in.cells_above_sl_in);
  } else {
    cells_above_sl = ArrayB({cells, n}, false);
    for (std::size_t e = 0; e < n && e < in.cells_above_sl_in.dim(1); ++e)
      for (std::size_t c = 0; c < cells && c < in.cells_above_sl_in.dim(0); ++c)
        cells_above_sl(c, e) = in.cells_above_sl_in(c, e);
  }
  cells_above_sl_bt = cells_above_sl;
  u_mps = ArrayD({cells, n});
  v_mps = ArrayD({cells, n});
  w_mps = ArrayD({cells, n});
  d_mps = ArrayD({cells, n});
  // Rows 0-3 of the raw data; a record with fewer rows (not a 4-beam instrument) leaves NaN.
  const std::size_t rows = std::min<std::size_t>(raw_vel_mps.dim(0), 4);
  ArrayD* comp[4] = {&u_mps, &v_mps, &w_mps, &d_mps};
  for (std::size_t k = 0; k < 4; ++k) {
    comp[k]->fill(kNaN);
    if (k >= rows) continue;
    for (std::size_t e = 0; e < n; ++e)
      for (std::size_t c = 0; c < cells; ++c) (*comp[k])(c, e) = raw_vel_mps(k, c, e);
  }
  // Without a blanking distance the excluded distance set above stands in for it.
  blanking_distance_m = std::isnan(in.blank_in) ? excluded_dist_m : in.blank_in;

  smooth_speed = smooth_upper_limit = smooth_lower_limit = ArrayD({n}, kNaN);
  valid_data = ArrayB({water_layer::count, cells, n});
  for (std::size_t e = 0; e < n; ++e)
    for (std::size_t c = 0; c < cells; ++c) {
      // Every layer starts from the side-lobe flag, and only `original` also asks for 3 raw
      // values. A cell above the cutoff with 2 values is false in `original` and true in the other
      // filter layers, so the conjunction rejects it.
      const bool above = cells_above_sl(c, e);
      std::size_t present = 0;
      for (std::size_t b = 0; b < rows; ++b) present += !std::isnan(raw_vel_mps(b, c, e));
      for (std::size_t l = 0; l < water_layer::count; ++l) valid_data(l, c, e) = above;
      valid_data(water_layer::original, c, e) = above && present >= 3;
    }
  update_composite();

  // Ensembles without any valid cell, each with an estimate of the cells it would have had: the
  // mean valid-cell count of the earliest and latest earlier ensembles that have valid cells.
  invalid_index.clear();
  num_invalid.clear();
  // -1 means no valid ensemble has been seen yet, which gives an estimate of 0. With 10 valid
  // cells in the first valid ensemble and 13 in the latest, the estimate is floor(11.5) = 11.
  // num_invalid runs parallel to invalid_index.
  std::ptrdiff_t first_valid = -1, last_valid = -1;
  std::vector<std::size_t> counts(n, 0);
  for (std::size_t e = 0; e < n; ++e) {
    for (std::size_t c = 0; c < cells; ++c) counts[e] += valid_data(water_layer::original, c, e);
    if (counts[e] == 0) {
      invalid_index.push_back(e);
      num_invalid.push_back(
          first_valid < 0
              ? 0.0
              : std::floor((static_cast<double>(counts[static_cast<std::size_t>(first_valid)]) +
                            static_cast<double>(counts[static_cast<std::size_t>(last_valid)])) /
                           2.0));
    } else {
      if (first_valid < 0) first_valid = static_cast<std::ptrdiff_t>(e);
      last_valid = static_cast<std::ptrdiff_t>(e);
    }
  }

  // Only the processed copies are masked; u_mps and v_mps keep the values of rejected cells.
  u_processed_mps = u_mps;
  v_processed_mps = v_mps;
  for (std::size_t e = 0; e < n; ++e)
    for (std::size_t c = 0; c < cells; ++c)
      if (!valid_data(water_layer::composite, c, e))
        u_processed_mps(c, e) = v_processed_mps(c, e) = kNaN;
}

// Restores the four components from the raw rows, with NaN for a row the record lacks. The
// validity table is not touched and the processed copies are not masked by it.
void WaterData::reset_from_raw(bool trdi) {
  const std::size_t cells = raw_vel_mps.dim(1), n = raw_vel_mps.dim(2);
  ArrayD* out[4] = {&u_mps, &v_mps, &w_mps, &d_mps};
  for (std::size_t k = 0; k < 4; ++k) {
    *out[k] = ArrayD({cells, n}, kNaN);
    if (k >= raw_vel_mps.dim(0)) continue;
    for (std::size_t e = 0; e < n; ++e)
      for (std::size_t c = 0; c < cells; ++c) {
        const double v = raw_vel_mps(k, c, e);
        (*out[k])(c, e) = trdi && v == 0.0 ? kNaN : v;  // TRDI writes exact zeros for no data
      }
  }
  u_processed_mps = u_mps;
  v_processed_mps = v_mps;
}

// Works from the raw values whatever the current system is, so repeated calls do not compound.
// Both names are checked before any member changes, so a CoordError leaves the object as it was.
void WaterData::change_coord_sys(const std::string& new_coord_sys, const Sensors& sensors,
                                 const InstrumentData& adcp) {
  const int o = coord_sys_rank(orig_coord_sys), target = coord_sys_rank(new_coord_sys);
  if (o == 0)
    throw CoordError("Coordinate system \"" + orig_coord_sys +
                     "\" of the water-track data cannot be processed.");
  if (target == 0)
    throw CoordError("Coordinate system \"" + new_coord_sys +
                     "\" is not one Vadora can transform to.");
  const std::size_t cells = raw_vel_mps.dim(1), n = raw_vel_mps.dim(2);
  if (target <= o) {
    reset_from_raw(adcp.manufacturer == source::kTRDI);
  } else {
    const TransformSetup setup(orig_coord_sys, new_coord_sys, adcp, raw_vel_mps.dim(0));
    const AttitudeSeries att(sensors);
    u_mps = v_mps = w_mps = d_mps = ArrayD({cells, n});
    for (std::size_t e = 0; e < n; ++e)
      for (std::size_t c = 0; c < cells; ++c) {
        // A record without 4 rows enters the transform as NaN, since the beams cannot be told
        // apart.
        const Vec4 raw = raw_vel_mps.dim(0) == 4 ? Vec4{raw_vel_mps(0, c, e), raw_vel_mps(1, c, e),
                                                        raw_vel_mps(2, c, e), raw_vel_mps(3, c, e)}
                                                 : Vec4{kNaN, kNaN, kNaN, kNaN};
        Vec4 earth = setup.transform(raw, att, e);
        for (double& x : earth)
          if (x == 0.0) x = kNaN;  // an exact zero is no measurement
        u_mps(c, e) = earth[0];
        v_mps(c, e) = earth[1];
        w_mps(c, e) = earth[2];
        d_mps(c, e) = earth[3];
      }
    u_processed_mps = u_mps;
    v_processed_mps = v_mps;
    coord_sys = new_coord_sys;
    // The new components come straight from the raw data and no longer contain a boat velocity
    // added earlier, so the reference returns to the original one.
    nav_ref = orig_nav_ref;
  }
  // set_nav_reference and change_heading work on this pair, so Earth must have been requested
  // before either is called.
  if (new_coord_sys == coord_sys::kEarth) {
    u_earth_no_ref_mps = u_mps;
    v_earth_no_ref_mps = v_mps;
  }
}

// Starts from the unreferenced pair, so switching reference replaces the old boat velocity instead
// of adding to it. An unreferenced -1.5 m/s with a boat velocity of 2.0 m/s gives 0.5 m/s. Without
// selected boat data all velocities become NaN and no cell is valid.
void WaterData::set_nav_reference(const BoatStructure& boat_vel) {
  const std::size_t cells = u_earth_no_ref_mps.dim(0), n = u_earth_no_ref_mps.dim(1);
  const BoatData* boat = boat_vel.selected_data();
  u_mps = ArrayD({cells, n}, kNaN);
  v_mps = ArrayD({cells, n}, kNaN);
  if (boat) {
    for (std::size_t e = 0; e < n; ++e) {
      // A NaN boat velocity makes the whole ensemble NaN, which the validity loop below then marks
      // invalid.
      const double bu = per_ensemble(boat->u_processed_mps, e),
                   bv = per_ensemble(boat->v_processed_mps, e);
      for (std::size_t c = 0; c < cells; ++c) {
        u_mps(c, e) = u_earth_no_ref_mps(c, e) + bu;
        v_mps(c, e) = v_earth_no_ref_mps(c, e) + bv;
      }
    }
    nav_ref = boat->nav_ref;
  } else {
    // The name still follows the selection when it has no data; anything other than GGA or VTG is
    // recorded as BT.
    nav_ref = boat_vel.selected == boat_ref::kGGA   ? "GGA"
              : boat_vel.selected == boat_ref::kVTG ? "VTG"
                                                    : "BT";
  }
  for (std::size_t e = 0; e < n; ++e)
    for (std::size_t c = 0; c < cells; ++c) {
      // This overwrites the results of earlier filters, so they have to be run again after a
      // change of reference. Layer 0 is left to update_composite.
      const bool ok = cells_above_sl(c, e) && !std::isnan(u_mps(c, e));
      for (std::size_t l = 1; l < water_layer::count; ++l) valid_data(l, c, e) = ok;
    }
  update_composite();
  u_processed_mps = u_mps;
  v_processed_mps = v_mps;
  for (std::size_t e = 0; e < n; ++e)
    for (std::size_t c = 0; c < cells; ++c)
      if (!valid_data(water_layer::composite, c, e))
        u_processed_mps(c, e) = v_processed_mps(c, e) = kNaN;
}

// The rotation is written back into the unreferenced pair, so calls accumulate: two changes of 5
// degrees turn the water by 10. Pass the difference in heading, not the new heading.
void WaterData::change_heading(const BoatStructure& boat_vel, const ArrayD& heading_change) {
  const std::size_t cells = u_earth_no_ref_mps.dim(0), n = u_earth_no_ref_mps.dim(1);
  for (std::size_t e = 0; e < n; ++e) {
    const double change_rad = per_ensemble(heading_change, e) * std::numbers::pi / 180.0;
    for (std::size_t c = 0; c < cells; ++c) {
      // The polar angle runs counterclockwise from east, so subtracting turns clockwise. For a
      // change of 90 degrees, a northward (0, 1) goes from angle 90 to 0 and becomes the eastward
      // (1, 0).
      auto [phi, rho] = cart2pol(u_earth_no_ref_mps(c, e), v_earth_no_ref_mps(c, e));
      std::tie(u_earth_no_ref_mps(c, e), v_earth_no_ref_mps(c, e)) =
          pol2cart(phi - change_rad, rho);
    }
  }
  set_nav_reference(boat_vel);
}

// Multiplies in place, so each ratio must be relative to the speed of sound already applied. A
// ratio of 1.01 takes 2.00 m/s to 2.02 m/s. The raw values are not scaled, so a later
// change_coord_sys starts again from uncorrected ones.
void WaterData::sos_correction(const ArrayD& ratio) {
  for (ArrayD* a : {&u_mps, &v_mps, &u_earth_no_ref_mps, &v_earth_no_ref_mps}) {
    // The unreferenced pair is empty until Earth coordinates have been requested.
    if (a->empty()) continue;
    const std::size_t cells = a->dim(0);
    for (std::size_t e = 0; e < a->dim(1); ++e)
      for (std::size_t c = 0; c < cells; ++c) (*a)(c, e) *= per_ensemble(ratio, e);
  }
}

// East and north have separate counts, so a cell missing one still contributes the other. Valid
// cells (1.0, NaN) and (2.0, 3.0) give (1.5, 3.0). The index is not checked, so `e` must be below
// n_ensembles().
std::pair<double, double> WaterData::mean_valid_velocity(std::size_t e) const {
  double su = 0, sv = 0;
  std::size_t cu = 0, cv = 0;
  for (std::size_t c = 0; c < n_cells(); ++c) {
    if (!valid_data(water_layer::composite, c, e)) continue;
    const double u = u_processed_mps(c, e), v = v_processed_mps(c, e);
    if (!std::isnan(u)) su += u, ++cu;
    if (!std::isnan(v)) sv += v, ++cv;
  }
  return {cu ? su / static_cast<double>(cu) : kNaN, cv ? sv / static_cast<double>(cv) : kNaN};
}

// Ignores the validity table and skips a cell that lacks either component, so both means cover the
// same cells. Cells (1.0, NaN) and (2.0, 3.0) give (2.0, 3.0).
std::pair<double, double> WaterData::mean_processed_velocity(std::size_t e) const {
  double su = 0, sv = 0;
  std::size_t n = 0;
  // The loop takes its bounds from u_mps, so processed arrays of another size would be indexed
  // wrongly; they give NaN instead, as does an ensemble out of range.
  if (e >= n_ensembles() || u_processed_mps.size() != u_mps.size() ||
      v_processed_mps.size() != u_mps.size())
    return {kNaN, kNaN};
  for (std::size_t c = 0; c < n_cells(); ++c) {
    const double u = u_processed_mps(c, e), v = v_processed_mps(c, e);
    if (std::isnan(u) || std::isnan(v)) continue;
    su += u, sv += v, ++n;
  }
  if (!n) return {kNaN, kNaN};
  return {su / static_cast<double>(n), sv / static_cast<double>(n)};
}

}  // namespace vadora
