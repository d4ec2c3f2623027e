// Every array the PD0 decoder returns for every shared PD0 file, fingerprinted bit for bit (shape,
// the bits of each number, every text): work on decoding speed must not change a single value.
// The fingerprints were taken before that work began, from a decoder whose complete output on
// these 42 files was also compared byte for byte with the previous release's.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "io/Pd0TRDI.h"
#include "test_support.h"

namespace vadora {
namespace {

class Fnv {
 public:
  void bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) h_ = (h_ ^ b[i]) * 1099511628211ull;
  }
  void text(std::string_view s) {
    const std::size_t n = s.size();
    bytes(&n, sizeof n);
    bytes(s.data(), n);
  }
  template <typename T>
  void value(const T& v) {
    if constexpr (std::is_same_v<T, double> || std::is_same_v<T, int>) {
      bytes(&v, sizeof v);
    } else if constexpr (std::is_same_v<T, std::string>) {
      text(v);
    } else if constexpr (std::is_same_v<T, ShortText>) {
      text(v.view());
    } else if constexpr (requires { v.dense(); }) {  // navigation samples: as the dense array
      value(v.dense());
    } else if constexpr (requires { v.to_double(); }) {  // profile counts: as doubles
      value(v.to_double());
    } else if constexpr (requires {
                           v.shape();
                           v.data();
                         }) {
      for (std::size_t d : v.shape()) bytes(&d, sizeof d);
      for (std::size_t i = 0; i < v.size(); ++i) value(v.data()[i]);
    } else {  // vectors of values
      const std::size_t n = v.size();
      bytes(&n, sizeof n);
      for (const auto& x : v) value(x);
    }
  }
  std::uint64_t get() const { return h_; }

 private:
  std::uint64_t h_ = 1469598103934665603ull;
};

// Every decoded array of a file: its fingerprint alone, by "Component.field", and the file's
// fingerprint over all of them in order (the component and field names included).
struct Fingerprints {
  std::uint64_t file = 0;
  std::map<std::string, std::uint64_t> arrays;
};

Fingerprints fingerprints(const Pd0TRDI& pd0) {
  Fnv f;
  Fingerprints out;
  auto fields = [&](const char* component, const auto& c) {
    f.text(component);
    std::decay_t<decltype(c)>::visit(c, [&](const char* name, const auto& v) {
      f.text(name);
      f.value(v);
      Fnv alone;
      alone.value(v);
      out.arrays[std::string(component) + "." + name] = alone.get();
    });
  };
  pd0.for_each_component(fields);
  out.file = f.get();
  return out;
}

// The file fingerprints say a file decodes as before; the array fingerprints say which array
// changed when one does not. Both tables are regenerated (after a change meant to alter decoded
// values, and checked by other means) with
//   VADORA_WRITE_PD0_FINGERPRINTS=tests/core build/tests/vadora_core_tests
//   --gtest_filter='Pd0Fingerprint.*'
// which writes pd0_fingerprints.inc and pd0_array_fingerprints.inc into that folder.
TEST(Pd0Fingerprint, EverySharedFileDecodesAsBefore) {
  VADORA_REQUIRE_SHARED_DATA(data);
  const std::map<std::string, std::uint64_t> expected = {
#include "pd0_fingerprints.inc"
  };
  // Six thousand rows: a constant table of plain rows (a map initialiser this long takes
  // minutes to compile under the sanitizers), put into the map at run time.
  struct ArrayRow {
    struct {
      const char* file;
      const char* array;
    } key;
    std::uint64_t hash;
  };
  static constexpr ArrayRow kArrayRows[] = {
#include "pd0_array_fingerprints.inc"
  };
  std::map<std::pair<std::string, std::string>, std::uint64_t> expected_arrays;
  for (const ArrayRow& r : kArrayRows) expected_arrays[{r.key.file, r.key.array}] = r.hash;
  std::map<std::string, Fingerprints> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(data)) {
    if (!entry.is_regular_file()) continue;
    std::string ext = entry.path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (ext != ".PD0" && ext != ".000" && ext != ".ENX" && ext != ".ENR") continue;
    found[std::filesystem::relative(entry.path(), data).string()] =
        fingerprints(Pd0TRDI(entry.path()));
  }
  if (const char* folder = std::getenv("VADORA_WRITE_PD0_FINGERPRINTS")) {
    std::ofstream files(std::filesystem::path(folder) / "pd0_fingerprints.inc");
    std::ofstream arrays(std::filesystem::path(folder) / "pd0_array_fingerprints.inc");
    for (const auto& [rel, fp] : found) {
      files << fmt::format("    {{\"{}\", 0x{:016x}ull}},\n", rel, fp.file);
      for (const auto& [name, h] : fp.arrays)
        arrays << fmt::format("    {{{{\"{}\", \"{}\"}}, 0x{:016x}ull}},\n", rel, name, h);
    }
    files.close();
    arrays.close();
    ASSERT_TRUE(files && arrays) << "the fingerprint tables could not be written to " << folder;
  }
  for (const auto& [rel, fp] : found) {
    SCOPED_TRACE(rel);
    const auto it = expected.find(rel);
    ASSERT_NE(it, expected.end()) << "no fingerprint for this file";
    EXPECT_EQ(fp.file, it->second);
    for (const auto& [name, h] : fp.arrays) {
      const auto a = expected_arrays.find({rel, name});
      if (a == expected_arrays.end())
        ADD_FAILURE() << name << ": an array this file did not decode before";
      else
        EXPECT_EQ(h, a->second) << name << " decodes differently";
    }
    for (auto a = expected_arrays.lower_bound({rel, ""});
         a != expected_arrays.end() && a->first.first == rel; ++a)
      EXPECT_TRUE(fp.arrays.contains(a->first.second)) << a->first.second << ": no longer decoded";
  }
  EXPECT_EQ(found.size(), expected.size());
}

}  // namespace
}  // namespace vadora
