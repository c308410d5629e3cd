#pragma once

// What the rank tests of the g3 model share: a model read from a document,
// adjusted with a given solver, and the weighted design matrix of a
// linearised model (its design matrix and right-hand side decorrelated by
// the lower Cholesky factor of each covariance block), worked out densely
// for the tests' references.

#include <algorithm>
#include <cstddef>

#include <string>

#include <gtest/gtest.h>

#include "g3/model.h"
#include "numerics/lsq/adj.h"
#include "numerics/lsq/adj_input_data.h"
#include "tests/g3/data_test_support.h"
#include "tests/numerics/dense_reference.h"

namespace g3_test {

inline ZEF_kelo::g3::Model& model_of(data_test::Items& items, const std::string& document) {
  EXPECT_EQ(data_test::read(items, document).message, "");
  return *items.at<ZEF_kelo::DataObject::g3_model>(0)->model;
}

// The model of the document adjusted with the solver given.
inline ZEF_kelo::g3::Model& adjusted(data_test::Items& items, const std::string& document,
                                     ZEF_kelo::Adj::algorithm algorithm) {
  ZEF_kelo::g3::Model& model = model_of(items, document);
  model.adj->set_algorithm(algorithm);
  model.update_adjustment();
  return model;
}

inline ZEF_kelo::dense_reference::Matrix weighted_design(const ZEF_kelo::AdjInputData& input,
                                                         ZEF_kelo::dense_reference::Vector& bd) {
  namespace dr = ZEF_kelo::dense_reference;
  const ZEF_kelo::SparseMatrix<>& A = *input.mat();
  const ZEF_kelo::BlockDiagonal<>& C = *input.cov();
  const std::size_t m = static_cast<std::size_t>(A.rows()),
                    n = static_cast<std::size_t>(A.columns());
  dr::Matrix Ad = dr::zeros(m, n);
  bd.assign(m, 0.0);
  std::size_t offset = 0;
  for (int b = 1; b <= C.blocks(); ++b) {
    const std::size_t d = static_cast<std::size_t>(C.dim(b));
    const int width = C.width(b);
    dr::Matrix block = dr::zeros(d, d);
    const double* v = C.begin(b);
    for (std::size_t j = 0; j < d; ++j)
      for (std::size_t l = j; l <= std::min(d - 1, j + static_cast<std::size_t>(width)); ++l)
        block[j][l] = block[l][j] = *v++;
    const dr::Matrix G = dr::cholesky(block);
    for (std::size_t k = 0; k < n; ++k) {
      dr::Vector column(d, 0.0);
      for (std::size_t i = 0; i < d; ++i)
        for (const auto e : A.row(static_cast<int>(offset + i) + 1))
          if (static_cast<std::size_t>(e.column) == k + 1) column[i] += e.value;
      const dr::Vector decorrelated = dr::forward_substitution(G, column);
      for (std::size_t i = 0; i < d; ++i) Ad[offset + i][k] = decorrelated[i];
    }
    dr::Vector rhs(d);
    for (std::size_t i = 0; i < d; ++i) rhs[i] = input.rhs()(static_cast<int>(offset + i) + 1);
    rhs = dr::forward_substitution(G, rhs);
    for (std::size_t i = 0; i < d; ++i) bd[offset + i] = rhs[i];
    offset += d;
  }
  return Ad;
}

}  // namespace g3_test
