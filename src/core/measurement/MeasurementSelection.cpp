#include "measurement/MeasurementSelection.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

#include "io/MatSonTek.h"
#include "numeric/common_functions.h"
#include "settings/vocabulary.h"

namespace vadora {

namespace {

std::string lower_extension(const std::filesystem::path& f) {
  return ascii_lower(f.extension().string());
}

// Several files: a WinRiver II file anywhere among them must be opened on its own; otherwise the
// first MATLAB file decides, a saved measurement must be opened on its own, and every other file
// must be a transect file too.
MeasurementSelection classify_several(MeasurementSelection in) {
  const auto first = std::find_if(in.files.begin(), in.files.end(), [](const auto& f) {
    const std::string e = lower_extension(f);
    return e == ".mmt" || e == ".mat";
  });
  if (first == in.files.end()) {
    in.error =
        "The selected files are neither a measurement file (.mmt, .mat) nor RiverSurveyor data.";
    return in;
  }
  if (std::any_of(in.files.begin(), in.files.end(),
                  [](const auto& f) { return lower_extension(f) == ".mmt"; })) {
    in.error = "Selected files contain an mmt file. An mmt file must be loaded separately";
    return in;
  }
  for (const auto& f : in.files)
    if (lower_extension(f) != ".mat") {
      in.error = fmt::format("{}: only RiverSurveyor transect files (.mat) can be opened together",
                             f.string());
      return in;
    }
  const std::string source = mat_file_source(*first);
  if (source == source::kVadora) {
    in.error = "Selected files contain a Vadora file. A Vadora file must be opened separately";
    return in;
  }
  in.source = source;
  return in;
}

}  // namespace

MeasurementSelection classify_selection(const std::vector<std::filesystem::path>& names) {
  MeasurementSelection in;
  if (names.empty()) {
    in.error = "Nothing was selected.";
    return in;
  }
  in.files = names;
  in.shown = names.front().string();
  std::error_code ec;
  // A folder stands for the RiverSurveyor transect files in it.
  if (in.files.size() == 1 && std::filesystem::is_directory(in.files.front(), ec)) {
    in.files = Measurement::sontek_transect_files(in.files.front());
    if (in.files.empty()) {
      in.error =
          fmt::format("{}: the folder holds no RiverSurveyor transect file (.mat).", in.shown);
      return in;
    }
    if (in.files.size() > 1) return classify_several(in);
  } else if (in.files.size() > 1) {
    return classify_several(in);
  }
  // One file: a WinRiver II measurement by its extension, otherwise a MATLAB file whose contents
  // say what it is (an empty file is refused before it is read).
  const std::filesystem::path& f = in.files.front();
  if (lower_extension(f) == ".mmt") {
    in.source = "TRDI";
  } else if (std::filesystem::is_regular_file(f, ec) && std::filesystem::file_size(f, ec) == 0 &&
             !ec) {
    in.error = "Selected file is empty.";
  } else {
    in.source = mat_file_source(f);
  }
  return in;
}

Measurement open_selection(const MeasurementSelection& selection, const std::string& proc_type,
                           const Measurement::LoadOptions& options) {
  if (!selection.error.empty()) throw std::invalid_argument(selection.error);
  return selection.riversurveyor()
             ? Measurement(selection.files, selection.source, proc_type, options)
             : Measurement(selection.files.front(), selection.source, proc_type, options);
}

}  // namespace vadora
