#pragma once

#include <ostream>
#include <string>

#include "g3/observation.h"
#include "numerics/model/visitor.h"

namespace ZEF_kelo {
namespace g3 {

// Writes single observations as the elements that the data-document reader
// knows: distance, zenith, azimuth, hdiff, height, angle, vector, xyz, with
// the identifiers escaped.
//
// Two forms: `rejected` for the rejected observations of an adjustment
// results document (values as the model holds them, angles in radians with
// ten decimals, lengths in metres with five), and `model` for the g3-model
// element (angles in gons, as the reader takes them, every number in the
// stream's format, with the heights of instrument and targets).
class WriteObservationXML : public WithObservationKinds<VisitorOf> {
 public:
  enum class Form { rejected, model };

  explicit WriteObservationXML(std::ostream& out, Form form = Form::rejected)
      : out_(out), form_(form) {}

  void visit(Angle* obs) override;
  void visit(Azimuth* obs) override;
  void visit(Distance* obs) override;
  void visit(Height* obs) override;
  void visit(HeightDiff* obs) override;
  void visit(Vector* obs) override;
  void visit(XYZ* obs) override;
  void visit(ZenithAngle* obs) override;

 private:
  void begin(const char* name);
  void id(const char* tag, const std::string& value);
  void length(const char* tag, double metres);
  void angle(const char* tag, double radians);
  void offset(const char* tag, double metres);
  void end(const char* name);
  template <class Kind>
  void from_to(const char* name, Kind* obs, bool angular);

  std::ostream& out_;
  Form form_;
};

}  // namespace g3
}  // namespace ZEF_kelo
