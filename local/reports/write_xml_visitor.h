#pragma once

#include <locale>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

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
  // Appends the head to head and the values to values instead, borrowed
  // like the streams: a writer that collects its document as text spares a
  // stream per element. Numbers come out as a stream with the default flags
  // and the locale numbers writes them; one that is not finite, and every
  // one where the locale's numbers are not the classic ones, still goes
  // through such a stream, so that a facet of the locale watching the
  // numbers sees it.
  WriteXMLVisitor(std::string& head, std::string& values, const std::locale& numbers,
                  int linear_decimals, int angular_decimals, const ZEF_kelo::Vec<>& residuals,
                  double y_sign);

  // The row of the next observation visited.
  void setObservationIndex(int row) { row_ = row; }
  void setSecondaryOutStream(std::ostream& values) {
    values_ = &values;
    values_text_ = nullptr;
  }
  // The element name of the last observation visited.
  std::string lastTag() const { return last_tag_; }
  const char* lastTagName() const { return last_tag_; }

  // " <from>..</from> <to>..</to>\n" on the main stream.
  void tag_from_to(const ZEF_kelo::local::Observation* observation);
  // " <id>..</id>\n" on the main stream.
  void tag_id(const ZEF_kelo::local::Observation* observation);

  template <class Kind>
  void visit_kind(Kind* observation);

 private:
  enum class Escape { none, content, attribute };

  void start_element(const ZEF_kelo::local::Observation& observation, const char* name,
                     bool coordinate);
  void tag_angle(const ZEF_kelo::local::Angle& angle);
  void write_values(double value, ZEF_kelo::local::ResultValue form);
  // A piece of the head and of the values.
  void head(std::string_view text, Escape escape = Escape::none);
  void values(std::string_view text);
  void number(double value, int decimals);

  std::ostream* out_ = nullptr;  // the head's stream, or none for a text
  std::ostream* values_ = nullptr;
  std::string* head_text_ = nullptr;
  std::string* values_text_ = nullptr;
  std::locale numbers_;  // of the texts
  // Writes the numbers of the texts that the plain way may not, made when
  // first needed.
  std::unique_ptr<std::ostringstream> numbers_stream_;
  bool classic_numbers_ = true;
  const char* last_tag_ = "";  // a kind's name, of static storage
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
