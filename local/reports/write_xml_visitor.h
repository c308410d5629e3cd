#pragma once

#include <ostream>
#include <string>

#include "local/all_observations_visitor.h"
#include "local/observation.h"
#include "local/observation_kinds.h"
#include "numerics/matrix/vec.h"

namespace ZEF_kelo {
namespace local {
namespace detail {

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
  void write_values(double value, ZEF_kelo::local::ResultValue form);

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
  using ZEF_kelo::local::KindPoints;
  constexpr const ZEF_kelo::local::KindNames& kind = ZEF_kelo::local::names_of<Kind>();
  start_element(*observation, kind.result, kind.points == KindPoints::id);
  write_values(observation->value(), kind.value);
  if constexpr (kind.points == KindPoints::from_left_right)
    tag_angle(*observation);
  else if constexpr (kind.points == KindPoints::id)
    tag_id(observation);
  else
    tag_from_to(observation);
}
