#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace ZEF_kelo {

// The null space that the design matrix A itself shows near the null
// vectors that a factor of the normal equations proposes. Where those lost
// more than half their digits, a proposed null vector is off by up to their
// condition (the square of A's) times the rounding: a weakly determined
// direction may pass for one and a true one be refused, and no test on a
// single proposal tells them apart. The span of all the proposals holds the
// true null vectors far more exactly, and A separates them there as a
// singular value decomposition of A separates its null space. With each
// column on its own scale (S the norms of A's columns, so that nothing
// depends on the units of the unknowns or the weights of the observations)
// the candidates become orthonormal vectors U, and the singular values of
// A S^-1 U are the least that A moves unit combinations of them (their Ritz
// values): a combination that A moves by no more than the tolerance of a
// singular value decomposition, 1000 times the rounding of the largest
// singular value of A S^-1, is null. As the k-th Ritz value is never below
// the k-th smallest singular value of A S^-1, a determined direction never
// passes for null; a true null vector, once the span holds it to rounding,
// never fails. To get it there, the span of the combinations that A moves
// little grows by each one's step of the seminormal equations (the factor's
// solve of A'A z), until their Ritz values stop falling.
struct DesignOperators {
  std::size_t rows = 0;
  // r = A v (rows entries) for v over every unknown.
  std::function<void(const double* v, double* r)> product;
  // g = A' r over every unknown.
  std::function<void(const double* r, double* g)> transposed_product;
  // x = N^+ x in place, by the factor of the normal equations.
  std::function<void(double* x)> solve;
  // Where given, faster forms of the same numbers, to the bit.
  // g[m] = A' A e(columns[m]) (n values each, as product of the unit
  // vector and transposed_product give them) where every entry of A is
  // finite: the terms left out are exact zeros.
  std::function<void(const std::vector<std::size_t>& columns, std::vector<std::vector<double>>& g)>
      normal_columns;
  // solve on each of x, as solve gives it alone.
  std::function<void(const std::vector<double*>& x)> solve_each;
};

// The products of a dense row-major A of rows x cols, borrowed while they
// are used; solve and the faster forms are the caller's to give.
DesignOperators dense_design_operators(const double* A, std::size_t rows, std::size_t cols);

// The candidates worth the search: every proposal the design matrix
// confirmed, and of those it refused the max_doubtful_candidates whose null
// vectors it moves least (the smallest ratios ||A v|| / ||S v||; where the
// share of proposals has grown, a large network proposes nearly every
// pivot). Gives their indices, ascending.
inline constexpr std::size_t max_doubtful_candidates = 12;
std::vector<std::size_t> likeliest_candidates(const std::vector<bool>& confirmed,
                                              const std::vector<double>& ratios);

// candidates: vectors over the n unknowns (n = scale.size(), scale the
// norms of A's columns, 0 for a column of zeros). Gives the null vectors
// found (in the unknowns' units), the one A moves least first; none where
// a Ritz value stays between the tolerance and √ε (the share at which a
// factor's proposal stands): the span then holds no decision, and the
// factor's stands. `confirmed`: how many pivots the factor dropped on the
// design matrix's word; as many of the least Ritz values are followed
// however far their first span leaves them from null. `near_null`, where
// given, receives how many Ritz values ended at or below √ε: the motions
// of the span that the design matrix moves no more than a proposal that
// stands. `own_rows`, where given: each candidate's own unknown (a
// factor's proposal is 1 there), held while conjugate gradients through A
// lead the candidate to the least motion, where the first span decides
// nothing or fewer null vectors than `confirmed`. `null_share`, where
// given: a share of the largest singular value at or below which a Ritz
// value counts as null too (it bounds a singular value there from above).
std::optional<std::vector<std::vector<double>>> design_null_space(
    const std::vector<std::vector<double>>& candidates, const std::vector<double>& scale,
    const DesignOperators& design, std::size_t confirmed = 0, std::size_t* near_null = nullptr,
    const std::vector<std::size_t>& own_rows = {}, double null_share = 0);

// Gaussian elimination with complete pivoting on the vectors `null` over
// the rows allowed (allowed.size() entries each): gives the pivot rows in
// the order taken, fewer than the vectors where one has no entry left (or
// one not finite); with pivot_rows, entry m the row of vector m. The
// vectors become the elimination's (the same span).
std::vector<std::size_t> complete_pivoting(std::vector<std::vector<double>>& null,
                                           const std::vector<bool>& allowed,
                                           std::vector<std::size_t>* pivot_rows = nullptr);

