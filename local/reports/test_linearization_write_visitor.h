#pragma once

#include <sstream>

#include "local/all_observations_visitor.h"
#include "local/local_network.h"
#include "local/observation_kinds.h"

namespace ZEF_kelo {
namespace local {

// Words one observation in the table of linearisation errors: writes its
// kind label to the stream, sets the precision of the observed value that
// the caller writes next, and hands back that value (metres or gons) and
// whether it is to be shown in degrees. Distances, slope distances,
// directions, angles and azimuths, the kinds the linearisation test
// compares, have a label; every other kind writes nothing and gives 0 for
// both.
template <class OutStream>
class TestLinearizationWriteVisitor
    : public AllObservationsForwarder<TestLinearizationWriteVisitor<OutStream>> {
 public:
  // Both borrowed.
  TestLinearizationWriteVisitor(OutStream& out, LocalNetwork* network)
      : out_(out), network_(network) {}

  double getDms() const { return dms_; }
  double getMer() const { return value_; }

  void visit_kind(Distance* obs);
  void visit_kind(S_Distance* obs);
  void visit_kind(Direction* obs);
  void visit_kind(Angle* obs);
  void visit_kind(Azimuth* obs);
  template <class Kind>
  void visit_kind(Kind*) {
    dms_ = value_ = 0;
  }

 private:
  void length(const Observation* obs, const char* label);
  void angle(const Observation* obs);

  OutStream& out_;
  LocalNetwork* network_;
  double dms_ = 0;    // 1.0: degrees
  double value_ = 0;  // metres or gons
};

extern template class TestLinearizationWriteVisitor<std::ostringstream>;

}  // namespace local
}  // namespace ZEF_kelo
