#pragma once

namespace ZEF_kelo {

class BaseVisitor;

// Generic observation of the global model: the cluster that holds it, its
// position in that cluster and whether it takes part in the adjustment.
// ClusterT numbers its members in Cluster::update, hence the friendship.
template <class ClusterT, class Cov, class Index>
class Observation {
 public:
  using cluster_type = ClusterT;
  using covariance_type = Cov;
  using index_type = Index;

  Observation() = default;
  Observation(const Observation&) = default;
  Observation& operator=(const Observation&) = default;
  virtual ~Observation() = default;

  virtual int dimension() const = 0;  // number of scalar components
  virtual void accept(BaseVisitor* visitor) = 0;

  bool active() const { return active_; }
  bool set_active(bool active) { return active_ = active; }

  // Null until the holding cluster's update(); the cluster owns this
  // observation, never the other way round.
  ClusterT* ptr_cluster() { return cluster_; }
  const ClusterT* ptr_cluster() const { return cluster_; }
  // Position in the cluster's observation list, from 0.
  Index index() const { return index_; }

 private:
  friend ClusterT;

  ClusterT* cluster_ = nullptr;
  Index index_ = 0;
  bool active_ = true;
};

}  // namespace ZEF_kelo
