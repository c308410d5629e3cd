#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "local/approx/intersection/region_misfit.h"
#include "local/point_data.h"

namespace ZEF_kelo {
namespace local {

// The fits a search has settled (RegionAdjustment::settle), by everything
// such a fit reads: its start, and each observation with its standard
// deviation and the positions of its ends. A search meets the same fit
// many times over: the looks of a joint decision, the nested searches of
// an insertion and the later passes over the same table settle
// arrangements that another has already settled against the same table. A
// fit with the same key ends where the first did, and is not run again.
// An entry names its observations by address as well as by what they
// read, so it is found again only where the observation at that address
// reads the same. One search owns it (the searches nested in it and its
// later passes share it); it holds at most `most_bytes`, and fits beyond
// that are run each time.
class SettledFits {
 public:
  // Where a fit ended: the adjustment's state after settle().
  struct Fit {
    bool settled = false;
    PointData region;
    std::vector<double> orientations;
    double sum_of_squares = 0;
    double falling_share = 0;
    bool determined = false;
    bool collapsed = false;
    // Set only by a fit that ran to its end (not one that collapsed or
    // could not form its equations).
    std::optional<RegionMisfit> worst;
  };
  static constexpr std::size_t most_bytes = std::size_t{64} << 20;

  const Fit* find(const std::string& key) const {
    const auto it = fits_.find(key);
    return it != fits_.end() ? &it->second : nullptr;
  }
  std::size_t size() const { return fits_.size(); }
  void keep(std::string key, Fit fit) {
    // A rough count of what an entry holds: its key, its points (a map
    // node each) and its orientations.
    const std::size_t bytes =
        key.size() + 96 * fit.region.size() + sizeof(double) * fit.orientations.size();
    if (bytes_ + bytes > most_bytes) return;
    if (fits_.emplace(std::move(key), std::move(fit)).second) bytes_ += bytes;
  }

 private:
  std::unordered_map<std::string, Fit> fits_;
  std::size_t bytes_ = 0;
};

}  // namespace local
}  // namespace ZEF_kelo
