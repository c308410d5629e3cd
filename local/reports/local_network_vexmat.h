#pragma once

#include <ostream>

#include "local/local_network.h"

namespace ZEF_kelo {

// Writes the data and results of one local adjustment as a script for the
// matrix program Vexmat (a ".m" file): counts, fixed points, the adjusted
// points with the numbers of their unknowns, approximate and adjusted
// coordinates and their covariance. For the envelope solver it adds the
// project equations, the covariance and weights of the observations and,
// for a free network, the datum conditions; the script then solves the
// adjustment again and stops with an error when it differs from the
// library's. The network runs whatever stage it still lacks.
//
// Identifiers are Vexmat texts (single quotes doubled). The stream keeps
// the notation and precision set last.
class LocalNetworkVexmat {
 public:
  // The network is borrowed and must outlive the writer.
  explicit LocalNetworkVexmat(local::LocalNetwork* network) : network_(network) {}

  void write(std::ostream& out) const;

 private:
  local::LocalNetwork* network_;
};

}  // namespace ZEF_kelo
