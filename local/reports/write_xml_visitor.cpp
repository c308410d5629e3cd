#include "local/reports/write_xml_visitor.h"

#include <ios>

#include "local/clusters.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"
#include "numerics/text/xml_escape.h"

using namespace ZEF_kelo;
using namespace ZEF_kelo::local;

void WriteXMLVisitor::start_element(const Observation& observation, const char* name,
                                    bool coordinate) {
  last_tag_ = name;
  // Observed coordinates carry the label of their cluster, the others their
  // own.
  std::string label = observation.get_extern();
  if (coordinate) {
    if (const auto* cluster = dynamic_cast<const Coordinates*>(observation.ptr_cluster()))
      label = cluster->get_extern();
  }
  *out_ << '<' << name;
  if (!label.empty()) *out_ << " extern=\"" << xml_escape_attribute(label) << '"';
  *out_ << '>';
}

namespace ZEF_kelo {
namespace local {
namespace detail {

void result_values(double value, double v, ResultValue form, double y_sign, double& observed,
                   double& adjusted) {
  switch (form) {
    case ResultValue::linear:
      observed = value;
      adjusted = value + v / 1000;
      break;
    case ResultValue::mirrored:
      observed = y_sign * value;
      adjusted = y_sign * (value + v / 1000);
      break;
    case ResultValue::angle_on_circle:
    case ResultValue::angle_open:
      observed = value * units::gon_per_rad;
      adjusted = observed + v / 10000;
      break;
  }
}

}  // namespace detail
}  // namespace local
}  // namespace ZEF_kelo

void WriteXMLVisitor::write_values(double value, ResultValue form) {
  double observed = 0, adjusted = 0;
  detail::result_values(value, residuals_(row_), form, y_sign_, observed, adjusted);
  if (form == ResultValue::angle_on_circle) adjusted = within_one_turn(adjusted, 400);
  const bool angular = form == ResultValue::angle_on_circle || form == ResultValue::angle_open;
  std::ostream& out = *values_;
  out.setf(std::ios::fixed, std::ios::floatfield);
  out.precision(angular ? angular_decimals_ : linear_decimals_);
  out << " <obs>" << observed << "</obs> <adj>" << adjusted << "</adj>";
}

void WriteXMLVisitor::tag_from_to(const Observation* observation) {
  *out_ << " <from>" << xml_escape_content(observation->from().str()) << "</from> <to>"
        << xml_escape_content(observation->to().str()) << "</to>\n";
}

void WriteXMLVisitor::tag_id(const Observation* observation) {
  *out_ << " <id>" << xml_escape_content(observation->from().str()) << "</id>\n";
}

void WriteXMLVisitor::tag_angle(const Angle& angle) {
  *out_ << " <from>" << xml_escape_content(angle.from().str()) << "</from> <left>"
        << xml_escape_content(angle.bs().str()) << "</left> <right>"
        << xml_escape_content(angle.fs().str()) << "</right>\n";
}
