#pragma once

#include <iterator>
#include <list>
#include <set>
#include <vector>

#include "local/local_point.h"
#include "local/point_data.h"
#include "local/point_id.h"

namespace ZEF_kelo {
namespace local {

// The table entries of the points placed during a look ahead, as they were
// before it, given back when the look ends (an exception included).
class PlacedLog {
 public:
  PlacedLog(PointData& points, PointData& solved) : points_(points), solved_(solved) {}
  PlacedLog(const PlacedLog&) = delete;
  PlacedLog& operator=(const PlacedLog&) = delete;
  ~PlacedLog() {
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
      if (it->was_there)
        points_.at(it->id) = it->point;
      else
        points_.erase(it->id);
      solved_.erase(it->id);
    }
  }

  // Before the point is placed.
  void keep(const PointID& id) {
    const auto it = points_.find(id);
    kept_.push_back({id, it != points_.end(), it != points_.end() ? it->second : LocalPoint()});
  }
  // The points placed so far, where they are now.
  PointData placed() const {
    PointData result;
    for (const Kept& k : kept_) result.emplace(k.id, points_.at(k.id));
    return result;
  }

 private:
  struct Kept {
    PointID id;
    bool was_there;
    LocalPoint point;
  };
  PointData& points_;
  PointData& solved_;
  std::vector<Kept> kept_;
};

// The missing points a look ahead took out of the search's list, each with
// the place it held, and the marks it set or answered: given back in reverse
// order when the look ends (an exception included). The list and the marks
// are then as they were, order included, and a look costs what it changed,
// not the length of the list.
class MissingLog {
 public:
  MissingLog(std::list<PointID>& missing, std::set<PointID>& marked)
      : missing_(missing), marked_(marked) {}
  MissingLog(const MissingLog&) = delete;
  MissingLog& operator=(const MissingLog&) = delete;
  ~MissingLog() {
    for (auto it = marks_.rbegin(); it != marks_.rend(); ++it) {
      if (it->set)
        marked_.erase(it->id);
      else
        marked_.insert(it->id);
    }
    // Each node goes back before the one that followed it when it was taken:
    // in reverse order, that one is back in the list already.
    for (auto it = dropped_.rbegin(); it != dropped_.rend(); ++it)
      missing_.splice(it->next, taken_, it->node);
  }

  // Takes the point out of the list (kept, not freed); the one after it.
  std::list<PointID>::iterator drop(std::list<PointID>::iterator point) {
    const auto next = std::next(point);
    taken_.splice(taken_.end(), missing_, point);
    dropped_.push_back({point, next});
    return next;
  }
  // After the point's mark was set (`set`) or answered.
  void marked(const PointID& id, bool set) { marks_.push_back({id, set}); }

 private:
  struct Dropped {
    std::list<PointID>::iterator node, next;
  };
  struct Mark {
    PointID id;
    bool set;
  };
  std::list<PointID>& missing_;
  std::set<PointID>& marked_;
  std::list<PointID> taken_;  // the nodes taken, until they go back
  std::vector<Dropped> dropped_;
  std::vector<Mark> marks_;
};

}  // namespace local
}  // namespace ZEF_kelo
