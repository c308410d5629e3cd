#pragma once

namespace ZEF_kelo {
namespace g3 {
// The fixed English error texts of the global model, used by the code that
// throws them and by the tests that expect them.
namespace error_text {

inline constexpr char cluster_clone[] = "g3Cluster::clone() not implemented";
inline constexpr char no_parameters[] = "No parameters and/or observations";
// Coordinates need the model's ellipsoid, covariances its solution.
inline constexpr char point_without_model[] = "g3::Point: the point belongs to no model";
inline constexpr char observation_without_cluster[] =
    "g3::Observation: the observation is not held by its cluster";
inline constexpr char no_such_component[] = "g3::Observation: no such component";
inline constexpr char bad_apriori_sd[] =
    "g3::Model: the a priori standard deviation must be positive and finite";

}  // namespace error_text
}  // namespace g3
}  // namespace ZEF_kelo
