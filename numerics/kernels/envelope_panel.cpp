#include "numerics/kernels/envelope_panel.h"

#include <algorithm>
#include <cstddef>

#include "numerics/kernels/dispatch.h"
#include "numerics/kernels/lanes.h"

namespace ZEF_kelo {
namespace kernels {

// The bodies, inlined into each build below.
namespace {

template <typename Chunk>
using Rows = Lanes<Chunk, panel>;

// Even and odd k in separate sums: two independent chains per row; within
// a panel the rows become the vector lanes.
template <typename Chunk>
KELO_INLINE void dot_chains(const double* l, const double* y, int n, Rows<Chunk>& even,
                            Rows<Chunk>& odd) {
  int k = 0;
  for (; k + 2 <= n; k += 2) {
    even.add_product(l[k], y + panel * k);
    odd.add_product(l[k + 1], y + panel * (k + 1));
  }
  if (k < n) even.add_product(l[k], y + panel * k);
}

template <typename Chunk>
KELO_INLINE void panel_dot_body(const double* l, const double* y, int n, double* acc) {
  Rows<Chunk> even, odd, sum;
  even.zero();
  odd.zero();
  dot_chains(l, y, n, even, odd);
  sum.sum(even, odd);
  sum.store(acc);
}

// Four chains by the column modulo 4, as kernels::dot forms them for one
// vector; the rows of the panel become the vector lanes.
template <typename Chunk>
KELO_INLINE void panel_dot_chains_body(const double* l, const double* y, int n, int first_chain,
                                       double* chains) {
  Rows<Chunk> chain[4];
  for (std::size_t c = 0; c < 4; ++c) chain[c].load(chains + panel * c);
  int k = 0;
  for (std::size_t c = static_cast<std::size_t>(first_chain & 3); k < n && c != 0;
       ++k, c = (c + 1) & 3)
    chain[c].add_product(l[k], y + panel * k);
  for (; k + 4 <= n; k += 4)
    for (std::size_t c = 0; c < 4; ++c)
      chain[c].add_product(l[k + static_cast<int>(c)], y + panel * (k + static_cast<int>(c)));
  for (std::size_t c = 0; k < n; ++k, ++c) chain[c].add_product(l[k], y + panel * k);
  for (std::size_t c = 0; c < 4; ++c) chain[c].store(chains + panel * c);
}

// R rows of L at once: each column of the panel loaded feeds R rows, and
// 2 R chains are in flight. Row j's terms go to the chains by the parity of
// their column from start[j], as in panel_dot, so every sum is the same.
template <typename Chunk, int R>
KELO_INLINE void forward_block(const double* const* l, const int* start, int t, double* y) {
  constexpr auto rows = static_cast<std::size_t>(R);
  Rows<Chunk> chain[rows][2];
  int lo = 0;
  for (std::size_t j = 0; j < rows; ++j) {
    chain[j][0].zero();
    chain[j][1].zero();
    lo = std::max(lo, start[j]);
  }
  const int joint = std::min(lo, t);
  // Each row alone up to the column where all rows have started.
  for (std::size_t j = 0; j < rows; ++j)
    if (start[j] < joint)
      dot_chains(l[j], y + panel * start[j], joint - start[j], chain[j][0], chain[j][1]);
  // All rows together up to the first row's diagonal.
  if (joint < t) {
    Rows<Chunk> a[rows], b[rows];
    for (std::size_t j = 0; j < rows; ++j) {
      const int parity = (joint - start[j]) & 1;
      a[j] = chain[j][parity];
      b[j] = chain[j][1 - parity];
    }
    int c = joint;
    for (; c + 2 <= t; c += 2) {
      Rows<Chunk> y0, y1;
      y0.load(y + panel * c);
      y1.load(y + panel * (c + 1));
      for (std::size_t j = 0; j < rows; ++j) {
        a[j].add_product(l[j][c - start[j]], y0);
        b[j].add_product(l[j][c + 1 - start[j]], y1);
      }
    }
    if (c < t) {
      Rows<Chunk> y0;
      y0.load(y + panel * c);
      for (std::size_t j = 0; j < rows; ++j) a[j].add_product(l[j][c - start[j]], y0);
    }
    for (std::size_t j = 0; j < rows; ++j) {
      const int parity = (joint - start[j]) & 1;
      chain[j][parity] = a[j];
      chain[j][1 - parity] = b[j];
    }
  }
  // Row t + j is complete once rows t..t + j - 1 are.
  for (std::size_t j = 0; j < rows; ++j) {
    const int c = t + static_cast<int>(j);
    Rows<Chunk> yc;
    yc.load(y + panel * c);
    yc.subtract_sum(chain[j][0], chain[j][1]);
    yc.store(y + panel * c);
    for (std::size_t k = j + 1; k < rows; ++k)
      if (c >= start[k]) chain[k][(c - start[k]) & 1].add_product(l[k][c - start[k]], yc);
  }
}

// Block<Chunk, R>::run(first, args) for items first, first + R, ... of
// count items, the last fewer than R in one smaller block.
template <template <typename, int> class Block, typename Chunk, int R, typename... Args>
KELO_INLINE void in_blocks(int first, int count, const Args&... args) {
  for (; count >= R; first += R, count -= R) Block<Chunk, R>::run(first, args...);
  if constexpr (R > 1)
    if (count > 0) in_blocks<Block, Chunk, R - 1>(first, count, args...);
}

template <typename Chunk, int R>
struct ForwardRows {
  static KELO_INLINE void run(int j, const double* const* l, const int* start, int t, double* y) {
    forward_block<Chunk, R>(l + j, start + j, t + j, y);
  }
};

template <typename Chunk, int R>
KELO_INLINE void panel_forward_body(const double* const* l, const int* start, int t, int rows,
                                    double* y) {
  in_blocks<ForwardRows, Chunk, R>(0, rows, l, start, t, y);
}

template <typename Chunk>
KELO_INLINE void panel_add_body(const double* l, int n, const double* c, double* p) {
  add_outer_product<Chunk, panel>(l, n, c, p);
}

// R rows of L (R / 2 pairs where paired) added into a panel, each column
// loaded and stored once. Paired rows add their two products first, then
// that sum; single rows add each product on its own.
template <typename Chunk, int R, bool paired>
KELO_INLINE void add_rows_block(const double* const* l, const double* const* c, int n, double* p) {
  constexpr auto rows = static_cast<std::size_t>(R);
  Rows<Chunk> coefficients[rows];
  const double* row[rows];  // kept in registers, apart from the stores
  for (std::size_t r = 0; r < rows; ++r) {
    coefficients[r].load(c[r]);
    row[r] = l[r];
  }
  for (int k = 0; k < n; ++k) {
    Rows<Chunk> column;
    column.load(p + panel * k);
    if constexpr (paired)
      for (std::size_t r = 0; r < rows; r += 2)
        column.add_products(row[r][k], coefficients[r], row[r + 1][k], coefficients[r + 1]);
    else
      for (std::size_t r = 0; r < rows; ++r) column.add_product(row[r][k], coefficients[r]);
    column.store(p + panel * k);
  }
}

template <typename Chunk, int R>
struct AddRows {
  static KELO_INLINE void run(int j, const double* const* l, const double* const* c, int n,
                              double* p) {
    add_rows_block<Chunk, R, false>(l + j, c + j, n, p);
  }
};

template <typename Chunk>
KELO_INLINE void panel_add_rows_body(const double* const* l, const double* const* c, int rows,
                                     int n, double* p) {
  in_blocks<AddRows, Chunk, rows_per_pass>(0, rows, l, c, n, p);
}

template <typename Chunk, int P>
struct AddPairs {
  static KELO_INLINE void run(int q, const double* const* l, const double* const* c, int n,
                              double* p) {
    add_rows_block<Chunk, 2 * P, true>(l + 2 * q, c + 2 * q, n, p);
  }
};

template <typename Chunk, int P>
KELO_INLINE void panel_add_pairs_body(const double* const* l, const double* const* c, int pairs,
                                      int n, double* p) {
  in_blocks<AddPairs, Chunk, P>(0, pairs, l, c, n, p);
}

// Each width takes its own chunks, and as many rows of L in the forward
// solve (pairs in the inverse) as keep its chains in about half of the
// registers.
using PanelDot =
    Builds<panel_dot_body<Chunk128>, panel_dot_body<Chunk256>, panel_dot_body<Chunk512>>;
using PanelDotChains = Builds<panel_dot_chains_body<Chunk128>, panel_dot_chains_body<Chunk256>,
                              panel_dot_chains_body<Chunk512>>;
using PanelForward = Builds<panel_forward_body<Chunk128, 1>, panel_forward_body<Chunk256, 2>,
                            panel_forward_body<Chunk512, 4>>;
using PanelAdd =
    Builds<panel_add_body<Chunk128>, panel_add_body<Chunk256>, panel_add_body<Chunk512>>;
using PanelAddRows = Builds<panel_add_rows_body<Chunk128>, panel_add_rows_body<Chunk256>,
                            panel_add_rows_body<Chunk512>>;
using PanelAddPairs = Builds<panel_add_pairs_body<Chunk128, 1>, panel_add_pairs_body<Chunk256, 2>,
                             panel_add_pairs_body<Chunk512, 4>>;

}  // namespace

void panel_dot(const double* l, const double* y, int n, double* acc) {
  PanelDot::widest(l, y, n, acc);
}
void panel_dot_chains(const double* l, const double* y, int n, int first_chain, double* chains) {
  PanelDotChains::widest(l, y, n, first_chain, chains);
}
void panel_forward(const double* const* l, const int* start, int t, int rows, double* y) {
  PanelForward::widest(l, start, t, rows, y);
}
void panel_add(const double* l, int n, const double* c, double* p) { PanelAdd::widest(l, n, c, p); }
void panel_add_rows(const double* const* l, const double* const* c, int rows, int n, double* p) {
  PanelAddRows::widest(l, c, rows, n, p);
}
void panel_add_pairs(const double* const* l, const double* const* c, int pairs, int n, double* p) {
  PanelAddPairs::widest(l, c, pairs, n, p);
}

namespace baseline {
void panel_dot(const double* l, const double* y, int n, double* acc) {
  PanelDot::baseline(l, y, n, acc);
}
void panel_dot_chains(const double* l, const double* y, int n, int first_chain, double* chains) {
  PanelDotChains::baseline(l, y, n, first_chain, chains);
}
void panel_forward(const double* const* l, const int* start, int t, int rows, double* y) {
  PanelForward::baseline(l, start, t, rows, y);
}
void panel_add(const double* l, int n, const double* c, double* p) {
  PanelAdd::baseline(l, n, c, p);
}
void panel_add_rows(const double* const* l, const double* const* c, int rows, int n, double* p) {
  PanelAddRows::baseline(l, c, rows, n, p);
}
void panel_add_pairs(const double* const* l, const double* const* c, int pairs, int n, double* p) {
  PanelAddPairs::baseline(l, c, pairs, n, p);
}
}  // namespace baseline

std::vector<WidthBuild> width_builds() {
  std::vector<WidthBuild> builds = {{"baseline", baseline::panel_dot, baseline::panel_dot_chains,
                                     baseline::panel_forward, baseline::panel_add,
                                     baseline::panel_add_rows, baseline::panel_add_pairs}};
  const VectorWidth widest = widest_vector_width();
  if (widest >= VectorWidth::avx2)
    builds.push_back({"avx2", PanelDot::avx2, PanelDotChains::avx2, PanelForward::avx2,
                      PanelAdd::avx2, PanelAddRows::avx2, PanelAddPairs::avx2});
  if (widest >= VectorWidth::avx512)
    builds.push_back({"avx512", PanelDot::avx512, PanelDotChains::avx512, PanelForward::avx512,
                      PanelAdd::avx512, PanelAddRows::avx512, PanelAddPairs::avx512});
  return builds;
}

}  // namespace kernels
}  // namespace ZEF_kelo
