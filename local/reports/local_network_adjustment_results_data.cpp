/*
 * Clears the result record, either fully or all but its error record, and works out an
 * observation's residual in millimetres or cc.
 */
#include "local/reports/local_network_adjustment_results_data.h"

#include <cmath>

#include "local/observation_kinds.h"

namespace ZEF_kelo {

namespace {

// An angle difference in gons brought into (-200, 200].
double folded_gon(double d) {
  // fmod keeps the sign of d, so 390 stays 390 and then becomes -10, and -350 becomes 50.
  d = std::fmod(d, 400.0);
  if (d > 200)
    d -= 400;
  else if (d <= -200)
    d += 400;
  return d;
}

}  // namespace

void LocalNetworkAdjustmentResultsData::Observation::clear() {
  obs = adj = stdev = qrr = f = std_residual = 0;
  xml_tag.clear();
  from.clear();
  to.clear();
  left.clear();
  right.clear();
  err_obs.clear();
  err_adj.clear();
}

double LocalNetworkAdjustmentResultsData::Observation::residual() const {
  // Example: obs 399.9990 and adj 0.0010 on an angular kind give d = -399.998, which folds to
  // 0.002 gon and then to 20 cc.
  double d = adj - obs;
  // gons to cc is 10000 = 10 x the 1000 that turns metres into millimetres.
  if (local::angular_result_element(xml_tag)) d = folded_gon(d) * 10;
  return d * 1000;
}

void LocalNetworkAdjustmentResultsData::init() {
  xmlerror.clear();
  init_keeping_error();
}

void LocalNetworkAdjustmentResultsData::init_keeping_error() {
  description.clear();
  // Assigning fresh structs restores their defaults, such as connected_network and
  // using_aposteriori being true.
  network_general_parameters = NetworkGeneralParameters();
  coordinates_summary = CoordinatesSummary();
  observations_summary = ObservationsSummary();
  project_equations = ProjectEquations();
  standard_deviation = StandardDeviation();
  fixed.clear();
  approximate.clear();
  adjusted.clear();
}

}  // namespace ZEF_kelo
