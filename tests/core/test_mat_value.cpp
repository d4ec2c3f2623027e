// The MAT-file layer: every kind of value written and read back as it was, checked also by an
// independent reader (scipy) when it is installed; damaged and foreign files give a message.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "io/FileAccess.h"
#include "io/MatValue.h"
#include "test_support.h"

namespace vadora {
namespace {

MatValue sample() {
  MatValue records = MatValue::structure_array(
      {MatValue::structure({{"a", MatValue::number(1.5)}, {"b", MatValue::text("x")}}),
       MatValue::structure({{"a", MatValue::number(2.5)}, {"b", MatValue::text("yz")}})});
  return MatValue::structure({
      {"num", MatValue::number(3.25)},
      {"whole", MatValue::whole(25)},
      {"flag", MatValue::boolean(true)},
      {"name", MatValue::text("Rivière Sainte-Anne")},
      {"rows", MatValue::text_rows({"BT", "GGA", "INT"})},
      {"grid", MatValue::numeric({1, 2, 3, 4, 5, 6}, {2, 3})},
      {"cube", MatValue::numeric({1, 2, 3, 4, 5, 6, 7, 8}, {2, 2, 2})},
      {"mask", MatValue::logicals({1, 0, 1}, {1, 3})},
      {"none", MatValue::empty()},
      {"nan", MatValue::number(std::nan(""))},
      {"records", records},
      {"cells", MatValue::cell_row({MatValue::cell_row({MatValue::text("first")}),
                                    MatValue::cell_row({MatValue::text("second")})})},
      {"codes", MatValue::text_array({"I", "C", "U", "I"}, {2, 2})},
  });
}

TEST(MatFile, EveryKindOfValueRoundTrips) {
  test::TempDir dir;
  const auto path = dir.path() / "a_Vadora.mat";
  write_mat_file(path, {{"meas_struct", sample()}, {"version", MatValue::text("Vadora 4.29")}});
  const auto vars = read_mat_file(path);
  ASSERT_EQ(vars.size(), 2u);
  EXPECT_EQ(vars[1].first, "version");
  EXPECT_EQ(vars[1].second.as_text(), "Vadora 4.29");
  const MatValue& m = vars[0].second;
  EXPECT_EQ(m.field("num")->as_number(), 3.25);
  EXPECT_TRUE(m.field("whole")->integer);
  EXPECT_EQ(m.field("whole")->as_number(), 25);
  EXPECT_EQ(m.field("flag")->type, MatValue::Type::Logical);
  EXPECT_EQ(m.field("name")->as_text(), "Rivière Sainte-Anne");
  EXPECT_EQ(m.field("rows")->as_text_rows(), (std::vector<std::string>{"BT", "GGA", "INT"}));
  EXPECT_EQ(m.field("grid")->dims, (std::vector<std::size_t>{2, 3}));
  EXPECT_EQ(m.field("cube")->dims, (std::vector<std::size_t>{2, 2, 2}));
  EXPECT_EQ(m.field("cube")->numbers[7], 8);
  EXPECT_TRUE(m.field("none")->is_empty());
  EXPECT_TRUE(std::isnan(m.field("nan")->as_number()));
  const MatValue* r = m.field("records");
  ASSERT_EQ(r->numel(), 2u);
  EXPECT_EQ(r->field("a", 1)->as_number(), 2.5);
  EXPECT_EQ(r->field("b", 1)->as_text(), "yz");
  EXPECT_EQ(m.field("cells")->elements.at(1).elements.at(0).as_text(), "second");
  EXPECT_EQ(m.field("codes")->dims, (std::vector<std::size_t>{2, 2, 1}));
  EXPECT_EQ(m.field("codes")->as_text_rows(), (std::vector<std::string>{"I", "C", "U", "I"}));
}

TEST(MatFile, IndependentReaderSeesTheSameValues) {
  if (std::system("/usr/bin/python3 -c 'import scipy.io' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3-scipy not installed";
  test::TempDir dir;
  const auto path = dir.path() / "a_Vadora.mat";
  write_mat_file(path, {{"meas_struct", sample()}, {"version", MatValue::text("Vadora 4.29")}});
  const auto script = dir.path() / "check.py";
  std::ofstream(script) << R"(import sys, scipy.io, numpy as np
d = scipy.io.loadmat(sys.argv[1], squeeze_me=True, struct_as_record=False)
m = d['meas_struct']
assert str(d['version']) == 'Vadora 4.29', d['version']
assert m.num == 3.25 and m.whole == 25 and isinstance(m.whole, int), (m.num, m.whole)
assert bool(m.flag) is True and m.name == 'Rivière Sainte-Anne', m.name
assert [r.rstrip() for r in m.rows] == ['BT', 'GGA', 'INT'], m.rows
assert m.grid.shape == (2, 3) and m.grid[1, 0] == 2, m.grid
assert m.cube.shape == (2, 2, 2) and m.cube[1, 1, 1] == 8
assert list(m.mask) == [1, 0, 1] and ('meas_struct', (1, 1), 'struct') in scipy.io.whosmat(sys.argv[1])
assert m.records[1].b == 'yz' and m.records[0].a == 1.5
assert m.cells[1] == 'second', m.cells
print('ok')
)";
  const std::string cmd = "/usr/bin/python3 " + script.string() + " " + path.string() + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  EXPECT_EQ(pclose(p), 0) << out;
  EXPECT_EQ(out, "ok\n");
}

TEST(MatFile, DamagedOrForeignFilesGiveAMessageNamingTheFile) {
  test::TempDir dir;
  const auto good = dir.path() / "good.mat";
  write_mat_file(good, {{"meas_struct", sample()}});
  std::string bytes = read_file_text(good, 1 << 20);
  struct Case {
    const char* name;
    std::string content;
  };
  const Case cases[] = {
      {"empty.mat", ""},
      {"text.mat", "this is not a MAT file at all, just some words to fill a header....\n"},
      {"cut.mat", bytes.substr(0, bytes.size() / 2)},
      {"header_only.mat", bytes.substr(0, 128)},
  };
  for (const Case& c : cases) {
    std::ofstream(dir.path() / c.name, std::ios::binary) << c.content;
    try {
      read_mat_file(dir.path() / c.name);
      ADD_FAILURE() << c.name << " was read";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(read_mat_file(dir.path() / "missing.mat"), FileError);
}

// Bytes of a MAT file built by hand: the header, then the given elements.
std::string mat_with(const std::string& elements) {
  std::string out(116, ' ');
  out += std::string(8, '\0');
  out += std::string("\x00\x01IM", 4);
  return out + elements;
}
std::string u32(std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
// A data element: tag, bytes, zeros to the next 8-byte boundary.
std::string element(std::uint32_t type, const std::string& data) {
  return u32(type) + u32(static_cast<std::uint32_t>(data.size())) + data +
         std::string((8 - data.size() % 8) % 8, '\0');
}
// A 1 x 1 structure named "s" with `fields` one-character field names, each field empty.
std::string struct_element(std::size_t fields) {
  std::string body = element(6, u32(2) + u32(0));  // array flags: structure class
  body += element(5, u32(1) + u32(1));             // dimensions 1 x 1
  body += element(1, "s");                         // name
  body += u32((4u << 16) | 5) + u32(2);            // field-name length 2 (small element)
  std::string names;
  for (std::size_t f = 0; f < fields; ++f)
    names += std::string(1, static_cast<char>('a' + f % 26)) + '\0';
  body += element(1, names);
  for (std::size_t f = 0; f < fields; ++f) body += element(14, "");  // empty fields
  return element(14, body);
}
std::string deflate(const std::string& raw) {
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  std::string out(n, '\0');
  EXPECT_EQ(
      compress2(reinterpret_cast<Bytef*>(out.data()), &n,
                reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 9),
      Z_OK);
  out.resize(n);
  return out;
}

// Small files that would take gigabytes: a structure declaring more fields than any saved
// measurement, and compressed data far more repetitive than a measurement (20 MB of zeros in a
// 20 KB stream, followed by 10 MB of padding that counted toward the allowance before) are
// refused from what their bytes are, not from the size of the file.
TEST(MatFile, SmallFilesThatWouldTakeGigabytes) {
  test::TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  const std::string zeros_stream = deflate(std::string(20 << 20, '\0'));
  const std::string padded = u32(15) +
                             u32(static_cast<std::uint32_t>(zeros_stream.size() + (10 << 20))) +
                             zeros_stream + std::string(10 << 20, '\0');
  const Case cases[] = {
      {"fields.mat", mat_with(struct_element(5000)), "more fields than any saved measurement"},
      {"fields_ok.mat", mat_with(struct_element(30)), nullptr},
      {"zeros.mat", mat_with(padded), "expands beyond any saved measurement"},
  };
  for (const Case& c : cases) {
    std::ofstream(dir.path() / c.name, std::ios::binary) << c.bytes;
    try {
      const auto vars = read_mat_file(dir.path() / c.name);
      EXPECT_EQ(c.message, nullptr) << c.name << " was read";
      EXPECT_EQ(vars.front().second.field_names.size(), 30u);
    } catch (const MatFileError& e) {
      ASSERT_NE(c.message, nullptr) << e.what();
      EXPECT_NE(std::string(e.what()).find(std::string(c.name) + ": "), std::string::npos)
          << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(MatFile, FailedSaveKeepsThePreviousFile) {
  test::TempDir dir;
  const auto path = dir.path() / "keep.mat";
  write_mat_file(path, {{"v", MatValue::number(1)}});
  // A value that cannot be converted (a structure with fewer values than fields) stops the save.
  MatValue bad;
  bad.type = MatValue::Type::Struct;
  bad.dims = {1, 2};
  bad.field_names = {"a"};
  bad.elements = {MatValue::number(1)};
  EXPECT_ANY_THROW(write_mat_file(path, {{"v", bad}}));
  EXPECT_EQ(read_mat_file(path).front().second.as_number(), 1);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1u);  // no temporary file left behind
  // An unwritable folder: a message, nothing written.
  EXPECT_ANY_THROW(write_mat_file("/nonexistent-folder/x.mat", {{"v", MatValue::number(1)}}));
}

}  // namespace
}  // namespace vadora
