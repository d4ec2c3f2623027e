/*
 * Flattens the results of a processed measurement into plain vectors, strings and a map, so that
 * two measurements can be compared with one `==`. The constructor copies everything out, so a
 * snapshot can be taken, the measurement changed or reloaded, and a second snapshot compared with
 * the first. Values are matched by position, so both sides must be filled in the same order.
 */
#pragma once

// Every result a user reads of a processed measurement, to compare two measurements exactly.

#include <map>
#include <string>
#include <vector>

#include "measurement/Measurement.h"
#include "test_support.h"

namespace vadora::test {

// Every result a user reads: discharges, uncertainty, quality messages.
struct Snapshot {
  // Parallel lists with one entry per element of `discharge`, in its order.
  std::vector<double> totals, tops, middles, bottoms, lefts, rights, factors, int_cells, int_ens;
  std::vector<double> uncertainty;  // every component, automatic and user
  std::vector<std::string> qa;
  std::map<std::string, std::string> tabs;

  // Needs a processed measurement: `uncertainty` and `qa` are dereferenced without a check.
  explicit Snapshot(const Measurement& m) {
    for (const QComp& q : m.discharge) {
      totals.push_back(q.total);
      tops.push_back(q.top);
      middles.push_back(q.middle);
      bottoms.push_back(q.bottom);
      lefts.push_back(q.left);
      rights.push_back(q.right);
      factors.push_back(q.correction_factor);
      int_cells.push_back(q.int_cells);
      int_ens.push_back(q.int_ens);
    }
    const Uncertainty& u = *m.uncertainty;
    uncertainty = {u.cov,           u.cov_95,     u.invalid_95, u.edges_95,     u.extrapolation_95,
                   u.moving_bed_95, u.systematic, u.total_95,   u.total_95_user};
    // An override not set is stored as -999, which keeps it distinct from one set to 0.
    for (const auto& user : {u.cov_95_user, u.invalid_95_user, u.edges_95_user,
                             u.extrapolation_95_user, u.moving_bed_95_user, u.systematic_user})
      uncertainty.push_back(user.value_or(-999.0));
    const QAData& a = *m.qa;
    for (const QACategory* c : std::initializer_list<const QACategory*>{
             &a.transects, &a.system_tst, &a.compass, &a.temperature, &a.movingbed, &a.user,
             &a.depths, &a.bt_vel, &a.w_vel, &a.extrapolation, &a.edges}) {
      qa.push_back(c->status);
      // Text, severity and module are joined, so a message that changes only its severity still
      // makes the snapshots differ.
      for (const QAMessage& msg : c->messages)
        qa.push_back(msg.text + "|" + std::to_string(static_cast<int>(msg.severity)) + "|" +
                     std::to_string(static_cast<int>(msg.module)));
    }
    tabs = a.settings_dict;
  }
  bool operator==(const Snapshot& o) const {
    // Elements go through `nan_equal` because under plain `==` a NaN differs even from itself; the
    // length test comes first so that `b[i]` stays in range.
    auto same = [](const std::vector<double>& a, const std::vector<double>& b) {
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i)
        if (!nan_equal(a[i], b[i])) return false;
      return true;
    };
    return same(totals, o.totals) && same(tops, o.tops) && same(middles, o.middles) &&
           same(bottoms, o.bottoms) && same(lefts, o.lefts) && same(rights, o.rights) &&
           same(factors, o.factors) && same(int_cells, o.int_cells) && same(int_ens, o.int_ens) &&
           same(uncertainty, o.uncertainty) && qa == o.qa && tabs == o.tabs;
  }
};

}  // namespace vadora::test
