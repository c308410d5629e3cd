#pragma once

#include <memory>
#include <string>
#include <type_traits>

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
  int kind_index() const override;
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

namespace detail {

template <class Kind, class... Kinds>
struct PositionOf;
template <class Kind, class... Rest>
struct PositionOf<Kind, Kind, Rest...> {
  static constexpr int value = 0;
};
template <class Kind, class Other, class... Rest>
struct PositionOf<Kind, Other, Rest...> {
  static constexpr int value = 1 + PositionOf<Kind, Rest...>::value;
};

}  // namespace detail

// The position of a kind in the list, from 0: what Observation::kind_index
// returns and what indexes the table of the kinds' names.
template <class Kind>
constexpr int kind_index = WithObservationKinds<detail::PositionOf, Kind>::value;

template <class T, bool is_angular>
int ObservationKind<T, is_angular>::kind_index() const {
  return local::kind_index<T>;
}

// ------------------------------------------------- names of the kinds ----

// How the results documents write an observation's values.
enum class ResultValue {
  linear,           // metres; adjusted = observed + v / 1000
  mirrored,         // metres with the network's y sign (coordinate y, dy)
  angle_on_circle,  // gons; the adjusted value brought into [0, 400)
  angle_open,       // gons, never brought into range (zenith angles)
};

// Which points an observation of the kind names: from and to, the station
// with a left and a right target (bs and fs), or one point (from).
enum class KindPoints { from_to, from_left_right, id };

// What the readers and writers of the documents know of one kind.
struct KindNames {
  // Its name in the input document: an element name, or for the observed
  // coordinates and vector components an attribute of "point" or "vec".
  const char* input;
  const char* result;  // element name in the results document
  // The kind's label in the XHTML report, read when it is written (the
  // language may have changed), and the label's name in the catalogue.
  const char* const* label;
  const char* label_message;
  ResultValue value;
  KindPoints points;
  bool at_stand_point;  // held by an "obs" element of the input document

  bool angular() const {
    return value == ResultValue::angle_on_circle || value == ResultValue::angle_open;
  }
  // Held with the network's internal sign of y.
  bool mirrored() const { return value == ResultValue::mirrored; }
};

template <class Kind>
struct NamesOf;

// One row per kind. The angular flag of the kind and the form of its values
// must agree.
#define KELO_KIND_NAMES(Kind, input_name, result_name, label_message, value_form, points_form, \
                        at_stand_point)                                                        \
  template <>                                                                                  \
  struct NamesOf<Kind> {                                                                       \
    static constexpr KindNames names = {input_name,                                            \
                                        result_name,                                           \
                                        &label_message,                                        \
                                        #label_message,                                        \
                                        ResultValue::value_form,                               \
                                        KindPoints::points_form,                               \
                                        at_stand_point};                                       \
    static_assert(std::is_base_of<ObservationKind<Kind, true>, Kind>::value ==                 \
                  (ResultValue::value_form == ResultValue::angle_on_circle ||                  \
                   ResultValue::value_form == ResultValue::angle_open));                       \
  };
// clang-format off
//              kind        input         results           XHTML label        results values   points           in "obs"
KELO_KIND_NAMES(Direction,  "direction",  "direction",      T_KeLo_direction,  angle_on_circle, from_to,         true)
KELO_KIND_NAMES(Distance,   "distance",   "distance",       T_KeLo_distance,   linear,          from_to,         true)
KELO_KIND_NAMES(Angle,      "angle",      "angle",          T_KeLo_angle,      angle_on_circle, from_left_right, true)
KELO_KIND_NAMES(H_Diff,     "dh",         "height-diff",    T_KeLo_levell,     linear,          from_to,         false)
KELO_KIND_NAMES(S_Distance, "s-distance", "slope-distance", T_KeLo_s_distance, linear,          from_to,         true)
KELO_KIND_NAMES(Z_Angle,    "z-angle",    "zenith-angle",   T_KeLo_z_angle,    angle_open,      from_to,         true)
KELO_KIND_NAMES(X,          "x",          "coordinate-x",   T_KeLo_x,          linear,          id,              false)
KELO_KIND_NAMES(Y,          "y",          "coordinate-y",   T_KeLo_y,          mirrored,        id,              false)
KELO_KIND_NAMES(Z,          "z",          "coordinate-z",   T_KeLo_z,          linear,          id,              false)
KELO_KIND_NAMES(Xdiff,      "dx",         "dx",             T_KeLo_xdiff,      linear,          from_to,         false)
KELO_KIND_NAMES(Ydiff,      "dy",         "dy",             T_KeLo_ydiff,      mirrored,        from_to,         false)
KELO_KIND_NAMES(Zdiff,      "dz",         "dz",             T_KeLo_zdiff,      linear,          from_to,         false)
KELO_KIND_NAMES(Azimuth,    "azimuth",    "azimuth",        T_KeLo_azimuth,    angle_on_circle, from_to,         true)
// clang-format on
#undef KELO_KIND_NAMES

namespace detail {

template <class... Kinds>
struct KindTable {
  static constexpr KindNames rows[] = {NamesOf<Kinds>::names...};
};

}  // namespace detail

// The rows of all kinds in the order of the list, indexed by kind_index.
using ObservationKindTable = WithObservationKinds<detail::KindTable>;

template <class Kind>
constexpr const KindNames& names_of() {
  return NamesOf<Kind>::names;
}

inline const KindNames& names_of(const Observation& observation) {
  return ObservationKindTable::rows[observation.kind_index()];
}

// The observation as its kind, null when it is of another kind.
template <class Kind>
const Kind* as_kind(const Observation* observation) {
  return observation->kind_index() == kind_index<Kind> ? static_cast<const Kind*>(observation)
                                                       : nullptr;
}

// The kind whose element in the results document has this name; null when
// no kind has.
const KindNames* kind_of_result_element(const std::string& element);
// Whether that kind is angular (false for any other name).
bool angular_result_element(const std::string& element);

}  // namespace local
}  // namespace ZEF_kelo
