/*
 * Converts a measurement into a tree of MatValue nodes and writes it as a MAT file, alone or
 * paired with an XML summary. The constructor does the conversion: it settles which transects to
 * save, converts the parts with mat::out and the helpers here, and leaves the result in
 * matlab_dict. The static save functions fix the extension, build a short-lived Meas2Matlab and
 * hand its matlab_dict to the writer, so a conversion error surfaces before writing starts. Field
 * names and the forms used for absent values are part of the saved format, so changing them
 * changes what a reader of the file finds.
 */
#include "persistence/Meas2Matlab.h"

#include <fmt/format.h>

#include "io/FileAccess.h"
#include "persistence/mat_convert.h"

namespace vadora {

namespace {

// A system-test or compass record: text, time stamp and what was read from the text.
MatValue pre_measurement_record(const PreMeasurement& p) {
  // Parts that were not read add no field. If none was, "result" becomes an empty value instead of
  // a structure without fields.
  std::vector<std::pair<std::string, MatValue>> result;
  if (p.sys_test) {
    // An absent count is saved as empty, which keeps it distinct from a count of 0.
    auto count = [](const std::optional<std::size_t>& n) {
      return n ? MatValue::whole(static_cast<std::int64_t>(*n)) : MatValue::empty();
    };
    result.emplace_back("sysTest", MatValue::structure({{"nTests", count(p.sys_test->n_tests)},
                                                        {"nFailed", count(p.sys_test->n_failed)}}));
  }
  if (p.compass)
    result.emplace_back("compass",
                        MatValue::structure({{"error", mat::out(p.compass->error_deg)}}));
  if (p.pt3) result.emplace_back("pt3", mat::out(*p.pt3));
  return MatValue::structure(
      {{"timeStamp", MatValue::text(p.time_stamp)},
       {"data", MatValue::text(p.data)},
       {"result", result.empty() ? MatValue::empty() : MatValue::structure(std::move(result))}});
}

MatValue ext_temp_chk(const Measurement::ExtTempChk& t) {
  // Values not entered are saved as empty text.
  auto value = [](double v) { return std::isnan(v) ? MatValue::text("") : MatValue::number(v); };
  // The two "_orig" values bypass `value`, so a NaN there stays a number while a NaN in "user" or
  // "adcp" turns into empty text.
  return MatValue::structure({{"user", value(t.user)},
                              {"units", MatValue::text(t.units)},
                              {"adcp", value(t.adcp)},
                              {"user_orig", MatValue::number(t.user_orig)},
                              {"adcp_orig", MatValue::number(t.adcp_orig)}});
}

}  // namespace

MatValue Meas2Matlab::comment2struct(const std::vector<std::string>& comments) {
  std::vector<MatValue> cells;
  cells.reserve(comments.size());
  // The comments "a" and "b" give {{"a"}, {"b"}}; the inner cell is part of the layout.
  for (const std::string& c : comments) cells.push_back(MatValue::cell_row({MatValue::text(c)}));
  return MatValue::cell_row(std::move(cells));
}

// None: one record whose fields are all empty.
MatValue Meas2Matlab::pre_measurement(const std::vector<PreMeasurement>& records) {
  std::vector<MatValue> out;
  for (const PreMeasurement& p : records) out.push_back(pre_measurement_record(p));
  // The placeholder has the same three fields in the same order as pre_measurement_record, so a
  // reader finds the same layout with or without records.
  if (out.empty())
    out.push_back(MatValue::structure({{"timeStamp", MatValue::empty()},
                                       {"data", MatValue::empty()},
                                       {"result", MatValue::empty()}}));
  return MatValue::structure_array(out);
}

// One test: a structure whose messages are a cell array; several: a structure array; none: NaN.
MatValue Meas2Matlab::moving_bed_tests(const std::vector<MovingBedTests>& tests) {
  if (tests.size() != 1) return mat::out(tests);
  MatValue one = mat::out(tests.front());
  std::vector<MatValue> cells;
  for (const std::string& m : tests.front().messages) cells.push_back(MatValue::text(m));
  // field_names and elements run in parallel for a single structure, so the index of the name is
  // also the index of the value to replace.
  for (std::size_t f = 0; f < one.field_names.size(); ++f)
    if (one.field_names[f] == "messages") one.elements[f] = MatValue::cell_row(std::move(cells));
  return one;
}

Meas2Matlab::Meas2Matlab(const Measurement& meas,
                         const std::optional<std::vector<std::size_t>>& checked) {
  std::vector<std::size_t> idx;
  if (checked) {
    idx = *checked;
  } else {
    for (std::size_t i = 0; i < meas.transects.size(); ++i) idx.push_back(i);
  }
  std::vector<MatValue> transects, discharges;
  for (std::size_t i : idx) {
    // Indices come from the caller and are taken as given: {2, 0} saves the third transect, then
    // the first, and a repeated index is saved twice.
    if (i >= meas.transects.size())
      throw std::out_of_range(fmt::format("transect {} does not exist", i));
    transects.push_back(mat::out(meas.transects[i]));
    // A transect without a computed discharge adds nothing here, so `discharges` can be shorter
    // than `transects`.
    if (i < meas.discharge.size()) discharges.push_back(mat::out(meas.discharge[i]));
  }
  // When mat::out yields something other than a structure, the field is saved as empty.
  auto one_element = [](const MatValue& v) { return v.is_struct() ? v : MatValue::empty(); };

  std::vector<std::pair<std::string, MatValue>> f;
  f.emplace_back("stationName", MatValue::text(meas.station_name));
  f.emplace_back("stationNumber", MatValue::text(meas.station_number));
  f.emplace_back("processing", MatValue::text(meas.processing));
  f.emplace_back("extTempChk", ext_temp_chk(meas.ext_temp_chk));
  f.emplace_back("userRating", MatValue::text(meas.user_rating));
  f.emplace_back("initialSettings",
                 meas.initial_settings ? mat::out(*meas.initial_settings) : MatValue::empty());
  f.emplace_back("comments", comment2struct(meas.comments));
  f.emplace_back("compassCal", pre_measurement(meas.compass_cal));
  f.emplace_back("compassEval", pre_measurement(meas.compass_eval));
  f.emplace_back("sysTest", pre_measurement(meas.system_tst));
  // A scalar NaN marks "no entries" here and for "transects" below.
  f.emplace_back("discharge", discharges.empty() ? MatValue::number(kNaN)
                                                 : MatValue::structure_array(discharges));
  f.emplace_back("transects",
                 transects.empty() ? MatValue::number(kNaN) : MatValue::structure_array(transects));
  f.emplace_back("extrapFit", one_element(mat::out(meas.extrap_fit)));
  f.emplace_back("mbTests", moving_bed_tests(meas.mb_tests));
  f.emplace_back("observed_no_moving_bed", MatValue::boolean(meas.observed_no_moving_bed));
  f.emplace_back("uncertainty", one_element(mat::out(meas.uncertainty)));
  f.emplace_back("qa", one_element(mat::out(meas.qa)));
  f.emplace_back("run_oursin", MatValue::boolean(meas.run_oursin));
  // Without this analysis the field is left out altogether, unlike "initialSettings", which stays
  // present but empty.
  if (meas.oursin) f.emplace_back("oursin", mat::out(*meas.oursin));
  matlab_dict = MatValue::structure(std::move(f));
}

std::filesystem::path Meas2Matlab::save_matlab_file(
    const Measurement& meas, std::filesystem::path file_name, const std::string& version,
    const std::optional<std::vector<std::size_t>>& checked) {
  // The suffix is appended, not substituted: "site.1" becomes "site.1.mat". The comparison is
  // case-sensitive, so "a.MAT" becomes "a.MAT.mat".
  if (file_name.extension() != ".mat") file_name += ".mat";
  const Meas2Matlab dict(meas, checked);
  write_mat_file(file_name,
                 {{"meas_struct", dict.matlab_dict}, {"version", MatValue::text(version)}});
  return file_name;
}

std::pair<std::filesystem::path, std::filesystem::path> Meas2Matlab::save_with_summary(
    const Measurement& meas, std::filesystem::path file_name, const std::string& version,
    const std::optional<std::vector<std::size_t>>& checked) {
  if (file_name.extension() != ".mat") file_name += ".mat";
  std::filesystem::path xml = file_name;
  xml.replace_extension(".xml");
  std::string mat_bytes;
  {
    // The inner scope releases the converted tree once its bytes exist, before the XML summary is
    // built.
    const Meas2Matlab dict(meas, checked);
    mat_bytes =
        mat_file_bytes({{"meas_struct", dict.matlab_dict}, {"version", MatValue::text(version)}});
  }
  const std::string stem = file_name.stem().string();
  // The summary is built as an argument, so an exception from xml_summary leaves before the write
  // begins.
  write_files_atomically(
      {{file_name, std::move(mat_bytes)}, {xml, meas.xml_summary(version, stem)}});
  return {file_name, xml};
}

}  // namespace vadora
