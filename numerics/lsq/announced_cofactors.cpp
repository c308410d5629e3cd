/*
 * Works out ahead of time the inverse elements that a report announces it will read but that lie
 * outside the inverse's envelope. announce sorts each part's such elements by how many of them
 * share a position. Elements whose two positions both stay at or below column_cheaper are batched
 * over all parts into one recurrences call and cached for find. Busier positions are recorded per
 * part, and solve_ahead later has outside solve whole columns for them. announce must run first,
 * and solve_ahead needs the same positions passed again.
 */
#include "numerics/lsq/announced_cofactors.h"

#include <algorithm>

#include "numerics/kernels/envelope_panel.h"

namespace ZEF_kelo {

namespace {

inline std::size_t at(long i) { return static_cast<std::size_t>(i); }

// A position met by more elements than this is cheaper as one solved column
// (the cache of OutsideCofactors) than as many recurrences.
constexpr int column_cheaper = 16;

}  // namespace

const double* AnnouncedCofactors::find(int a, int b) const {
  // With nothing announced the lookup is skipped; keys hold the smaller index first, so (5, 2) and
  // (2, 5) find the same value.
  if (values_.empty()) return nullptr;
  const auto found = values_.find(key(std::min(a, b), std::max(a, b)));
  return found == values_.end() ? nullptr : &found->second;
}

void AnnouncedCofactors::weigh(const std::vector<Position>& away, int step) {
  for (const Position& e : away) {
    met_[at(e.first)] += step;
    met_[at(e.second)] += step;
  }
}

void AnnouncedCofactors::announce(const std::vector<Position>& positions,
                                  const std::vector<std::size_t>& part_ends,
                                  const Envelope<double, int>& inverse, OutsideCofactors& outside) {
  values_.clear();
  part_ends_ = part_ends;
  heavy_.assign(part_ends.size(), {});
  // resize keeps old counts, but every part's weighing is undone below, so met_ is back at zero
  // between parts.
  met_.resize(at(inverse.dim()) + 1, 0);
  std::vector<Position> batch, away;
  std::size_t begin = 0;
  for (std::size_t part = 0; part < part_ends.size(); ++part) {
    away.clear();
    for (std::size_t k = begin; k < part_ends[part]; ++k) {
      const Position& e = positions[k];
      if (inverse.element(e.first, e.second) == nullptr)
        away.emplace_back(std::min(e.first, e.second), std::max(e.first, e.second));
    }
    weigh(away, 1);
    std::vector<int>& heavy = heavy_[part];
    for (const Position& e : away) {
      // A position met by more than column_cheaper of this part's elements sends each element
      // touching it to a column, even when the other end is light: with 20 elements on position 7,
      // (3, 7) is not batched.
      const bool heavy_a = met_[at(e.first)] > column_cheaper;
      const bool heavy_b = met_[at(e.second)] > column_cheaper;
      if (!heavy_a && !heavy_b) batch.push_back(e);
      if (heavy_a && (heavy.empty() || heavy.back() != e.first)) heavy.push_back(e.first);
      if (heavy_b && (heavy.empty() || heavy.back() != e.second)) heavy.push_back(e.second);
    }
    weigh(away, -1);
    std::sort(heavy.begin(), heavy.end());
    heavy.erase(std::unique(heavy.begin(), heavy.end()), heavy.end());
    begin = part_ends[part];
  }
  // Duplicates across parts are dropped, so each recurrence runs once in the single pass.
  std::sort(batch.begin(), batch.end());
  batch.erase(std::unique(batch.begin(), batch.end()), batch.end());
  std::vector<double> values(batch.size());
  outside.recurrences(batch.data(), static_cast<int>(batch.size()), values.data());
  for (std::size_t k = 0; k < batch.size(); ++k)
    values_[key(batch[k].first, batch[k].second)] = values[k];
}

// met_ marks the part's heavy positions while its columns are chosen.
void AnnouncedCofactors::solve_ahead(const std::vector<Position>& positions, std::size_t part,
                                     OutsideCofactors& outside) {
  if (part >= heavy_.size()) return;
  const std::size_t begin = part == 0 ? 0 : part_ends_[part - 1];
  // Raising only this part's heavy positions above column_cheaper makes solve_heavy treat just
  // them as heavy; resetting to 0 afterwards restores empty counts.
  for (const int k : heavy_[part]) met_[at(k)] = column_cheaper + 1;
  solve_heavy(positions.data() + begin, positions.data() + part_ends_[part], outside);
  for (const int k : heavy_[part]) met_[at(k)] = 0;
}

void AnnouncedCofactors::solve_heavy(const Position* first, const Position* last,
                                     OutsideCofactors& outside) const {
  std::vector<int> heavy, next;
  const auto wanted = [&](int k) { return !outside.solved_ahead(k); };
  // A row of a band names its unknown once per element: most repeats are
  // dropped as they come, the rest by the sort below.
  const auto add_heavy = [&heavy](int k) {
    if (heavy.empty() || heavy.back() != k) heavy.push_back(k);
  };
  const std::size_t enough = 4 * kernels::panel;
  for (const Position* pair = first; pair != last; ++pair) {
    const int a = pair->first, b = pair->second;
    const bool heavy_a = met_[at(a)] > column_cheaper, heavy_b = met_[at(b)] > column_cheaper;
    if (heavy_a && wanted(a)) add_heavy(a);
    if (heavy_b && wanted(b)) add_heavy(b);
    // Partners of heavy positions are gathered, at most `enough` of them, to fill spare lanes of
    // the last panel.
    if (next.size() >= enough) continue;
    if (heavy_a && wanted(b) && std::find(next.begin(), next.end(), b) == next.end())
      next.push_back(b);
    if (heavy_b && wanted(a) && std::find(next.begin(), next.end(), a) == next.end())
      next.push_back(a);
  }
  if (heavy.empty()) return;
  std::sort(heavy.begin(), heavy.end());
  heavy.erase(std::unique(heavy.begin(), heavy.end()), heavy.end());
  // The heavy count rounds up to whole panels: 5 columns with a panel of 4 give 8 lanes, and up to
  // 3 unsolved partners fill the gap.
  const std::size_t lanes = (heavy.size() + kernels::panel - 1) / kernels::panel * kernels::panel;
  for (const int k : next) {
    if (heavy.size() >= lanes) break;
    if (std::find(heavy.begin(), heavy.end(), k) == heavy.end()) heavy.push_back(k);
  }
  outside.solve_ahead(heavy);
}

}  // namespace ZEF_kelo
