/*
 * Sets up a point's parameters, coordinates and covariances. set_blh and set_xyz fill both
 * coordinate forms through the model's ellipsoid and then the local north-east-up frame. After the
 * adjustment set_cov_neu reads the N, E, U covariances from the model's unknowns, and set_cov_xyz
 * rotates them with that frame into geocentric axes. Both need the point in a model, and
 * set_cov_xyz needs set_cov_neu and a coordinate setter first.
 */
#include "g3/point.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "g3/error_texts.h"
#include "g3/model.h"
#include "g3/observation_context.h"
#include "numerics/core/exception.h"

namespace ZEF_kelo {
namespace g3 {

// With the point as owner, ParXML::write_xml on these parameters writes the point instead, unless
// they are marked done.
void Point::own_parameters() {
  // B, L, H, X, Y and Z have no owner.
  Parameter* const owned[] = {&N, &E, &U, &height, &geoid, &db, &dl};
  for (Parameter* p : owned) p->set_owner(this);
}

void Point::point_copy(const Point& other) {
  name = other.name;
  common = other.common;

  N = other.N;
  E = other.E;
  U = other.U;
  height = other.height;
  geoid = other.geoid;
  db = other.db;
  dl = other.dl;
  B = other.B;
  L = other.L;
  H = other.H;
  X = other.X;
  Y = other.Y;
  Z = other.Z;
  // The parameter assignments copied the other point as owner.
  own_parameters();

  r11 = other.r11, r12 = other.r12, r13 = other.r13;
  r21 = other.r21, r22 = other.r22, r23 = other.r23;
  r31 = other.r31, r32 = other.r32, r33 = other.r33;

  has_xyz_ = other.has_xyz_;
  has_blh_ = other.has_blh_;
  has_height_ = other.has_height_;
  has_geoid_ = other.has_geoid_;
}

const Model& Point::model() const {
  if (common == nullptr) throw Exception::string(error_text::point_without_model);
  return *common;
}

void Point::set_blh(double b_rad, double l_rad, double h) {
  double x, y, z;
  // The conversion goes through model() before any member changes, so a point outside a model
  // throws and keeps its old coordinates, as in set_xyz; set_init_value also zeroes each
  // correction.
  model().ell.blh2xyz(b_rad, l_rad, h, x, y, z);
  has_blh_ = true;
  has_xyz_ = false;
  B.set_init_value(b_rad);
  L.set_init_value(l_rad);
  H.set_init_value(h);
  X.set_init_value(x);
  Y.set_init_value(y);
  Z.set_init_value(z);
  transformation_matrix(b_rad, l_rad);
}

void Point::set_xyz(double x, double y, double z) {
  double b, l, h;
  model().ell.xyz2blh(x, y, z, b, l, h);
  has_xyz_ = true;
  has_blh_ = false;
  X.set_init_value(x);
  Y.set_init_value(y);
  Z.set_init_value(z);
  B.set_init_value(b);
  L.set_init_value(l);
  H.set_init_value(h);
  transformation_matrix(b, l);
}

void Point::transformation_matrix(double b_rad, double l_rad) {
  const double sb = std::sin(b_rad), cb = std::cos(b_rad);
  const double sl = std::sin(l_rad), cl = std::cos(l_rad);
  // The columns are north, east and up in geocentric axes: at b = l = 0, north is (0, 0, 1), east
  // (0, 1, 0) and up (1, 0, 0).
  r11 = -sb * cl, r12 = -sl, r13 = cb * cl;
  r21 = -sb * sl, r22 = cl, r23 = cb * sl;
  r31 = cb, r32 = 0, r33 = sb;
}

void Point::set_cov_neu() {
  model();  // throws for a point outside a model
  cnn = cne = cnu = cee = ceu = cuu = 0;
  // index() is 0 for a parameter that is neither free nor constrained, and the lambda then gives
  // 0: with U fixed, cnu, ceu and cuu stay 0.
  const int in = static_cast<int>(N.index());
  const int ie = static_cast<int>(E.index());
  const int iu = static_cast<int>(U.index());
  const auto cov = [this](int i, int j) { return i != 0 && j != 0 ? common->cov_xx(i, j) : 0.0; };
  cnn = cov(in, in);
  cne = cov(in, ie);
  cnu = cov(in, iu);
  cee = cov(ie, ie);
  ceu = cov(ie, iu);
  cuu = cov(iu, iu);
}

void Point::set_cov_xyz() {
  // C_xyz = R C_neu R', R the frame with rows (r11 r12 r13), ...
  const double R[3][3] = {{r11, r12, r13}, {r21, r22, r23}, {r31, r32, r33}};
  const double C[3][3] = {{cnn, cne, cnu}, {cne, cee, ceu}, {cnu, ceu, cuu}};
  double RC[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      RC[i][j] = R[i][0] * C[0][j] + R[i][1] * C[1][j] + R[i][2] * C[2][j];
  // c(i, j) is entry (i, j) of RC R', the rotated covariance.
  const auto c = [&](int i, int j) {
    return RC[i][0] * R[j][0] + RC[i][1] * R[j][1] + RC[i][2] * R[j][2];
  };
  // The rotation sums the point's covariances, rounded as the unknowns'
  // variances are.
  model();  // throws for a point outside a model
  const double scale = std::max({common->unknowns_variance_scale(), cnn, cee, cuu});
  const auto variance = [&](int i) {
    const std::optional<double> v = rounded_variance(c(i, i), scale);
    if (!v) throw Exception::string(with_context(error_text::negative_variance, *this));
    return *v;
  };
  // Only the diagonal goes through rounded_variance; the off-diagonal terms are kept as computed.
  cxx = variance(0), cxy = c(0, 1), cxz = c(0, 2);
  cyy = variance(1), cyz = c(1, 2), czz = variance(2);
}

}  // namespace g3
}  // namespace ZEF_kelo
