#pragma once

// Saved measurements changed field by field from fuzzer bytes: a generated measurement (two
// transects, GPS, a moving bed and its stationary test, the Oursin model) is saved once; each
// input then picks fields of that tree and changes them (emptied, cut, lengthened, given a value,
// a text, NaN, or removed), and the result is written as a saved file. Random bytes in a
// compressed MAT file would almost never get past the decompressor; changes of the tree reach
// what the program does with a saved file.

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "io/MatValue.h"
#include "measurement/Measurement.h"
#include "persistence/Meas2Matlab.h"
#include "synth/SyntheticMeasurement.h"

namespace vadora::fuzz {

struct SavedBase {
  std::filesystem::path folder;
  MatValue tree;
  std::vector<std::vector<std::size_t>> paths;  // element indices from the root to each value
};

inline void collect(const MatValue& v, std::vector<std::size_t>& at,
                    std::vector<std::vector<std::size_t>>& out, int depth) {
  out.push_back(at);
  if (depth > 8 || !v.is_struct() || v.field_names.empty()) return;
  // The fields of the first record (records of one array share their fields).
  for (std::size_t f = 0; f < v.field_names.size() && f < v.elements.size(); ++f) {
    at.push_back(f);
    collect(v.elements[f], at, out, depth + 1);
    at.pop_back();
  }
}

inline const SavedBase& saved_base() {
  static const SavedBase base = [] {
    SavedBase b;
    const std::filesystem::path root =
        std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    b.folder = root / ("vadora-fuzz-saved-" + std::to_string(::getpid()));
    std::filesystem::create_directories(b.folder);
    SyntheticOptions o;
    o.transects = 2;
    o.moving_bed_mps = 0.1;
    o.gps = true;
    const SyntheticMeasurement m = write_synthetic_measurement(b.folder / "raw", o);
    Measurement::LoadOptions options;
    options.run_oursin = true;
    const Measurement meas(m.mmt, "TRDI", "Vadora", options);
    b.tree = Meas2Matlab(meas).matlab_dict;
    std::vector<std::size_t> at;
    collect(b.tree, at, b.paths, 0);
    return b;
  }();
  return base;
}

// Up to eight changes, each from 8 bytes: a field (2 bytes), a kind (1 byte), 1 byte unused and
// a value (a float). Writes the changed tree as "<folder>/f_Vadora.mat" and returns its path.
inline std::filesystem::path write_changed(const std::uint8_t* data, std::size_t size) {
  const SavedBase& base = saved_base();
  MatValue tree = base.tree;
  for (std::size_t op = 0; op + 8 <= size && op < 64; op += 8) {
    const std::size_t which =
        (static_cast<std::size_t>(data[op]) | static_cast<std::size_t>(data[op + 1]) << 8) %
        base.paths.size();
    const std::uint8_t kind = data[op + 2];
    float value;
    std::memcpy(&value, data + op + 4, 4);
    MatValue* v = &tree;
    MatValue* parent = nullptr;
    std::size_t last = 0;
    for (std::size_t f : base.paths[which]) {
      if (!v->is_struct() || f >= v->elements.size()) break;
      parent = v;
      last = f;
      v = &v->elements[f];
    }
    const std::size_t n = v->numel();
    switch (kind % 9) {
      case 0:
        *v = MatValue::empty();
        break;
      case 1:
        *v = MatValue::number(value);
        break;
      case 2:
        *v = MatValue::number(std::nan(""));
        break;
      case 3:
        *v = MatValue::text(std::to_string(value));
        break;
      case 4: {  // cut to a few values
        std::vector<double> row(static_cast<std::size_t>(std::fabs(std::fmod(value, 8.0f))), 1.0);
        *v = MatValue::row(row);
        break;
      }
      case 5:  // one more value than it had
        if (v->type == MatValue::Type::Number) {
          std::vector<double> row = v->numbers;
          row.push_back(value);
          *v = MatValue::row(row);
        }
        break;
      case 6:  // every value scaled
        if (v->type == MatValue::Type::Number)
          for (double& x : v->numbers) x *= value;
        break;
      case 7:  // the field removed from its structure
        if (parent && parent->is_struct() && parent->numel() == 1 &&
            last < parent->field_names.size()) {
          parent->field_names.erase(parent->field_names.begin() +
                                    static_cast<std::ptrdiff_t>(last));
          parent->elements.erase(parent->elements.begin() + static_cast<std::ptrdiff_t>(last));
        }
        break;
      default:  // a value of the same kind at another place: a whole number
        *v = MatValue::whole(static_cast<std::int64_t>(std::fmod(value, 1e6f)) +
                             static_cast<std::int64_t>(n));
        break;
    }
  }
  const std::filesystem::path file = base.folder / "f_Vadora.mat";
  write_mat_file(file, {{"meas_struct", tree}, {"version", MatValue::text("Vadora 4.29")}});
  return file;
}

}  // namespace vadora::fuzz
