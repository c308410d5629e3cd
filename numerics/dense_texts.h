#pragma once

// Descriptions carried by the exceptions of the dense least-squares solvers
// and of the front object Adj. Every thrower and every test uses these names,
// so a text is written once.
namespace ZEF_kelo {
namespace DenseText {

// Texts that callers recognise (they name the failing operation).
inline constexpr const char* chol_bad_regularization = "AdjCholDec::solve() --- bad regularization";
inline constexpr const char* gso_bad_regularization = "AdjGSO::solve() --- bad regularization";
inline constexpr const char* svd_no_convergence = "No convergence in SVD";
inline constexpr const char* svd_min_subset = "void SVD::min_subset_x()";
inline constexpr const char* svd_q_xx = "Float SVD::q_xx(Index, Index)";
inline constexpr const char* svd_q_bb = "Float SVD::q_bb(Index, Index)";
inline constexpr const char* svd_q_bx = "Float SVD::q_bx(Index, Index)";
inline constexpr const char* unknown_algorithm = "### unknown algorithm";

// Guards of what the caller hands over: without them a missing problem, a
// short right-hand side or an index out of range would read outside arrays.
inline constexpr const char* no_problem = "AdjBaseFull::solve() --- no design matrix given";
inline constexpr const char* rhs_rows =
    "AdjBaseFull::solve() --- right-hand side and design matrix differ in rows";
inline constexpr const char* unknown_index = "AdjBaseFull --- unknown index out of range";
inline constexpr const char* observation_index = "AdjBaseFull --- observation index out of range";
inline constexpr const char* min_x_count = "min_x() --- negative count";
inline constexpr const char* min_x_range = "min_x() --- unknown outside 1..number of unknowns";
inline constexpr const char* svd_lindep = "bool SVD::lindep(Index)";
inline constexpr const char* adj_no_input = "Adj::init_least_squares() --- no input data";
inline constexpr const char* adj_input_shape =
    "Adj::init_least_squares() --- matrix, covariance and right-hand side differ in dimension";

}  // namespace DenseText
}  // namespace ZEF_kelo
