/*
 * Writes one observation of the results XML in two parts. Element heads with escaped identifiers
 * go to the head text, and observed and adjusted values go to the values text; each part is a
 * string when one is given and a stream otherwise. start_element opens the element and the tag
 * helpers add its points. write_values turns a stored value and its residual at row_ into the two
 * numbers through detail::result_values.
 */
#include "local/reports/write_xml_visitor.h"

#include <cmath>
#include <ios>
#include <memory>
#include <sstream>

#include "local/clusters.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"
#include "numerics/text/number_format.h"
#include "numerics/text/xml_escape.h"

using namespace ZEF_kelo;
using namespace ZEF_kelo::local;

// Both strings are borrowed by pointer. classic_numbers_ is worked out once from the locale, so
// number() can pick its path for each value without asking the locale again.
WriteXMLVisitor::WriteXMLVisitor(std::string& head, std::string& values, const std::locale& numbers,
                                 int linear_decimals, int angular_decimals, const Vec<>& residuals,
                                 double y_sign)
    : head_text_(&head),
      values_text_(&values),
      numbers_(numbers),
      classic_numbers_(NumberFormat::classic_numbers(numbers)),
      linear_decimals_(linear_decimals),
      angular_decimals_(angular_decimals),
      residuals_(residuals),
      y_sign_(y_sign) {}

// Escape::none copies the text as it is. content and attribute escape it as element text or as an
// attribute value, the same way for the string as for the stream.
void WriteXMLVisitor::head(std::string_view text, Escape escape) {
  if (head_text_ == nullptr) {
    if (escape == Escape::none)
      *out_ << text;
    else
      *out_ << (escape == Escape::content ? xml_escape_content(std::string(text))
                                          : xml_escape_attribute(std::string(text)));
  } else if (escape == Escape::none) {
    head_text_->append(text);
  } else if (escape == Escape::content) {
    append_xml_escaped_content(*head_text_, text);
  } else {
    append_xml_escaped_attribute(*head_text_, text);
  }
}

void WriteXMLVisitor::values(std::string_view text) {
  if (values_text_ == nullptr)
    *values_ << text;
  else
    values_text_->append(text);
}

void WriteXMLVisitor::number(double value, int decimals) {
  if (values_text_ == nullptr) {
    // Without the stream's facets where its numbers are the classic ones:
    // the same text as `out << value`.
    std::ostream& out = *values_;
    out.setf(std::ios::fixed, std::ios::floatfield);
    out.precision(decimals);
    NumberFormat::put(out, value);
  } else if (classic_numbers_ && std::isfinite(value)) {
    // Only finite values in a classic locale take this NumberFormat path. Any other value is
    // formatted by a stream imbued with the locale, created on the first such value, reused
    // afterwards and emptied before each number.
    NumberFormat(NumberFormat::Notation::fixed, decimals).append(*values_text_, value);
  } else {
    if (!numbers_stream_) {
      numbers_stream_ = std::make_unique<std::ostringstream>();
      numbers_stream_->imbue(numbers_);
      numbers_stream_->setf(std::ios::fixed, std::ios::floatfield);
    }
    std::ostringstream& out = *numbers_stream_;
    out.str(std::string());
    out.precision(decimals);
    out << value;
    values_text_->append(out.str());
  }
}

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
  head("<");
  head(name);
  // An empty label leaves the extern attribute out.
  if (!label.empty()) {
    head(" extern=\"");
    head(label, Escape::attribute);
    head("\"");
  }
  head(">");
}

namespace ZEF_kelo {
namespace local {
namespace detail {

void result_values(double value, double v, ResultValue form, double y_sign, double& observed,
                   double& adjusted) {
  // For linear kinds, v is in millimetres: a value of 100.0 m with v 5 gives an adjusted 100.005.
  // For angles, value is in radians and v in cc: v 25 adds 0.0025 gon.
  switch (form) {
    case ResultValue::linear:
      observed = value;
      adjusted = value + v / 1000;
      break;
    case ResultValue::mirrored:
      // Both numbers take the sign, so a mirrored y is shown in the network's own frame.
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
  // Only angles on the full circle go through within_one_turn with a turn of 400 gons; an open
  // angle keeps any value.
  if (form == ResultValue::angle_on_circle) adjusted = within_one_turn(adjusted, 400);
  const bool angular = form == ResultValue::angle_on_circle || form == ResultValue::angle_open;
  const int decimals = angular ? angular_decimals_ : linear_decimals_;
  values(" <obs>");
  number(observed, decimals);
  values("</obs> <adj>");
  number(adjusted, decimals);
  values("</adj>");
}

// Identifiers are escaped as element content, and the head line ends after the to element.
void WriteXMLVisitor::tag_from_to(const Observation* observation) {
  head(" <from>");
  head(observation->from().str(), Escape::content);
  head("</from> <to>");
  head(observation->to().str(), Escape::content);
  head("</to>\n");
}

void WriteXMLVisitor::tag_id(const Observation* observation) {
  head(" <id>");
  // A one-point observation names its point by from().
  head(observation->from().str(), Escape::content);
  head("</id>\n");
}

void WriteXMLVisitor::tag_angle(const Angle& angle) {
  head(" <from>");
  head(angle.from().str(), Escape::content);
  // bs is written as left and fs as right.
  head("</from> <left>");
  head(angle.bs().str(), Escape::content);
  head("</left> <right>");
  head(angle.fs().str(), Escape::content);
  head("</right>\n");
}
