#include "numerics/lsq/null_space_support.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "numerics/core/design_rank_test.h"
#include "numerics/lsq/envelope_ordering.h"
#include "numerics/sparse/envelope.h"

namespace ZEF_kelo {

std::vector<bool> null_space_support(const AdjInputData& input) {
  const int cols = input.mat() == nullptr ? 0 : input.mat()->columns();
  std::vector<bool> moved(static_cast<std::size_t>(cols) + 1, false);
  if (cols == 0) return moved;

  EnvelopeOrdering ordering;
  Envelope<double, int> factor;
  Vec<> normal_rhs;
  ordering.order(&input, factor, normal_rhs);
  factor.cholDec(0, &ordering.design());
  if (factor.defect() == 0) return moved;

  // Column norms by envelope position.
  const SparseMatrix<>& A = ordering.matrix();
  std::vector<double> scale(static_cast<std::size_t>(cols) + 1, 0.0);
  for (int i = 1; i <= A.rows(); ++i)
    for (const auto e : A.row(i))
      scale[static_cast<std::size_t>(ordering.position(e.column))] += e.value * e.value;
  for (double& s : scale) s = std::sqrt(s);

  const double share = design_rank_share();
  std::vector<double> v(static_cast<std::size_t>(cols));
  for (int j = 1; j <= cols; ++j) {
    if (factor.diagonal(j) != 0) continue;
    std::fill(v.begin(), v.end(), 0.0);
    factor.null_vector(j, v.data(), &ordering.design());
    double squares = 0;
    for (int k = 1; k <= j; ++k) {
      const double sv = scale[static_cast<std::size_t>(k)] * v[static_cast<std::size_t>(k - 1)];
      squares += sv * sv;
    }
    const double level = share * std::sqrt(squares);
    for (int k = 1; k <= j; ++k) {
      const double sv = scale[static_cast<std::size_t>(k)] * v[static_cast<std::size_t>(k - 1)];
      // A column of zeros (an unknown no observation reaches) is moved by
      // its own null vector, whatever its scale.
      if (std::abs(sv) > level || (k == j && scale[static_cast<std::size_t>(k)] == 0))
        moved[static_cast<std::size_t>(ordering.unknown(k))] = true;
    }
  }
  return moved;
}

}  // namespace ZEF_kelo
