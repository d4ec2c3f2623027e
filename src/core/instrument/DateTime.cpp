/*
 * Separates jumps of the instrument clock from real ensemble durations, using the median positive
 * duration as the yardstick, then overwrites each jump in place from its neighbours and returns
 * the original values.
 */
#include "instrument/DateTime.h"

#include <algorithm>
#include <cmath>

namespace vadora {

std::vector<DateTime::ClockStep> DateTime::repair_clock_steps(ArrayD& durations) {
  std::vector<double> positive;
  for (double d : durations)
    if (d > 0) positive.push_back(d);
  if (positive.empty()) return {};
  std::nth_element(positive.begin(),
                   positive.begin() + static_cast<std::ptrdiff_t>(positive.size() / 2),
                   positive.end());
  const double usual = positive[positive.size() / 2];
  // The one-minute floor governs short ensembles: a usual 1 s gives a limit of 60 s, a usual 3 s
  // gives 90 s.
  const double limit = std::max(60.0, 30.0 * usual);
  auto step = [&](double d) { return !std::isnan(d) && (d < 0 || d > limit); };

  std::vector<ClockStep> steps;
  const std::size_t n = durations.size();
  for (std::size_t e = 0; e < n; ++e)
    if (step(durations[e])) steps.push_back({e, durations[e]});
  // Repairs run in ensemble order, so a mended duration counts as regular for the next step: 1,
  // -50, -70, 3 becomes 1, 2, 2.5, 3.
  for (const ClockStep& s : steps) {
    // The nearest regular durations on each side.
    double before = kNaN, after = kNaN;
    for (std::size_t k = s.ensemble; k-- > 0;)
      if (!std::isnan(durations[k]) && !step(durations[k])) {
        before = durations[k];
        break;
      }
    for (std::size_t k = s.ensemble + 1; k < n; ++k)
      if (!std::isnan(durations[k]) && !step(durations[k])) {
        after = durations[k];
        break;
      }
    durations[s.ensemble] = std::isnan(before)  ? (std::isnan(after) ? usual : after)
                            : std::isnan(after) ? before
                                                : (before + after) / 2.0;
  }
  return steps;
}

}  // namespace vadora
