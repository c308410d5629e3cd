#pragma once

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "numerics/model/observation_data.h"

namespace ZEF_kelo {

// Whether the points that a model's active observations name hang together:
// two points are joined when one observation names both, or when
// correlated observations of one cluster (a covariance other than zero
// between their components) name them. A point is one node whatever its
// unknowns (its coordinates, a stand point's orientation), and a known point
// joins like any other: points hung on one known point are tied together.
// False exactly when the points fall into groups with no observation between
// them; true when no observation is active.
//
// `names(const Obs&, std::vector<Key>&)` appends the points an observation
// names; Key needs == and std::hash.
template <class Key, class Obs, class Names>
bool observations_join_points(const ObservationData<Obs>& data, Names names) {
  std::unordered_map<Key, std::size_t> node_of;
  std::vector<std::size_t> parent;
  const auto node = [&](const Key& key) {
    const auto found = node_of.emplace(key, parent.size());
    if (found.second) parent.push_back(parent.size());
    return found.first->second;
  };
  const auto root = [&](std::size_t n) {
    while (parent[n] != n) n = parent[n] = parent[parent[n]];
    return n;
  };
  const auto join = [&](std::size_t a, std::size_t b) { parent[root(a)] = root(b); };

  constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::vector<Key> keys;
  // Per active component: the node of its observation's first point.
  std::vector<std::size_t> row_node;
  for (const auto& cluster : data.clusters) {
    if (cluster->activeObs() == 0) continue;
    row_node.clear();
    for (const auto& obs : cluster->observation_list) {
      if (!obs->active()) continue;
      keys.clear();
      names(*obs, keys);
      const std::size_t first = keys.empty() ? none : node(keys.front());
      for (std::size_t k = 1; k < keys.size(); ++k) join(node(keys[k]), first);
      row_node.insert(row_node.end(), static_cast<std::size_t>(obs->dimension()), first);
    }
    const auto C = cluster->activeCov();
    const int rows = std::min(C.dim(), static_cast<int>(row_node.size()));
    for (int r = 1; r <= rows; ++r)
      for (int s = r + 1; s <= rows && s <= r + C.bandWidth(); ++s) {
        const std::size_t a = row_node[static_cast<std::size_t>(r - 1)];
        const std::size_t b = row_node[static_cast<std::size_t>(s - 1)];
        if (C(r, s) != 0 && a != none && b != none) join(a, b);
      }
  }
  std::size_t groups = 0;
  for (std::size_t n = 0; n < parent.size(); ++n)
    if (root(n) == n) ++groups;
  return groups <= 1;
}

}  // namespace ZEF_kelo
