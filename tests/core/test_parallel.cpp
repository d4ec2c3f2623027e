// Work divided over the cores: every piece runs once, a failure is reported after the others have
// ended, a thread that is itself a worker keeps its pieces, and a measurement processed on all
// cores is bit for bit the one processed on a single core.

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "measurement/Measurement.h"
#include "numeric/parallel.h"
#include "synth/SyntheticMeasurement.h"
#include "test_support.h"

namespace vadora {
namespace {

TEST(Parallel, EveryPieceOnceAndTheFirstFailureAfterTheRest) {
  constexpr std::size_t n = 200;
  std::vector<std::atomic<int>> calls(n);
  parallel_for_each_index(n, 0, [&](std::size_t i) { ++calls[i]; });
  for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(calls[i], 1) << i;

  std::atomic<std::size_t> ran{0};
  EXPECT_THROW(parallel_for_each_index(n, 0,
                                       [&](std::size_t i) {
                                         ++ran;
                                         if (i % 50 == 7) throw std::runtime_error("piece");
                                       }),
               std::runtime_error);
  EXPECT_EQ(ran, n);
}

// The kept helper threads serve one caller at a time: two callers at once (the window's loading
// thread beside its main thread) and work that divides itself again with an explicit count both
// run every piece once, and neither waits on the other.
TEST(Parallel, CallersAtOnceAndWorkDividedAgain) {
  constexpr std::size_t n = 64;
  std::vector<std::atomic<int>> a(n), b(n), inner(n * 4);
  std::thread other([&] {
    for (int round = 0; round < 200; ++round)
      parallel_for_each_index(n, 0, [&](std::size_t i) { ++a[i]; });
  });
  for (int round = 0; round < 200; ++round)
    parallel_for_each_index(n, 0, [&](std::size_t i) {
      ++b[i];
      if (round == 0) parallel_for_each_index(4, 2, [&](std::size_t k) { ++inner[i * 4 + k]; });
    });
  other.join();
  for (std::size_t i = 0; i < n; ++i) {
    EXPECT_EQ(a[i], 200) << i;
    EXPECT_EQ(b[i], 200) << i;
  }
  for (std::size_t i = 0; i < inner.size(); ++i) EXPECT_EQ(inner[i], 1) << i;
}

TEST(Parallel, OneCoreScopeKeepsThePiecesOnTheCallingThread) {
  const std::thread::id self = std::this_thread::get_id();
  std::set<std::thread::id> seen;
  {
    const OneCoreScope one_core;
    for_each_transect(16, [&](std::size_t) { seen.insert(std::this_thread::get_id()); });
  }
  EXPECT_EQ(seen, std::set<std::thread::id>{self});

  // A piece that divides its own work does so on its own thread.
  std::atomic<int> foreign{0};
  for_each_transect(4, [&](std::size_t) {
    const std::thread::id outer = std::this_thread::get_id();
    for_each_transect(8, [&](std::size_t) { foreign += std::this_thread::get_id() != outer; });
  });
  EXPECT_EQ(foreign, 0);
}

// Transects and moving-bed tests reprocessed in parallel give exactly the serial result, on a
// measurement with a moving-bed test and GPS, after opening and after a change of references.
TEST(Parallel, MeasurementOnAllCoresEqualsOneCore) {
  test::TempDir dir;
  const SyntheticMeasurement m =
      write_synthetic_measurement(dir.path(), {.moving_bed_mps = 0.1, .gps = true});
  auto process = [&](bool one_core) {
    std::optional<OneCoreScope> scope;
    if (one_core) scope.emplace();
    Measurement meas(m.mmt, "TRDI", "Vadora");
    ProcessingSettings s = meas.current_settings();
    s.NavRef = "gga_vel";
    s.WTdFilter = "Off";
    meas.apply_settings(s);
    return meas;
  };
  const Measurement serial = process(true), parallel = process(false);
  ASSERT_EQ(serial.discharge.size(), parallel.discharge.size());
  for (std::size_t k = 0; k < serial.discharge.size(); ++k) {
    const QComp &a = serial.discharge[k], &b = parallel.discharge[k];
    EXPECT_EQ(a.total, b.total) << k;
    EXPECT_EQ(a.top, b.top) << k;
    EXPECT_EQ(a.middle, b.middle) << k;
    EXPECT_EQ(a.bottom, b.bottom) << k;
    EXPECT_EQ(a.left, b.left) << k;
    EXPECT_EQ(a.right, b.right) << k;
  }
  ASSERT_EQ(serial.mb_tests.size(), 1u);
  EXPECT_EQ(serial.mb_tests[0].mb_spd_mps, parallel.mb_tests[0].mb_spd_mps);
  const ExtrapQSensitivity &qa = *serial.extrap_fit->q_sensitivity,
                           &qb = *parallel.extrap_fit->q_sensitivity;
  EXPECT_EQ(qa.q_pp_list, qb.q_pp_list);
  EXPECT_EQ(qa.q_3p_ns_opt_list, qb.q_3p_ns_opt_list);
  EXPECT_EQ(serial.extrap_fit->sel_fit.back().exponent,
            parallel.extrap_fit->sel_fit.back().exponent);
}

}  // namespace
}  // namespace vadora
