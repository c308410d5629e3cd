#include "g3/observation_context.h"

#include <type_traits>

namespace ZEF_kelo {
namespace g3 {

namespace {

// The element names of the kinds in the data document.
template <class Kind>
constexpr const char* element_name() {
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
  return std::string(" ") + name + "=\"" + id + '"';
}

class ContextVisitor : public WithObservationKinds<ForwardingVisitor, ContextVisitor> {
 public:
  template <class Kind>
  void visit_kind(Kind* obs) {
    text = element_name<Kind>();
    if constexpr (std::is_same_v<Kind, Angle>)
      text += attribute("from", obs->from) + attribute("left", obs->left) +
              attribute("right", obs->right);
    else if constexpr (std::is_same_v<Kind, Height> || std::is_same_v<Kind, XYZ>)
      text += attribute("id", obs->id);
    else
      text += attribute("from", obs->from) + attribute("to", obs->to);
  }

  std::string text;
};

}  // namespace

std::string observation_context(const Observation& observation) {
  return visit_reading<ContextVisitor>(observation).text;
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
