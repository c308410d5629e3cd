#pragma once

#include <memory>

#include "local/kelo_language.h"
#include "local/observation.h"
#include "local/point_id.h"
#include "numerics/core/exception.h"
#include "numerics/model/visitor.h"

namespace ZEF_kelo {
namespace local {

class StandPoint;

// The thirteen kinds of local observation. Lengths and coordinates are
// metres, angles radians. A refused construction throws Exception::string
// with the catalogue text of the language chosen at the time.

// Base of each kind T: the heap copy, the visitor's entry for T and whether
// the kind's value is an angle.
template <class T, bool is_angular>
class ObservationKind : public Accept<T, Observation> {
 public:
  std::unique_ptr<Observation> clone() const override {
    return std::make_unique<T>(static_cast<const T&>(*this));
  }
  bool angular() const override { return is_angular; }
};

// What a kind of two points and a value does with the value it is given.
enum class ValueRule {
  any,        // kept as given
  positive,   // 0 and below refused with the zero-or-negative-distance text
  on_circle,  // brought into [0, 2 pi); not finite refused with bad data
};

template <class T, bool is_angular, ValueRule rule>
class TwoPointKind : public ObservationKind<T, is_angular> {
 public:
  // A NaN passes the positive check: only a value known to be 0 or less is
  // refused here.
  TwoPointKind(const PointID& from, const PointID& to, double value) {
    if (rule == ValueRule::positive && value <= 0)
      throw Exception::string(T_POBS_zero_or_negative_distance);
    this->init(from, to, value);
    if (rule == ValueRule::on_circle) this->norm_rad_val();
  }
};

// An observed coordinate of one point (held as from; to stays empty).
template <class T>
class CoordinateKind : public ObservationKind<T, false> {
 public:
  CoordinateKind(const PointID& point, double value_m) { this->init(point, PointID(), value_m); }
};

// Horizontal distance.
class Distance : public TwoPointKind<Distance, false, ValueRule::positive> {
 public:
  using TwoPointKind::TwoPointKind;
};

// A direction of the direction set of its stand point: added to the stand
// point's orientation it gives the bearing of the line from -> to. The
// orientation operations act on that stand point, which must hold the
// direction (else Exception::string with the bad-data text).
class Direction : public TwoPointKind<Direction, true, ValueRule::on_circle> {
 public:
  using TwoPointKind::TwoPointKind;

  double orientation() const;
  void set_orientation(double orientation_rad);
  bool test_orientation() const;
  void delete_orientation();
  int index_orientation() const;
  void index_orientation(int index);

 private:
  StandPoint& stand_point();
  const StandPoint& stand_point() const;
};

// Horizontal angle at from, from the back-sight bs (held as to, its target
// height as to_dh) to the fore-sight fs; the point table's handedness tells
// which way it turns.
class Angle : public ObservationKind<Angle, true> {
 public:
  // The fore-sight may not be the station; the back-sight may.
  Angle(const PointID& from, const PointID& bs, const PointID& fs, double value_rad);

  const PointID& bs() const { return to(); }
  double bs_dh() const { return to_dh(); }
  const PointID& fs() const { return fs_; }
  double fs_dh() const { return fs_dh_; }
  // The reader gives the fore-sight its target height once, after building.
  void set_fs_dh(double height_m) { fs_dh_ = height_m; }

 private:
  PointID fs_;
  double fs_dh_ = 0;
};

// Height difference to minus from, with the length of its levelling line
// (0 when none is given).
class H_Diff : public ObservationKind<H_Diff, false> {
 public:
  H_Diff(const PointID& from, const PointID& to, double value_m, double dist_m);

  double dist() const { return dist_; }

 private:
  double dist_;
};

// Slope distance; the reduction for instrument and target heights is kept
// apart from the measured value.
class S_Distance : public TwoPointKind<S_Distance, false, ValueRule::positive> {
 public:
  using TwoPointKind::TwoPointKind;
  virtual void set_reduction(double correction_m) { store_reduction(correction_m); }
};

// Zenith angle; 0 and below are refused with the distance text, and the
// value is not brought onto [0, 2 pi).
class Z_Angle : public TwoPointKind<Z_Angle, true, ValueRule::positive> {
 public:
  using TwoPointKind::TwoPointKind;
  virtual void set_reduction(double correction_rad) { store_reduction(correction_rad); }
};

// Observed coordinates of one point.
class X : public CoordinateKind<X> {
 public:
  using CoordinateKind::CoordinateKind;
};
class Y : public CoordinateKind<Y> {
 public:
  using CoordinateKind::CoordinateKind;
};
class Z : public CoordinateKind<Z> {
 public:
  using CoordinateKind::CoordinateKind;
};

// Coordinate differences to minus from.
class Xdiff : public TwoPointKind<Xdiff, false, ValueRule::any> {
 public:
  using TwoPointKind::TwoPointKind;
};
class Ydiff : public TwoPointKind<Ydiff, false, ValueRule::any> {
 public:
  using TwoPointKind::TwoPointKind;
};
class Zdiff : public TwoPointKind<Zdiff, false, ValueRule::any> {
 public:
  using TwoPointKind::TwoPointKind;
};

// Azimuth of the line from -> to.
class Azimuth : public TwoPointKind<Azimuth, true, ValueRule::on_circle> {
 public:
  using TwoPointKind::TwoPointKind;
};

// The one list of the kinds: Target<Leading..., Direction, ..., Azimuth>.
// Every piece of code that is written once per kind takes the kinds from
// here, so a visitor and the kinds cannot drift apart.
template <template <class...> class Target, class... Leading>
using WithObservationKinds = Target<Leading..., Direction, Distance, Angle, H_Diff, S_Distance,
                                    Z_Angle, X, Y, Z, Xdiff, Ydiff, Zdiff, Azimuth>;

}  // namespace local
}  // namespace ZEF_kelo
