/*
 * Fills the instrument record from decoded files of three makes. The TRDI path first derives the
 * model from the firmware number, because the command group and the source of the transformation
 * matrix both depend on it. The SonTek and Nortek paths share one helper that reads the common
 * fields, and settle the model afterwards. Configuration commands are gathered for TRDI alone; the
 * helper clears them for the others.
 */
#include "instrument/InstrumentData.h"

#include <fmt/format.h>

#include <cmath>

#include "io/MMTtrdi.h"
#include "io/MatSonTek.h"
#include "io/Pd0TRDI.h"
#include "settings/vocabulary.h"

namespace vadora {

void InstrumentData::trdi(const Pd0TRDI& pd0, const MMTtransect& entry, const MMTtrdi* mmt) {
  manufacturer = "TRDI";
  const double fw = pd0.Inst->firm_ver[0];
  frequency_khz = ArrayD({1}, pd0.Inst->freq[0]);
  firmware = std::isnan(fw) ? std::string() : fmt::format("{}", fw);
  beam_angle_deg = pd0.Inst->beam_ang[0];
  beam_pattern = pd0.Inst->pat[0];
  if (mmt && mmt->site_info.text.contains("ADCPSerialNmb"))
    serial_num = mmt->site_info.text.at("ADCPSerialNmb");

  using Tests = std::optional<MMTtrdi::TestTexts> MMTtrdi::*;
  // The member pointer picks which test to read; a missing measurement file, test or text yields
  // an empty string, so callers need only check for that.
  auto first_test = [&](Tests tests) -> std::string {
    if (!mmt || !(mmt->*tests) || (mmt->*tests)->texts.empty()) return {};
    return (mmt->*tests)->texts.front();
  };
  // The model follows from the firmware family.
  const int family = std::isnan(fw) ? -1 : static_cast<int>(std::floor(fw));
  switch (family) {
    case 10:
      model = "Rio Grande";
      break;
    case 31:
      model = "StreamPro";
      // Replaces the frequency taken from the PD0 data above.
      frequency_khz = ArrayD({1}, 2000.0);
      break;
    case 44:
      model = "RiverRay";
      break;
    case 56: {
      const double beams = pd0.Inst->beams[0];
      // RiverPro and RioPro share this family, so the test text has to name the RioPro; without a
      // measurement file the result is RiverPro.
      model = beams < 5 && first_test(&MMTtrdi::rg_test).find("RioPro") != std::string::npos
                  ? "RioPro"
                  : "RiverPro";
      break;
    }
    default:
      model = "Unknown";
      break;
  }

  // Configuration commands: the model's fixed group, then the wizard and user groups.
  configuration_commands.clear();
  // Adds the label and its commands together, so a missing group leaves no stray label. Returns
  // whether the group was found, even if it holds no commands.
  auto append_group = [&](const char* label, const char* group) {
    if (!entry.active_config) return false;
    const std::optional<std::vector<std::string>> texts = entry.active_config->command_texts(group);
    if (!texts) return false;
    configuration_commands.emplace_back(label);
    configuration_commands.insert(configuration_commands.end(), texts->begin(), texts->end());
    return true;
  };
  const char* fixed = model == adcp_model::kStreamPro  ? "Fixed_Commands_StreamPro"
                      : model == adcp_model::kRiverRay ? "Fixed_Commands_RiverRay"
                      : (model == adcp_model::kRiverPro || model == adcp_model::kRioPro)
                          ? "Fixed_Commands_RiverPro"
                          : "Fixed_Commands";
  // For these two models a missing fixed group still leaves a "Fixed" label followed by a blank
  // entry; other models get nothing.
  if (!append_group("Fixed", fixed) &&
      (model == adcp_model::kRiverPro || model == adcp_model::kRioPro)) {
    configuration_commands.emplace_back("Fixed");
    configuration_commands.emplace_back(" ");
  }
  append_group("Wizard", "Wizard_Commands");
  append_group("User", "User_Commands");

  // Transformation matrix: the file's own, else the nominal RiverRay one, else from a test text.
  if (!std::isnan(pd0.Inst->t_matrix(0, 0))) {
    t_matrix.populate_data_pd0(model, pd0);
  } else if (model == adcp_model::kRiverRay) {
    t_matrix.populate_data_trdi(model, "Nominal");
  } else {
    // Each later test is consulted only when the earlier ones gave no text; with none at all the
    // nominal matrix is requested.
    std::string text = first_test(&MMTtrdi::rg_test);
    if (text.empty()) text = first_test(&MMTtrdi::compass_calibration);
    if (text.empty()) text = first_test(&MMTtrdi::compass_evaluation);
    t_matrix.populate_data_trdi(model, text.empty() ? "Nominal" : text);
  }
}

namespace {

// Frequencies, firmware, beam geometry and matrices shared by both RiverSurveyor makes.
void riversurveyor_common(InstrumentData& a, const MatSonTek& rs) {
  a.serial_num = rs.text("System", "SerialNumber");
  a.frequency_khz = ArrayD::from_vector(rs.numbers("Transformation_Matrices", "Frequency"));
  if (rs.has("SystemHW")) {
    const double version = rs.scalar("SystemHW", "FirmwareVersion", kNaN);
    const double revision = rs.scalar("SystemHW", "FirmwareRevision", kNaN);
    // The revision is padded to two digits, so version 3 with revision 5 reads "3.05" and stays
    // distinct from revision 50.
    a.firmware =
        std::isnan(version) || std::isnan(revision)
            ? std::string()
            : fmt::format("{}.{:02d}", static_cast<int>(version), static_cast<int>(revision));
  }
  a.beam_angle_deg = 25;
  a.beam_pattern = "Convex";
  // The matrices as stored, 4 x 4 x frequency.
  const MatValue* m = rs.field("Transformation_Matrices", "Matrix");
  ArrayD matrices;
  if (m && m->type == MatValue::Type::Number) {
    // A single matrix may be stored with two dimensions; padding with 1 turns 4 x 4 into 4 x 4 x
    // 1.
    std::vector<std::size_t> dims = m->dims;
    while (dims.size() < 3) dims.push_back(1);
    matrices = ArrayD({dims[0], dims[1], dims[2]});
    std::copy(m->numbers.begin(), m->numbers.end(), matrices.begin());
  }
  a.t_matrix.populate_data_sontek(matrices);
  a.configuration_commands.clear();
}

}  // namespace

void InstrumentData::sontek(const MatSonTek& rs) {
  manufacturer = "SonTek";
  // Has to come before the model choice, which tests the frequencies it loads.
  riversurveyor_common(*this, rs);
  if (frequency_khz.size() > 2 && frequency_khz[2] > 0)
    model = "M9";
  else if (rs.has("WaterTrack", "Vel_Expected_StdDev"))
    model = "RS5";
  else
    model = "S5";
}

void InstrumentData::nortek(const MatSonTek& rs) {
  manufacturer = "Nortek";
  riversurveyor_common(*this, rs);
  model = rs.text("System", "InstrumentModel");
}

}  // namespace vadora
