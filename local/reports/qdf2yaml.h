#pragma once

#include <ostream>

#include "local/clusters.h"
#include "local/local_network.h"
#include "local/observation.h"
#include "local/qdf_parser.h"
#include "numerics/matrix/cov_mat.h"
#include "numerics/text/stream_text.h"

namespace ZEF_kelo {
namespace local {

// Writes what an input document holds, as its reader has read it, in YAML:
// description, defaults, points and observation clusters with their
// covariance matrices. The defaults of points-observations come from the
// reader (the network does not keep them), everything else from its network;
// y values and their covariances in the document's own frame, also while
// the network holds them mirrored.
//
// Identifiers and free texts are single-quoted scalars, so that no
// identifier reads back as a number, a boolean, a comment or a mapping, and
// double-quoted with escapes where they hold a character that would end
// the scalar or that YAML refuses (yaml_scalar); a description holding one
// is written so too, on one line, instead of as a folded block;
// the defaults are written with every digit that tells their value apart.
// From the points on, numbers are in fixed notation with 5 decimals
// (distances and their standard deviations with 10), which the writer
// leaves set on the stream. The text reaches the stream in large pieces:
// whole when run() returns; after the steps alone, at flush() or when the
// writer ends.
class Qdf2yaml {
 public:
  // Both are borrowed and must outlive the writer.
  Qdf2yaml(QDFparser& parser, std::ostream& out);

  void run();

  void description();
  void defaults();
  void points();
  void observations();

  void stand_point(const StandPoint* cluster);
  void height_differences(const HeightDifferences* cluster);
  void vectors(const Vectors* cluster);
  void coordinates(const Coordinates* cluster);
  void stand_point_obs(const Observation* observation);
  void cov_mat(const CovMat<>& cov, int indent);

  void flush() { out_.flush(); }

 private:
  QDFparser& parser_;
  LocalNetwork& network_;
  StreamText out_;
};

}  // namespace local
}  // namespace ZEF_kelo
