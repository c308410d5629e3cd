#pragma once

#include <memory>
#include <vector>

#include "g3/model.h"
#include "g3/obs_cluster.h"
#include "g3/parameter.h"
#include "g3/point.h"
#include "numerics/matrix/cov_mat.h"

namespace ZEF_kelo {

// What the reader keeps between the events of g3-model elements. The
// default states of N, E and U belong to the reader: a g3-model element
// starts with those that earlier elements of the document left.
struct DataParser_g3 {
  // One factor per component of the cluster being read: the reader's cc per
  // arc second turns a standard deviation in arc seconds (an angle given in
  // degrees) into cc.
  std::vector<double> factors;
  std::unique_ptr<g3::Model> model;         // of the open g3-model element
  int model_line = 0;                       // where that element begins
  std::unique_ptr<g3::ObsCluster> cluster;  // of the open obs element
  std::vector<CovMat<>> blocks;             // pending covariance blocks, in document order
  // Pending heights of instrument and targets, metres; 0 until given.
  double from_dh = 0, to_dh = 0, left_dh = 0, right_dh = 0;

  g3::Point* point = nullptr;  // the model's, being read
  g3::Parameter status;        // the state that n, e, u take
  g3::Parameter default_n, default_e, default_u;
  double b_gon = 0, l_gon = 0;  // of the point being read
};

}  // namespace ZEF_kelo
