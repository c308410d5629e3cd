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

// Whether observation i (1 .. C.dim()) of the cluster is correlated with
// another of it: a covariance other than zero in its row of C.
bool correlated_in_cluster(const CovMat<>& C, int i);

// The decrease of the weighted sum of squares when observation i of the
// cluster (1 .. dim) is left out and the rest keep their covariance:
// (P v)_i^2 / (P Q_vv P)_ii, with P = C^-1 the cluster's weight matrix, v its
// residuals as measured (v[0 .. dim-1]) and Q_vv their cofactors. With
// u = G^-1 e_i and v' = G^-1 v the decorrelated residuals, (P v)_i = u'v' and
// (P Q_vv P)_ii = u'u - u'Q'u. u is zero above row i and wherever the factor
// ties no row to i, so only the rows correlated with i, directly or through
// others, cost cofactors. Not a number where no decrease can be told: the
// rest leave an unknown undetermined without the observation ((P Q_vv P)_ii
// at rounding level beside P_ii = u'u).
double decrease_in_cluster(AdjBase<>& solver, const CovMat<>& G, int offset, const double* v,
                           int i);

}  // namespace local
}  // namespace ZEF_kelo
