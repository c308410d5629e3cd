/*
 * Vector kernels for the envelope factor's panels: scalar dot and axpy, and panel routines that
 * carry the rows of a panel side by side, one vector lane per row, in a buffer where column k of
 * all rows lies at p + panel * k. Each panel routine has one body in impl, instantiated for three
 * chunk widths (baseline, AVX2 and AVX512) and block sizes. The order of additions in each lane is
 * the same in every build. The public panel_dot, panel_forward, panel_add and panel_add_pairs each
 * fix their build on the first call through widest_build, and width_builds lists the builds the
 * machine offers. panel_axpy and panel_axpy2 instead take their rows at a given stride.
 */
#include "numerics/sparse/envelope_kernels.h"

#include <algorithm>
#include <cstring>

#include "numerics/core/vector_clones.h"

namespace ZEF_kelo {
namespace envelope_kernels {

// The bodies, inlined into each build below.
namespace impl {

// Four interleaved partial sums over blocks of four, combined as (s0 + s2) + (s1 + s3), then the
// remaining n mod 4 terms added one by one. For n = 6, terms 0..3 go to s[0..3], and terms 4 and 5
// follow onto the combined sum. n <= 0 gives 0.
inline double dot(const double* a, const double* b, int n) {
  double s[4] = {0, 0, 0, 0};
  int k = 0;
  for (; k + 4 <= n; k += 4)
    for (int j = 0; j < 4; ++j) s[j] += a[k + j] * b[k + j];
  double sum = (s[0] + s[2]) + (s[1] + s[3]);
  for (; k < n; ++k) sum += a[k] * b[k];
  return sum;
}

// __restrict promises that y and a do not overlap; n <= 0 leaves y unchanged.
inline void axpy(double* __restrict y, const double* __restrict a, double c, int n) {
  for (int k = 0; k < n; ++k) y[k] += a[k] * c;
}

// The rows of a panel side by side, one vector lane per row, in chunks as
// wide as the registers. The lanes never mix, so each row's sums are those
// of a scalar loop, whatever the width.
template <typename Chunk>
struct Lanes {
  // Doubles per chunk and chunks per panel, with panel taken as a multiple of the width. With
  // panel 8, a 32-byte chunk holds 4 doubles and the panel takes 2 chunks; where Chunk is a plain
  // double, the panel takes 8 chunks of one.
  static constexpr std::size_t width = sizeof(Chunk) / sizeof(double);
  static constexpr std::size_t chunks = panel / width;
  Chunk v[chunks];

