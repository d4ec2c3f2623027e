// The per-ensemble CSV: one row per in-transect ensemble and per edge, whose discharges add up to
// the transect's uncorrected total, positions only where GPS gave them.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "measurement/Measurement.h"
#include "persistence/exports.h"
#include "synth/SyntheticMeasurement.h"
#include "test_support.h"

namespace vadora {
namespace {

using Table = std::vector<std::map<std::string, std::string>>;

// Our own CSV (no quoted cells in these files' names).
Table read_csv(const std::string& text, std::size_t& columns) {
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  std::vector<std::string> names;
  std::stringstream header(line);
  for (std::string cell; std::getline(header, cell, ',');) names.push_back(cell);
  columns = names.size();
  Table rows;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
      cells.push_back(line.substr(start, comma - start));
    cells.push_back(line.substr(start));
    EXPECT_EQ(cells.size(), names.size()) << line;
    std::map<std::string, std::string> row;
    for (std::size_t k = 0; k < names.size() && k < cells.size(); ++k) row[names[k]] = cells[k];
    rows.push_back(std::move(row));
  }
  return rows;
}

// Every checked transect's rows sum to its uncorrected total; each has its two edge rows.
void expect_sums(const Measurement& meas) {
  std::size_t columns = 0;
  const Table rows = read_csv(ensemble_csv(meas), columns);
  EXPECT_EQ(columns, 24u);
  std::map<std::string, double> sum;
  std::map<std::string, int> edges;
  for (const auto& r : rows) {
    const std::string& q = r.at("q_cms");
    if (!q.empty()) sum[r.at("transect")] += std::stod(q);
    edges[r.at("transect")] += r.at("ensemble").ends_with("edge");
  }
  for (std::size_t i : meas.checked_transect_idx) {
    const std::string& name = meas.transects[i].file_name;
    const double total = meas.discharge[i].total_uncorrected;
    // The cells hold nine significant digits.
    EXPECT_NEAR(sum[name], total, 1e-7 * std::abs(total) + 1e-9) << name;
    EXPECT_EQ(edges[name], 2) << name;
  }
}

TEST(EnsembleExport, RowsAddUpAndPositionsOnlyFromGps) {
  test::TempDir dir;
  for (bool gps : {false, true}) {
    SCOPED_TRACE(gps);
    const auto folder = dir.path() / (gps ? "gps" : "plain");
    const SyntheticMeasurement m =
        write_synthetic_measurement(folder, {.transects = 2, .gps = gps});
    const Measurement meas(m.mmt, "TRDI", "Vadora");
    expect_sums(meas);
    std::size_t columns = 0;
    const Table rows = read_csv(ensemble_csv(meas), columns);
    std::size_t with_position = 0, ensembles = 0;
    for (const auto& r : rows) {
      if (r.at("ensemble").ends_with("edge")) continue;
      ++ensembles;
      with_position += !r.at("latitude_deg").empty();
      if (!r.at("latitude_deg").empty()) {
        EXPECT_NE(std::stod(r.at("latitude_deg")), 0.0);
      }
    }
    EXPECT_GT(ensembles, 0u);
    for (const auto& r : rows) {
      if (!r.at("ensemble").ends_with("edge")) {
        EXPECT_EQ(r.at("time_utc_gga").ends_with("Z"), gps) << r.at("time_utc_gga");
      }
    }
    if (gps) {
      EXPECT_EQ(with_position, ensembles);
    } else {
      EXPECT_EQ(with_position, 0u);  // empty, never zeros
    }
  }
}

TEST(EnsembleExportRealFiles, RowsAddUpToEveryTransectsTotal) {
  VADORA_REQUIRE_SHARED_DATA(data);
  for (const char* file : test::kTrdiMeasurements) {
    SCOPED_TRACE(file);
    expect_sums(Measurement(data / file, "TRDI", "Vadora"));
  }
  for (const char* folder : {"sontek/houston-creek-m9", "sontek/sauer-2019-05-15-afternoon-m9"}) {
    SCOPED_TRACE(folder);
    expect_sums(Measurement(Measurement::sontek_transect_files(data / folder), "SonTek", "Vadora"));
  }
}

}  // namespace
}  // namespace vadora

namespace vadora {
namespace {

// GGA carries the UTC time of day; the date comes from the instrument's clock, within 12 h.
TEST(EnsembleExport, GgaTimeOfDayOnTheInstrumentsDate) {
  const double day = 1519689600.0;  // 2018-02-27 00:00:00
  // Local time UTC-5: 11:01:23 on the instrument, 16:01:23 UTC the same day.
  EXPECT_DOUBLE_EQ(gga_utc_time(day + 39683.0, 57683.0), day + 57683.0);
  // 23:30 on the instrument, 04:30 UTC: already the next day.
  EXPECT_DOUBLE_EQ(gga_utc_time(day + 84600.0, 16200.0), day + 86400.0 + 16200.0);
  // 00:30 on the instrument, 23:30 UTC: still the day before.
  EXPECT_DOUBLE_EQ(gga_utc_time(day + 1800.0, 84600.0), day - 86400.0 + 84600.0);
  EXPECT_TRUE(std::isnan(gga_utc_time(day, kNaN)));
  EXPECT_EQ(iso_time(gga_utc_time(day + 39683.0, 57683.0)), "2018-02-27T16:01:23.00");
}

// The comment a save adds: the mean of the checked totals in display units (NaN left out).
TEST(SaveComment, MeanOfTheCheckedTotalsInDisplayUnits) {
  Measurement meas;
  meas.transects.resize(4);
  meas.discharge.resize(4);
  const double totals[] = {10.0, 12.0, kNaN, 100.0};
  for (std::size_t i = 0; i < 4; ++i) {
    meas.transects[i].checked = i < 3;
    meas.discharge[i].total = totals[i];
  }
  Uncertainty u;
  u.total_95_user = 4.25;
  meas.uncertainty = u;
  EXPECT_EQ(file_saved_comment(meas, "2026-12-17 10:00:00", "ana", 35.3147, "(ft3/s)"),
            "[2026-12-17 10:00:00, ana]: File Saved Q =   388.46 ft3/s (Uncertainty:  4.2%)");
}

}  // namespace
}  // namespace vadora
