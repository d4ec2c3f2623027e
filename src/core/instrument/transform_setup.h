#pragma once

#include <Eigen/Dense>
#include <string>

#include "instrument/InstrumentData.h"
#include "instrument/attitude_series.h"
#include "instrument/coordinate_transform.h"
#include "settings/vocabulary.h"

namespace vadora {

// What a change of coordinate system does, decided once per record: whether the beam matrix is
// applied, and which of heading, pitch and roll rotate the result.
class TransformSetup {
 public:
  // `rows` is the number of raw velocity rows: anything but 4 cannot be transformed (NaN).
  TransformSetup(const std::string& from, const std::string& to, const InstrumentData& adcp,
                 std::size_t rows)
      : from_beam_(from == coord_sys::kBeam),
        use_tilts_(coord_sys_rank(from) <= 2 && coord_sys_rank(to) >= 3),
        use_heading_(to == coord_sys::kEarth),
        usable_(rows == 4) {
    const ArrayD& m = adcp.t_matrix.matrix;
    // A single 4 x 4 matrix serves every ensemble; anything else cannot be used here.
    if (m.dim(0) == 4 && m.dim(1) == 4 && m.size() == 16) {
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
          t_(r, c) = m(static_cast<std::size_t>(r), static_cast<std::size_t>(c));
    } else if (from_beam_) {
      usable_ = false;
    }
  }

  // East, north, up and error velocity from the raw values of ensemble e (beams, or x, y, z,
  // error). `riverray_bt` selects the RiverRay bottom-track 3-beam solution.
  Vec4 transform(const Vec4& raw, const AttitudeSeries& att, std::size_t e,
                 bool riverray_bt = false) const {
    if (!usable_) return {kNaN, kNaN, kNaN, kNaN};
    Vec4 inst = raw;
    if (from_beam_) inst = riverray_bt ? riverray_bt_3beam(t_, raw) : beam_to_instrument(t_, raw);
    if (!use_tilts_ && !use_heading_) return inst;
    const double h = use_heading_ ? att.heading(e) : 0.0;
    const double p = use_tilts_ ? att.pitch(e) : 0.0;
    const double r = use_tilts_ ? att.roll(e) : 0.0;
    const Eigen::Vector3d v = attitude_matrix(h, p, r) * Eigen::Vector3d(inst[0], inst[1], inst[2]);
    return {v(0), v(1), v(2), inst[3]};
  }

 private:
  Eigen::Matrix4d t_ = Eigen::Matrix4d::Constant(kNaN);
  bool from_beam_, use_tilts_, use_heading_, usable_;
};

}  // namespace vadora
