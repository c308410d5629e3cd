#pragma once

// The least-squares problems the solver tests share, in one place: small ones
// worked by hand, and networks generated in the shape of real ones (levelling
// lines, plane grids), which the benchmarks also time at large sizes. Each
// carries a basis of the null space of its design matrix where it has one, so
// that a dense reference can find the same minimum-norm solution.

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "numerics/lsq/adj_input_data.h"
#include "tests/numerics/sparse_tables.h"

namespace ZEF_kelo {
namespace test_problems {

using sparse_tables::Block;
using sparse_tables::Row;

struct Problem {
  const char* name = "";
  int cols = 0;               // unknowns
  std::vector<Row> rows;      // the design matrix A, a row per observation
  std::vector<Block> blocks;  // covariance blocks, their dimensions adding up to the rows
  std::vector<double> rhs;    // b
  std::vector<std::vector<double>> null_space;  // vectors z with A z = 0, cols entries each
  // Minimum norm over these unknowns (from 1; one listed twice counts twice);
  // empty: over all of them.
  std::vector<int> subset;

  // The input of the sparse solvers, with the subset where one is given.
  std::unique_ptr<AdjInputData> input() const {
    auto data = sparse_tables::make_input(cols, rows, blocks, rhs);
    if (!subset.empty()) {
      auto list = std::make_unique<IntegerList<>>(static_cast<int>(subset.size()));
      for (int k = 0; k < list->dim(); ++k) (*list)(k) = subset[static_cast<std::size_t>(k)];
      data->set_minx(list.release());
    }
    return data;
  }
};

// ---------------------------------------------------------------------------
// Small problems worked by hand.

// A problem with its design matrix written out row by row; zeros are not
// stored in the sparse rows.
inline Problem from_dense_rows(const char* name, const std::vector<std::vector<double>>& A,
                               std::vector<double> b, std::vector<Block> cov,
                               std::vector<std::vector<double>> null_space = {},
                               std::vector<int> subset = {}) {
  Problem p;
  p.name = name;
  p.cols = static_cast<int>(A.at(0).size());
  for (const auto& dense_row : A) {
    Row r;
    for (std::size_t j = 0; j < dense_row.size(); ++j)
      if (dense_row[j] != 0) r.emplace_back(static_cast<int>(j) + 1, dense_row[j]);
    p.rows.push_back(r);
  }
  p.rhs = std::move(b);
  p.blocks = std::move(cov);
  p.null_space = std::move(null_space);
  p.subset = std::move(subset);
  return p;
}

// One height difference h = 2 between two free heights: row (-1, 1), unit
// variance, defect 1 (the null vector (1, 1)).
inline Problem height_difference() {
  return from_dense_rows("height difference", {{-1, 1}}, {2.0}, {{1, 0, {1.0}}}, {{1, 1}});
}

// Heights 1 and 2 from a fixed point: h1 = 1, h2 = 3, h2 - h1 = 2.1, unit
// weights, full rank.
inline Problem heights_from_a_fixed_point() {
  return from_dense_rows("heights from a fixed point", {{1, 0}, {0, 1}, {-1, 1}}, {1, 3, 2.1},
                         {{3, 0, {1, 1, 1}}});
}

// Direction cosines of the distance between points i and j (from 0) of a
// plane network with x, y of point k as unknowns 2k + 1, 2k + 2:
// d(dist) = -c dxi - s dyi + c dxj + s dyj.
inline std::vector<double> distance_row(const std::vector<std::vector<double>>& xy, std::size_t i,
                                        std::size_t j) {
  const double dx = xy[j][0] - xy[i][0], dy = xy[j][1] - xy[i][1];
  const double d = std::sqrt(dx * dx + dy * dy);
  std::vector<double> row(2 * xy.size(), 0.0);
  row[2 * i] = -dx / d;
  row[2 * i + 1] = -dy / d;
  row[2 * j] = dx / d;
  row[2 * j + 1] = dy / d;
  return row;
}

// Every solver is compared with the dense reference on these: correlated
// and uncorrelated observations, datum defects with and without a subset, an
// unknown in no observation, no redundancy.
inline std::vector<Problem> comparison_problems() {
  const std::vector<std::vector<double>> xy = {{0, 0}, {100, 0}, {100, 80}, {10, 90}};
  std::vector<std::vector<double>> distances;
  for (std::size_t i = 0; i < xy.size(); ++i)
    for (std::size_t j = i + 1; j < xy.size(); ++j) distances.push_back(distance_row(xy, i, j));
  // Two translations and the rotation about the origin.
  std::vector<std::vector<double>> plane_null_space = {
      {1, 0, 1, 0, 1, 0, 1, 0}, {0, 1, 0, 1, 0, 1, 0, 1}, {}};
  for (const auto& point : xy) {
    plane_null_space[2].push_back(-point[1]);
    plane_null_space[2].push_back(point[0]);
  }
  return {
      from_dense_rows("full rank, uncorrelated", {{1, 0}, {1, 1}, {1, 2}, {1, 3}},
                      {1, 2.1, 2.9, 4.2}, {{1, 0, {1}}, {1, 0, {4}}, {1, 0, {1}}, {1, 0, {2}}}),
      from_dense_rows("correlated blocks",
                      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, -1, 0}, {0, 1, -1}},
                      {10.01, 20.02, 29.97, -9.98, -10.05},
                      {{2, 1, {4, 2, 5}}, {3, 2, {2, 0.5, 0.2, 3, 0.4, 1.5}}}),
      from_dense_rows("free levelling network",
                      {{-1, 1, 0, 0}, {0, -1, 1, 0}, {0, 0, -1, 1}, {1, 0, 0, -1}, {-1, 0, 1, 0}},
                      {1.02, 2.01, -0.52, -2.48, 3.05},
                      {{1, 0, {1}}, {1, 0, {1}}, {1, 0, {2}}, {1, 0, {2}}, {1, 0, {1.5}}},
                      {{1, 1, 1, 1}}),
      from_dense_rows(
          "free plane network, datum on points 1 to 3", distances, {3.1, -2.0, 1.5, 0.7, -1.2, 2.4},
          {{1, 0, {4}}, {1, 0, {9}}, {1, 0, {4}}, {1, 0, {1}}, {1, 0, {2.25}}, {1, 0, {1}}},
          plane_null_space, {1, 2, 3, 4, 5, 6}),
      from_dense_rows("unknown in no observation", {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 0}},
                      {1, 3.1, 2.05, 0.98}, {{1, 0, {1}}, {1, 0, {1}}, {1, 0, {1}}, {1, 0, {1}}},
                      {{0, 0, 1}}),
      from_dense_rows("as many observations as unknowns", {{2, 1, 0}, {1, 3, 1}, {0, 1, 4}},
                      {1, 2, 3}, {{3, 1, {1, 0.3, 2, 0.5, 1.5}}}),
  };
}

