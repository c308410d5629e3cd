/*
 * Writes an observation as its input element does. ContextVisitor visits it through visit_reading,
 * sets the kind's input name, then appends each point as name="id" under the attribute names that
 * the kind's KindPoints picks.
 */
#include "local/observation_context.h"

#include "local/all_observations_visitor.h"
#include "local/observation_kinds.h"

namespace ZEF_kelo {
namespace local {

namespace {

class ContextVisitor : public AllObservationsForwarder<ContextVisitor> {
 public:
  template <class Kind>
  void visit_kind(Kind* obs) {
    constexpr KindPoints points = names_of<Kind>().points;
    text = names_of<Kind>().input;
    // if constexpr compiles only the matching branch, so bs() and fs(), which only Angle has, are
    // never called on another kind.
    if constexpr (points == KindPoints::from_left_right) {
      attribute("from", obs->from());
      attribute("bs", obs->bs());
      attribute("fs", obs->fs());
    } else if constexpr (points == KindPoints::id) {
      attribute("id", obs->from());
    } else {
      attribute("from", obs->from());
      attribute("to", obs->to());
    }
  }

  std::string text;

 private:
  void attribute(const char* name, const PointID& id) {
    text += ' ';
    text += name;
    text += "=\"";
    text += id.str();
    text += '"';
  }
};

}  // namespace

std::string observation_context(const Observation& observation) {
  return visit_reading<ContextVisitor>(observation).text;
}

// The colon and space part the catalogue text from the element.
std::string with_context(const std::string& text, const Observation& observation) {
  return text + ": " + observation_context(observation);
}

}  // namespace local
}  // namespace ZEF_kelo
