#pragma once

namespace ZEF_kelo {
namespace g3 {
// The fixed English error texts of the global model, used by the code that
// throws them and by the tests that expect them.
namespace error_text {

inline constexpr char cluster_clone[] = "g3Cluster::clone() not implemented";

}  // namespace error_text
}  // namespace g3
}  // namespace ZEF_kelo
