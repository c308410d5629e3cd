#include "local/local_revision.h"

namespace ZEF_kelo {
namespace local {

const LocalPoint* LocalRevision::find(const PointID& id) const {
  const auto found = points_.find(id);
  return found == points_.end() ? nullptr : &found->second;
}

bool LocalRevision::usable_xy(const PointID& id) const {
  const LocalPoint* p = find(id);
  return p != nullptr && p->active_xy() && p->test_xy();
}

bool LocalRevision::usable_z(const PointID& id) const {
  const LocalPoint* p = find(id);
  return p != nullptr && p->active_z() && p->test_z();
}

bool LocalRevision::angle(const Angle* obs) const {
  return obs->active() && usable_xy(obs->from()) && usable_xy(obs->bs()) && usable_xy(obs->fs());
}

bool LocalRevision::s_distance(const S_Distance* obs) const {
  return obs->active() && usable_xy(obs->from()) && usable_z(obs->from()) && usable_xy(obs->to()) &&
         usable_z(obs->to());
}

bool LocalRevision::z_angle(const Z_Angle* obs) const {
  if (!obs->active()) return false;
  for (const PointID& id : {obs->from(), obs->to()}) {
    const LocalPoint* p = find(id);
    if (p == nullptr || !p->test_xy() || !usable_z(id)) return false;
  }
  return true;
}

}  // namespace local
}  // namespace ZEF_kelo
