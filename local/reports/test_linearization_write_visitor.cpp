/*
 * Gives each kind that the linearisation test compares its label, its print precision and its
 * value for one table row. Lengths are in metres with precision 5. Angular kinds are in gons with
 * precision 6, with a degrees flag taken from the network. Angles also break the line and write
 * their second target before the label.
 */
#include "local/reports/test_linearization_write_visitor.h"

#include "local/kelo_language.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/text/utf8.h"

namespace ZEF_kelo {
namespace local {

template <class OutStream>
void TestLinearizationWriteVisitor<OutStream>::length(const Observation* obs, const char* label) {
  dms_ = 0;
  value_ = obs->value();
  out_ << label;
  out_.precision(5);
}

template <class OutStream>
void TestLinearizationWriteVisitor<OutStream>::angle(const Observation* obs) {
  // Observed angles are held in radians. Each caller writes its own label after this call.
  dms_ = network_->degrees() ? 1.0 : 0.0;
  value_ = obs->value() * units::gon_per_rad;
  out_.precision(6);
}

template <class OutStream>
void TestLinearizationWriteVisitor<OutStream>::visit_kind(Distance* obs) {
  length(obs, *names_of<Distance>().label);
}

template <class OutStream>
void TestLinearizationWriteVisitor<OutStream>::visit_kind(S_Distance* obs) {
  length(obs, *names_of<S_Distance>().label);
}

template <class OutStream>
void TestLinearizationWriteVisitor<OutStream>::visit_kind(Direction* obs) {
  angle(obs);
  out_ << *names_of<Direction>().label;
}

template <class OutStream>
void TestLinearizationWriteVisitor<OutStream>::visit_kind(Angle* obs) {
  angle(obs);
  // The second target lines up under the target column of the row above.
  const auto width =
      static_cast<unsigned long>(LocalNetwork::maxw_obs() + 2 + 2 * LocalNetwork::maxw_id());
  out_ << '\n' << Utf8::leftPad(obs->fs().str(), width) << *names_of<Angle>().label;
}

template <class OutStream>
void TestLinearizationWriteVisitor<OutStream>::visit_kind(Azimuth* obs) {
  angle(obs);
  out_ << *names_of<Azimuth>().label;
}

template class TestLinearizationWriteVisitor<std::ostringstream>;

}  // namespace local
}  // namespace ZEF_kelo
