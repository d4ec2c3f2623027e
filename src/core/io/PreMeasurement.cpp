/*
 * Turns the text of a pre-measurement check into results: a compass error, counts of passed and
 * failed system tests, and correlation tables with their duty cycles and noise floors.
 * populate_data stores the text first, since the readers it then picks by type all work on that
 * stored copy. The table reader is all or nothing: it returns either a complete set of tables or a
 * note saying why there is none. pt3_interference later judges the stored tables and needs
 * populate_data to have run with type "TST" to find any.
 */
#include "io/PreMeasurement.h"

#include <array>
#include <cctype>
#include <optional>
#include <string_view>
#include <vector>

#include "numeric/common_functions.h"

namespace vadora {

namespace {

// Every number (digits, optionally a point and digits) in the text, as written.
std::vector<std::string_view> numbers_in(std::string_view t) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  auto digit = [&](std::size_t k) {
    return k < t.size() && std::isdigit(static_cast<unsigned char>(t[k]));
  };
  while (i < t.size()) {
    if (!digit(i)) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (digit(j)) ++j;
    // A point joins the number only when a digit follows it, so "12." gives "12" and "1.2.3" gives
    // "1.2" and "3". Signs are not taken: "-4" gives "4".
    if (j < t.size() && t[j] == '.' && digit(j + 1)) {
      ++j;
      while (digit(j)) ++j;
    }
    out.push_back(t.substr(i, j - i));
    i = j;
  }
  return out;
}

// The numbers as integers; absent when one has a decimal part or more digits than an int holds.
std::optional<std::vector<int>> integers_in(std::string_view t) {
  std::vector<int> out;
  for (std::string_view s : numbers_in(t)) {
    // Nine digits reach at most 999999999, which fits a 32-bit int, so std::stoi below cannot
    // throw out_of_range. Ten digits are refused even when the value would fit.
    if (s.find('.') != std::string_view::npos || s.size() > 9) return std::nullopt;
    out.push_back(std::stoi(std::string(s)));
  }
  return out;
}

// The text from `start` to the first blank line after it.
std::string_view block_at(std::string_view t, std::size_t start) {
  // Only two adjacent newlines end a block, so carriage returns must be gone before this runs;
  // pt3_data erases them.
  const std::size_t end = t.find("\n\n", start);
  return t.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// The earliest position at which any of the keys occurs, whatever their order in the list; absent
// when none does.
std::optional<std::size_t> find_any(std::string_view t,
                                    std::initializer_list<std::string_view> keys,
                                    std::size_t from = 0) {
  std::optional<std::size_t> best;
  for (std::string_view k : keys) {
    const std::size_t p = t.find(k, from);
    if (p != std::string_view::npos && (!best || p < *best)) best = p;
  }
  return best;
}

// Counts occurrences that do not overlap. `what` must not be empty, or the search would never move
// forward.
std::size_t count_of(std::string_view t, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t p = t.find(what); p != std::string_view::npos; p = t.find(what, p + what.size()))
    ++n;
  return n;
}

// Values a to b of v (four values of one condition); absent when v is too short.
std::optional<std::vector<int>> slice(const std::vector<int>& v, std::size_t a, std::size_t b) {
  if (b > v.size() || a > b) return std::nullopt;
  return std::vector<int>(v.begin() + static_cast<std::ptrdiff_t>(a),
                          v.begin() + static_cast<std::ptrdiff_t>(b));
}

using Pt3 = PreMeasurement::Pt3;
using Pt3Table = PreMeasurement::Pt3Table;

// Maps a condition name to its table, by reference so that callers can fill it. Every name other
// than the first three lands on low_narrow.
Pt3Table& condition(PreMeasurement::Pt3Conditions& c, std::string_view name) {
  if (name == "high_wide") return c.high_wide;
  if (name == "high_narrow") return c.high_narrow;
  if (name == "low_wide") return c.low_wide;
  return c.low_narrow;
}

// The correlation tables of a system-test text, or why they could not be read.
struct Pt3Read {
  std::optional<Pt3> tables;
  std::string note;
};

Pt3Read read_pt3(std::string_view t) {
  auto fail = [](std::string why) { return Pt3Read{std::nullopt, std::move(why)}; };
  // Correlation tables, each from a "Lag" header to the next blank line.
  std::vector<std::string_view> tables;
  std::size_t correl_count = 0;
  // Each table's beam headers are counted up to its lag-0 row (its first '0') within the table
  // itself; the tables do not overlap, so a text of many headers is read once, not once per
  // header.
  for (std::size_t p = t.find("Lag"); p != std::string_view::npos; p = t.find("Lag", p + 3)) {
    const std::string_view table = block_at(t, p);
    tables.push_back(table);
    const std::size_t zero = table.find('0');
    correl_count += count_of(table.substr(0, zero), "Bm1");
    // Together with the loop's own + 3 this resumes at the end of the block: a 400-character table
    // at 100 sets p to 497, and the next search starts at 500.
    p += table.size() ? table.size() - 3 : 0;
  }
  if (tables.empty()) return fail("no correlation table");
  const auto sin_at = find_any(t, {"Sin", "SIN"});
  const auto cos_at = find_any(t, {"Cos", "COS"});
  if (!sin_at || !cos_at) return fail("no Sin or Cos duty-cycle block");
  const auto s = integers_in(block_at(t, *sin_at));
  const auto c = integers_in(block_at(t, *cos_at));
  if (!s || !c) return fail("a duty-cycle value is not an integer");
  std::vector<int> r;
  for (std::size_t p = t.find("RSSI"); p != std::string_view::npos; p = t.find("RSSI", p + 4)) {
    const std::string_view b = block_at(t, p);
    const auto v = integers_in(b);
    if (!v) return fail("a noise-floor value is not an integer");
    // The values of all RSSI blocks form one list in text order, so condition k finds its four
    // beams at 4k to 4k + 3 across block borders.
    r.insert(r.end(), v->begin(), v->end());
    p += b.size() ? b.size() - 4 : 0;
  }

  Pt3 pt3;
  for (std::size_t n = 0; n < tables.size(); ++n) {
    const std::size_t g = count_of(tables[n], "Bm1");
    if (g == 0) return fail("a correlation table names no beam");
    const auto all = integers_in(tables[n]);
    if (!all) return fail("a correlation value is not an integer");
    const std::size_t width = 4 * g + 1;
    // The digits in the beam names count as integers too, hence the 4 * g before the rows. With g
    // = 2 a row has 9 numbers (lag and 8 values), so the table must hold 8 + 8 * 9 = 80. This
    // check keeps the indexing in `columns` within bounds.
    if (all->size() != 4 * g + 8 * width) return fail("a correlation table of another size");
    // 8 lags x 4 beams of column block `block`, the lag number of each row dropped.
    auto columns = [&](std::size_t block) {
      std::vector<std::array<int, 4>> rows;
      for (std::size_t lag = 0; lag < 8; ++lag) {
        // Example with g = 2, lag 3, block 1: 8 + 3 * 9 + 1 + 4 = 40, the first of the four values
        // in the right-hand column block.
        const std::size_t row = 4 * g + lag * width + 1 + 4 * block;
        rows.push_back({(*all)[row], (*all)[row + 1], (*all)[row + 2], (*all)[row + 3]});
      }
      return rows;
    };
    bool ok = true;
    auto hard = [&](const char* cond, std::size_t block, std::size_t k) {
      const auto sdc = slice(*s, 4 * k, 4 * k + 4), cdc = slice(*c, 4 * k, 4 * k + 4),
                 noise = slice(r, 4 * k, 4 * k + 4);
      // A lambda cannot leave read_pt3 itself, so the shortage is noted in `ok` and turned into a
      // failure once the table has been handled.
      if (!sdc || !cdc || !noise) return void(ok = false);
      condition(pt3.hard_limit, cond) = {columns(block), *sdc, *cdc, *noise};
    };
    // Linear tables take a noise floor but no duty cycles; their noise groups follow the four
    // hard-limit ones, so k starts at 4.
    auto linear = [&](const char* cond, std::size_t block, std::size_t k) {
      const auto noise = slice(r, 4 * k, 4 * k + 4);
      if (!noise) return void(ok = false);
      Pt3Table& e = condition(pt3.linear, cond);
      e.corr_table = columns(block);
      e.noise_floor = *noise;
    };
    if (g == 1) {
      hard("high_wide", 0, 0);
    } else if (g == 2 && (correl_count == 4 || correl_count == 8)) {
      // Two conditions per table: the table's place in the text selects the bandwidth (wide, then
      // narrow) and the column block selects high or low. Tables 0 and 1 are hard-limit, 2 and 3
      // linear, the latter accepted only when eight beam headers were counted in all.
      if (n == 0) {
        hard("high_wide", 0, 0);
        hard("low_wide", 1, 1);
      } else if (n == 1) {
        hard("high_narrow", 0, 2);
        hard("low_narrow", 1, 3);
      } else if (n == 2 && correl_count == 8) {
        linear("high_wide", 0, 4);
        linear("low_wide", 1, 5);
      } else if (n == 3 && correl_count == 8) {
        linear("high_narrow", 0, 6);
        linear("low_narrow", 1, 7);
      } else {
        return fail("more correlation tables than test conditions");
      }
    } else if (g == 4) {
      const char* conds[] = {"high_wide", "low_wide", "high_narrow", "low_narrow"};
      for (std::size_t b = 0; b < 4; ++b) {
        if (n == 0)
          hard(conds[b], b, b);
        else
          linear(conds[b], b, n + 3 + b);
      }
    } else {
      return fail("an unexpected number of test conditions");
    }
    if (!ok) return fail("too few duty-cycle or noise-floor values");
  }
  return {std::move(pt3), {}};
}

}  // namespace

