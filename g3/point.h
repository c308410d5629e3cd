#pragma once

#include <ostream>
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

  // States of the horizontal position (N and E) and of the height (U).
  void set_unused() {
    N.set_unused();
    E.set_unused();
    U.set_unused();
  }
  void set_fixed_horizontal_position() { set_horizontal(&Parameter::set_fixed); }
  void set_free_horizontal_position() { set_horizontal(&Parameter::set_free); }
  void set_constr_horizontal_position() { set_horizontal(&Parameter::set_constr); }
  void set_fixed_height() { U.set_fixed(); }
  void set_free_height() { U.set_free(); }
  void set_constr_height() { U.set_constr(); }
  void set_fixed_position() { set_fixed_horizontal_position(), set_fixed_height(); }
  void set_free_position() { set_free_horizontal_position(), set_free_height(); }
  void set_constr_position() { set_constr_horizontal_position(), set_constr_height(); }

  bool unused() const { return N.unused() && E.unused() && U.unused(); }
  bool fixed_horizontal_position() const { return N.fixed() && E.fixed(); }
  bool free_horizontal_position() const { return N.free() && E.free(); }  // constrained too
  bool constr_horizontal_position() const { return N.constr() && E.constr(); }
  bool fixed_height() const { return U.fixed(); }
  bool free_height() const { return U.free(); }  // constrained too
  bool constr_height() const { return U.constr(); }
  bool fixed_position() const { return fixed_horizontal_position() && fixed_height(); }
  bool free_position() const { return free_horizontal_position() && free_height(); }
  bool constr_position() const { return constr_horizontal_position() && constr_height(); }

  // The point element of the adjustment results (g3/model_write_results.cpp);
  // marks N, E and U written.
  void write_xml(std::ostream& out) override;

  // Coordinates: either form sets the other through the model's ellipsoid
  // and sets the local frame from the latitude and longitude given or
  // derived. Both throw Exception::string for a point outside a model.
  void set_blh(double b_rad, double l_rad, double h);
  void set_xyz(double x, double y, double z);

  bool has_xyz() const { return has_xyz_; }
  bool has_blh() const { return has_blh_; }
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

  // Height above the geoid: the ellipsoidal height less the undulation.
  double model_height() const { return H() - geoid(); }
  bool test_model_height() const { return has_position() && has_geoid(); }

  // The local frame of latitude b and longitude l (radians). Only set_blh
  // and set_xyz call it; corrections never move the frame.
  void transformation_matrix(double b_rad, double l_rad);
  // Local north, east, up to geocentric X, Y, Z.
  double x_transform(double n, double e, double u) const { return r11 * n + r12 * e + r13 * u; }
  double y_transform(double n, double e, double u) const { return r21 * n + r22 * e + r23 * u; }
  double z_transform(double n, double e, double u) const { return r31 * n + r32 * e + r33 * u; }

  // A geocentric direction and its components in the local frame: the
  // derivatives of an observation by the point's N, E, U corrections.
  void set_diff_XYZ(double dx, double dy, double dz) { diff_X = dx, diff_Y = dy, diff_Z = dz; }
  double diff_N() const { return r11 * diff_X + r21 * diff_Y + r31 * diff_Z; }
  double diff_E() const { return r12 * diff_X + r22 * diff_Y + r32 * diff_Z; }
  double diff_U() const { return r13 * diff_X + r23 * diff_Y + r33 * diff_Z; }

  // The point raised by dh metres along the ellipsoid normal of its frame.
  double X_dh(double dh) const { return X() + r13 * dh; }
  double Y_dh(double dh) const { return Y() + r23 * dh; }
  double Z_dh(double dh) const { return Z() + r33 * dh; }

  // Covariances after the adjustment (mm^2): of N, E, U from the model's
  // unknowns (Exception::string outside a model), then turned to geocentric
  // axes. Call set_cov_neu first. A variance further below zero than the
  // rounding of the unknowns' variances throws Exception::string naming the
  // point (rounded_variance).
  void set_cov_neu();
  void set_cov_xyz();

  std::string name;
  Model* common = nullptr;  // the model whose point table owns this point

  Linear N, E, U;     // metres
  Linear height;      // above the geoid, metres
  Parameter geoid;    // undulation, metres
  Parameter db, dl;   // deflection of the vertical, radians
  Parameter B, L, H;  // geodetic latitude, longitude (radians), height (metres)
  Parameter X, Y, Z;  // geocentric, metres

  // Local frame: its columns are the north, east and up unit vectors in
  // geocentric axes.
  double r11 = 0, r12 = 0, r13 = 0;
  double r21 = 0, r22 = 0, r23 = 0;
  double r31 = 0, r32 = 0, r33 = 0;

  // The direction left by the last linearisation of an observation here.
  double diff_X = 0, diff_Y = 0, diff_Z = 0;

  double cnn = 0, cne = 0, cnu = 0, cee = 0, ceu = 0, cuu = 0;
  double cxx = 0, cxy = 0, cxz = 0, cyy = 0, cyz = 0, czz = 0;

 private:
  void own_parameters();
  void point_copy(const Point& other);
  void set_horizontal(void (Parameter::*set)()) {
    (N.*set)();
    (E.*set)();
  }
  const Model& model() const;

  bool has_xyz_ = false;
  bool has_blh_ = false;
  bool has_height_ = false;
  bool has_geoid_ = false;
};

}  // namespace g3
}  // namespace ZEF_kelo
