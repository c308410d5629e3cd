#include "local/approx/driver/acord_intersection.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "local/approx/acord2.h"
#include "local/clusters.h"
#include "local/observation_kinds.h"

namespace ZEF_kelo {
namespace local {

namespace {

// Appends a temporary cluster to the observation data and takes it off again
// when it goes out of scope, whether the search ends normally or by an
// exception: a cluster left behind would enter the adjustment.
class TemporaryCluster {
 public:
  TemporaryCluster(ObservationData<Observation>& data, std::unique_ptr<StandPoint> cluster)
      : data_(data), cluster_(cluster.get()) {
    data_.clusters.push_back(std::move(cluster));
  }
  TemporaryCluster(const TemporaryCluster&) = delete;
  TemporaryCluster& operator=(const TemporaryCluster&) = delete;
  ~TemporaryCluster() {
    auto& clusters = data_.clusters;
    clusters.erase(std::remove_if(clusters.begin(), clusters.end(),
                                  [this](const auto& c) { return c.get() == cluster_; }),
                   clusters.end());
  }

 private:
  ObservationData<Observation>& data_;
  const Cluster<Observation>* cluster_;
};

// A stand point whose orientation turns azimuths into bearings of the local
// frame, with the horizontal distances that slope distances and zenith
// angles of the same stand point give.
std::unique_ptr<StandPoint> derived_observations(ObservationData<Observation>& data,
                                                 PointData& points) {
  auto sp = std::make_unique<StandPoint>(&data);
  sp->set_orientation(points.xNorthAngle());
  auto add = [&](std::unique_ptr<Observation> obs) {
    sp->observation_list.push_back(std::move(obs));
  };

  for (const auto& cluster : data.clusters) {
    const bool stand_point = dynamic_cast<const StandPoint*>(cluster.get()) != nullptr;
    for (const auto& obs : cluster->observation_list) {
      if (dynamic_cast<const Azimuth*>(obs.get())) {
        add(std::make_unique<Direction>(obs->from(), obs->to(), obs->value()));
        continue;
      }
      if (!stand_point || !dynamic_cast<const S_Distance*>(obs.get())) continue;
      const double s = obs->value();
      for (const auto& z : cluster->observation_list) {
        if (!dynamic_cast<const Z_Angle*>(z.get()) || z->from() != obs->from() ||
            z->to() != obs->to())
          continue;
        const double horizontal = s * std::abs(std::sin(z->value()));
        if (horizontal > 0) add(std::make_unique<Distance>(obs->from(), obs->to(), horizontal));
        const LocalPoint& p = points[obs->from()];
        const LocalPoint& q = points[obs->to()];
        if (p.test_z() && q.test_z()) {
          const double dz = q.z() - p.z();
          if (s * s > dz * dz)
            add(std::make_unique<Distance>(obs->from(), obs->to(), std::sqrt(s * s - dz * dz)));
        }
      }
    }
  }
  sp->update();
  return sp;
}

}  // namespace

AcordIntersection::AcordIntersection(Acord2* driver)
    : AcordAlgorithm(driver), search_(points_, observations_) {}

void AcordIntersection::prepare() {
  if (prepared_) return;
  completed_ = acord_->missing_xy().empty();
  prepared_ = true;
}

void AcordIntersection::search_with_derived_observations() {
  std::unique_ptr<StandPoint> derived = derived_observations(observations_, points_);
  std::set<PointID> observed_anew;
  for (const auto& obs : derived->observation_list) {
    observed_anew.insert(obs->from());
    observed_anew.insert(obs->to());
  }
  const TemporaryCluster temporary(observations_, std::move(derived));
  ApproximateCoordinates search(points_, observations_);
  // What the first pass could not tell apart, a flatter crossing does not
  // tell apart either: only the derived observations may.
  search.carry_refused_choices(search_, observed_anew);
  // Flatter crossings than the first pass took: the derived observations
  // are all that is left to place the points.
  search.set_own_small_angle_limit(search.own_small_angle_limit() / 1.5);
  search.add_joint_trials(search_.joint_trials());
  search.share_settled_fits(search_);
  search.share_nested_systems(search_);
  search.calculation();
  search_.add_joint_trials(search.joint_trials());
  acord_->add_refused_regions(search.refusals());
  acord_->add_weighed(search.weighed());
}

void AcordIntersection::execute() {
  if (!prepared_) prepare();
  if (completed_) return;
  search_.calculation();
  acord_->add_refused_regions(search_.refusals());
  acord_->add_weighed(search_.weighed());
  for (int pass = 0; pass < 2; ++pass) {
    acord_->update_missing_xy();
    if (acord_->missing_xy().empty()) {
      completed_ = true;
      return;
    }
    search_with_derived_observations();
  }
  // The points that the last pass found leave the missing set now, so that
  // the driver counts them in this cycle.
  acord_->update_missing_xy();
  if (acord_->missing_xy().empty()) completed_ = true;
}

}  // namespace local
}  // namespace ZEF_kelo
