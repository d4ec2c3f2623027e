/*
 * Fills the beam-to-instrument matrix from instrument text, a PD0 record or ready-made arrays. The
 * TRDI paths store the nominal matrix first, then overwrite it if the input supplies enough
 * numbers, so every early return leaves a usable 4 x 4 matrix. Text is cut to the part holding the
 * numbers, parsed up to the first non-number and passed to finish, which does the final size
 * check.
 */
#include "instrument/TransformationMatrix.h"

#include <sstream>

#include "io/Pd0TRDI.h"
#include "numeric/common_functions.h"
#include "settings/vocabulary.h"

namespace vadora {

namespace {

// Numbers separated by white space, stopping at the first token that is not a number.
std::vector<double> leading_numbers(const std::string& text) {
  std::vector<double> out;
  std::istringstream in(text);
  std::string token;
  while (in >> token) {
    auto v = parse_number(token);
    if (!v) break;
    out.push_back(*v);
  }
  return out;
}

ArrayD from_rows(const double (&rows)[4][4]) {
  ArrayD m({4, 4});
  for (std::size_t r = 0; r < 4; ++r)
    for (std::size_t c = 0; c < 4; ++c) m(r, c) = rows[r][c];
  return m;
}

}  // namespace

ArrayD TransformationMatrix::nominal(const std::string& model) {
  // Janus beams at 20 degrees (most models) and 30 degrees (RiverRay).
  static const double kTwenty[4][4] = {{1.4619, -1.4619, 0, 0},
                                       {0, 0, -1.4619, 1.4619},
                                       {0.2661, 0.2661, 0.2661, 0.2661},
                                       {1.0337, 1.0337, -1.0337, -1.0337}};
  static const double kRiverRay[4][4] = {{1, -1, 0, 0},
                                         {0, 0, -1, 1},
                                         {0.2887, 0.2887, 0.2887, 0.2887},
                                         {0.7071, 0.7071, -0.7071, -0.7071}};
  return from_rows(model == adcp_model::kRiverRay ? kRiverRay : kTwenty);
}

// Falls back to the nominal matrix and resets source, so a caller may set "ADCP" before calling.
// Eight columns with only 16 values make two rows and take this path.
void TransformationMatrix::finish(const std::string& model, const std::vector<double>& values,
                                  std::size_t columns) {
  // Row-major values with `columns` per row; the first 4 rows and 4 columns are the matrix.
  if (values.size() < 16 || columns < 4 || values.size() / columns < 4) {
    matrix = nominal(model);
    source = "Nominal";
    return;
  }
  matrix = ArrayD({4, 4});
  // With 8 columns, row 1 starts at values[8]; columns 4 to 7 are skipped.
  for (std::size_t r = 0; r < 4; ++r)
    for (std::size_t c = 0; c < 4; ++c) matrix(r, c) = values[r * columns + c];
}

void TransformationMatrix::populate_data_trdi(const std::string& model, const std::string& text) {
  matrix = nominal(model);
  source = "Nominal";
  if (text == "Nominal") return;
  if (model == adcp_model::kRioGrande) {
    const std::size_t at = text.find("Instrument Transformation Matrix (Down):");
    // The label takes 40 characters and 10 more are skipped; substr throws if its start is past
    // the end, hence the length test.
    if (at == std::string::npos || at + 50 > text.size()) return;
    const std::vector<double> v = leading_numbers(text.substr(at + 50, 306));
    if (v.empty() || v.size() % 8 != 0) return;
    source = "ADCP";
    finish(model, v, 8);
  } else if (model == adcp_model::kStreamPro) {
    const std::size_t at = text.find(">PS3");
    if (at == std::string::npos || at + 5 > text.size()) return;
    std::string block = text.substr(at + 5, 133);
    std::string spaced;
    for (char ch : block) {
      if (ch == '-') spaced += ' ';  // "1.2-0.5" is two numbers
      spaced += ch;
    }
    // Text from the next '>' on is dropped; without one, find returns npos and the whole block
    // stays.
    spaced = spaced.substr(0, spaced.find('>'));
    const std::vector<double> v = leading_numbers(spaced);
    if (v.size() != 16) return;
    source = "ADCP";
    finish(model, v, 4);
  } else if (model == adcp_model::kRiverRay || model == adcp_model::kRiverPro ||
             model == adcp_model::kRioPro) {
    const std::size_t phrase = text.find("Instrument Transformation Matrix");
    if (phrase == std::string::npos) return;
    const std::size_t colon = text.find(':', phrase);
    if (colon == std::string::npos) return;
    std::size_t end;
    if (model == adcp_model::kRiverRay) {
      end = text.find('>', colon);
      // Drops the two characters before '>'. Requiring '>' at colon + 3 or later keeps the length
      // below from wrapping: colon 40 and '>' 43 give end 41, length 0.
      end = end == std::string::npos || end < colon + 3 ? std::string::npos : end - 2;
    } else {
      end = text.find("Has V-Beam", colon);
    }
    if (end == std::string::npos) return;
    const std::vector<double> v = leading_numbers(text.substr(colon + 1, end - colon - 1));
    if (v.size() != 16) return;
    source = "ADCP";
    finish(model, v, 4);
  }
}

void TransformationMatrix::populate_data_pd0(const std::string& model, const Pd0TRDI& pd0) {
  matrix = nominal(model);
  source = "Nominal";
  if (!pd0.Inst) return;
  std::vector<double> v;
  for (std::size_t r = 0; r < 4; ++r)
    for (std::size_t c = 0; c < 4; ++c) v.push_back(pd0.Inst->t_matrix(r, c));
  // finish leaves source alone here, since 16 values in 4 columns always pass its check.
  finish(model, v, 4);
}

void TransformationMatrix::populate_data_sontek(const ArrayD& matrices) {
  matrix = matrices;
  source = "ADCP";
}

}  // namespace vadora
