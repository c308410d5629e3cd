#pragma once

namespace ZEF_kelo {

// A vector of three components: geocentric X, Y, Z in metres, or north, east,
// up in a local frame.
class E_3 {
 public:
  E_3() = default;
  E_3(double p, double q, double r) : x(p), y(q), z(r) {}

  E_3& operator+=(const E_3& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
  }
  E_3& operator-=(const E_3& v) {
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
  }
  E_3& operator*=(double f) {
    x *= f;
    y *= f;
    z *= f;
    return *this;
  }

  void set(double p, double q, double r) {
    x = p;
    y = q;
    z = r;
  }
  void add(double p, double q, double r) {
    x += p;
    y += q;
    z += r;
  }
  void sub(double p, double q, double r) {
    x -= p;
    y -= q;
    z -= r;
  }

  double dot(const E_3& v) const { return x * v.x + y * v.y + z * v.z; }

  // Sets this vector to u x v; safe when this vector is u or v.
  void cross(const E_3& u, const E_3& v) {
    set(u.y * v.z - v.y * u.z, v.x * u.z - u.x * v.z, u.x * v.y - v.x * u.y);
  }

  // Zero until set, so that a vector is never read uninitialised.
  double x = 0;
  double y = 0;
  double z = 0;
};

// The angle between two vectors in radians, in [0, pi]. Perpendicular vectors
// (and a zero vector) give exactly pi/2: the cosine 0 is never divided.
double angle(const E_3& u, const E_3& v);

}  // namespace ZEF_kelo
