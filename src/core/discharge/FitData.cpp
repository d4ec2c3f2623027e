#include "discharge/FitData.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "discharge/NormData.h"
#include "discharge/QComp.h"
#include "numeric/Array.h"
#include "numeric/curve_fit.h"
#include "settings/vocabulary.h"

namespace vadora {

namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Grid points from `from` to below `to` in steps of 0.01 (as many as numpy's arange gives).
std::vector<double> grid(double from, double to) {
  std::vector<double> out;
  const auto n = static_cast<long>(std::ceil((to - from) / 0.01 - 1e-9));
  for (long i = 0; i < n; ++i) out.push_back(from + 0.01 * static_cast<double>(i));
  return out;
}

// Least-squares line y = slope z + intercept.
std::pair<double, double> line_fit(const std::vector<double>& z, const std::vector<double>& y) {
  const double n = static_cast<double>(z.size());
  double sz = 0, sy = 0, szz = 0, szy = 0;
  for (std::size_t i = 0; i < z.size(); ++i)
    sz += z[i], sy += y[i], szz += z[i] * z[i], szy += z[i] * y[i];
  const double slope = (n * szy - sz * sy) / (n * szz - sz * sz);
  return {slope, (sy - slope * sz) / n};
}

}  // namespace

double FitData::law(double z_rel) const { return coef * std::pow(z_rel, exponent); }

void FitData::populate_data(const NormData& norm, const std::string& top, const std::string& bot,
                            const std::string& method_in, double exponent_in) {
  file_name = norm.file_name;
  data_type = norm.data_type;
  top_method = top;
  bot_method = bot;
  exp_method = method_in;
  u.clear();
  z.clear();
  residuals.clear();
  const std::vector<std::size_t>& valid = norm.valid_data;
  if (valid.empty()) {
    exponent = kNaN;
    exponent_95_ci = {kNaN, kNaN};
    r_squared = kNaN;
    return;
  }
  // A power bottom needs a power top; with a no-slip bottom the top is at least constant.
  if (top_method == extrap_method::kPower && bot_method == extrap_method::kNoSlip)
    top_method = "Constant";

  auto z_of = [&](std::size_t layer) { return norm.unit_normalized_z[layer]; };
  auto y_of = [&](std::size_t layer) { return norm.unit_normalized_med[layer]; };
  // Layers are numbered from the surface: the topmost valid layer is the first.
  const std::size_t topmost = valid.front();
  const double z_top = z_of(topmost);

  std::vector<std::size_t> points;
  std::string method = lower(exp_method);
  if (bot_method == extrap_method::kNoSlip) {
    if (method == "optimize") {
      const std::size_t k = valid.size() / 3;
      points.assign(valid.end() - static_cast<std::ptrdiff_t>(k), valid.end());
      if (points.size() < 4) method = exp_method = "default";
    } else {
      for (std::size_t layer : valid)
        if (z_of(layer) <= 0.2) points.push_back(layer);
      if (points.empty()) points.push_back(valid.back());
    }
  } else {
    points = valid;
  }
  std::vector<double> zs, ys;
  for (std::size_t layer : points) zs.push_back(z_of(layer)), ys.push_back(y_of(layer));

  double b = method == "manual" ? exponent_in : kDefaultExponent;
  double a_fit = kNaN;
  LeastSquaresFit fit;
  bool fitted = false;
  if (zs.size() > 1) {
    if (method == "optimize") {
      // The lowest point's value and the 1/6 law start the search; b stays within [0.01, 1].
      fit = fit_power_law(zs, ys, ys.back(), kDefaultExponent, 0.01, 1.0);
      a_fit = fit.p(0);
      b = std::max(fit.p(1), 0.05);
    } else {
      fit = fit_power_coefficient(zs, ys, b);
      a_fit = fit.p(0);
    }
    fitted = true;
  }
  exponent = b;

  std::size_t finite = 0;
  for (std::size_t i = 0; i < zs.size(); ++i)
    finite += std::isfinite(zs[i]) && std::isfinite(ys[i]);
  if (fitted && finite > 2) {
    const double n = static_cast<double>(zs.size());
    const double t = student_t_quantile(0.975, n - 2.0);
    const Eigen::Index last = fit.p.size() - 1;
    const double se = std::sqrt(fit.covariance(last, last));
    exponent_95_ci = {fit.p(last) - t * se, fit.p(last) + t * se};
    // r squared of the law with the parameters as fitted.
    const double fitted_b = method == "optimize" ? fit.p(1) : b;
    double mean = 0.0;
    for (double v : ys) mean += v;
    mean /= n;
    double ss_res = 0.0, ss_tot = 0.0;
    for (std::size_t i = 0; i < zs.size(); ++i) {
      const double r = ys[i] - a_fit * std::pow(zs[i], fitted_b);
      ss_res += r * r;
      ss_tot += (ys[i] - mean) * (ys[i] - mean);
    }
    r_squared = 1.0 - ss_res / ss_tot;
  } else {
    exponent_95_ci = {kNaN, kNaN};
    r_squared = kNaN;
  }

  // Coefficient that makes the law's integral over each 5 % layer match the medians in sum (the
  // discharge computation's coefficient, with layers for cells).
  coef = QComp::power_coefficient(ys, zs, std::vector<double>(zs.size(), 0.05), b);
  for (std::size_t i = 0; i < zs.size(); ++i)
    residuals.push_back(ys[i] - coef * std::pow(zs[i], b));

  // The curve for display: the law up to the top of its points, then the top part.
  std::vector<double> law_z;
  if (top_method == extrap_method::kPower && bot_method == extrap_method::kPower) {
    for (int i = 0; i <= 100; ++i) law_z.push_back(0.01 * i);
  } else {
    const double upto = bot_method == extrap_method::kNoSlip ? zs.front() : z_top;
    law_z = grid(0.0, upto);
  }
  for (double zz : law_z) z.push_back(zz), u.push_back(law(zz));
  if (!(top_method == extrap_method::kPower && bot_method == extrap_method::kPower)) {
    z.push_back(kNaN);
    u.push_back(kNaN);
    const std::vector<double> top_z = grid(z_top + 0.01, 1.0);
    const bool three_point = top_method == extrap_method::kThreePoint && valid.size() >= 6;
    std::pair<double, double> line{0.0, y_of(topmost)};
    if (three_point) {
      std::vector<double> lz, ly;
      for (std::size_t k = 0; k < 3; ++k)
        lz.push_back(z_of(valid[k])), ly.push_back(y_of(valid[k]));
      line = line_fit(lz, ly);
    }
    for (double zz : top_z) {
      z.push_back(zz);
      u.push_back(three_point ? line.first * zz + line.second : y_of(topmost));
    }
  }
}

}  // namespace vadora
