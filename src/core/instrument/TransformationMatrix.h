#pragma once

#include <string>
#include <vector>

#include "numeric/Array.h"

namespace vadora {

class Pd0TRDI;

// The instrument's beam-to-instrument transformation matrix: rows x, y, z, error velocity;
// columns beams 1 to 4. From the data file, a system-test text, or the nominal values of the model.
class TransformationMatrix {
 public:
  std::string source = "Nominal";  // "Nominal" or "ADCP"
  ArrayD matrix;                   // 4 x 4 (TRDI); SonTek: one 4 x 4 per frequency (4 x 4 x f)

  // TRDI: `model` is the instrument model ("Rio Grande", "StreamPro", "RiverRay", "RiverPro",
  // "RioPro", ...) and `test_text` a system-test or compass text, or "Nominal".
  void populate_data_trdi(const std::string& model, const std::string& test_text);
  // TRDI, matrix taken from the PD0 transformation-matrix block; the source stays "Nominal".
  void populate_data_pd0(const std::string& model, const Pd0TRDI& pd0);
  // SonTek: the matrices as read, source "ADCP".
  void populate_data_sontek(const ArrayD& matrices);

  static ArrayD nominal(const std::string& model);

 private:
  void finish(const std::string& model, const std::vector<double>& values, std::size_t columns);
};

}  // namespace vadora
