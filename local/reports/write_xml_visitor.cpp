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

void WriteXMLVisitor::write_values(double value, detail::ResultValue form) {
  const double v = residuals_(row_);
  double observed = 0, adjusted = 0;
  switch (form) {
    case detail::ResultValue::linear:
      observed = value;
      adjusted = value + v / 1000;
      break;
    case detail::ResultValue::mirrored:
      observed = y_sign_ * value;
      adjusted = y_sign_ * (value + v / 1000);
      break;
    case detail::ResultValue::angle_on_circle:
      observed = value * units::gon_per_rad;
      adjusted = within_one_turn(observed + v / 10000, 400);
      break;
    case detail::ResultValue::angle_open:
      observed = value * units::gon_per_rad;
      adjusted = observed + v / 10000;
      break;
  }
  const bool angular = form == detail::ResultValue::angle_on_circle ||
                       form == detail::ResultValue::angle_open;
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
