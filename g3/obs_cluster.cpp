/*
 * Writes an obs element: its Distance observations with from, to and value, then the covariance's
 * dimension, band width and upper band.
 */
#include "g3/obs_cluster.h"

namespace ZEF_kelo {
namespace g3 {

void ObsCluster::write_xml(std::ostream& out) const {
  out << "\n<obs>\n";
  for (const auto& obs : observation_list)
    if (const auto* d = dynamic_cast<const Distance*>(obs.get()))
      out << "<distance>\n  "
          << " <from>" << d->from << "</from>"
          << " <to>" << d->to << "</to>"
          << " <val>" << d->obs() << "</val>\n"
          << "   </distance>\n";
  const int n = covariance_matrix.dim(), w = covariance_matrix.bandWidth();
  out << "\n<cov> <dim>" << n << "</dim> <band>" << w << "</band>\n";
  // Row i holds columns i to i+w within n: n=3, w=1 writes (1,1) (1,2), then (2,2) (2,3), then
  // (3,3).
  for (int i = 1; i <= n; ++i) {
    for (int j = i; j <= i + w && j <= n; ++j)
      out << "<flt>" << covariance_matrix(i, j) << "</flt> ";
    out << "\n";
  }
  out << "</cov>\n</obs>\n";
}

}  // namespace g3
}  // namespace ZEF_kelo
