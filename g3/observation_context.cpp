/*
 * Describes observations for messages with two visitors: ContextVisitor builds the element name
 * and one attribute per named point, and PointsVisitor collects the point names. Both take the
 * points and their order from named_points_of, so the text and the list name the same points in
 * the same order; each public function runs one visitor through visit_reading and reads its result
 * field.
 */
#include "g3/observation_context.h"

#include <type_traits>
#include <vector>

namespace ZEF_kelo {
namespace g3 {

namespace {

// The element names of the kinds in the data document.
template <class Kind>
constexpr const char* element_name() {
  // One branch per kind of WithObservationKinds; HeightDiff is hdiff and ZenithAngle is zenith in
  // the data document.
  if constexpr (std::is_same_v<Kind, Angle>) return "angle";
  if constexpr (std::is_same_v<Kind, Azimuth>) return "azimuth";
  if constexpr (std::is_same_v<Kind, Distance>) return "distance";
  if constexpr (std::is_same_v<Kind, Height>) return "height";
  if constexpr (std::is_same_v<Kind, HeightDiff>) return "hdiff";
  if constexpr (std::is_same_v<Kind, Vector>) return "vector";
  if constexpr (std::is_same_v<Kind, XYZ>) return "xyz";
  if constexpr (std::is_same_v<Kind, ZenithAngle>) return "zenith";
}

// ` name="id"`, as an attribute of the element.
std::string attribute(const char* name, const std::string& id) {
  // attribute("to", "B") gives ` to="B"`, with a leading space so that attributes can follow one
  // another.
  return std::string(" ") + name + "=\"" + id + '"';
}

// The points an observation of the kind names, with their attributes.
struct NamedPoint {
  // Points into the observation, so it is valid only while the observation lives.
  const char* attribute;
  const std::string* id;
};
template <class Kind>
std::vector<NamedPoint> named_points_of(const Kind* obs) {
  // Angle names three points, Height and XYZ one id, and the five FromTo kinds their from and to.
  if constexpr (std::is_same_v<Kind, Angle>)
    return {{"from", &obs->from}, {"left", &obs->left}, {"right", &obs->right}};
  else if constexpr (std::is_same_v<Kind, Height> || std::is_same_v<Kind, XYZ>)
    return {{"id", &obs->id}};
  else
    return {{"from", &obs->from}, {"to", &obs->to}};
}

class ContextVisitor : public WithObservationKinds<ForwardingVisitor, ContextVisitor> {
 public:
  template <class Kind>
  void visit_kind(Kind* obs) {
    // Assigned, not appended: a Distance from A to B gives `distance from="A" to="B"`.
    text = element_name<Kind>();
    for (const NamedPoint& p : named_points_of(obs)) text += attribute(p.attribute, *p.id);
  }

  std::string text;
};

class PointsVisitor : public WithObservationKinds<ForwardingVisitor, PointsVisitor> {
 public:
  template <class Kind>
  void visit_kind(Kind* obs) {
    for (const NamedPoint& p : named_points_of(obs)) names.push_back(*p.id);
  }

  std::vector<std::string> names;
};

}  // namespace

std::string observation_context(const Observation& observation) {
  return visit_reading<ContextVisitor>(observation).text;
}

void named_points(const Observation& observation, std::vector<std::string>& names) {
  // Appending keeps the names already in the caller's vector.
  const std::vector<std::string> own = visit_reading<PointsVisitor>(observation).names;
  names.insert(names.end(), own.begin(), own.end());
}

std::string with_context(const std::string& text, const Observation& observation) {
  return text + ": " + observation_context(observation);
}

std::string point_context(const Point& point) { return "point id=\"" + point.name + '"'; }

std::string with_context(const std::string& text, const Point& point) {
  return text + ": " + point_context(point);
}

}  // namespace g3
}  // namespace ZEF_kelo
