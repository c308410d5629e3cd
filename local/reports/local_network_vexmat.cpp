#include "local/reports/local_network_vexmat.h"

#include <algorithm>
#include <iomanip>
#include <ios>
#include <string>
#include <vector>

#include "local/clusters.h"
#include "local/reports/point_summary.h"
#include "numerics/core/version.h"
#include "numerics/text/single_quoted.h"

namespace ZEF_kelo {

using local::LocalNetwork;
using local::LocalPoint;

namespace {

// The script's own refusal of a bearing between two points in one place,
// where the datum condition would divide by their squared distance.
constexpr const char* coincident_bearing_points =
    "the fixed and the constrained point coincide: no bearing between them";

// fixed(w): fixed notation, 6 decimals, right-aligned in w characters.
struct Fixed {
  double value;
  int width;
};
std::ostream& operator<<(std::ostream& out, const Fixed& f) {
  out.setf(std::ios::fixed, std::ios::floatfield);
  out.precision(6);
  return out << std::setw(f.width) << f.value;
}

// A coordinate that may be missing: the value as fixed(w), or a
// right-aligned integer 0 in the same width.
struct Coordinate {
  bool given;
  double value;
  int width;
};
std::ostream& operator<<(std::ostream& out, const Coordinate& c) {
  if (!c.given) return out << std::setw(c.width) << 0;
  return out << Fixed{c.value, c.width};
}

// sci(w): scientific notation, 7 decimals, right-aligned in w characters.
struct Sci {
  double value;
  int width;
};
std::ostream& operator<<(std::ostream& out, const Sci& s) {
  out.setf(std::ios::scientific, std::ios::floatfield);
  out.precision(7);
  return out << std::setw(s.width) << s.value;
}

void comment_block(std::ostream& out, const std::vector<const char*>& lines) {
  for (const char* line : lines) out << line << '\n';
  out << '\n';
}

}  // namespace

void LocalNetworkVexmat::write(std::ostream& out) const {
  LocalNetwork& net = *network_;

  out << "% kelo-local adjustment results for ZEF Vexmat (.m script)\n"
      << "%\n"
      << "% version    1.02\n"
      << "% kelo-local " << ZEF_kelo_version() << '\n'
      << "%\n"
      << "% http://www.zef-kelo.org/software/vexmat/\n"
      << "% http://www.zef-kelo.org/software/kelo/\n"
      << "%\n\n\n"
      << "% General adjustment parameters\n"
      << "%\n\n";

  const local::PointSummary summary(net.points);
  const local::PointClassCounts &adjusted = summary.adjusted, &constrained = summary.constrained,
                                &fixed = summary.fixed;

  const int unknowns = net.sum_unknowns();
  out << "unknowns        = " << unknowns << ";\n"
      << "observations    = " << net.sum_observations() << ";\n\n"
      << "adjusted_xyz    = " << adjusted.xyz << ";\n"
      << "adjusted_xy     = " << adjusted.xy << ";\n"
      << "adjusted_z      = " << adjusted.z << ";\n"
      << "constrained_xyz = " << constrained.xyz << ";\n"
      << "constrained_xy  = " << constrained.xy << ";\n"
      << "constrained_z   = " << constrained.z << ";\n"
      << "fixed_xyz       = " << fixed.xyz << ";\n"
      << "fixed_xy        = " << fixed.xy << ";\n"
      << "fixed_z         = " << fixed.z << ";\n\n";
  const int defect = net.null_space();
  out << "network_defect  = " << defect << ";\n\n";
  // m_0_aposteriori holds the a posteriori value whichever is used;
  // m_0_used the one that the covariances below are scaled with.
  const double m0 = net.m_0();
  out << "m_0_apriori     = " << net.apriori_m_0() << ";\n"
      << "m_0_aposteriori = " << net.m_0_aposteriori_value() << ";\n"
      << "m_0_used        = " << m0 << ";\n"
      << "sum_of_squares  = " << net.trans_VWV() << ";\n\n\n";

  comment_block(out, {"% Fixed points' ids are stored in a cell array of the size n x 1", "%",
                      "% Corresponding coordinates are stored in the matrix FixedXYZ, where",
                      "% first two columns indicate if xy and/or z are available (1 or 0),",
                      "% the following three columns contain x, y and z (or zeros if not",
                      "% available)", "%"});
  out << "FixedPoints = {\n";
  for (const auto& [id, p] : net.points)
    if (p.fixed_xy() || p.fixed_z()) out << "   " << single_quoted(id.str()) << '\n';
  out << "};\n\n";
  out << "FixedXYZ = [\n";
  for (const auto& [id, p] : net.points) {
    if (!p.fixed_xy() && !p.fixed_z()) continue;
    out << "   " << (p.fixed_xy() ? 1 : 0) << ' ' << (p.fixed_z() ? 1 : 0) << "   "
        << Fixed{p.fixed_xy() ? p.x() : 0.0, 14} << "  " << Fixed{p.fixed_xy() ? p.y() : 0.0, 14}
        << ' ' << Fixed{p.fixed_z() ? p.z() : 0.0, 12} << '\n';
  }
  out << "];\n\n";

  comment_block(out, {"%  Adjustment information is stored in the following matrix objects", "%",
                      "%  Points       points' ids (cell array of the size n x 1)",
                      "%  Indexes      indexes of adjusted coordinates",
                      "%  Constrained  indexes of constrained coordinates (a subset of Indexes)",
                      "%  XYZ_0        approximate coordinates (zero if not available)",
                      "%  XYZ          ajusted coordinates (zero if not available)",
                      "%  C_xx         covariance matrix of adjusted coordinates",
                      "%  A            project equation matrix, Ax = b",
                      "%  b            rhs of ptoject equations",
                      "%  C_ll         covatiance matrix of observations",
                      "%  P            weight matrix, P = inv(C_ll)",
                      "%  H            matrix of constraints equations (Vexmat solution)",
                      "%  xyzdiff_mm   size of vector of differences between coordinates",
                      "%               from Kelo and Vexmat adjustments (if available)", "%"});
  auto listed = [](const LocalPoint& p) { return p.free_xy() || p.free_z(); };
  out << "Points = {\n";
  for (const auto& [id, p] : net.points)
    if (listed(p)) out << "   " << single_quoted(id.str()) << '\n';
  out << "};\n\n";

  std::vector<int> index_list(1, 0);  // entries from 1; entry 0 unused
  out << "Indexes = [\n";
  for (const auto& entry : net.points) {
    const LocalPoint& p = entry.second;
    if (!listed(p)) continue;
    const int ix = p.free_xy() ? p.index_x() : 0, iy = p.free_xy() ? p.index_y() : 0;
    const int iz = p.free_z() ? p.index_z() : 0;
    out << "   " << std::setw(4) << ix << ' ' << std::setw(4) << iy << ' ' << std::setw(4) << iz
        << '\n';
    for (const int i : {ix, iy, iz})
      if (i != 0) index_list.push_back(i);
  }
  out << "];\n\n";
  const int n = static_cast<int>(index_list.size()) - 1;

  bool constrained_xy = false, constrained_z = false;
  out << "Constrained = [\n";
  for (const auto& entry : net.points) {
    const LocalPoint& p = entry.second;
    if (!listed(p)) continue;
    constrained_xy = constrained_xy || p.constrained_xy();
    constrained_z = constrained_z || p.constrained_z();
    out << "   " << std::setw(4) << (p.constrained_xy() ? p.index_x() : 0) << ' ' << std::setw(4)
        << (p.constrained_xy() ? p.index_y() : 0) << ' ' << std::setw(4)
        << (p.constrained_z() ? p.index_z() : 0) << '\n';
  }
  out << "];\n\n";

  out << "XYZ_0 = [\n";
  for (const auto& entry : net.points) {
    const LocalPoint& p = entry.second;
    if (!listed(p)) continue;
    out << "   " << Coordinate{p.free_xy(), p.x_0(), 17} << "  "
        << Coordinate{p.free_xy(), p.y_0(), 17} << "  " << Coordinate{p.free_z(), p.z_0(), 12}
        << '\n';
  }
  out << "];\n\n";
  const Vec<>& c = net.solve();  // mm; cc for orientations
  const int s = net.y_sign() < 0 ? -1 : 1;
  out << "XYZ = [\n";
  for (const auto& entry : net.points) {
    const LocalPoint& p = entry.second;
    if (!listed(p)) continue;
    const bool xy = p.free_xy(), z = p.free_z();
    out << "   " << Coordinate{xy, xy ? p.x() + c(p.index_x()) / 1000 : 0, 17} << "  "
        << Coordinate{xy, xy ? (p.y() + c(p.index_y()) / 1000) * s : 0, 17} << "  "
        << Coordinate{z, z ? p.z() + c(p.index_z()) / 1000 : 0, 12} << '\n';
  }
  out << "];\n\n";

  out << "C_xx = [\n";
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      out << ' '
          << Sci{m0 * m0 *
                     net.qxx(index_list[static_cast<std::size_t>(i)],
                             index_list[static_cast<std::size_t>(j)]),
                 14};
      if (j % 5 == 0) out << " ...\n";
    }
    out << ";\n";
  }
  out << "];\n\n";

  const AdjInputData* data = net.getAdjInputData();
  if (data != nullptr) {
    out.precision(16);
    const SparseMatrix<>* A = data->mat();
    if (A != nullptr && A->check()) {
      out << "tmp = [   % project matrix nonzero elements (row, col, val)\n";
      for (int r = 1; r <= A->rows(); ++r) {
        const int* column = A->ibegin(r);
        for (const double* v = A->begin(r); v != A->end(r); ++v, ++column)
          out << "  " << r << ' ' << *column << ' ' << *v << '\n';
      }
      out << "];\n\nA = sparse(tmp(:,1), tmp(:,2), tmp(:,3));\nclear tmp\n\n";
    }
  }
  if (data == nullptr || net.algorithm() != "envelope") {
    out << "error('full adjustment output is available only for ''envelope'' algorithm')\n";
    return;
  }

  if (const BlockDiagonal<>* C = data->cov()) {
    out << "tmp = [\n";
    int offset = 0;
    for (int block = 1; block <= C->blocks(); ++block) {
      const int d = C->dim(block), w = C->width(block);
      const double* value = C->begin(block);
      for (int i = 1; i <= d; ++i)
        for (int j = i; j <= std::min(d, i + w); ++j, ++value) {
          out << offset + i << ' ' << offset + j << ' ' << *value << '\n';
          if (i != j) out << offset + j << ' ' << offset + i << ' ' << *value << '\n';
        }
      offset += d;
    }
    out << "];\n\nC_ll = sparse(tmp(:,1), tmp(:,2), tmp(:,3));\nclear tmp\n\n";
  }
  const Vec<>& b = data->rhs();
  if (b.dim() != 0) {
    out << "b = [\n";
    for (int i = 1; i <= b.dim(); ++i) out << b(i) << '\n';
    out << "];\n\n";
  }
  out << "P = inv(C_ll);           % weight matrix\n";

  if (defect != 0 && (constrained_xy || constrained_z)) {
    const int rx = 1, ry = 2;
    const int rz = constrained_xy ? ry + 1 : 1;
    const int h_rows = constrained_xy ? (constrained_z ? 4 : 3) : 1;
    const int h = h_rows;
    out << "tmp = [\n";
    for (const auto& entry : net.points) {
      const LocalPoint& p = entry.second;
      if (p.constrained_xy())
        out << rx << ' ' << p.index_x() << ' ' << 1 << '\n'
            << h << ' ' << p.index_x() << ' ' << -p.y_0() << '\n'
            << ry << ' ' << p.index_y() << ' ' << 1 << '\n'
            << h << ' ' << p.index_y() << ' ' << p.x_0() << '\n';
      if (p.constrained_z()) out << rz << ' ' << p.index_z() << ' ' << 1 << '\n';
    }
    out << "];\n\nH_rows = " << h_rows << ";\n\n"
        << "H = sparse(tmp(:,1), tmp(:,2), tmp(:,3), H_rows, unknowns);\nclear tmp;\n\n";

    // A plane free network with one fixed point and one constrained point:
    // the datum is the bearing between them.
    const LocalPoint *F = nullptr, *Cp = nullptr;
    int fixed_count = 0, constrained_count = 0;
    for (const auto& entry : net.points) {
      if (entry.second.fixed_xy() && ++fixed_count == 1) F = &entry.second;
      if (entry.second.constrained_xy() && ++constrained_count == 1) Cp = &entry.second;
    }
    if (fixed_count == 1 && constrained_count == 1 && !constrained_z) {
      out << "\n% We have to handle the special case of a free network with one fixed\n"
          << "% bearing, i.e. the bearing from a fixed point to a constrained point\n\n"
          << "H_rows = H_rows - 2;     % reduce 3 xy equations to 1\n"
          << "H(1:2,:) = [];\n"
          << "H(1,:) = zeros(1,unknowns);\n\n";
      const double dx = Cp->x() - F->x(), dy = Cp->y() - F->y();
      const double d2 = dx * dx + dy * dy;
      if (d2 > 0)
        out << "H(1," << Cp->index_x() << ") = " << -dy / d2 << ";\n"
            << "H(1," << Cp->index_y() << ") = " << dx / d2 << ";\n\n";
      else
        out << "error(" << single_quoted(coincident_bearing_points) << ")\n\n";
    }
    out << "if sprank(H) < H_rows\n"
        << "    error('rank H is less than H_rows, cannot solve normal equations')\n"
        << "end   % should be endif in Vexmat\n\n"
        << "Z = zeros(H_rows, H_rows);\n"
        << "z = zeros(H_rows, 1);\n"
        << "N = [A'*P*A H'; H Z];    % normal equations (free network)\n"
        << "n = [A'*P*b ; z];\n"
        << "x = inv(N)*n;            % unknowns and Lagrange multipliers\n"
        << "x = x(1:unknowns);       % reduction to vector of unknowns\n\n";
  } else {
    out << "N = A'*P*A;              % normal equations (fixed network)\n"
        << "n = A'*P*b;              % absolute terms\n"
        << "x = inv(N)*n;            % vector of adjusted unknowns\n\n";
  }

  out << "% Check adjustment results from tarvol vs. vexmat\n\n"
      << "tmp = [\n";
  for (int i = 1; i <= c.dim(); ++i)
    out << "  " << c(i) << "  " << (net.unknown_type(i) == 'R' ? 0 : 1) << '\n';
  out << "];\n\n"
      << "tmp = (tmp(:,1) - x).*tmp(:,2)*1000;\n"
      << "xyzdiff_mm = norm(tmp); clear tmp;\n\n"
      << "if xyzdiff_mm > 1e-3\n"
      << "    error('xyzdiff_mm > 1e-3')\n"
      << "end\n\n"
      << "% Example: Reliability matrix R\n"
      << "% R = eye(observations) - A*inv(A'*P*A)*A'*P;\n"
      << "% surf(R);\n\n";
}

}  // namespace ZEF_kelo
