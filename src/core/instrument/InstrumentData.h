#pragma once

#include <string>
#include <vector>

#include "instrument/TransformationMatrix.h"
#include "numeric/Array.h"

namespace vadora {

class Pd0TRDI;
class MMTtransect;
class MMTtrdi;
class MatSonTek;

// The instrument that recorded a transect.
class InstrumentData {
 public:
  std::string manufacturer;  // "TRDI", "SonTek" or "Nortek"
  std::string model;  // "Rio Grande", "StreamPro", "RiverRay", "RiverPro", "RioPro", "M9", ...
  std::string serial_num;
  std::string firmware;
  ArrayD frequency_khz;  // per ensemble
  double beam_angle_deg = kNaN;
  std::string beam_pattern;
  TransformationMatrix t_matrix;
  std::vector<std::string> configuration_commands;  // TRDI only

  // TRDI instrument from the decoded PD0 file and its measurement-file entry (`mmt` may be null).
  void trdi(const Pd0TRDI& pd0, const MMTtransect& mmt_transect, const MMTtrdi* mmt);
  // RiverSurveyor instruments: SonTek (model from the frequencies: M9 with a third frequency, RS5
  // with expected velocity spreads, else S5) and Nortek (the file names the model).
  void sontek(const MatSonTek& rs);
  void nortek(const MatSonTek& rs);
};

}  // namespace vadora
