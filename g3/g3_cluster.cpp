/*
 * Gives the global-model cluster a clone that makes no copy and throws the fixed cluster_clone
 * text.
 */
#include "g3/g3_cluster.h"

#include "g3/error_texts.h"

namespace ZEF_kelo {
namespace g3 {

// The owner parameter is unnamed because no copy is ever made for it.
std::unique_ptr<Cluster<Observation>> g3Cluster::clone(const ObservationData<Observation>*) const {
  throw Exception::string(error_text::cluster_clone);
}

}  // namespace g3
}  // namespace ZEF_kelo
