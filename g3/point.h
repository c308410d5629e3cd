#pragma once

#include <string>
#include <utility>

#include "g3/par_xml.h"
#include "g3/parameter.h"

namespace ZEF_kelo {
namespace g3 {

class Model;

// A point of the global model. Its unknowns are the corrections N, E, U
// along its local north, east and up axes; its coordinates, height, geoid
// undulation and deflections of the vertical are parameters too.
class Point : public ParXML {
 public:
  Point() { own_parameters(); }
  explicit Point(std::string point_name) : name(std::move(point_name)) { own_parameters(); }
  // A copy takes the other point's data; its parameters stay owned by the
  // copy, so writing them writes the copy.
  Point(const Point& other) : ParXML(other) { point_copy(other); }
  Point& operator=(const Point& other) {
    if (this != &other) {
      ParXML::operator=(other);
      point_copy(other);
    }
    return *this;
  }
  ~Point() override = default;

  bool has_xyz() const { return has_xyz_; }
  bool has_height() const { return has_height_; }
  bool has_geoid() const { return has_geoid_; }
  bool has_position() const { return has_xyz_ || has_blh_; }

  void set_height(double h) {
    has_height_ = true;
    height.set_init_value(h);
  }
  void set_geoid(double g) {
    has_geoid_ = true;
    geoid.set_init_value(g);
    geoid.set_fixed();
  }

  std::string name;
  Model* common = nullptr;  // the model whose point table owns this point

  Linear N, E, U;      // metres
  Linear height;       // above the geoid, metres
  Parameter geoid;     // undulation, metres
  Parameter db, dl;    // deflection of the vertical, radians
  Parameter B, L, H;   // geodetic latitude, longitude (radians), height (metres)
  Parameter X, Y, Z;   // geocentric, metres

  // Local frame: its columns are the north, east and up unit vectors in
  // geocentric axes.
  double r11 = 0, r12 = 0, r13 = 0;
  double r21 = 0, r22 = 0, r23 = 0;
  double r31 = 0, r32 = 0, r33 = 0;

 private:
  void own_parameters();
  void point_copy(const Point& other);

  bool has_xyz_ = false;
  bool has_blh_ = false;
  bool has_height_ = false;
  bool has_geoid_ = false;
};

}  // namespace g3
}  // namespace ZEF_kelo
