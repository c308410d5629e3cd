#pragma once

// Dense vectors and matrices of the library written as tables in the tests.

#include <cstddef>
#include <vector>

#include "numerics/matrix/mat.h"
#include "numerics/matrix/vec.h"

namespace ZEF_kelo {
namespace dense_tables {

inline Vec<> vec(const std::vector<double>& elements) {
  Vec<> v(static_cast<int>(elements.size()));
  for (int i = 1; i <= v.dim(); ++i) v(i) = elements[static_cast<std::size_t>(i - 1)];
  return v;
}

// A rows x cols matrix from its elements row by row.
inline Mat<> mat(int rows, int cols, const std::vector<double>& elements) {
  Mat<> m(rows, cols);
  std::size_t k = 0;
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= cols; ++j) m(i, j) = elements.at(k++);
  return m;
}

inline Mat<> mat(const std::vector<std::vector<double>>& rows) {
  std::vector<double> elements;
  for (const auto& row : rows) elements.insert(elements.end(), row.begin(), row.end());
  return mat(static_cast<int>(rows.size()), static_cast<int>(rows.at(0).size()), elements);
}

}  // namespace dense_tables
}  // namespace ZEF_kelo
