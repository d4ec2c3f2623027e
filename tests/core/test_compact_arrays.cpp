// Compact arrays of the decoder read exactly as the dense arrays they stand for.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "numeric/RunArray.h"
#include "numeric/SampleArray.h"
#include "numeric/ShortText.h"
#include "numeric/TextArray.h"

using namespace vadora;

namespace {

bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

// Navigation samples: ensembles with none, with several, after a gap, and after widening; the
// dense array is built alongside by plain assignment.
TEST(SampleArray, ReadsAsTheDenseArrayItStandsFor) {
  const std::size_t n = 6;
  SampleArray<double> s(n, 3, 0.0);
  std::vector<std::vector<double>> dense(n, std::vector<double>(3, 0.0));
  auto put = [&](std::size_t e, std::vector<double> values) {
    for (std::size_t k = 0; k < values.size(); ++k) {
      s.append(e, values[k]);
      dense[e][k] = values[k];
    }
  };
  put(1, {1.5, kNaN});  // ensemble 0 holds nothing
  put(2, {2.5});
  s.widen(5, kNaN);  // later columns start as NaN, the first three keep their 0
  for (auto& row : dense) row.resize(5, kNaN);
  put(4, {4.0, 4.1, 4.2, 4.3, 4.4});  // ensemble 3 holds nothing; 5 is never reached

  ASSERT_EQ(s.dim(0), n);
  ASSERT_EQ(s.dim(1), 5u);
  const Array<double> d = s.dense();
  std::vector<double> written_in_order;
  for (std::size_t k = 0; k < 5; ++k)
    for (std::size_t e = 0; e < n; ++e) {
      EXPECT_TRUE(same(s(e, k), dense[e][k])) << e << "," << k;
      EXPECT_TRUE(same(d(e, k), dense[e][k])) << e << "," << k;
      EXPECT_TRUE(same(s[k * n + e], dense[e][k]));
      if (k < s.count(e)) written_in_order.push_back(dense[e][k]);
    }
  EXPECT_EQ(s.count(0), 0u);
  EXPECT_EQ(s.count(1), 2u);
  EXPECT_EQ(s.count(4), 5u);
  EXPECT_EQ(s.count(5), 0u);
  EXPECT_EQ(s.written(), 8u);

  std::vector<double> seen;
  s.for_each_written([&](double v) { seen.push_back(v); });
  ASSERT_EQ(seen.size(), written_in_order.size());
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_TRUE(same(seen[i], written_in_order[i]));

  std::size_t all = 0;
  s.for_each([&](double v) { EXPECT_TRUE(same(v, d[all++])); });
  EXPECT_EQ(all, n * 5);

  EXPECT_THROW(s.append(2, 9.0), std::logic_error);  // an ensemble already passed
  EXPECT_THROW(s.append(n, 9.0), std::logic_error);  // beyond the ensembles
  EXPECT_THROW(s.append(4, 9.0), std::logic_error);  // beyond the width
  EXPECT_EQ(s.written(), 8u);
}

TEST(SampleArray, TextsAndAnArrayNeverWritten) {
  SampleArray<ShortText> s(3, 2, ShortText("      "));
  s.append(2, ShortText("$GPGGA"));
  EXPECT_EQ(s(0, 0), "      ");
  EXPECT_EQ(s(2, 0), "$GPGGA");
  EXPECT_EQ(s(2, 1), "      ");

  const SampleArray<double> none(4, 0, kNaN);
  EXPECT_EQ(none.dense().size(), 0u);
  EXPECT_EQ(none.count(3), 0u);
  std::size_t calls = 0;
  none.for_each_written([&](double) { ++calls; });
  EXPECT_EQ(calls, 0u);
}

// Per-ensemble codes: each distinct text kept once, every element read back as set.
TEST(TextArray, ReadsAsTheTextsSet) {
  const std::vector<std::string> texts{"Earth", "Earth", "", "Beam", "Earth", std::string(32, '1'),
                                       "Beam"};
  TextArray a(texts.size() + 1);
  for (std::size_t i = 0; i < texts.size(); ++i) a.set(i, texts[i]);
  ASSERT_EQ(a.size(), texts.size() + 1);
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(a[i], texts[i]) << i;
  EXPECT_EQ(a[texts.size()], "");  // never set
  EXPECT_EQ(a.vocabulary(), (std::vector<std::string>{"", "Earth", "Beam", std::string(32, '1')}));

  std::size_t i = 0;
  for (const std::string& t : a) EXPECT_EQ(t, i < texts.size() ? texts[i++] : "");
  const Array<std::string> d = a.dense();
  ASSERT_EQ(d.size(), a.size());
  for (std::size_t j = 0; j < d.size(); ++j) EXPECT_EQ(d[j], a[j]);
  EXPECT_THROW(a.set(texts.size() + 1, "x"), std::out_of_range);
}

// Per-ensemble numbers: whatever the order of writes, every element reads back bit for bit what
// a plain array given the same writes holds, whether the values stay as runs or turn plain.
TEST(RunArray, ReadsAsAPlainArrayGivenTheSameWrites) {
  const double negative_zero = -0.0, other_nan = std::bit_cast<double>(0x7ff8000000000123ull);
  struct Case {
    const char* name;
    std::size_t n, k;
    std::vector<std::array<double, 3>> writes;  // ensemble, column, value
    bool plain_after;
  };
  std::vector<Case> cases{
      {"constant with gaps", 10, 1, {{0, 0, 5}, {1, 0, 5}, {4, 0, 5}, {9, 0, 5}}, false},
      {"gap of the fill's own value merges", 6, 1, {{0, 0, kNaN}, {3, 0, 2}, {5, 0, 2}}, false},
      {"the latest ensemble written again, to another value and back",
       5,
       1,
       {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {2, 0, 7}, {2, 0, 1}, {3, 0, 2}, {3, 0, 2}, {3, 0, 9}},
       false},
      {"zero signs and NaN payloads kept",
       4,
       1,
       {{0, 0, 0.0}, {1, 0, negative_zero}, {2, 0, other_nan}, {3, 0, kNaN}},
       false},
      {"columns of a clock", 5, 3, {{0, 0, 1}, {0, 1, 2}, {1, 1, 2}, {1, 0, 1}, {4, 2, 3}}, false},
      {"an earlier ensemble written again turns plain",
       5,
       1,
       {{0, 0, 1}, {3, 0, 2}, {1, 0, 4}},
       true},
  };
  // A value that changes at every ensemble: more runs than pay, plain from then on.
  Case varying{"changing at every ensemble", 2000, 1, {}, true};
  for (std::size_t e = 0; e < 2000; e += 1) varying.writes.push_back({double(e), 0, e * 0.5});
  cases.push_back(varying);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunArray runs({c.n, c.k}, kNaN);
    Array<double> plain({c.n, c.k}, kNaN);
    for (const auto& [e, k, v] : c.writes) {
      runs.set(std::size_t(e), std::size_t(k), v);
      plain(std::size_t(e), std::size_t(k)) = v;
    }
    EXPECT_EQ(runs.plain(), c.plain_after);
    auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    const Array<double> d = runs.dense();
    std::size_t i = 0;
    runs.for_each([&](double v) {
      ASSERT_LT(i, plain.size());
      EXPECT_EQ(bits(v), bits(plain[i])) << i;
      EXPECT_EQ(bits(runs[i]), bits(plain[i])) << i;
      EXPECT_EQ(bits(d[i]), bits(plain[i])) << i;
      ++i;
    });
    EXPECT_EQ(i, c.n * c.k);
  }

  RunArray one({3}, 0.0);
  EXPECT_THROW(one.set(3, 1.0), std::out_of_range);
  EXPECT_EQ(one[2], 0.0);
}
