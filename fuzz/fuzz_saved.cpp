// A saved measurement changed field by field (saved_mutations.h) must be opened whole or refused
// with the file named: as saved and reprocessed, then changed once more and saved again, never
// reading outside an array, hanging or allocating without bound.
#include <cstddef>
#include <cstdint>

#include "io/FileAccess.h"
#include "saved_mutations.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path file = vadora::fuzz::write_changed(data, size);
  for (const char* proc : {"None", "Vadora"}) {
    try {
      vadora::Measurement meas(file, "Vadora", proc);
      vadora::ProcessingSettings s = meas.current_settings();
      meas.apply_settings(s);
      vadora::Meas2Matlab::save_with_summary(meas, file.parent_path() / "again_Vadora.mat",
                                             "Vadora 4.29");
    } catch (const vadora::MatFileError&) {
    } catch (const vadora::FileError&) {
    }
  }
  return 0;
}
