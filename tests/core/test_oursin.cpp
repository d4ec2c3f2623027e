// The Oursin uncertainty model: its worked examples, the Bayesian coefficient of variation
// against a numerical integration of the same posterior, the simulations' extremes, and a real
// measurement left unchanged by every simulation.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "measurement/Measurement.h"
#include "measurement_snapshot.h"
#include "synth/SyntheticMeasurement.h"
#include "synthetic_river.h"
#include "test_support.h"
#include "uncertainty/BayesCov.h"
#include "uncertainty/Oursin.h"

namespace vadora {
namespace {

// The input of the model for one checked transect, its discharge computed, no moving-bed test,
// the boat at 1 m/s over water of the given speed.
struct OneTransect {
  std::vector<TransectData> ts;
  std::vector<QComp> q;
  std::vector<MovingBedTests> none;
  Oursin::Input in;
  OneTransect(TransectData t, double water_speed_mps) : ts{std::move(t)}, q(1) {
    q[0].populate_data(ts[0]);
    in.transects = &ts;
    in.discharge = &q;
    in.mb_tests = &none;
    in.checked = {0};
    in.boat_speed_mps = {1.0};
    in.water_speed_mps = {water_speed_mps};
  }
};

TEST(Oursin, WorkedExamples) {
  struct Case {
    const char* name;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"ensembles",
       [] {
         // 0.32 N^-0.88: about 0.56 % for 100 ensembles and 0.13 % for 500.
         std::vector<QComp> q(2);
         q[0].middle_ens = ArrayD({100}, 1.0);
         q[1].middle_ens = ArrayD({500}, 1.0);
         Oursin o;
         o.checked_idx = {0, 1};
         Oursin::Input in;
         in.discharge = &q;
         o.uncertainty_number_ensembles(in);
         EXPECT_NEAR(o.u_ens_list[0], 0.32 * std::pow(100.0, -0.88), 1e-15);
         EXPECT_NEAR(o.u_ens_list[0] * 100, 0.556, 0.001);
         EXPECT_NEAR(o.u_ens_list[1] * 100, 0.135, 0.001);
       }},
      {"combination",
       [] {
         // Two transects, random variance 0.0002 (measured area), bias 0.0001 (system): total
         // sqrt(0.0002 / 2 + 0.0001) = 1.414 %, 95 % 2.828 %.
         std::vector<std::vector<double>> comp(12, std::vector<double>(2, 0.0));
         comp[0] = {0.01, 0.01};                            // system
         comp[4] = {std::sqrt(0.0002), std::sqrt(0.0002)};  // measured area
         const Oursin::Combined c = Oursin::compute_combined_uncertainty(comp, 0.0);
         EXPECT_NEAR(c.u_measurement.at(0, "total"), std::sqrt(0.0002) * 100, 1e-12);
         EXPECT_NEAR(c.u_measurement.at(0, "total_95"), 2.828, 0.001);
         EXPECT_NEAR(c.u_contribution_measurement.at(0, "u_meas"), 0.5, 1e-12);
         EXPECT_NEAR(c.u_contribution_measurement.at(0, "u_syst"), 0.5, 1e-12);
         EXPECT_NEAR(c.u.at(1, "total"), std::sqrt(0.0003) * 100, 1e-12);
         // A NaN component makes the measurement unknown.
         comp[7][1] = kNaN;
         EXPECT_TRUE(std::isnan(
             Oursin::compute_combined_uncertainty(comp, 0.0).u_measurement.at(0, "total")));
       }},
      {"user component",
       [] {
         Oursin o;
         o.nb_transects = 2;
         for (std::vector<double>* l :
              {&o.u_syst_list, &o.u_compass_list, &o.u_movbed_list, &o.u_ens_list, &o.u_meas_list,
               &o.u_top_list, &o.u_bot_list, &o.u_left_list, &o.u_right_list,
               &o.u_invalid_boat_list, &o.u_invalid_depth_list, &o.u_invalid_water_list})
           *l = {0.001, 0.002};
         o.cov_68 = 0.01;
         o.user_specified_u["u_top_mean_user"] = 2;
         o.combine();
         EXPECT_EQ(o.u_top_mean_user_list, (std::vector<double>{0.02, 0.02}));
         EXPECT_EQ(o.u_top_list, (std::vector<double>{0.001, 0.002}));
         EXPECT_NEAR(o.u_user.at(0, "u_top"), 2.0, 1e-12);
         EXPECT_NEAR(o.u.at(0, "u_top"), 0.1, 1e-12);
       }},
      {"exponent extremes",
       [] {
         Oursin o;
         o.ns_exp = {0.12};
         const auto ns = o.compute_ns_max_min(kNaN);
         EXPECT_NEAR(ns.min, 0.07, 1e-12);
         EXPECT_NEAR(ns.max, 0.17, 1e-12);
         o.pp_exp = {0.15, 0.17};
         o.exp_95ic_min = {0.05, 0.11};
         o.exp_95ic_max = {0.25, 0.39};
         const auto pp = o.compute_pp_max_min(kNaN);
         EXPECT_NEAR(pp.min, 0.08, 1e-12);
         EXPECT_NEAR(pp.max, 0.32, 1e-12);
         o.exp_95ic_min = {-0.3, kNaN};  // a missing bound: the mean -0.2, then 0.01 at least
         EXPECT_NEAR(o.compute_pp_max_min(kNaN).min, 0.01, 1e-12);
         o.user_advanced_settings["exp_pp_max_user"] = 0.5;
         EXPECT_EQ(o.compute_pp_max_min(kNaN).max, 0.5);
         Oursin none;
         EXPECT_TRUE(none.compute_ns_max_min(0.2).skip);
         EXPECT_EQ(none.compute_ns_max_min(0.2).min, 0.2);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.check();
  }
}

TEST(Oursin, CompassAndMovingBedWithGgaReference) {
  TransectData t = test::make_transect(test::River{});
  t.boat_vel.gga_vel = t.boat_vel.bt_vel;
  t.boat_vel.selected = "gga_vel";
  OneTransect one(std::move(t), 0.8);
  Oursin::Input& in = one.in;
  Oursin o;
  o.data_prep(in);
  o.uncertainty_moving_bed(in);
  o.uncertainty_compass(in);
  EXPECT_EQ(o.u_movbed_list[0], 0.0);  // GPS reference: no moving-bed bias
  const double e = std::numbers::pi / 180.0, ratio = 1.0 / 0.8;
  EXPECT_NEAR(o.u_compass_list[0], std::abs(1.0 - (std::cos(e) + 0.5 * ratio * std::sin(e))),
              1e-15);
  // Without GPS data the GGA boat error is unknown: every term of the measured-area sum is NaN,
  // the sum ignoring NaN is 0, the shares are NaN, and the transect is named.
  o.uncertainty_measured_discharge(in);
  EXPECT_EQ(o.u_meas_list[0], 0.0);
  EXPECT_TRUE(std::isnan(o.u_contribution_meas.rows[0][0]));
  EXPECT_EQ(o.boat_error_unknown, std::vector<std::size_t>{0});
}

// A measurement referenced to GGA in which one transect lost its GPS record: the model still
// gives a total, that transect's measured-area component is the Part's 0, and the GPS category
// names the transect whose boat-velocity error is unknown.
TEST(Oursin, UnknownBoatErrorOfOneTransectLeavesTheTotalAndSaysSo) {
  test::TempDir dir;
  const SyntheticMeasurement m =
      write_synthetic_measurement(dir.path(), {.transects = 3, .gps = true});
  Measurement meas(m.mmt, "TRDI", "Vadora");
  meas.transects[1].gps.reset();
  meas.run_oursin = true;
  ProcessingSettings s = meas.current_settings();
  s.NavRef = "gga_vel";
  meas.apply_settings(s);
  ASSERT_TRUE(meas.oursin.has_value());
  const Oursin& o = *meas.oursin;
  ASSERT_EQ(o.u_meas_list.size(), 3u);
  EXPECT_EQ(o.u_meas_list[1], 0.0);
  EXPECT_GT(o.u_meas_list[0], 0.0);
  const std::vector<double>& total = o.u_measurement.rows.at(0);
  for (double v : total) EXPECT_FALSE(std::isnan(v));
  const std::string caution = "gga: Boat-velocity error unknown for " +
                              meas.transects[1].file_name +
                              " (no GPS data); its Oursin measured-area uncertainty leaves it out;";
  EXPECT_NE(std::find(meas.qa->gga_vel.messages.begin(), meas.qa->gga_vel.messages.end(),
                      QAMessage{caution, Severity::caution, QAModule::boat}),
            meas.qa->gga_vel.messages.end());
  EXPECT_NE(meas.qa->gga_vel.status, "good");
}

// The measured-area component of a uniform crossing: 60 equal ensembles of 8 cells, no water
// error velocity, the bottom-track error velocity alternating +-0.03 m/s at a 1 m/s boat speed.
// By hand: boat error 0.03 in every ensemble, water 0, cell-size error d = 0.5 % = 0.005, n_i = 8,
// q_i = Q_middle / 60, so u^2 = sum q_i^2 (0.03^2 + 0.005^2 / 8) / Q^2
//                             = (Q_middle / Q)^2 (0.0009 + 0.000003125) / 60,
// with shares 0.0009 / 0.000903125 (boat), 0 (water) and 0.000003125 / 0.000903125 (cell size).
TEST(Oursin, MeasuredAreaComponentByHand) {
  TransectData t = test::make_transect(test::River{});
  BoatData& bt = *t.boat_vel.bt_vel;
  for (std::size_t e = 0; e < bt.d_mps.size(); ++e) bt.d_mps[e] = e % 2 ? 0.03 : -0.03;
  OneTransect one(std::move(t), 0.8);
  Oursin o;
  o.data_prep(one.in);
  o.uncertainty_measured_discharge(one.in);
  const QComp& q = one.q[0];
  const double ratio = q.middle / q.total, sum = 0.0009 + 0.000003125;
  ASSERT_EQ(o.u_meas_list.size(), 1u);
  EXPECT_NEAR(o.u_meas_list[0], ratio * std::sqrt(sum / 60.0), 1e-12);
  const std::vector<double>& share = o.u_contribution_meas.rows.at(0);
  EXPECT_NEAR(share[0], 0.0009 / sum, 1e-12);
  EXPECT_NEAR(share[1], 0.0, 1e-15);
  EXPECT_NEAR(share[2], 0.000003125 / sum, 1e-12);
  // Without the boat error only the cell size remains: u = (Q_middle / Q) 0.005 / sqrt(480).
  for (double& v : one.ts[0].boat_vel.bt_vel->d_mps) v = 0.0;
  o.uncertainty_measured_discharge(one.in);
  EXPECT_NEAR(o.u_meas_list[0], ratio * 0.005 / std::sqrt(480.0), 1e-12);
}

// The draft error of the draft simulations: 0.02 m when the 0.9 quantile (linear between order
// statistics) of the processed depths is below 2.5 m, else 0.05 m. 54 depths of 2.0 m and 6 of
// 3.0 m: position 0.9 x 59 = 53.1, quantile 2.0 + 0.1 x 1.0 = 2.1 m (a (k - 0.5)/n plotting
// position would give 2.5 m and the larger error); with 7 of 3.0 m it is 3.0 m; a missing depth
// makes the quantile unknown and the error 0.05 m.
TEST(Oursin, DraftErrorFromTheDepthQuantile) {
  struct Case {
    std::size_t deep;  // depths of 3.0 m at the end, of 60
    bool missing;
    double error_m;
  };
  for (const Case& c : {Case{6, false, 0.02}, Case{7, false, 0.05}, Case{0, true, 0.05}}) {
    TransectData t = test::make_transect(test::River{});
    DepthData& d = *t.depths.bt_depths;
    for (std::size_t e = 0; e < 60; ++e) d.depth_processed_m[e] = e >= 60 - c.deep ? 3.0 : 2.0;
    if (c.missing) d.depth_processed_m[5] = kNaN;
    OneTransect one(std::move(t), 1.0);
    Oursin o;
    o.compute_oursin(one.in);
    ASSERT_EQ(o.draft_error_list.size(), 1u);
    EXPECT_EQ(o.draft_error_list[0], c.error_m) << c.deep << " " << c.missing;
  }
}

// The posterior of (Q, c) integrated on a grid: the mean of c without sampling.
double quadrature_mean_c(const std::vector<double>& obs, double prior, double prior_u) {
  double mean = 0, sd = 0;
  for (double x : obs) mean += x;
  mean /= obs.size();
  for (double x : obs) sd += (x - mean) * (x - mean);
  sd = std::sqrt(sd / (obs.size() - 1));
  const int nq = 600, nc = 600;
  const double q0 = mean - 12 * sd, q1 = mean + 12 * sd, c1 = 0.4;
  std::vector<double> lp(static_cast<std::size_t>(nq) * nc);
  double peak = -INFINITY;
  for (int i = 0; i < nq; ++i)
    for (int j = 0; j < nc; ++j) {
      const double q = q0 + (q1 - q0) * (i + 0.5) / nq, c = c1 * (j + 0.5) / nc;
      const double v = BayesCov::log_post({q, c}, obs, prior, prior_u);
      lp[static_cast<std::size_t>(i) * nc + j] = v;
      peak = std::max(peak, v);
    }
  double w = 0, wc = 0;
  for (int i = 0; i < nq; ++i)
    for (int j = 0; j < nc; ++j) {
      const double p = std::exp(lp[static_cast<std::size_t>(i) * nc + j] - peak);
      w += p;
      wc += p * c1 * (j + 0.5) / nc;
    }
  return wc / w;
}

TEST(BayesCov, PosteriorMeanAgreesWithIntegration) {
  const std::vector<std::vector<double>> sets{
      {100, 102, 98, 101}, {50, 55, 48, 52, 51}, {10, 10.5, 9.8}};
  for (const auto& obs : sets) {
    BayesCov b;
    const double mcmc = b.bayes_cov(obs, 0.03, 0.2, 20000);
    // Monte-Carlo error from batch means of the same chain (20 batches of the kept half).
    BayesCov again;
    double mean = 0;
    for (double x : obs) mean += x;
    mean /= obs.size();
    const double k = 0.2 / std::sqrt(static_cast<double>(obs.size()));
    const auto chain = again.metropolis({mean, 0.03}, obs, 0.03, 0.2, 20000, {mean * k, 0.03 * k});
    std::vector<double> batch;
    for (int bt = 0; bt < 20; ++bt) {
      double s = 0;
      for (int r = 10000 + bt * 500; r < 10000 + (bt + 1) * 500; ++r) s += chain.samples[r][1];
      batch.push_back(s / 500);
    }
    double bm = 0, bv = 0;
    for (double x : batch) bm += x / 20;
    for (double x : batch) bv += (x - bm) * (x - bm) / 19;
    const double se = std::sqrt(bv / 20);
    EXPECT_NEAR(bm, mcmc, 1e-15);  // the same seed gives the same chain
    EXPECT_NEAR(mcmc, quadrature_mean_c(obs, 0.03, 0.2), 4 * se + 1e-4) << obs[0];
  }
}

TEST(BayesCov, SeededRepeatableAndInfeasibleStart) {
  const std::vector<double> obs{20.1, 19.7, 20.6, 20.0};
  EXPECT_EQ(BayesCov(7).bayes_cov(obs), BayesCov(7).bayes_cov(obs));
  EXPECT_NE(BayesCov(7).bayes_cov(obs), BayesCov(8).bayes_cov(obs));
  BayesCov b;
  // The diagnostic is the sampler's to report, never part of standard output (which carries
  // the command line's JSON).
  testing::internal::CaptureStdout();
  EXPECT_EQ(b.bayes_cov({1.0, kNaN, 2.0}), 0.0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(b.message(), "Metropolis:FATAL:unfeasible starting point");
  EXPECT_EQ(b.bayes_cov({-5.0, -6.0}), 0.0);
  // Identical totals: below the prior but above 0; a tight prior keeps the result near it.
  const double same = BayesCov().bayes_cov({10, 10, 10, 10});
  EXPECT_GT(same, 0.0);
  EXPECT_LT(same, 0.03);
  EXPECT_NEAR(BayesCov().bayes_cov({10, 12, 8, 11}, 0.03, 0.01), 0.03, 0.002);
}

TEST(OursinRealFiles, EveryMeasurementUnchangedAndRepeatable) {
  VADORA_REQUIRE_SHARED_DATA(data);
  for (const char* file : test::kTrdiMeasurements) {
    SCOPED_TRACE(file);
    Measurement meas(data / file, "TRDI", "Vadora");
    const test::Snapshot before(meas);
    const std::vector<TransectData> transects = meas.transects;
    meas.run_oursin = true;
    meas.compute_oursin();
    ASSERT_TRUE(meas.oursin);
    EXPECT_TRUE(test::Snapshot(meas) == before);
    for (std::size_t i = 0; i < transects.size(); ++i) {
      EXPECT_TRUE(std::equal(transects[i].w_vel.u_processed_mps.begin(),
                             transects[i].w_vel.u_processed_mps.end(),
                             meas.transects[i].w_vel.u_processed_mps.begin(),
                             [](double a, double b) { return test::nan_equal(a, b); }));
      EXPECT_EQ(transects[i].edges.left.distance_m, meas.transects[i].edges.left.distance_m);
    }
    const Oursin& o = *meas.oursin;
    const double total = o.u_measurement.at(0, "total_95");
    EXPECT_GT(total, 0.0);
    // The same measurement reports the same uncertainty.
    meas.compute_oursin();
    EXPECT_EQ(meas.oursin->u_measurement.at(0, "total_95"), total);
    // The processed simulation is the measurement's own discharge.
    const auto checked = Measurement::checked_transects(meas);
    for (std::size_t k = 0; k < checked.size(); ++k)
      EXPECT_EQ(o.sim_original.at(k, "q_total"), meas.discharge[checked[k]].total);
  }
}

TEST(OursinRealFiles, EdgeAndDraftExtremes) {
  VADORA_REQUIRE_SHARED_DATA(data);
  Measurement meas(data / "trdi/sauer-2019-05-15-morning/Group8 (b)_0.mmt", "TRDI", "Vadora");
  meas.transects[0].edges.left.distance_m = 0.0;
  meas.transects[0].depths.bt_depths->draft_orig_m = 0.02;
  Oursin o;
  o.user_advanced_settings["draft_error_m_user"] = 0.05;
  o.compute_oursin(meas.oursin_input());
  EXPECT_EQ(o.d_left_error_min[0], 0.1);  // an edge at 0 m
  EXPECT_EQ(o.d_left_error_max[0], 0.0);
  EXPECT_EQ(o.draft_error_list[0], 0.05);
  // The minimum draft is 0.01 m: recomputed here by hand.
  TransectData t = meas.transects[0];
  t.change_draft(0.01);
  QComp q;
  q.populate_data(t, &meas.mb_tests);
  EXPECT_EQ(o.sim_draft_min.at(0, "q_total"), q.total);
  // Top and bottom of opposite signs: the power-law tables are the processed ones.
  std::vector<QComp> flipped = meas.discharge;
  for (QComp& d : flipped) d.top = -std::abs(d.top), d.bottom = std::abs(d.bottom);
  Oursin::Input in = meas.oursin_input();
  in.discharge = &flipped;
  Oursin p;
  p.compute_oursin(in);
  for (std::size_t k = 0; k < p.checked_idx.size(); ++k)
    for (const char* col : {"q_total", "q_top", "q_bot"}) {
      EXPECT_EQ(p.sim_extrap_pp_min.at(k, col), p.sim_original.at(k, col));
      EXPECT_EQ(p.sim_extrap_pp_max.at(k, col), p.sim_original.at(k, col));
    }
}

TEST(Oursin, ShallowSimulationWithEveryEnsembleValid) {
  OneTransect one(test::make_transect(test::River{}), 1.0);
  Oursin::Input& in = one.in;
  Oursin o;
  o.compute_oursin(in);
  EXPECT_EQ(o.sim_shallow.at(0, "q_total"), o.sim_original.at(0, "q_total"));
  EXPECT_EQ(o.sim_shallow.at(0, "q_middle"), o.sim_original.at(0, "q_middle"));
}

}  // namespace
}  // namespace vadora
