/*
 * Visits two settings tables field by field and collects the keys whose values differ, in the
 * order of VADORA_SETTINGS_KEYS; each field's type selects the overload of same that compares it.
 */
#include "settings/ProcessingSettings.h"

#include <cmath>

namespace vadora {

namespace {

// Exact, without tolerance; NaN needs its own test because NaN == NaN is false, and unset
// thresholds would otherwise always count as changed.
bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }
bool same(int a, int b) { return a == b; }
bool same(bool a, bool b) { return a == b; }
bool same(const std::string& a, const std::string& b) { return a == b; }
bool same(const FilterThreshold& a, const FilterThreshold& b) {
  if (a.value_mps.has_value() != b.value_mps.has_value()) return false;
  if (a.value_mps && !same(*a.value_mps, *b.value_mps)) return false;
  // The loop below tests only ia against its end, so equal sizes keep ib in range; sorted maps
  // pair up equal keys.
  if (a.by_class.size() != b.by_class.size()) return false;
  for (auto ia = a.by_class.begin(), ib = b.by_class.begin(); ia != a.by_class.end(); ++ia, ++ib)
    if (ia->first != ib->first || !same(ia->second.upper_mps, ib->second.upper_mps) ||
        !same(ia->second.lower_mps, ib->second.lower_mps))
      return false;
  return true;
}
template <class T>
bool same(const std::optional<T>& a, const std::optional<T>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || same(*a, *b);
}

}  // namespace

std::vector<std::string> changed_settings(const ProcessingSettings& a,
                                          const ProcessingSettings& b) {
  std::vector<std::string> out;
  visit_settings(a, b, [&](const char* key, const auto& x, const auto& y) {
    if (!same(x, y)) out.emplace_back(key);
  });
  return out;
}

}  // namespace vadora
