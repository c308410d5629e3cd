/*
 * Builds g3 points and observations on the heap with their fields set, and groups observations
 * into a cluster that a model takes over. Each builder returns a unique_ptr, so ownership moves
 * into the list that add_cluster receives. add_cluster adds up the observations' dimensions and
 * sizes a covariance matrix of band 0 to that total. It sets every element to the one variance and
 * calls update. It then hands the cluster to model.obs.clusters and returns a raw pointer that
 * stays valid only while the model holds the cluster.
 */
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "g3/model.h"
#include "g3/obs_cluster.h"
#include "g3/observation.h"

// Small builders of g3 models for the tests.
namespace ZEF_kelo {
namespace g3_test {

// Builds a vector observation whose components are set with set_dxyz.
inline std::unique_ptr<g3::Vector> vector(const std::string& from, const std::string& to, double dx,
                                          double dy, double dz) {
  auto v = std::make_unique<g3::Vector>();
  v->from = from, v->to = to;
  v->set_dxyz(dx, dy, dz);
  return v;
}

// Builds a point with its geocentric position set.
inline std::unique_ptr<g3::XYZ> xyz(const std::string& id, double x, double y, double z) {
  auto p = std::make_unique<g3::XYZ>();
  p->id = id;
  p->set_xyz(x, y, z);
  return p;
}

// A scalar kind between two points.
template <class T>
std::unique_ptr<T> from_to(const std::string& from, const std::string& to, double value) {
  // T needs from, to and set(double), as the scalar kinds built here have.
  auto o = std::make_unique<T>();
  o->from = from, o->to = to;
  o->set(value);
  return o;
}

inline std::unique_ptr<g3::Height> height(const std::string& id, double value) {
  auto h = std::make_unique<g3::Height>();
  h->id = id;
  h->set(value);
  return h;
}

inline std::unique_ptr<g3::Angle> angle(const std::string& from, const std::string& left,
                                        const std::string& right, double value) {
  auto a = std::make_unique<g3::Angle>();
  a->from = from, a->left = left, a->right = right;
  a->set(value);
  return a;
}

// One cluster of the observations given, uncorrelated, every component with
// the same variance; the model owns it. Returns it, borrowed.
inline g3::ObsCluster* add_cluster(g3::Model& model,
                                   std::vector<std::unique_ptr<g3::Observation>> list,
                                   double variance) {
  // The cluster is built with the model's observation container.
  auto c = std::make_unique<g3::ObsCluster>(&model.obs);
  // A vector adds 3 and a distance adds 1, so a vector and a distance give a dim of 4.
  int dim = 0;
  for (auto& o : list) {
    dim += o->dimension();
    c->observation_list.push_back(std::move(o));
  }
  // The band is 0 here, so only the diagonal is held, and no correlations can be set.
  c->covariance_matrix.reset(dim, 0);
  c->covariance_matrix.set_all(variance);
  c->update();
  // The pointer is taken before the move, because c is empty afterwards.
  g3::ObsCluster* held = c.get();
  model.obs.clusters.push_back(std::move(c));
  return held;
}

// The variance comes before the pack, because a parameter pack is deduced only in last place.
template <class... Obs>
g3::ObsCluster* add_cluster(g3::Model& model, double variance, std::unique_ptr<Obs>... obs) {
  std::vector<std::unique_ptr<g3::Observation>> list;
  (list.push_back(std::move(obs)), ...);
  return add_cluster(model, std::move(list), variance);
}

}  // namespace g3_test
}  // namespace ZEF_kelo
