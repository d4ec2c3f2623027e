// Compact arrays of the decoder read exactly as the dense arrays they stand for.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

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
