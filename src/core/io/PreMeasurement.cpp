#include "io/PreMeasurement.h"

#include <array>
#include <cctype>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "numeric/common_functions.h"

namespace vadora {

namespace {

using nlohmann::json;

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
    if (j < t.size() && t[j] == '.' && digit(j + 1)) {
      ++j;
      while (digit(j)) ++j;
    }
    out.push_back(t.substr(i, j - i));
    i = j;
  }
  return out;
}

// The numbers as integers; a number with a decimal part cannot be one.
std::vector<int> integers_in(std::string_view t) {
  std::vector<int> out;
  for (std::string_view s : numbers_in(t)) {
    if (s.find('.') != std::string_view::npos) throw std::runtime_error("not an integer");
    if (s.size() > 9) throw std::runtime_error("out of range");
    out.push_back(std::stoi(std::string(s)));
  }
  return out;
}

// The text from `start` to the first blank line after it.
std::string_view block_at(std::string_view t, std::size_t start) {
  const std::size_t end = t.find("\n\n", start);
  return t.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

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

std::size_t count_of(std::string_view t, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t p = t.find(what); p != std::string_view::npos; p = t.find(what, p + what.size()))
    ++n;
  return n;
}

json slice(const std::vector<int>& v, std::size_t a, std::size_t b) {
  if (b > v.size() || a > b) throw std::runtime_error("too few values");
  return json(std::vector<int>(v.begin() + static_cast<std::ptrdiff_t>(a),
                               v.begin() + static_cast<std::ptrdiff_t>(b)));
}

}  // namespace

void PreMeasurement::populate_data(const std::string& ts, const std::string& data_in,
                                   const std::string& type) {
  time_stamp = ts;
  data = data_in;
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
  json error = "N/A";
  if (after) {
    const auto nums = numbers_in(std::string_view(data).substr(*after));
    if (!nums.empty()) error = valid_number(nums.front());
  }
  result["compass"] = {{"error", error}};
}

void PreMeasurement::sys_test_read() {
  if (data.empty()) {
    result["sysTest"] = {{"n_tests", nullptr}, {"n_failed", nullptr}};
    return;
  }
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
        if (k < 3) ++failed;
        break;
      }
    }
    i += hit ? hit : 1;
  }
  result["sysTest"] = {{"n_tests", tests}, {"n_failed", failed}};
}

void PreMeasurement::pt3_data() {
  std::string text = data;
  std::erase(text, '\r');
  const std::string_view t = text;
  try {
    // Correlation tables, each from a "Lag" header to the next blank line.
    std::vector<std::string_view> tables;
    std::size_t correl_count = 0;
    for (std::size_t p = t.find("Lag"); p != std::string_view::npos; p = t.find("Lag", p + 3)) {
      const std::string_view table = block_at(t, p);
      tables.push_back(table);
      const std::size_t zero = t.find('0', p);
      correl_count += count_of(
          t.substr(p, zero == std::string_view::npos ? std::string_view::npos : zero - p), "Bm1");
      p += table.size() ? table.size() - 3 : 0;
    }
    if (tables.empty()) return;
    const auto sin_at = find_any(t, {"Sin", "SIN"});
    const auto cos_at = find_any(t, {"Cos", "COS"});
    if (!sin_at || !cos_at) return;
    const std::vector<int> s = integers_in(block_at(t, *sin_at));
    const std::vector<int> c = integers_in(block_at(t, *cos_at));
    std::vector<int> r;
    for (std::size_t p = t.find("RSSI"); p != std::string_view::npos; p = t.find("RSSI", p + 4)) {
      const std::string_view b = block_at(t, p);
      const std::vector<int> v = integers_in(b);
      r.insert(r.end(), v.begin(), v.end());
      p += b.size() ? b.size() - 4 : 0;
    }

    json pt3 = {{"hard_limit", json::object()}, {"linear", json::object()}};
    for (const char* kind : {"hard_limit", "linear"})
      for (const char* cond : {"high_wide", "high_narrow", "low_wide", "low_narrow"})
        pt3[kind][cond] = {{"corr_table", json::array()},
                           {"sdc", json::array()},
                           {"cdc", json::array()},
                           {"noise_floor", json::array()}};

    for (std::size_t n = 0; n < tables.size(); ++n) {
      const std::size_t g = count_of(tables[n], "Bm1");
      if (g == 0) throw std::runtime_error("table without beams");
      const std::vector<int> all = integers_in(tables[n]);
      const std::size_t width = 4 * g + 1;
      if (all.size() != 4 * g + 8 * width) throw std::runtime_error("table of another size");
      // 8 lags x 4g columns, the lag number of each row dropped.
      auto columns = [&](std::size_t block) {
        json rows = json::array();
        for (std::size_t lag = 0; lag < 8; ++lag) {
          const std::size_t row = 4 * g + lag * width + 1 + 4 * block;
          rows.push_back(std::vector<int>(all.begin() + static_cast<std::ptrdiff_t>(row),
                                          all.begin() + static_cast<std::ptrdiff_t>(row + 4)));
        }
        return rows;
      };
      auto hard = [&](const char* cond, std::size_t block, std::size_t k) {
        pt3["hard_limit"][cond] = {{"corr_table", columns(block)},
                                   {"sdc", slice(s, 4 * k, 4 * k + 4)},
                                   {"cdc", slice(c, 4 * k, 4 * k + 4)},
                                   {"noise_floor", slice(r, 4 * k, 4 * k + 4)}};
      };
      auto linear = [&](const char* cond, std::size_t block, std::size_t k) {
        json& e = pt3["linear"][cond];
        e["corr_table"] = columns(block);
        e["noise_floor"] = slice(r, 4 * k, 4 * k + 4);
      };
      if (g == 1) {
        hard("high_wide", 0, 0);
      } else if (g == 2 && (correl_count == 4 || correl_count == 8)) {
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
          throw std::runtime_error("unexpected table");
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
        throw std::runtime_error("unexpected number of groups");
      }
    }
    result["pt3"] = std::move(pt3);
  } catch (const std::exception&) {
    // A section that does not parse leaves the tables out.
  }
}

}  // namespace vadora
