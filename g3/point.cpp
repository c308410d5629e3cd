#include "g3/point.h"

namespace ZEF_kelo {
namespace g3 {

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

}  // namespace g3
}  // namespace ZEF_kelo
