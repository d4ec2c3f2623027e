/*
 * Counts, over a given list of ensembles, how often the validity layers reject boat velocities,
 * water cells and depth beams, and how often the satellite count changes, and turns the counts
 * into percentages. The functions read their inputs without changing them and share no state, so
 * they can run in any order. The results describe the layers as they stand at the call, so filters
 * have to be applied first.
 */
#include "transect/filter_statistics.h"

#include <cmath>

#include "transect/BoatData.h"
#include "transect/DepthData.h"
#include "transect/WaterData.h"

namespace vadora {

namespace {

// An empty whole gives 0 and not a division by zero; 3 of 12 gives 25.
double percent_of(std::size_t part, std::size_t whole) {
  return whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

}  // namespace

BoatFilterStatistics boat_filter_statistics(const BoatData& b,
                                            const std::vector<std::size_t>& idx) {
  BoatFilterStatistics s;
  s.ensembles = idx.size();
  std::size_t three = 0;
  std::array<std::size_t, boat_layer::count> bad{};
  // Layers the data does not have keep a count of 0 and so report 0 percent.
  const std::size_t rows = std::min<std::size_t>(boat_layer::count, b.valid_data.dim(0));
  for (std::size_t e : idx) {
    // A velocity without an error velocity was solved from three beams.
    three += e < b.d_mps.size() && std::isnan(b.d_mps[e]);
    // An ensemble beyond the data is not counted as invalid, though it remains in the total.
    for (std::size_t r = 0; r < rows; ++r) bad[r] += e < b.valid_data.dim(1) && !b.valid_data(r, e);
  }
  s.three_beam_percent = percent_of(three, idx.size());
  for (std::size_t r = 0; r < boat_layer::count; ++r)
    s.invalid_percent[r] = percent_of(bad[r], idx.size());
  return s;
}

WaterFilterStatistics water_filter_statistics(const WaterData& w,
                                              const std::vector<std::size_t>& idx) {
  WaterFilterStatistics s;
  std::size_t three = 0;
  std::array<std::size_t, water_layer::count> bad{};
  const std::size_t layers = std::min<std::size_t>(water_layer::count, w.valid_data.dim(0));
  const std::size_t n_ens = w.valid_data.dim(2);
  if (layers <= water_layer::excluded_distance) return s;
  for (std::size_t e : idx) {
    if (e >= n_ens) continue;
    for (std::size_t c = 0; c < w.n_cells(); ++c) {
      // Cells too near the transducer or below the cutoff are not part of the total. The
      // excluded-distance layer itself therefore reports 0 percent.
      if (!w.valid_data(water_layer::excluded_distance, c, e)) continue;
      ++s.usable_cells;
      // The original layer is required so that a cell with no velocity at all does not pass for a
      // 3-beam solution.
      three += w.valid_data(water_layer::original, c, e) && std::isnan(w.d_mps(c, e));
      for (std::size_t layer = 0; layer < layers; ++layer) bad[layer] += !w.valid_data(layer, c, e);
    }
  }
  s.three_beam_percent = percent_of(three, s.usable_cells);
  for (std::size_t l = 0; l < water_layer::count; ++l)
    s.invalid_percent[l] = percent_of(bad[l], s.usable_cells);
  return s;
}

double depth_invalid_percent(const DepthData& d, std::size_t beam,
                             const std::vector<std::size_t>& idx) {
  // NaN tells "nothing to judge" apart from a true 0 percent.
  if (idx.empty()) return kNaN;
  std::size_t bad = 0;
  for (std::size_t e : idx)
    bad += beam >= d.valid_beams.dim(0) || e >= d.valid_beams.dim(1) || !d.valid_beams(beam, e);
  return percent_of(bad, idx.size());
}

std::optional<double> satellite_change_percent(const ArrayD& sats,
                                               const std::vector<std::size_t>& idx) {
  double last = kNaN;
  bool any = false;
  std::size_t changes = 0;
  for (std::size_t e : idx) {
    if (e >= sats.size() || std::isnan(sats[e])) continue;
    // Compared with the last known count, so gaps are bridged: 8, NaN, 9, 9, 8 has two changes,
    // and over five ensembles that is 40 percent.
    if (!std::isnan(last) && sats[e] != last) ++changes;
    last = sats[e];
    any = any || sats[e] > 0;
  }
  // Without one positive count there is no satellite information to report on.
  if (!any) return std::nullopt;
  return percent_of(changes, idx.size());
}

}  // namespace vadora