// The datum that null vectors fix where a decomposition is to drop it and
// keep every other unknown regular: complete pivoting over all unknowns,
// each entry on its column's scale (a column of zeros on the scale of 1),
// so that what is kept is as well conditioned as the null space allows.
// Gives the unknowns (indices from 0) in the order taken, fewer than the
// vectors where one has no entry left; `null` becomes the elimination's
// vectors (the same span), each 1 at its own datum unknown like the null
// vector a factor gives.
std::vector<std::size_t> pivoted_datum(std::vector<std::vector<double>>& null,
                                       const std::vector<double>& scale);

// Whether the design matrix's columns differ in length by more than a
// factor the factor's null vectors carry to rounding: a short column's
// unknown is then held only to the long ones' rounding.
bool columns_far_apart(const std::vector<double>& column_norms);

// The null vectors G reduced to their datum (rows): H = G B^-1 with B the
// datum's rows of G, each vector 1 at its own datum unknown and 0 at the
// others', the same span whatever basis G held. None where the datum does
// not fix the null space.
std::optional<std::vector<std::vector<double>>> reduced_to_datum(
    const std::vector<std::vector<double>>& null, const std::vector<std::size_t>& rows);

// u' W v, W the diagonal of `weights`; unknowns of weight 0 are passed
// over.
double weighted_dot(const std::vector<double>& u, const std::vector<double>& v,
                    const std::vector<double>& weights);
// The columns made orthonormal over `weights` by Gram-Schmidt twice over;
// false (the columns part done) where one has no length there.
bool orthonormal_over(std::vector<std::vector<double>>& columns,
                      const std::vector<double>& weights);
// v less its part along `columns` (orthonormal over `weights`), twice
// over: the second pass takes what rounding left of the first.
void project_out_over(const std::vector<std::vector<double>>& columns,
                      const std::vector<double>& weights, std::vector<double>& v);

// How far one correction through the design matrix moves a least norm x
// that a factor formed from its particular solution y and its null
// vectors G (n values each): the largest change of an unknown. The least
// norm is y less its part along G; where y is far longer than x, the
// error that the normal equations leave in G reaches x multiplied by that
// length, and the error of y itself reaches it whole. Each shows in one
// step: G less N^- A'A G, and x plus N^- A'(b - A x) (the step that the
// residual of x asks for; b the right-hand side, design.rows values),
// each least norm taken again over the corrected vectors. The inner
// products are over the least norm's unknowns, each as often as
// `weights` counts it. Beyond a unit of an unknown, the factor's least
// norm does not carry its digits as it stands. Gives too the corrected
// least norm (from x's step) and the corrected vectors, orthonormal over
// the least norm's unknowns; both empty where a corrected vector has no
// length there.
struct CorrectedLeastNorm {
  double change = 0;
  std::vector<double> least_norm;
  std::vector<std::vector<double>> null;
};
CorrectedLeastNorm corrected_least_norm(std::vector<std::vector<double>> null,
                                        const double* particular, const double* least_norm,
                                        const double* b, const std::vector<double>& weights,
                                        const DesignOperators& design);

// Whether the factor carries the least norm's digits: within a unit of
// every unknown it does as it stands. Beyond, the one correction usually
// holds what the factor lost (the error of the null vectors reaching the
// least norm through a long particular solution, and that of the particular
// solution itself, each corrected to the design matrix's own rounding):
// the corrected least norm and null vectors replace the factor's where a
// second correction of them (the corrected least norm its own particular
// solution), with the rounding of its own sums, moves no unknown by a
// tenth of a unit. Otherwise the digits are lost.
struct CheckedLeastNorm {
  enum Verdict { carried, mended, lost } verdict = carried;
  // The first correction's change (checked against a unit by the caller
  // that counts a change not a number as lost).
  double change = 0;
  // Where mended: the corrected least norm and null vectors.
  std::vector<double> least_norm;
  std::vector<std::vector<double>> null;
};
CheckedLeastNorm checked_least_norm(std::vector<std::vector<double>> null, const double* particular,
                                    const double* least_norm, const double* b,
                                    const std::vector<double>& weights,
                                    const DesignOperators& design);

}  // namespace ZEF_kelo
