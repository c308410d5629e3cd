#pragma once

// The descriptions that Exception::matvec carries from the matrices, the
// sparse structures, the solvers and the front object Adj. Every thrower and
// every test uses these names, so a text is written once. The texts that
// callers recognise name the failing operation; the guards added for input
// that would otherwise read outside arrays say what was wrong.
namespace ZEF_kelo {
namespace MatvecText {

// Dense vectors and matrices, packed symmetric and band matrices.
inline constexpr const char* memrep_size = "MemRep::MemRep(Index nsz)";
inline constexpr const char* memrep_resize = "MemRep::resize(Index nsz)";
inline constexpr const char* sub_sizes = "MatVecBase::sub(const MatVecBase&, MatVecBase&)";
inline constexpr const char* dot_sizes = "Float VecBase::dot(const VecBase&) const";
inline constexpr const char* mat_times_vec = "Vec operator*(const Mat&, const Vec&)";
inline constexpr const char* mat_shape = "Mat::Mat(Index, Index)";
inline constexpr const char* mat_reset = "MatBase::reset(Index, Index)";
inline constexpr const char* no_transpose = "MatBase::transpose()";
inline constexpr const char* no_invert = "MatBase::invert()";
inline constexpr const char* symmat_reset_dim = "SymMat::reset(Index)";
inline constexpr const char* symmat_reset_shape = "SymMat::reset(Index, Index)";
inline constexpr const char* symmat_choldec = "void SymMat::cholDec()";
inline constexpr const char* symmat_invert_1 = "SymMat<Float, Index, Exc>::invert()";
inline constexpr const char* symmat_invert =
    "SymMat<Float, Index, Exc>& inv(SymMat<Float, Index, Exc>& A)";
inline constexpr const char* covmat_reset = "CovMat::reset(Index dim, Index band)";
inline constexpr const char* covmat_band_index = "Float& CovMat::operator()(Index r, Index s)";
inline constexpr const char* covmat_zero_dim = "CovMat::cholDec(Float  tol) - zero dim matrix";
// Also the text of a covariance block that fails in the envelope solver's
// homogenization, so a caller handles a bad covariance alike wherever found.
inline constexpr const char* not_positive_definite =
    "CovMat::cholDec(Float  tol) - Matrix is not positive definite";

// Sparse structures, homogenization and the envelope solver.
inline constexpr const char* no_input_data = "Homogenization : No input data";
inline constexpr const char* bad_regularization = "AdjEnvelope::solve_x() --- bad regularization";
inline constexpr const char* q_bx_not_implemented = "q_bx not implemented";

// Guards of the building operations and of the solver's input.
inline constexpr const char* negative_size = "sparse structure : negative size";
inline constexpr const char* sparse_rows_full = "SparseMatrix::new_row() --- all rows begun";
inline constexpr const char* sparse_no_row = "SparseMatrix::add_element() --- no row begun";
inline constexpr const char* sparse_capacity = "SparseMatrix::add_element() --- capacity exceeded";
inline constexpr const char* sparse_replicate = "SparseMatrix::replicate() --- capacity too small";
inline constexpr const char* block_capacity = "BlockDiagonal::add_block() --- capacity exceeded";
inline constexpr const char* block_shape = "BlockDiagonal::add_block() --- bad dimension or width";
inline constexpr const char* block_replicate = "BlockDiagonal::replicate() --- capacity too small";
inline constexpr const char* graph_column = "SparseMatrixGraph --- column index out of range";
inline constexpr const char* bad_input_shape =
    "Homogenization : matrix, covariance and right-hand side differ in dimension";
inline constexpr const char* bad_input_rows =
    "Homogenization : design matrix with rows not begun or columns out of range";
inline constexpr const char* index_range =
    "AdjEnvelope --- unknown or observation index out of range";
// The null space that the design matrix showed left out a motion that it
// leaves at rounding level: the normal equations cannot decide the defect.
inline constexpr const char* envelope_undecided_defect =
    "AdjEnvelope --- the normal equations cannot decide which unknowns the observations leave "
    "undetermined; the solvers that work on the design matrix decide it (algorithm \"gso\" or "
    "\"svd\")";
// The factor kept no digit of its weakest direction: the cofactors beside
// it are beyond what the design matrix mends.
inline constexpr const char* envelope_lost_digits =
    "AdjEnvelope --- the normal equations cannot carry the digits of the cofactors; the solver "
    "that works on the design matrix carries them (algorithm \"svd\")";
// One correction through the design matrix moves the least norm by more
// than a unit of an unknown: the factor's null vectors or its particular
// solution fell short.
inline constexpr const char* envelope_least_norm_lost_digits =
    "AdjEnvelope --- the normal equations cannot carry the digits of the least norm; the solver "
    "that works on the design matrix carries them (algorithm \"svd\")";
inline constexpr const char* envelope_min_x_count = "AdjEnvelope::min_x() --- negative count";
inline constexpr const char* envelope_min_x_range =
    "AdjEnvelope::solve_x() --- min_x unknown outside 1..number of unknowns";

// Dense solvers and the front object.
inline constexpr const char* chol_bad_regularization = "AdjCholDec::solve() --- bad regularization";
inline constexpr const char* gso_bad_regularization = "AdjGSO::solve() --- bad regularization";
inline constexpr const char* gso_lost_digits =
    "AdjGSO::solve() --- the Gram-Schmidt array cannot carry the digits of the least norm; the "
    "svd solver works on the design matrix";
// A column's remainder between the share no observation carries and the
// tolerance: the array cannot decide the defect.
inline constexpr const char* gso_undecided_defect =
    "AdjGSO::solve() --- the Gram-Schmidt array cannot decide which unknowns the observations "
    "leave undetermined; the svd solver works on the design matrix";
inline constexpr const char* chol_lost_digits =
    "AdjCholDec::solve() --- the normal equations cannot carry the digits of the cofactors; "
    "the svd solver works on the design matrix";
// A first-order bound: the rounding of the design matrix alone may move the
// least norm by more than a unit of an unknown (a millimetre of a
// coordinate), whichever solver works it out in double precision
// (least_norm_rounding.h). Every solver applies it and says so alike.
inline constexpr const char* chol_least_norm_below_rounding =
    "AdjCholDec::solve() --- the rounding of the design matrix may move the least norm by more "
    "than a unit of an unknown; no solver in double precision can promise its digits";
inline constexpr const char* envelope_least_norm_below_rounding =
    "AdjEnvelope --- the rounding of the design matrix may move the least norm by more than a "
    "unit of an unknown; no solver in double precision can promise its digits";
inline constexpr const char* gso_least_norm_below_rounding =
    "AdjGSO::solve() --- the rounding of the design matrix may move the least norm by more than "
    "a unit of an unknown; no solver in double precision can promise its digits";
// The same of the cofactors: the rounding of the design matrix alone may
// move a standard deviation by more than 1 % (least_norm_rounding.h).
inline constexpr const char* chol_cofactors_below_rounding =
    "AdjCholDec::solve() --- the rounding of the design matrix may move a standard deviation by "
    "more than 1 %; no solver in double precision can promise its digits";
inline constexpr const char* envelope_cofactors_below_rounding =
    "AdjEnvelope --- the rounding of the design matrix may move a standard deviation by more "
    "than 1 %; no solver in double precision can promise its digits";
inline constexpr const char* gso_cofactors_below_rounding =
    "AdjGSO::solve() --- the rounding of the design matrix may move a standard deviation by "
    "more than 1 %; no solver in double precision can promise its digits";
inline constexpr const char* svd_cofactors_below_rounding =
    "SVD --- the rounding of the design matrix may move a standard deviation by more than 1 %; "
    "no solver in double precision can promise its digits";
// A dropped pivot whose motion the design matrix still moves: the normal
// equations lost the digits that tell it from a null motion.
inline constexpr const char* chol_undecided_defect =
    "AdjCholDec::solve() --- the normal equations cannot decide which unknowns the observations "
    "leave undetermined; the svd solver works on the design matrix";
inline constexpr const char* svd_no_convergence = "No convergence in SVD";
// A singular value below the threshold whose vector the columns' own scale
// shows determined: the decomposition's rounding hides an unknown that the
// observations fix, and no solver in double precision carries it.
inline constexpr const char* svd_rounding_hides_unknown =
    "SVD --- a singular value counted zero belongs to unknowns that the observations determine "
    "far below the rounding of the largest; the adjustment cannot carry their digits";
inline constexpr const char* svd_least_norm_below_rounding =
    "SVD --- the rounding of the design matrix may move the least norm by more than a unit of an "
    "unknown; no solver in double precision can promise its digits";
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

}  // namespace MatvecText
}  // namespace ZEF_kelo
