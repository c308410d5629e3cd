#pragma once

#include <ostream>
#include <string>
#include <type_traits>

#include "local/all_observations_visitor.h"
#include "local/observation.h"
#include "local/observation_kinds.h"
#include "numerics/matrix/vec.h"

namespace ZEF_kelo {
namespace local {
namespace detail {

// How an observation's values appear in the results document.
enum class ResultValue {
  linear,           // metres; adjusted = observed + v / 1000
  mirrored,         // metres with the network's y sign (coordinate y, dy)
  angle_on_circle,  // gons; the adjusted value brought into [0, 400)
  angle_open,       // gons, never brought into range (zenith angles)
};

// Which points head the element.
enum class ResultPoints { from_to, from_left_right, id };

// The element of each kind in the results document.
template <class Kind>
struct ResultElement;
#define KELO_RESULT_ELEMENT(Kind, text, value_form, points_form)      \
  template <>                                                         \
  struct ResultElement<Kind> {                                        \
    static constexpr const char* name = text;                         \
    static constexpr ResultValue value = ResultValue::value_form;     \
    static constexpr ResultPoints points = ResultPoints::points_form; \
  };
KELO_RESULT_ELEMENT(Distance, "distance", linear, from_to)
KELO_RESULT_ELEMENT(Direction, "direction", angle_on_circle, from_to)
KELO_RESULT_ELEMENT(Angle, "angle", angle_on_circle, from_left_right)
KELO_RESULT_ELEMENT(H_Diff, "height-diff", linear, from_to)
KELO_RESULT_ELEMENT(S_Distance, "slope-distance", linear, from_to)
KELO_RESULT_ELEMENT(Z_Angle, "zenith-angle", angle_open, from_to)
KELO_RESULT_ELEMENT(X, "coordinate-x", linear, id)
KELO_RESULT_ELEMENT(Y, "coordinate-y", mirrored, id)
KELO_RESULT_ELEMENT(Z, "coordinate-z", linear, id)
KELO_RESULT_ELEMENT(Xdiff, "dx", linear, from_to)
KELO_RESULT_ELEMENT(Ydiff, "dy", mirrored, from_to)
KELO_RESULT_ELEMENT(Zdiff, "dz", linear, from_to)
KELO_RESULT_ELEMENT(Azimuth, "azimuth", angle_on_circle, from_to)
#undef KELO_RESULT_ELEMENT

// The observed and adjusted value of an observation as the result documents
// write them, from its value (metres or radians) and its residual v (mm or
// cc): metres, or gons for angles, never brought into a range.
void result_values(double value, double v, ResultValue form, double y_sign, double& observed,
                   double& adjusted);

}  // namespace detail

}  // namespace local
}  // namespace ZEF_kelo

// Writes the head of one observation element of the results document (start
// tag with its extern label, points) to the main stream and its observed and
// adjusted values to the secondary stream, from which the results writer
// completes the element. Angles are written in gons whatever the network's
// unit.
class WriteXMLVisitor : public ZEF_kelo::local::AllObservationsForwarder<WriteXMLVisitor> {
 public:
  // Both streams and the residuals (mm or cc, numbered from 1 by row) are
  // borrowed and must outlive the visitor; y_sign is the network's.
  WriteXMLVisitor(std::ostream& out, int linear_decimals, int angular_decimals,
                  const ZEF_kelo::Vec<>& residuals, double y_sign)
      : out_(&out),
        values_(&out),
        linear_decimals_(linear_decimals),
        angular_decimals_(angular_decimals),
        residuals_(residuals),
        y_sign_(y_sign) {}

  // The row of the next observation visited.
  void setObservationIndex(int row) { row_ = row; }
  void setSecondaryOutStream(std::ostream& values) { values_ = &values; }
  // The element name of the last observation visited.
  std::string lastTag() const { return last_tag_; }

  // " <from>..</from> <to>..</to>\n" on the main stream.
  void tag_from_to(const ZEF_kelo::local::Observation* observation);
  // " <id>..</id>\n" on the main stream.
  void tag_id(const ZEF_kelo::local::Observation* observation);

  template <class Kind>
  void visit_kind(Kind* observation);

 private:
  void start_element(const ZEF_kelo::local::Observation& observation, const char* name,
                     bool coordinate);
  void tag_angle(const ZEF_kelo::local::Angle& angle);
  void write_values(double value, ZEF_kelo::local::detail::ResultValue form);

  std::ostream* out_;
  std::ostream* values_;
  std::string last_tag_;
  int linear_decimals_;
  int angular_decimals_;
  const ZEF_kelo::Vec<>& residuals_;
  int row_ = 0;
  double y_sign_;
};

template <class Kind>
inline void WriteXMLVisitor::visit_kind(Kind* observation) {
  using Element = ZEF_kelo::local::detail::ResultElement<Kind>;
  using Points = ZEF_kelo::local::detail::ResultPoints;
  start_element(*observation, Element::name, Element::points == Points::id);
  write_values(observation->value(), Element::value);
  if constexpr (std::is_same<Kind, ZEF_kelo::local::Angle>::value)
    tag_angle(*observation);
  else if constexpr (Element::points == Points::id)
    tag_id(observation);
  else
    tag_from_to(observation);
}