// ---------------------------------------------------------------------------
// Networks generated in the shape of real ones.

// Covariance blocks of the given band width over consecutive rows: each
// block holds between band + 1 and band + 3 rows (fewer at the end only when
// the band allows it); diagonal dominance keeps it positive definite.
inline std::vector<Block> random_blocks(std::size_t rows, int band, std::mt19937& rng) {
  std::uniform_real_distribution<double> diag(1.0, 4.0), off(-0.24, 0.24);
  std::vector<Block> blocks;
  std::size_t done = 0;
  while (done < rows) {
    int n = band + 1 + static_cast<int>(rng() % 3);
    n = std::min<int>(n, static_cast<int>(rows - done));
    const int w = std::min(band, n - 1);
    Block b{n, w, {}};
    for (int j = 1; j <= n; ++j) {
      b.band.push_back(diag(rng));
      for (int k = 1; k <= std::min(w, n - j); ++k) b.band.push_back(off(rng));
    }
    blocks.push_back(b);
    done += static_cast<std::size_t>(n);
  }
  return blocks;
}

// A levelling network of `points` heights: a line through all of them and
// some extra height differences. With fixed, point 1 is known (no unknown)
// and the others are unknowns 1..points-1; otherwise the network is free.
inline Problem levelling(int points, int extra, bool fixed, int band, std::mt19937& rng) {
  Problem p;
  const int offset = fixed ? 1 : 0;
  p.cols = points - offset;
  std::vector<std::pair<int, int>> pairs;
  for (int i = 2; i <= points; ++i) pairs.emplace_back(i - 1, i);
  for (int e = 0; e < extra; ++e) {
    const int a = 1 + static_cast<int>(rng() % static_cast<unsigned>(points));
    const int b = 1 + static_cast<int>(rng() % static_cast<unsigned>(points));
    if (a != b) pairs.emplace_back(a, b);
  }
  std::uniform_real_distribution<double> dh(-5.0, 5.0);
  for (const auto& ab : pairs) {
    Row r;
    if (ab.first > offset) r.emplace_back(ab.first - offset, -1.0);
    if (ab.second > offset) r.emplace_back(ab.second - offset, 1.0);
    p.rows.push_back(r);
    p.rhs.push_back(dh(rng));
  }
  p.blocks = random_blocks(p.rows.size(), band, rng);
  if (!fixed) p.null_space.push_back(std::vector<double>(static_cast<std::size_t>(p.cols), 1.0));
  return p;
}

