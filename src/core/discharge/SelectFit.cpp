#include "discharge/SelectFit.h"

#include <cmath>

#include "discharge/NormData.h"
#include "numeric/Array.h"
#include "settings/vocabulary.h"

namespace vadora {

namespace {

constexpr double kDefault = 0.1667;  // the 1/6 exponent as the selection rules state it

double sign(double v) { return v > 0 ? 1.0 : v < 0 ? -1.0 : 0.0; }

// Pearson correlation of two series.
double pearson(const std::vector<double>& a, const std::vector<double>& b) {
  const double n = static_cast<double>(a.size());
  double ma = 0, mb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) ma += a[i], mb += b[i];
  ma /= n;
  mb /= n;
  double sab = 0, saa = 0, sbb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  return sab / std::sqrt(saa * sbb);
}

}  // namespace

bool SelectFit::needs_no_slip(const Shape& s) {
  const bool top =
      std::abs(s.top_max_diff) > 0.1 && (s.top_max_diff > 0 || std::abs(s.top_residual) > 0.05);
  const bool bottom = std::abs(s.bot_diff) > 0.1 && s.bot_r2 > 0.6;
  const bool bidirectional = sign(s.y_top) != sign(s.y_bot);
  const bool c_shape =
      sign(s.bot2) * sign(s.top2) == sign(s.mid2) && std::abs(s.bot2 + s.top2) > 0.1;
  return top || bottom || bidirectional || c_shape;
}

bool SelectFit::use_default_exponent(double r_squared, const std::array<double, 2>& ci,
                                     double fit_r2_top, double r2_top) {
  const bool weak = r_squared < 0.8 || (ci[0] < kDefault && kDefault < ci[1]);
  return weak && (fit_r2_top < 0.8 || r2_top < 0.9);
}

void SelectFit::take_final(const FitData& fit) {
  top_method = fit.top_method;
  bot_method = fit.bot_method;
  exponent = fit.exponent;
  coef = fit.coef;
  exp_method = fit.exp_method;
  residuals = fit.residuals;
}

void SelectFit::populate_data(const NormData& norm, const std::string& method,
                              std::optional<std::string> top, std::optional<std::string> bot,
                              std::optional<double> exponent_in) {
  fit_method = method;
  data_type = norm.data_type;
  const std::vector<std::size_t>& valid = norm.valid_data;

  if (method == extrap_fit::kManual) {
    FitData fit;
    fit.populate_data(norm, top.value_or(top_method), bot.value_or(bot_method), "Manual",
                      exponent_in.value_or(exponent));
    u = fit.u;
    z = fit.z;
    take_final(fit);
    return;
  }

  // 1. The optimised power law over every valid layer.
  FitData power;
  power.populate_data(norm, "Power", "Power", "optimize");
  pp_exponent = power.exponent;
  residuals = power.residuals;
  rsqr = power.r_squared;
  exponent_95_ci = power.exponent_95_ci;

  if (power.residuals.size() <= 6) {
    // 2. Too few layers to judge the shape: the 1/6 power law.
    top_method_auto = bot_method_auto = "Power";
    exponent_auto = ns_exponent = kDefault;
  } else {
    auto y = [&](std::size_t layer) { return norm.unit_normalized_med[layer]; };
    auto zl = [&](std::size_t layer) { return norm.unit_normalized_z[layer]; };
    auto resid = [&](std::size_t layer) {
      return y(layer) - power.coef * std::pow(zl(layer), power.exponent);
    };
    // 3. Residuals at the bottom, the top and the middle of the profile.
    const std::size_t n = valid.size();
    const double bot2 = resid(valid[n - 1]) + resid(valid[n - 2]);
    const double top2 = resid(valid[0]) + resid(valid[1]);
    const double mid2 = resid(valid[n / 2 - 1]) + resid(valid[n / 2]);

    // 4. A straight line through the four topmost layers.
    std::vector<double> lz, ly;
    for (std::size_t k = 0; k < 4; ++k) lz.push_back(zl(valid[k])), ly.push_back(y(valid[k]));
    double sz = 0, sy = 0, szz = 0, szy = 0;
    for (std::size_t k = 0; k < 4; ++k)
      sz += lz[k], sy += ly[k], szz += lz[k] * lz[k], szy += lz[k] * ly[k];
    const double slope = (4 * szy - sz * sy) / (4 * szz - sz * sz);
    const double intercept = (sy - slope * sz) / 4;
    double sr2 = 0, sabs = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const double r = ly[k] - (slope * lz[k] + intercept);
      sr2 += r * r;
      sabs += std::abs(r);
    }
    top_fit_r2 = 1.0 - sr2 / (sabs / 4.0);
    const double rho = pearson(lz, ly);
    top_r2 = rho * rho;

    // 5. A poor or indistinct optimised power fit falls back on the 1/6 law.
    if (use_default_exponent(power.r_squared, power.exponent_95_ci, top_fit_r2, top_r2))
      power.populate_data(norm, "Power", "Power", "Manual", kDefault);

    // 6. The power selection and how far its surface value lies from the top line.
    exponent_auto = power.exponent;
    fit_r2 = power.r_squared;
    top_max_diff = power.coef - (slope + intercept);

    // 7-8. The no-slip alternative and how the two differ near the bed.
    FitData no_slip;
    no_slip.populate_data(norm, "Constant", "No Slip", "Optimize");
    ns_exponent = no_slip.exponent;
    bot_r2 = no_slip.r_squared;
    bot_diff = power.law(0.1) - no_slip.law(0.1);

    // 9. Shapes the power law does not follow.
    Shape shape;
    shape.top_max_diff = top_max_diff;
    shape.top_residual = y(valid.front()) - power.coef;
    shape.bot_diff = bot_diff;
    shape.bot_r2 = bot_r2;
    shape.y_top = y(valid.front());
    shape.y_bot = y(valid.back());
    shape.bot2 = bot2;
    shape.top2 = top2;
    shape.mid2 = mid2;
    if (needs_no_slip(shape)) {
      // 10. Constant top and no-slip bottom.
      bot_method_auto = "No Slip";
      top_method_auto = "Constant";
      if (no_slip.r_squared > 0.8) {
        exponent_auto = no_slip.exponent;
        fit_r2 = no_slip.r_squared;
      } else {
        exponent_auto = kDefault;
        fit_r2 = kNaN;
      }
      const bool ci =
          !std::isnan(no_slip.exponent_95_ci[0]) && !std::isnan(no_slip.exponent_95_ci[1]);
      exponent_95_ci = ci ? no_slip.exponent_95_ci : std::array<double, 2>{kNaN, kNaN};
    } else {
      // 11. The power selection stands.
      top_method_auto = bot_method_auto = "Power";
    }
  }

  // 12. The automatic fit as applied.
  FitData fit;
  fit.populate_data(norm, top_method_auto, bot_method_auto, "Manual", exponent_auto);
  u = u_auto = fit.u;
  z = z_auto = fit.z;
  take_final(fit);
}

}  // namespace vadora
