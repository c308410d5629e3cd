#pragma once

#include <vector>

#include "numerics/core/huge_page_allocator.h"

// The inner loops of the envelope's decomposition, solves and inverse on a
// panel: the same column of `panel` rows side by side, one vector lane per
// row. Each row's sum stays its own, with independent partial sums that the
// compiler may keep in flight without reordering any single sum (which it may
// not do on its own). The library instantiates the envelope for double only;
// the loops are for double. Each is built for every vector width with
// explicit vectors of that width (numerics/kernels/dispatch.h); namespace
// baseline holds the portable build alone, with the same arithmetic, for the
// tests to compare.

namespace ZEF_kelo {
namespace kernels {

// Rows of the envelope that the decomposition and the inverse treat together.
constexpr int panel = 8;

// Storage for a panel's rows side by side; it starts on a cache line, so
// each column of the panel is one line, never split between two.
using PanelBuffer = std::vector<double, HugePageAllocator<double>>;

// acc[b] = sum over k < n of l[k] * y[panel * k + b], for every row b of a
// panel whose rows lie side by side (column k of all rows together). Each
// row's sum is formed in two chains, over even and over odd k, added last:
// the order of the envelope's results.
void panel_dot(const double* l, const double* y, int n, double* acc);

// The four partial sums of kernels::dot for every row b of a panel whose
// rows lie side by side: chains[panel * c + b] += l[k] * y[panel * k + b],
// c = (first_chain + k) modulo 4, for k < n in order. The caller combines
// and finishes each row's sum as dot does; a run of columns split into
// several calls adds as one call.
void panel_dot_chains(const double* l, const double* y, int n, int first_chain, double* chains);

// Rows of L that the decomposition's forward solve takes at once.
constexpr int forward_rows = 4;

// The forward solve of rows t, t + 1, ..., t + rows - 1 of L (rows at most
// forward_rows) against a panel whose rows lie side by side, in that order:
// for each of them y[panel * (t + j) + b] -= the panel_dot of row j of L,
// l[j], which starts at column start[j] <= t + j, with columns
// start[j]..t + j - 1 of the panel. Every sum is the one panel_dot forms.
void panel_forward(const double* const* l, const int* start, int t, int rows, double* y);

// p[panel * k + b] += l[k] * c[b] for k < n and every row b of a panel
// whose rows lie side by side.
void panel_add(const double* l, int n, const double* c, double* p);

// Rows of L that panel_add_rows adds in one pass at most.
constexpr int rows_per_pass = 4;

// panel_add for rows j = 0, 1, ..., rows - 1 in that order (rows at most
// rows_per_pass), row j being l[j] times c[j]: each column of the panel
// loaded and stored once, every product added on its own as panel_add
// adds it, so the bits are those of one panel_add per row.
void panel_add_rows(const double* const* l, const double* const* c, int rows, int n, double* p);

// Pairs of rows of L that the inverse adds into its accumulators in one pass.
constexpr int pairs_per_pass = 4;

// The same for pairs of rows of L, pair q being l[2q], l[2q + 1] times
// c[2q], c[2q + 1] (pairs at most pairs_per_pass): p += l[0][k] * c[0][b] +
// l[1][k] * c[1][b], the two products added first, then the next pair's
// sum added to that, and so on, the accumulators loaded and stored once.
void panel_add_pairs(const double* const* l, const double* const* c, int pairs, int n, double* p);

// The builds of the panel kernels for each vector width that this
// processor runs, the baseline first and the one chosen above last, for the
// tests to compare.
struct WidthBuild {
  const char* name;
  void (*panel_dot)(const double* l, const double* y, int n, double* acc);
  void (*panel_dot_chains)(const double* l, const double* y, int n, int first_chain,
                           double* chains);
  void (*panel_forward)(const double* const* l, const int* start, int t, int rows, double* y);
  void (*panel_add)(const double* l, int n, const double* c, double* p);
  void (*panel_add_rows)(const double* const* l, const double* const* c, int rows, int n,
                         double* p);
  void (*panel_add_pairs)(const double* const* l, const double* const* c, int pairs, int n,
                          double* p);
};
std::vector<WidthBuild> width_builds();

namespace baseline {
void panel_dot(const double* l, const double* y, int n, double* acc);
void panel_dot_chains(const double* l, const double* y, int n, int first_chain, double* chains);
void panel_forward(const double* const* l, const int* start, int t, int rows, double* y);
void panel_add(const double* l, int n, const double* c, double* p);
void panel_add_rows(const double* const* l, const double* const* c, int rows, int n, double* p);
void panel_add_pairs(const double* const* l, const double* const* c, int pairs, int n, double* p);
}  // namespace baseline

}  // namespace kernels
}  // namespace ZEF_kelo
