#include "local/observation.h"

#include <cmath>

#include "local/kelo_language.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"
#include "numerics/core/exception.h"
#include "numerics/core/text_scan.h"

namespace ZEF_kelo {
namespace local {

bool Observation::gons = true;

void Observation::init(const PointID& from, const PointID& to, double value) {
  from_ = from;
  to_ = to;
  value_ = value;
}

void Observation::norm_rad_val() {
  // Infinity or NaN would come out of the reduction as NaN; a huge finite
  // value must not be walked down turn by turn.
  if (!std::isfinite(value_)) throw Exception::string(T_POBS_bad_data);
  value_ = within_one_turn(value_, units::two_pi);
}

double Observation::stdDev() const {
  if (cluster_ == nullptr) throw Exception::string(T_POBS_bad_data);
  return cluster_->stdDev(static_cast<std::size_t>(index_));
}

bool Observation::check_std_dev() const {
  return cluster_ != nullptr && cluster_->covariance_matrix.dim() != 0;
}

void Observation::set_extern(const std::string& tag) { extern_ = simplified(tag); }

}  // namespace local
}  // namespace ZEF_kelo