void PreMeasurement::populate_data(const std::string& ts, const std::string& data_in,
                                   const std::string& type) {
  time_stamp = ts;
  data = data_in;
  // The second letter alone selects the compass reader, and this is tested before the exact names.
  // An unrecognised type keeps just the time stamp and text.
  if (type.size() > 1 && type[1] == 'C') {
    compass_read();
  } else if (type == "TST") {
    sys_test_read();
    pt3_data();
  } else if (type == "SST") {
    sys_test_read();
  }
}

void PreMeasurement::compass_read() {
  // The error follows the last of the phrases that introduce it.
  std::optional<std::size_t> after;
  for (std::string_view phrase :
       {"Total error:", "Double Cycle Errors:", "Error from calibration:"}) {
    for (std::size_t p = data.find(phrase); p != std::string::npos; p = data.find(phrase, p + 1))
      if (!after || p + phrase.size() > *after) after = p + phrase.size();
  }
  // Set even when no phrase was found, so a present compass does not imply that an error value was
  // read.
  compass = Compass{};
  if (after) {
    const auto nums = numbers_in(std::string_view(data).substr(*after));
    if (!nums.empty()) compass->error_deg = valid_number(nums.front());
  }
}

void PreMeasurement::sys_test_read() {
  sys_test = SysTest{};
  if (data.empty()) return;
  // Non-overlapping occurrences, left to right, of any of the phrases.
  static constexpr std::array<std::string_view, 7> kPhrases{
      "Fail", "FAIL", "F A I L", "Pass", "PASS", "NOT DETECTED", "P A S S"};
  std::size_t tests = 0, failed = 0;
  std::string_view t = data;
  for (std::size_t i = 0; i < t.size();) {
    std::size_t hit = 0;
    for (std::size_t k = 0; k < kPhrases.size(); ++k) {
      if (t.compare(i, kPhrases[k].size(), kPhrases[k]) == 0) {
        hit = kPhrases[k].size();
        ++tests;
        // The first three phrases are the failures, so their place in kPhrases matters. "NOT
        // DETECTED" counts as a test that did not fail.
        if (k < 3) ++failed;
        break;
      }
    }
    i += hit ? hit : 1;
  }
  sys_test->n_tests = tests;
  sys_test->n_failed = failed;
}

void PreMeasurement::pt3_data() {
  std::string text = data;
  std::erase(text, '\r');
  Pt3Read read = read_pt3(text);
  // After a failed read pt3 is empty and pt3_note gives the reason; after a good one the note is
  // empty.
  pt3 = std::move(read.tables);
  pt3_note = std::move(read.note);
}

bool PreMeasurement::pt3_interference() const {
  if (!pt3) return false;
  const auto& table = pt3->hard_limit.high_wide.corr_table;
  // Rows 0 to 7 are indexed below, so a table that was never filled must stop here.
  if (table.size() != 8) return false;
  int count = 0;
  for (std::size_t col = 0; col < 4; ++col) {
    const double threshold = table[0][col] / 2.0;
    for (std::size_t row = 3; row < 8; ++row) count += table[row][col] > threshold;
    // Lag 7 can count twice for one beam. With 200 at lag 0, a lag-7 value of 60 exceeds only the
    // quarter (50) and adds one; 120 also exceeds the half (100) and adds two, enough by itself to
    // report interference.
    count += table[7][col] > table[0][col] / 4.0;
  }
  return count > 1;
}

}  // namespace vadora