  KELO_INLINE void zero() {
    for (Chunk& c : v) c = Chunk{};
  }
  // Chunk by chunk: one vector load or store each (a copy of the whole
  // panel would go through memory).
  KELO_INLINE void load(const double* p) {
    for (std::size_t i = 0; i < chunks; ++i) std::memcpy(&v[i], p + width * i, sizeof(Chunk));
  }
  KELO_INLINE void store(double* p) const {
    for (std::size_t i = 0; i < chunks; ++i) std::memcpy(p + width * i, &v[i], sizeof(Chunk));
  }
  // The same scalar l times every lane of y: one value of L applied to all rows of the panel at
  // once.
  KELO_INLINE void add_product(double l, const Lanes& y) {
    for (std::size_t i = 0; i < chunks; ++i) v[i] += l * y.v[i];
  }
  // Loads the panel column at y first, so the term is rounded exactly as in the Lanes form.
  KELO_INLINE void add_product(double l, const double* y) {
    Lanes column;
    column.load(y);
    add_product(l, column);
  }
  // The two products rounded and added first, then added to v.
  KELO_INLINE void add_products(double l, const Lanes& y, double m, const Lanes& z) {
    for (std::size_t i = 0; i < chunks; ++i) v[i] += l * y.v[i] + m * z.v[i];
  }
  // Overwrites v with a + b, the even chain first.
  KELO_INLINE void sum(const Lanes& a, const Lanes& b) {
    for (std::size_t i = 0; i < chunks; ++i) v[i] = a.v[i] + b.v[i];
  }
  // v - (a + b): the two chains are added before the subtraction, matching the even + odd of
  // panel_dot.
  KELO_INLINE void subtract_sum(const Lanes& a, const Lanes& b) {
    for (std::size_t i = 0; i < chunks; ++i) v[i] -= a.v[i] + b.v[i];
  }
};

// Even and odd k in separate sums: two independent chains per row; within
// a panel the rows become the vector lanes.
template <typename Chunk>
KELO_INLINE void dot_chains(const double* l, const double* y, int n, Lanes<Chunk>& even,
                            Lanes<Chunk>& odd) {
  // Column k of the panel lies at y + panel * k. With n = 5, the even chain gets columns 0, 2 and
  // 4 and the odd chain 1 and 3; an odd last term always goes to even. Terms are added onto the
  // chains as given, so a caller can continue chains across calls.
  int k = 0;
  for (; k + 2 <= n; k += 2) {
    even.add_product(l[k], y + panel * k);
    odd.add_product(l[k + 1], y + panel * (k + 1));
  }
  if (k < n) even.add_product(l[k], y + panel * k);
}

template <typename Chunk>
KELO_INLINE void panel_dot(const double* l, const double* y, int n, double* acc) {
  // acc receives even + odd for each row of the panel, overwriting what it held rather than adding
  // to it.
  Lanes<Chunk> even, odd, sum;
  even.zero();
  odd.zero();
  dot_chains(l, y, n, even, odd);
  sum.sum(even, odd);
  sum.store(acc);
}

// R rows of L at once: each column of the panel loaded feeds R rows, and
// 2 R chains are in flight. Row j's terms go to the chains by the parity of
// their column from start[j], as in panel_dot, so every sum is the same.
template <typename Chunk, int R>
KELO_INLINE void forward_block(const double* const* l, const int* start, int t, double* y) {
  // t is the panel column of the first block row's diagonal, so block row j is completed at column
  // t + j; start[j] is where row j begins. Example with R = 2, start = {0, 3}, t = 5: joint is 3,
  // row 0 alone takes columns 0..2, and both rows take columns 3 and 4 together. Row 0 is
  // completed at column 5, then row 1 adds column 5 into its even chain ((5 - 3) & 1 = 0) and is
  // completed at column 6.
  constexpr auto rows = static_cast<std::size_t>(R);
  Lanes<Chunk> chain[rows][2];
  int lo = 0;
  for (std::size_t j = 0; j < rows; ++j) {
    chain[j][0].zero();
    chain[j][1].zero();
    lo = std::max(lo, start[j]);
  }
  // joint is capped at t: columns from t on belong to the block's own rows, and their values are
  // known only after the triangle step below.
  const int joint = std::min(lo, t);
  // Each row alone up to the column where all rows have started.
  for (std::size_t j = 0; j < rows; ++j)
    if (start[j] < joint)
      dot_chains(l[j], y + panel * start[j], joint - start[j], chain[j][0], chain[j][1]);
  // All rows together up to the first row's diagonal.
  if (joint < t) {
    Lanes<Chunk> a[rows], b[rows];
    for (std::size_t j = 0; j < rows; ++j) {
      // a takes the chain that column joint falls into for this row and b the other, so each pair
      // (c, c + 1) keeps every term on the chain of its parity counted from start[j].
      const int parity = (joint - start[j]) & 1;
      a[j] = chain[j][parity];
      b[j] = chain[j][1 - parity];
    }
    // Each loaded column feeds every row of the block before the next column is loaded.
    int c = joint;
    for (; c + 2 <= t; c += 2) {
      Lanes<Chunk> y0, y1;
      y0.load(y + panel * c);
      y1.load(y + panel * (c + 1));
      for (std::size_t j = 0; j < rows; ++j) {
        a[j].add_product(l[j][c - start[j]], y0);
        b[j].add_product(l[j][c + 1 - start[j]], y1);
      }
    }
    // An odd count of shared columns leaves one last column, for chain a.
    if (c < t) {
      Lanes<Chunk> y0;
      y0.load(y + panel * c);
      for (std::size_t j = 0; j < rows; ++j) a[j].add_product(l[j][c - start[j]], y0);
    }
    // The chains go back to their parity slots for the triangle step.
    for (std::size_t j = 0; j < rows; ++j) {
      const int parity = (joint - start[j]) & 1;
      chain[j][parity] = a[j];
      chain[j][1 - parity] = b[j];
    }
  }
  // Row t + j is complete once rows t..t + j - 1 are.
  for (std::size_t j = 0; j < rows; ++j) {
    const int c = t + static_cast<int>(j);
    Lanes<Chunk> yc;
    yc.load(y + panel * c);
    // Row t + j's value is final after this store; the later block rows take it from yc without
    // reloading.
    yc.subtract_sum(chain[j][0], chain[j][1]);
    yc.store(y + panel * c);
    // A row that starts after column c takes no term from it.
    for (std::size_t k = j + 1; k < rows; ++k)
      if (c >= start[k]) chain[k][(c - start[k]) & 1].add_product(l[k][c - start[k]], yc);
  }
}

// Block<Chunk, R>::run(first, args) for items first, first + R, ... of
// count items, the last fewer than R in one smaller block.
template <template <typename, int> class Block, typename Chunk, int R, typename... Args>
KELO_INLINE void in_blocks(int first, int count, const Args&... args) {
  // count = 7 with R = 4: one block of 4 at first = 0; then R steps down to 3, and the remaining 3
  // items form one block at first = 4. Every R from the given one down to 1 is instantiated.
  for (; count >= R; first += R, count -= R) Block<Chunk, R>::run(first, args...);
  if constexpr (R > 1)
    if (count > 0) in_blocks<Block, Chunk, R - 1>(first, count, args...);
}

template <typename Chunk, int R>
struct ForwardRows {
  static KELO_INLINE void run(int j, const double* const* l, const int* start, int t, double* y) {
    // Block item j covers rows j onward of the call, whose first diagonal lies at column t + j.
    forward_block<Chunk, R>(l + j, start + j, t + j, y);
  }
};

template <typename Chunk, int R>
KELO_INLINE void panel_forward(const double* const* l, const int* start, int t, int rows,
                               double* y) {
  in_blocks<ForwardRows, Chunk, R>(0, rows, l, start, t, y);
}

template <typename Chunk>
KELO_INLINE void panel_add(const double* l, int n, const double* c, double* p) {
  // For k < n, panel column k gets l[k] times each lane's coefficient: every panel row receives
  // the same row of L, scaled by its own c.
  Lanes<Chunk> coefficients;
  coefficients.load(c);
  for (int k = 0; k < n; ++k) {
    Lanes<Chunk> column;
    column.load(p + panel * k);
    column.add_product(l[k], coefficients);
    column.store(p + panel * k);
  }
}

template <typename Chunk, int P>
KELO_INLINE void add_pairs_block(const double* const* l, const double* const* c, int n, double* p) {
  // 2P rows of L, with rows r and r + 1 forming a pair. In each column the pairs are added in the
  // order r = 0, 2, ..., each pair's two products summed first, so the rounding matches applying
  // the pairs one at a time. Each l[r] is read at 0..n-1.
  constexpr auto rows = static_cast<std::size_t>(2 * P);
  Lanes<Chunk> coefficients[rows];
  const double* row[rows];  // kept in registers, apart from the stores
  for (std::size_t r = 0; r < rows; ++r) {
    coefficients[r].load(c[r]);
    row[r] = l[r];
  }
  for (int k = 0; k < n; ++k) {
    Lanes<Chunk> column;
    column.load(p + panel * k);
    for (std::size_t r = 0; r < rows; r += 2)
      column.add_products(row[r][k], coefficients[r], row[r + 1][k], coefficients[r + 1]);
    column.store(p + panel * k);
  }
}

template <typename Chunk, int P>
struct AddPairs {
  static KELO_INLINE void run(int q, const double* const* l, const double* const* c, int n,
                              double* p) {
    add_pairs_block<Chunk, P>(l + 2 * q, c + 2 * q, n, p);
  }
};

template <typename Chunk, int P>
KELO_INLINE void panel_add_pairs(const double* const* l, const double* const* c, int pairs, int n,
                                 double* p) {
  // pairs counts pairs, not rows: l and c hold 2 * pairs entries, grouped P pairs to a block.
  in_blocks<AddPairs, Chunk, P>(0, pairs, l, c, n, p);
}

// Separate parameters: the compiler takes the promise that the rows do not
// overlap from parameters, not from pointers derived inside the function.
inline void rows_axpy(const double* __restrict l, int n, const double* __restrict c,
                      double* __restrict p0, double* __restrict p1, double* __restrict p2,
                      double* __restrict p3, double* __restrict p4, double* __restrict p5,
                      double* __restrict p6, double* __restrict p7) {
  // Row j of the output, at pj, takes l times c[j]. The eight coefficients are read into locals
  // once, before the loop.
  const double c0 = c[0], c1 = c[1], c2 = c[2], c3 = c[3], c4 = c[4], c5 = c[5], c6 = c[6],
               c7 = c[7];
  for (int k = 0; k < n; ++k) {
    const double lk = l[k];
    p0[k] += lk * c0;
    p1[k] += lk * c1;
    p2[k] += lk * c2;
    p3[k] += lk * c3;
    p4[k] += lk * c4;
    p5[k] += lk * c5;
    p6[k] += lk * c6;
    p7[k] += lk * c7;
  }
}

inline void rows_axpy2(const double* __restrict l, const double* __restrict m, int n,
                       const double* __restrict c, const double* __restrict d,
                       double* __restrict p0, double* __restrict p1, double* __restrict p2,
                       double* __restrict p3, double* __restrict p4, double* __restrict p5,
                       double* __restrict p6, double* __restrict p7) {
  const double c0 = c[0], c1 = c[1], c2 = c[2], c3 = c[3], c4 = c[4], c5 = c[5], c6 = c[6],
               c7 = c[7];
  const double d0 = d[0], d1 = d[1], d2 = d[2], d3 = d[3], d4 = d[4], d5 = d[5], d6 = d[6],
               d7 = d[7];
  // For each element, lk * cj + mk * dj is formed first and then added, the same order as
  // Lanes::add_products.
  for (int k = 0; k < n; ++k) {
    const double lk = l[k], mk = m[k];
    p0[k] += lk * c0 + mk * d0;
    p1[k] += lk * c1 + mk * d1;
    p2[k] += lk * c2 + mk * d2;
    p3[k] += lk * c3 + mk * d3;
    p4[k] += lk * c4 + mk * d4;
    p5[k] += lk * c5 + mk * d5;
    p6[k] += lk * c6 + mk * d6;
    p7[k] += lk * c7 + mk * d7;
  }
}

// Row j of the panel lies at p + j * stride, with stride counted in doubles, unlike the
// interleaved layout of panel_add.
inline void panel_axpy(const double* l, double* p, std::ptrdiff_t stride, int n, const double* c) {
  static_assert(panel == 8, "one row parameter per row of the panel");
  rows_axpy(l, n, c, p, p + stride, p + 2 * stride, p + 3 * stride, p + 4 * stride, p + 5 * stride,
            p + 6 * stride, p + 7 * stride);
}

inline void panel_axpy2(const double* l, const double* m, double* p, std::ptrdiff_t stride, int n,
                        const double* c, const double* d) {
  rows_axpy2(l, m, n, c, d, p, p + stride, p + 2 * stride, p + 3 * stride, p + 4 * stride,
             p + 5 * stride, p + 6 * stride, p + 7 * stride);
}

}  // namespace impl

// Exported forms of the scalar and strided kernels, compiled under KELO_VECTOR_CLONES and not
// routed through widest_build.
KELO_VECTOR_CLONES double dot(const double* a, const double* b, int n) {
  return impl::dot(a, b, n);
}
KELO_VECTOR_CLONES void axpy(double* y, const double* a, double c, int n) {
  impl::axpy(y, a, c, n);
}

KELO_VECTOR_CLONES void panel_axpy(const double* l, double* p, std::ptrdiff_t stride, int n,
                                   const double* c) {
  impl::panel_axpy(l, p, stride, n, c);
}
KELO_VECTOR_CLONES void panel_axpy2(const double* l, const double* m, double* p,
                                    std::ptrdiff_t stride, int n, const double* c,
                                    const double* d) {
  impl::panel_axpy2(l, m, p, stride, n, c, d);
}

namespace {

// The chunks of each width, and how many rows of L the forward solve takes
// at once: as many as keep its chains (2 per row, each a panel wide) in
// about half of the registers.
#if KELO_VECTOR_WIDTHS || defined(__aarch64__)
typedef double Chunk128 __attribute__((vector_size(16)));
#else
// Without vector types a chunk is one double, so Lanes holds the panel as eight scalars; the order
// of operations in each lane is unchanged.
typedef double Chunk128;
#endif
#if KELO_VECTOR_WIDTHS
typedef double Chunk256 __attribute__((vector_size(32)));
typedef double Chunk512 __attribute__((vector_size(64)));
#else
// Without KELO_VECTOR_WIDTHS, the AVX2 and AVX512 builds use 128-bit chunks too, and differ from
// the baseline in their block sizes.
typedef Chunk128 Chunk256;
typedef Chunk128 Chunk512;
#endif

KELO_TARGET_AVX2 void panel_dot_avx2(const double* l, const double* y, int n, double* acc) {
  impl::panel_dot<Chunk256>(l, y, n, acc);
}
KELO_TARGET_AVX512 void panel_dot_avx512(const double* l, const double* y, int n, double* acc) {
  impl::panel_dot<Chunk512>(l, y, n, acc);
}
KELO_TARGET_AVX2 void panel_add_avx2(const double* l, int n, const double* c, double* p) {
  impl::panel_add<Chunk256>(l, n, c, p);
}
KELO_TARGET_AVX512 void panel_add_avx512(const double* l, int n, const double* c, double* p) {
  impl::panel_add<Chunk512>(l, n, c, p);
}
KELO_TARGET_AVX2 void panel_add_pairs_avx2(const double* const* l, const double* const* c,
                                           int pairs, int n, double* p) {
  // AVX2 adds two pairs per pass, AVX512 four and the baseline build one.
  impl::panel_add_pairs<Chunk256, 2>(l, c, pairs, n, p);
}
KELO_TARGET_AVX512 void panel_add_pairs_avx512(const double* const* l, const double* const* c,
                                               int pairs, int n, double* p) {
  impl::panel_add_pairs<Chunk512, 4>(l, c, pairs, n, p);
}
KELO_TARGET_AVX2 void panel_forward_avx2(const double* const* l, const int* start, int t, int rows,
                                         double* y) {
  // The forward solve takes 2 rows of L per block here, 4 in the AVX512 build and 1 in the
  // baseline build.
  impl::panel_forward<Chunk256, 2>(l, start, t, rows, y);
}
KELO_TARGET_AVX512 void panel_forward_avx512(const double* const* l, const int* start, int t,
                                             int rows, double* y) {
  impl::panel_forward<Chunk512, 4>(l, start, t, rows, y);
}

}  // namespace

namespace baseline {
// The baseline build of each kernel, with Chunk128 and the smallest block sizes.
double dot(const double* a, const double* b, int n) { return impl::dot(a, b, n); }
void axpy(double* y, const double* a, double c, int n) { impl::axpy(y, a, c, n); }
void panel_dot(const double* l, const double* y, int n, double* acc) {
  impl::panel_dot<Chunk128>(l, y, n, acc);
}
void panel_forward(const double* const* l, const int* start, int t, int rows, double* y) {
  impl::panel_forward<Chunk128, 1>(l, start, t, rows, y);
}
void panel_add(const double* l, int n, const double* c, double* p) {
  impl::panel_add<Chunk128>(l, n, c, p);
}
void panel_add_pairs(const double* const* l, const double* const* c, int pairs, int n, double* p) {
  impl::panel_add_pairs<Chunk128, 1>(l, c, pairs, n, p);
}
void panel_axpy(const double* l, double* p, std::ptrdiff_t stride, int n, const double* c) {
  impl::panel_axpy(l, p, stride, n, c);
}
void panel_axpy2(const double* l, const double* m, double* p, std::ptrdiff_t stride, int n,
                 const double* c, const double* d) {
  impl::panel_axpy2(l, m, p, stride, n, c, d);
}
}  // namespace baseline

void panel_dot(const double* l, const double* y, int n, double* acc) {
  // The function-local static is initialised only once, so the build that widest_build picks on
  // the first call serves every later call.
  static auto* const build = widest_build(baseline::panel_dot, panel_dot_avx2, panel_dot_avx512);
  build(l, y, n, acc);
}
void panel_forward(const double* const* l, const int* start, int t, int rows, double* y) {
  static auto* const build =
      widest_build(baseline::panel_forward, panel_forward_avx2, panel_forward_avx512);
  build(l, start, t, rows, y);
}

void panel_add(const double* l, int n, const double* c, double* p) {
  static auto* const build = widest_build(baseline::panel_add, panel_add_avx2, panel_add_avx512);
  build(l, n, c, p);
}
void panel_add_pairs(const double* const* l, const double* const* c, int pairs, int n, double* p) {
  static auto* const build =
      widest_build(baseline::panel_add_pairs, panel_add_pairs_avx2, panel_add_pairs_avx512);
  build(l, c, pairs, n, p);
}

// Lists the builds that the running machine's widest vector width admits, baseline always first,
// each with its name and its four panel kernels.
std::vector<WidthBuild> width_builds() {
  std::vector<WidthBuild> builds = {{"baseline", baseline::panel_dot, baseline::panel_forward,
                                     baseline::panel_add, baseline::panel_add_pairs}};
  const VectorWidth widest = widest_vector_width();
  if (widest >= VectorWidth::avx2)
    builds.push_back(
        {"avx2", panel_dot_avx2, panel_forward_avx2, panel_add_avx2, panel_add_pairs_avx2});
  if (widest >= VectorWidth::avx512)
    builds.push_back({"avx512", panel_dot_avx512, panel_forward_avx512, panel_add_avx512,
                      panel_add_pairs_avx512});
  return builds;
}

}  // namespace envelope_kernels
}  // namespace ZEF_kelo
