#include "numerics/lsq/blocked_householder.h"

#include <algorithm>
#include <cmath>

#include "numerics/kernels/reflectors.h"
#include "numerics/kernels/vectors.h"

namespace ZEF_kelo {

namespace {

// Reflectors per block: the block of V, a few rows at a time, and a tile of
// W fit the first-level cache together.
constexpr int block_width = 32;

std::size_t at(std::ptrdiff_t i) { return static_cast<std::size_t>(i); }

// The reflector H = I - tau v v' (v(0) = 1) that takes x (n elements) to
// (beta, 0, ..., 0): beta replaces x(0) and v below it the rest. tau = 0
// (H = I) when nothing lies below x(0). Worked out on x divided by its
// largest magnitude, so that neither a square nor alpha - beta overflows
// or underflows; only beta itself is scaled back.
double make_reflector(double* x, int n) {
  double scale = 0;
  for (int k = 0; k < n; ++k) scale = std::max(scale, std::abs(x[k]));
  if (scale == 0) return 0;
  double below = 0;
  for (int k = 1; k < n; ++k) {
    const double t = x[k] / scale;
    below += t * t;
  }
  if (below == 0) return 0;
  const double alpha = x[0] / scale;
  const double norm = std::sqrt(alpha * alpha + below);
  const double beta = alpha >= 0 ? -norm : norm;
  const double factor = 1 / (alpha - beta);
  for (int k = 1; k < n; ++k) x[k] = (x[k] / scale) * factor;
  x[0] = scale * beta;
  return (beta - alpha) / beta;
}

// A block of `width` columns from column `first` of the matrix (rows from
// `first`, `height` of them), factorised one reflector at a time on a copy by
// columns, `panel`: each reflector reads and changes whole columns. tau takes
// the reflectors' factors.
void factor_panel(const double* a, std::ptrdiff_t ld, int first, int height, int width,
                  std::vector<double>& panel, std::vector<double>& tau) {
  panel.resize(at(height) * at(width));
  for (int k = 0; k < height; ++k)
    for (int b = 0; b < width; ++b)
      panel[at(height) * at(b) + at(k)] = a[ld * (first + k) + first + b];
  for (int j = 0; j < width; ++j) {
    double* v = panel.data() + at(height) * at(j) + at(j);
    const int length = height - j;
    tau[at(j)] = make_reflector(v, length);
    if (tau[at(j)] == 0) continue;
    for (int c = j + 1; c < width; ++c) {
      double* y = panel.data() + at(height) * at(c) + at(j);
      const double f = tau[at(j)] * (y[0] + kernels::dot(v + 1, y + 1, length - 1));
      y[0] -= f;
      kernels::axpy(y + 1, v + 1, -f, length - 1);
    }
  }
}

// R of the factorised panel back into the matrix; V (height x width, by rows)
// with its unit diagonal and the zeros above it written out, so that the
// kernels need no case for them.
void write_r_and_v(const std::vector<double>& panel, int height, int width, double* a_block,
                   std::ptrdiff_t ld, double* v) {
  for (int k = 0; k < width; ++k)
    for (int b = k; b < width; ++b) a_block[ld * k + b] = panel[at(height) * at(b) + at(k)];
  for (int k = 0; k < height; ++k)
    for (int b = 0; b < width; ++b)
      v[at(k) * at(width) + at(b)] =
          b < k ? panel[at(height) * at(b) + at(k)] : (b == k ? 1.0 : 0.0);
}

// T (width x width, upper triangular, by rows) from tau and V'V: column j is
// -tau(j) T(0..j-1, 0..j-1) V(:, 0..j-1)' v(j).
void form_t(const double* v, int height, int width, const std::vector<double>& tau,
            std::vector<double>& z, std::vector<double>& t) {
  std::vector<double> gram(at(width) * at(width), 0.0);
  kernels::add_vt_x(v, width, v, width, height, width, gram.data());
  t.assign(at(width) * at(width), 0.0);
  for (int j = 0; j < width; ++j) {
    for (int i = 0; i < j; ++i) z[at(i)] = -tau[at(j)] * gram[at(i) * at(width) + at(j)];
    for (int i = 0; i < j; ++i) {
      double sum = 0;
      for (int l = i; l < j; ++l) sum += t[at(i) * at(width) + at(l)] * z[at(l)];
      t[at(i) * at(width) + at(j)] = sum;
    }
    t[at(j) * at(width) + at(j)] = tau[at(j)];
  }
}

// The columns to the right of the block: C := (I - V T' V') C.
void apply_to_rest(const double* v, const std::vector<double>& t, int height, int width, double* c,
                   std::ptrdiff_t ld, int rest, std::vector<double>& w) {
  w.assign(at(width) * at(rest), 0.0);
  kernels::add_vt_x(v, width, c, ld, height, rest, w.data());
  // W := T' W in place, from the last row up: row b needs rows 0..b.
  for (int b = width - 1; b >= 0; --b)
    for (int col = 0; col < rest; ++col) {
      double sum = 0;
      for (int l = 0; l <= b; ++l)
        sum += t[at(l) * at(width) + at(b)] * w[at(l) * at(rest) + at(col)];
      w[at(b) * at(rest) + at(col)] = sum;
    }
  kernels::subtract_v_w(v, width, w.data(), height, rest, c, ld);
}

}  // namespace

void BlockedHouseholder::factorize(double* a, int rows, int cols) {
  rows_ = rows;
  blocks_.clear();
  std::size_t v_size = 0;
  for (int first = 0; first < cols; first += block_width)
    v_size += at(rows - first) * at(std::min(block_width, cols - first));
  v_.resize(v_size);
  std::size_t v_next = 0;
  const std::ptrdiff_t ld = cols;
  std::vector<double> tau(block_width), z(block_width), w, panel;
  for (int first = 0; first < cols; first += block_width) {
    Block block;
    block.first = first;
    block.width = std::min(block_width, cols - first);
    const int width = block.width, height = rows - first;
    factor_panel(a, ld, first, height, width, panel, tau);
    block.v = v_next;
    v_next += at(height) * at(width);
    double* v = v_.data() + block.v;
    write_r_and_v(panel, height, width, a + ld * first + first, ld, v);
    form_t(v, height, width, tau, z, block.t);
    const int rest = cols - first - width;
    if (rest > 0)
      apply_to_rest(v, block.t, height, width, a + ld * first + first + width, ld, rest, w);
    blocks_.push_back(std::move(block));
  }
}

void BlockedHouseholder::apply_q(double* x, std::ptrdiff_t ldx, int cols_x) const {
  std::vector<double> w;
  for (auto block = blocks_.rbegin(); block != blocks_.rend(); ++block) {
    const int width = block->width, height = rows_ - block->first;
    double* xb = x + ldx * block->first;
    const double* v = v_.data() + block->v;
    w.assign(at(width) * at(cols_x), 0.0);
    kernels::add_vt_x(v, width, xb, ldx, height, cols_x, w.data());
    // W := T W in place, from the first row down: row b needs rows b..width - 1.
    for (int b = 0; b < width; ++b)
      for (int col = 0; col < cols_x; ++col) {
        double sum = 0;
        for (int l = b; l < width; ++l)
          sum += block->t[at(b) * at(width) + at(l)] * w[at(l) * at(cols_x) + at(col)];
        w[at(b) * at(cols_x) + at(col)] = sum;
      }
    kernels::subtract_v_w(v, width, w.data(), height, cols_x, xb, ldx);
  }
}

}  // namespace ZEF_kelo
