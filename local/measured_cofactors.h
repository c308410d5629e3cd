#pragma once

#include "numerics/lsq/adj_base.h"
#include "numerics/matrix/cov_mat.h"

namespace ZEF_kelo {
namespace local {

// The solvers answer for the decorrelated rows: row i of a correlated
// cluster is a combination of the cluster's rows up to i, and its cofactor
// q_bb(i, i) says nothing of observation i as it was measured. With C the
// cluster's covariance of unit weight and G its Cholesky factor (C = G G'),
// the cofactors of the adjusted observations as measured are G Q' G', Q' the
// solver's cofactors of the cluster's decorrelated rows.
//
// measured_q_bb gives, for each observation of one cluster, that cofactor
// relative to the observation's own variance: (G Q' G')(i, i) / C(i, i),
// which for an uncorrelated observation is its q_bb. Every statistic of the
// observation follows from it as from q_bb: the standard deviation of the
// adjusted value sigma sqrt(q) m0 / m0_apriori, the weight coefficient of
// the residual (1 - q) sigma^2 / m0_apriori^2.
//
// C and G are the cluster's (G as Adj::choldec leaves it; for a band of 0 it
// is not read), rows offset+1 .. offset+dim of the solver; q[0 .. dim-1]
// receives the values. A row with no term left of its diagonal in G is its
// own decorrelated row scaled, and keeps q_bb exactly; the others cost the
// cofactors of the pairs they combine, within the band.
void measured_q_bb(AdjBase<>& solver, const CovMat<>& C, const CovMat<>& G, int offset, double* q);
// The same, factorising C itself where its band needs G.
void measured_q_bb(AdjBase<>& solver, const CovMat<>& C, int offset, double* q);

}  // namespace local
}  // namespace ZEF_kelo
