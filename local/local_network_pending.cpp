// Stage bodies still being written; each throws until it lands.
#include "local/local_network.h"

#include "numerics/exception.h"

namespace ZEF_kelo {
namespace local {

namespace {
// Being [[noreturn]] lets each value-returning stub below end without a return statement, because
// the throw always leaves first; the text names no stage, so it does not tell which one was
// reached.
[[noreturn]] void pending() { throw Exception::string("LocalNetwork: stage not yet built"); }
}  // namespace

void LocalNetwork::revision_points() { pending(); }
void LocalNetwork::revision_observations() { pending(); }
void LocalNetwork::project_equations() { pending(); }
// Returns a reference that no caller ever receives, since pending() throws before any result
// exists.
const Vec<>& LocalNetwork::solve() { pending(); }
double LocalNetwork::test_abs_term(int) { pending(); }
bool LocalNetwork::huge_abs_terms() { pending(); }
void LocalNetwork::project_equations(std::ostream&) { pending(); }
void LocalNetwork::project_equations(Mat<>&, Vec<>&, Vec<>&) { pending(); }
const Vec<>& LocalNetwork::residuals() { pending(); }
double LocalNetwork::trans_VWV() { pending(); }
int LocalNetwork::degrees_of_freedom() { pending(); }
double LocalNetwork::m_0_aposteriori_value() { pending(); }
double LocalNetwork::m_0() { pending(); }
double LocalNetwork::conf_int_coef() { pending(); }
double LocalNetwork::unknown_stdev(int) { pending(); }
double LocalNetwork::stdev_res(int) { pending(); }
double LocalNetwork::studentized_residual(int) { pending(); }
int LocalNetwork::null_space() { pending(); }
double LocalNetwork::weight_obs(int) const { pending(); }
double LocalNetwork::obs_control(int) { pending(); }
void LocalNetwork::std_error_ellipse(const PointID&, double&, double&, double&) { pending(); }
void LocalNetwork::refine_approx() { pending(); }
// Until these two land, any call that would refine the approximate coordinates or drop huge
// absolute terms ends in the same exception.
void LocalNetwork::remove_huge_abs_terms() { pending(); }

}  // namespace local
}  // namespace ZEF_kelo
