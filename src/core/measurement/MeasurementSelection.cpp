#include "measurement/MeasurementSelection.h"

#include <fmt/format.h>

#include <stdexcept>

#include "io/MatSonTek.h"
#include "numeric/common_functions.h"

namespace vadora {

namespace {

std::string lower_extension(const std::filesystem::path& f) { return ascii_lower(f.extension().string()); }

}  // namespace

MeasurementSelection classify_selection(const std::vector<std::filesystem::path>& names) {
  MeasurementSelection in;
  if (names.empty()) {
    in.error = "nothing selected";
    return in;
  }
  in.files = names;
  in.shown = names.front().string();
  std::error_code ec;
  if (in.files.size() == 1 && std::filesystem::is_directory(in.files.front(), ec)) {
    in.files = Measurement::sontek_transect_files(in.files.front());
    if (in.files.empty()) {
      in.error = fmt::format("{}: the folder holds no RiverSurveyor transect file (.mat)", in.shown);
      return in;
    }
  }
  if (in.files.size() == 1 && lower_extension(in.files.front()) != ".mat") {
    in.source = "TRDI";
    return in;
  }
  for (const auto& f : in.files)
    if (lower_extension(f) != ".mat") {
      in.error = fmt::format("{}: only RiverSurveyor transect files (.mat) can be processed together",
                             f.string());
      return in;
    }
  in.source = mat_file_source(in.files.front());
  if (in.source == "Vadora" && in.files.size() > 1) {
    in.error = fmt::format("{}: a saved measurement must be processed on its own", in.files.front().string());
    in.source.clear();
  }
  return in;
}

Measurement open_selection(const MeasurementSelection& selection, const std::string& proc_type,
                           const Measurement::LoadOptions& options) {
  if (!selection.error.empty()) throw std::invalid_argument(selection.error);
  return selection.riversurveyor() ? Measurement(selection.files, selection.source, proc_type, options)
                                   : Measurement(selection.files.front(), selection.source, proc_type, options);
}

}  // namespace vadora
