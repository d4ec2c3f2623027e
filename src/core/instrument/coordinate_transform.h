#pragma once

// Rotations of ADCP velocities between coordinate systems: beam -> instrument with the
// transformation matrix (including 3-beam solutions), instrument -> earth with heading, pitch
// and roll.

#include <Eigen/Dense>
#include <array>
#include <string>

namespace vadora {

// Rank of a coordinate system: "Beam" 1, "Inst" 2, "Ship" 3, "Earth" 4; 0 for any other text.
int coord_sys_rank(const std::string& coord_sys);

// Instrument (x, y, z) to earth (east, north, up) for heading h, pitch p and roll r in degrees:
// the rotation TRDI instruments use, with pitch about x and roll about y.
Eigen::Matrix3d attitude_matrix(double heading_deg, double pitch_deg, double roll_deg);

using Vec4 = std::array<double, 4>;

// Beam velocities b (beams 1-4) to instrument x, y, z and error velocity with the matrix T (rows
// x, y, z, error; columns beams). With one beam missing, the general 3-beam solution sets the
// missing beam so that the error velocity is zero, and the error velocity is NaN. With two or
// more missing, or a matrix that cannot solve for the missing beam, all four are NaN.
Vec4 beam_to_instrument(const Eigen::Matrix4d& t, const Vec4& b);

// Bottom track of a RiverRay with one beam missing: the solution built for its pair geometry
// (beams 1-2 and 3-4 in the x and y planes). Error velocity NaN.
Vec4 riverray_bt_3beam(const Eigen::Matrix4d& t, const Vec4& b);

}  // namespace vadora
