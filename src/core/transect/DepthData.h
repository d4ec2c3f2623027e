#pragma once

#include <span>
#include <string>
#include <vector>

#include "numeric/Array.h"

namespace vadora {

class AlongTrack;

// Depths from one source: the four slant bottom-track beams ("BT", 4 x n), the vertical beam
// ("VB", 1 x n) or a depth sounder ("DS", 1 x n). Metres from the water surface, draft included.
class DepthData {
 public:
  ArrayD depth_orig_m;       // as read, with the original draft
  ArrayD depth_beams_m;      // adjusted for later draft and speed-of-sound changes
  ArrayD depth_processed_m;  // one depth per ensemble
  ArrayD depth_freq_kHz;
  std::string depth_source;
  std::vector<std::string> depth_source_ens;  // "BT", "VB", "DS", "IN" (interpolated), "NA"
  double draft_orig_m = 0.0, draft_use_m = 0.0;
  ArrayD depth_cell_depth_orig_m, depth_cell_depth_m, depth_cell_size_orig_m, depth_cell_size_m;
  ArrayD smooth_depth, smooth_upper_limit, smooth_lower_limit;  // per beam; empty until computed
  std::string avg_method;                    // "IDW" or "Simple" (BT); "None" otherwise
  std::string filter_type = "None";          // "None", "Smooth", "TRDI", "SavGol"
  std::string interp_type = "None";          // "None", "HoldLast", "Linear"
  std::string valid_data_method = "Vadora";  // BT: 2 valid beams ("Vadora") or 3 ("TRDI")
  ArrayB valid_beams;                        // beams x n
  ArrayB valid_data;                         // n

  void populate_data(const ArrayD& depth_in, const std::string& source_in, const ArrayD& freq_in,
                     double draft_in, const ArrayD& cell_depth_in, const ArrayD& cell_size_in);

  // "Off" (or empty), "Smooth", "SavGol" or "TRDI"; recomputes validity and the processed depth.
  void apply_filter(const AlongTrack& track, const std::string& filter);
  // "None", "HoldLast", "Next" (the next valid depth) or "Linear" (any other name is linear);
  // empty keeps the stored method.
  void apply_interpolation(const AlongTrack& track, const std::string& method = "");
  // Bottom-track average of the valid beams; empty keeps `avg_method`.
  void compute_avg_bt_depth(const std::string& method = "");
  // Stores a composite depth; codes 1 BT, 2 VB, 3 DS, 4 IN, 0 NA.
  void apply_composite(const ArrayD& comp_depth, const std::vector<int>& comp_source);
  void change_draft(double draft);
  // ratio = new / old speed of sound
  void sos_correction(double ratio);

  // One depth per ensemble from beam depths (beams x n) and the draft: "Simple" mean, or "IDW"
  // inverse-range weights (a single beam gets weight 0 and gives NaN).
  static ArrayD average_depth(const ArrayD& depth, double draft, const std::string& method);
  // Running interquartile range with half-width w (w = n / 2 when n < 20); the point itself is
  // never in its sample; a sample without values gives 0.
  static std::vector<double> run_iqr(int half_width, std::span<const double> data);

 private:
  std::size_t n_beams() const { return depth_orig_m.dim(0); }
  std::size_t n_ens() const { return depth_orig_m.dim(1); }
  void reset_valid_beams();
  void valid_mean_data();
  void compute_processed();
  void smooth_filter(const AlongTrack& track, bool savgol);
  void label_interpolated();

  // The smooth curve is kept for the filter and abscissa it was computed with.
  std::string smooth_cache_filter_;
  std::vector<double> smooth_cache_x_;
};

}  // namespace vadora
