#include "numerics/lsq/null_space_support.h"

#include <cmath>
#include <cstddef>
#include <optional>

#include "numerics/core/design_rank_test.h"
#include "numerics/lsq/adj.h"
#include "numerics/lsq/dense_solver_memory.h"
#include "numerics/lsq/design_null_space.h"
#include "numerics/lsq/envelope_ordering.h"
#include "numerics/lsq/svd.h"
#include "numerics/sparse/envelope.h"

namespace ZEF_kelo {

namespace {

std::size_t at(int k) { return static_cast<std::size_t>(k); }

// Marks the unknowns that the null vector v moves above the rounding level
// of its decision; unknown(k) gives the unknown (from 1) of entry k. A
// column of zeros (an unknown no observation reaches) is on the scale of 1:
// its own motion is null.
template <typename UnknownOf>
void mark_moved(const std::vector<double>& v, const std::vector<double>& scale, UnknownOf unknown,
                std::vector<bool>& moved) {
  const auto on_scale = [&](std::size_t k) { return (scale[k] > 0 ? scale[k] : 1.0) * v[k]; };
  double squares = 0;
  for (std::size_t k = 0; k < v.size(); ++k) squares += on_scale(k) * on_scale(k);
  const double level = design_rank_share() * std::sqrt(squares);
  for (std::size_t k = 0; k < v.size(); ++k)
    if (std::abs(on_scale(k)) > level) moved[at(unknown(k))] = true;
}

}  // namespace

NullSpaceSupport null_space_support(const AdjInputData& input) {
  const int cols = input.mat() == nullptr ? 0 : input.mat()->columns();
  NullSpaceSupport support{std::vector<bool>(at(cols) + 1, false), true};
  if (cols == 0) return support;

  EnvelopeOrdering ordering;
  Envelope<double, int> factor;
  Vec<> normal_rhs;
  ordering.order(&input, factor, normal_rhs);
  factor.cholDec(0, &ordering.design());
  if (factor.defect() == 0) return support;

  // The factor's proposals, each 1 at its dependent unknown, and what the
  // design matrix decides of their span. Each is a pivot the factor dropped
  // on the design matrix's word, so the search follows every one of them,
  // as the envelope's datum search does.
  std::vector<std::vector<double>> proposed;
  for (int j = 1; j <= cols; ++j) {
    if (factor.diagonal(j) != 0) continue;
    proposed.emplace_back(at(cols), 0.0);
    factor.null_vector(j, proposed.back().data(), &ordering.design());
  }
  const std::vector<double> scale = ordering.column_norms();
  const std::optional<std::vector<std::vector<double>>> null =
      design_null_space(proposed, scale, design_operators(factor, ordering), proposed.size());
  support.decided = null.has_value();
  const auto unknown = [&](std::size_t k) { return ordering.unknown(static_cast<int>(k) + 1); };
  for (const std::vector<double>& v : null ? *null : proposed)
    mark_moved(v, scale, unknown, support.moved);
  return support;
}

std::optional<std::vector<bool>> null_space_support_by_svd(const AdjInputData& input) {
  const int rows = input.mat()->rows(), cols = input.mat()->columns();
  if (!memory_available(dense_solver_bytes(DenseSolver::svd, rows, cols))) return std::nullopt;
  Mat<> A;
  Vec<> b;
  Adj::decorrelate(input, A, b);
  SVD<> svd;
  svd.reset(A);
  const std::vector<double>& scale = svd.column_norms();
  std::vector<bool> moved(at(cols) + 1, false);
  try {
    const Mat<>& V = svd.SVD_V();
    const auto unknown = [](std::size_t k) { return static_cast<int>(k) + 1; };
    for (int i = 1; i <= cols; ++i) {
      if (!svd.singular_value_zero(i)) continue;
      std::vector<double> v(at(cols));
      for (int k = 1; k <= cols; ++k) v[at(k - 1)] = V(k, i);
      mark_moved(v, scale, unknown, moved);
    }
  } catch (const Exception::matvec&) {
    return std::nullopt;
  }
  return moved;
}

}  // namespace ZEF_kelo