// A plane network of n x n points on a jittered grid of unit spacing. Every
// point is a station with directions (one orientation unknown each) to its
// neighbours within one step (diagonals too), correlated within the station
// by `band`; distances to the right and upper neighbours unless
// directions_only. Unknowns: x, y of point k at 2k - 1, 2k, then the
// orientations. Free: the datum is open (translations, rotation, and scale
// without distances); fixed: points 1 and 2 are known.
inline Problem plane(int n, bool fixed, bool directions_only, int band, std::mt19937& rng) {
  Problem p;
  const int points = n * n;
  std::uniform_real_distribution<double> jitter(-0.2, 0.2), obs(-0.01, 0.01);
  std::vector<double> X, Y;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      X.push_back(i + jitter(rng));
      Y.push_back(j + jitter(rng));
    }
  const int known = fixed ? 2 : 0;
  auto xcol = [&](int k) { return k < known ? 0 : 2 * (k - known) + 1; };
  const int first_orientation = 2 * (points - known) + 1;
  p.cols = 2 * (points - known) + points;

  auto add_coordinates = [&](Row& r, int k, double cx, double cy) {
    if (xcol(k) == 0) return;
    r.emplace_back(xcol(k), cx);
    r.emplace_back(xcol(k) + 1, cy);
  };
  for (int s = 0; s < points; ++s) {
    const int si = s / n, sj = s % n;
    std::size_t first_row = p.rows.size();
    for (int di = -1; di <= 1; ++di)
      for (int dj = -1; dj <= 1; ++dj) {
        const int ti = si + di, tj = sj + dj;
        if ((di == 0 && dj == 0) || ti < 0 || tj < 0 || ti >= n || tj >= n) continue;
        const int t = ti * n + tj;
        const double dx = X[static_cast<std::size_t>(t)] - X[static_cast<std::size_t>(s)];
        const double dy = Y[static_cast<std::size_t>(t)] - Y[static_cast<std::size_t>(s)];
        const double s2 = dx * dx + dy * dy;
        Row r;  // bearing(s -> t) - orientation(s)
        add_coordinates(r, s, dy / s2, -dx / s2);
        add_coordinates(r, t, -dy / s2, dx / s2);
        r.emplace_back(first_orientation + s, -1.0);
        p.rows.push_back(r);
        p.rhs.push_back(obs(rng));
      }
    std::vector<Block> station = random_blocks(p.rows.size() - first_row, band, rng);
    p.blocks.insert(p.blocks.end(), station.begin(), station.end());
  }
  if (!directions_only) {
    const std::size_t first_row = p.rows.size();
    for (int s = 0; s < points; ++s)
      for (const int t : {s + n, s + 1}) {
        if (t >= points || (t == s + 1 && t % n == 0)) continue;
        const double dx = X[static_cast<std::size_t>(t)] - X[static_cast<std::size_t>(s)];
        const double dy = Y[static_cast<std::size_t>(t)] - Y[static_cast<std::size_t>(s)];
        const double d = std::sqrt(dx * dx + dy * dy);
        Row r;
        add_coordinates(r, s, -dx / d, -dy / d);
        add_coordinates(r, t, dx / d, dy / d);
        p.rows.push_back(r);
        p.rhs.push_back(obs(rng));
      }
    std::vector<Block> distances = random_blocks(p.rows.size() - first_row, 0, rng);
    p.blocks.insert(p.blocks.end(), distances.begin(), distances.end());
  }
  if (!fixed) {
    // Shifts in x and y; a rotation (-y, x) turns every bearing and so every
    // orientation by the same angle; with directions only, a scale (x, y).
    std::vector<double> tx(static_cast<std::size_t>(p.cols), 0.0), ty = tx, rot = tx, scale = tx;
    for (int k = 0; k < points; ++k) {
      const std::size_t ix = static_cast<std::size_t>(xcol(k) - 1), iy = ix + 1;
      tx[ix] = 1;
      ty[iy] = 1;
      rot[ix] = -Y[static_cast<std::size_t>(k)];
      rot[iy] = X[static_cast<std::size_t>(k)];
      scale[ix] = X[static_cast<std::size_t>(k)];
      scale[iy] = Y[static_cast<std::size_t>(k)];
      rot[static_cast<std::size_t>(first_orientation - 1 + k)] = 1;
    }
    p.null_space = {tx, ty, rot};
    if (directions_only) p.null_space.push_back(scale);
  }
  return p;
}

}  // namespace test_problems
}  // namespace ZEF_kelo
