/*
 * Keeps up to three boat velocity records, picks one as navigation reference and builds the
 * composite series and the boat track. A change of reference ends in composite_tracks, which
 * either interpolates each record on its own or merges the records, ensemble by ensemble, into the
 * selected one. Both ways leave their result in the processed velocities. compute_boat_track sums
 * those over time, so a track reflects the last composite run. A record may be absent, and is
 * tested for before use.
 */
#include "transect/BoatStructure.h"

#include <cmath>
#include <limits>

#include "instrument/InstrumentData.h"
#include "instrument/Sensors.h"
#include "settings/vocabulary.h"
#include "transect/track_sums.h"

namespace vadora {

namespace {

// Returns the optional itself, not its content, so that composite_tracks can create a missing
// record in place. Names other than the two GPS ones give the bottom track.
std::optional<BoatData>& record(BoatStructure& b, const std::string& name) {
  return name == boat_ref::kGGA ? b.gga_vel : name == boat_ref::kVTG ? b.vtg_vel : b.bt_vel;
}
}  // namespace

const BoatData* BoatStructure::selected_data() const {
  const std::optional<BoatData>& b = selected == boat_ref::kGGA   ? gga_vel
                                     : selected == boat_ref::kVTG ? vtg_vel
                                                                  : bt_vel;
  return b ? &*b : nullptr;
}

BoatData* BoatStructure::selected_data() {
  return const_cast<BoatData*>(static_cast<const BoatStructure*>(this)->selected_data());
}

void BoatStructure::add_boat_object(const std::string& source, const ArrayD& vel_in,
                                    const ArrayD& freq_in, const std::string& coord_sys_in,
                                    const std::string& nav_ref_in, int min_beams,
                                    const std::string& bottom_mode, const ArrayD& corr_in,
                                    const ArrayD& rssi_in) {
  std::optional<BoatData>& slot = nav_ref_in == nav_ref::kGGA   ? gga_vel
                                  : nav_ref_in == nav_ref::kVTG ? vtg_vel
                                                                : bt_vel;
  // emplace destroys an existing record first, so filter settings and processed values from an
  // earlier load do not carry over.
  slot.emplace();
  if (nav_ref_in == nav_ref::kBT)
    slot->populate_data(source, vel_in, freq_in, coord_sys_in, nav_ref_in, min_beams, bottom_mode,
                        corr_in, rssi_in);
  else
    slot->populate_data(source, vel_in, freq_in, coord_sys_in, nav_ref_in);
}

void BoatStructure::set_nav_reference(const std::string& reference) {
  if (reference == nav_ref::kBT)
    selected = "bt_vel";
  else if (reference == nav_ref::kGGA)
    selected = "gga_vel";
  else if (reference == nav_ref::kVTG)
    selected = "vtg_vel";
}

void BoatStructure::change_nav_reference(const std::string& reference, const ArrayD& dur) {
  if (reference == boat_ref::kBT || reference == boat_ref::kGGA || reference == boat_ref::kVTG)
    selected = reference;
  else
    set_nav_reference(reference);
  // The merge order depends on the selected reference, so the composite is rebuilt with the stored
  // setting; set_nav_reference alone leaves the old result in place.
  composite_tracks(dur);
}

void BoatStructure::change_coord_sys(const std::string& new_coord_sys, const Sensors& sensors,
                                     const InstrumentData& adcp) {
  for (auto* r : {&bt_vel, &gga_vel, &vtg_vel})
    if (*r) (*r)->change_coord_sys(new_coord_sys, sensors, adcp);
}

void BoatStructure::composite_tracks(const ArrayD& dur, const std::string& setting) {
  if (!setting.empty()) composite = setting;
  // A GPS record without any velocity is dropped.
  for (auto* r : {&gga_vel, &vtg_vel}) {
    if (!*r) continue;
    bool any = false;
    for (double u : (*r)->u_mps) any = any || !std::isnan(u);
    if (!any) r->reset();
  }
  if (composite != setting::kOn) {
    const std::pair<std::optional<BoatData>*, int> records[] = {
        {&bt_vel, 1}, {&gga_vel, 2}, {&vtg_vel, 3}};
    for (const auto& [r, code] : records) {
      if (!*r) continue;
      BoatData& b = **r;
      b.apply_interpolation(dur);
      // Valid ensembles get the record's own code, filled gaps 0 and unfilled gaps -1: a GGA
      // record with a valid, an interpolated and an empty ensemble gives 2, 0, -1.
      std::vector<int> source(b.u_processed_mps.size());
      for (std::size_t e = 0; e < source.size(); ++e)
        source[e] = b.valid_data(boat_layer::composite, e)
                        ? code
                        : (!std::isnan(b.u_processed_mps[e]) ? 0 : -1);
      const ArrayD u = b.u_processed_mps, v = b.v_processed_mps;
      b.apply_composite(u, v, source);
    }
    return;
  }
  // The bottom track sets the length when present; masked pads a shorter record with NaN and
  // ignores what a longer one holds beyond n.
  const std::size_t n =
      bt_vel ? bt_vel->u_mps.size() : (selected_data() ? selected_data()->u_mps.size() : 0);
  // Each record's processed velocities, NaN where it is invalid (kept so in the records).
  auto masked = [&](std::optional<BoatData>& r) {
    std::pair<ArrayD, ArrayD> uv{ArrayD({n}, kNaN), ArrayD({n}, kNaN)};
    if (!r) return uv;
    // Removes values that an earlier interpolation put into invalid ensembles; otherwise they
    // would pass for measurements of that reference in the search below.
    for (std::size_t e = 0; e < r->u_processed_mps.size(); ++e)
      if (!r->valid_data(boat_layer::composite, e))
        r->u_processed_mps[e] = r->v_processed_mps[e] = kNaN;
    for (std::size_t e = 0; e < n && e < r->u_processed_mps.size(); ++e) {
      uv.first[e] = r->u_processed_mps[e];
      uv.second[e] = r->v_processed_mps[e];
    }
    return uv;
  };
  const auto bt = masked(bt_vel), gga = masked(gga_vel), vtg = masked(vtg_vel);
  struct Ref {
    const std::pair<ArrayD, ArrayD>* uv;
    int code;
  };
  std::vector<Ref> order;
  if (selected == boat_ref::kGGA)
    order = {{&gga, 2}, {&vtg, 3}, {&bt, 1}};
  else if (selected == boat_ref::kVTG)
    order = {{&vtg, 3}, {&gga, 2}, {&bt, 1}};
  else
    order = {{&bt, 1}, {&vtg, 3}, {&gga, 2}};
  ArrayD u({n}, kNaN), v({n}, kNaN);
  std::vector<int> source(n, -1);
  // The first reference in order that has a value wins. With the bottom track selected, east
  // values of NaN (BT), 1.2 (VTG) and 1.1 (GGA) give u = 1.2 and source 3; with no value at all, u
  // stays NaN and source -1.
  for (std::size_t e = 0; e < n; ++e) {
    for (const Ref& r : order)
      if (!std::isnan(r.uv->first[e])) {
        u[e] = r.uv->first[e];
        source[e] = r.code;  // the label follows the east component
        break;
      }
    for (const Ref& r : order)
      if (!std::isnan(r.uv->second[e])) {
        v[e] = r.uv->second[e];
        break;
      }
  }
  std::optional<BoatData>& sel = record(*this, selected);
  if (!sel) {
    // A GPS reference without data: an empty record, invalid throughout, to hold the composite.
    sel.emplace();
    sel->nav_ref = selected == boat_ref::kGGA ? "GGA" : selected == boat_ref::kVTG ? "VTG" : "BT";
    sel->u_mps = sel->v_mps = ArrayD({n}, kNaN);
    sel->valid_data = ArrayB({boat_layer::count, n}, false);
    sel->num_invalid = n;
  }
  sel->apply_composite(u, v, source);
  // Runs after the merge, so that interpolation is left only the ensembles no reference could
  // supply.
  sel->interpolate_composite(dur);
}

BoatStructure::Track BoatStructure::compute_boat_track(const ArrayD& dur,
                                                       const std::vector<std::size_t>& idx,
                                                       const std::string& ref) const {
  // Only an empty ref falls back to the bottom track; a named record that is absent leaves b null,
  // and the result is the single NaN.
  const BoatData* b = nullptr;
  if (ref.empty())
    b = selected_data() ? selected_data() : (bt_vel ? &*bt_vel : nullptr);
  else
    b = ref == boat_ref::kGGA   ? (gga_vel ? &*gga_vel : nullptr)
        : ref == boat_ref::kVTG ? (vtg_vel ? &*vtg_vel : nullptr)
                                : (bt_vel ? &*bt_vel : nullptr);
  Track t;
  std::vector<double> tx, ty;
  std::size_t present = 0;
  for (std::size_t e : idx) {
    // An index beyond the durations or velocities yields NaN instead of reading past the end.
    // Otherwise the product is a displacement: 1.5 m/s over 2 s is 3 m.
    const double d = e < dur.size() ? dur[e] : kNaN;
    const double x = b && e < b->u_processed_mps.size() ? b->u_processed_mps[e] * d : kNaN;
    const double y = b && e < b->v_processed_mps.size() ? b->v_processed_mps[e] * d : kNaN;
    tx.push_back(x);
    ty.push_back(y);
    present += !std::isnan(x);
  }
  // The vectors then have length one whatever the size of idx, so a caller must not index them by
  // ensemble.
  if (present <= 1) {
    t.track_x_m = t.track_y_m = t.distance_m = t.dmg_m = {kNaN};
    return t;
  }
  TrackSums sums = track_sums(tx, ty);
  t.track_x_m = std::move(sums.x_m);
  t.track_y_m = std::move(sums.y_m);
  t.distance_m = std::move(sums.distance_m);
  t.dmg_m.resize(t.track_x_m.size());
  // Straight-line distance from the start: sums of 3 m east and 4 m north give 5 m, however long
  // the path was.
  for (std::size_t i = 0; i < t.dmg_m.size(); ++i)
    t.dmg_m[i] = std::sqrt(t.track_x_m[i] * t.track_x_m[i] + t.track_y_m[i] * t.track_y_m[i]);
  return t;
}

}  // namespace vadora
