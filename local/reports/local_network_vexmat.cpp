/*
 * Writes one local adjustment as a Vexmat script. LocalNetworkVexmat::write calls the section
 * writers in a fixed order, and all of them share one StreamText, so each number takes the
 * notation and precision set last. general_parameters hands the defect and the m0 used to later
 * steps. adjusted_points hands on the listed unknowns' indexes and whether any xy or z is
 * constrained; these choose the size of C_xx and whether the free or the fixed network solution is
 * written. The script uses names that earlier sections define, such as unknowns, A, b, C_ll and H,
 * so the order of the sections cannot change.
 */
#include "local/reports/local_network_vexmat.h"

#include <algorithm>
#include <string>
#include <vector>

#include "local/clusters.h"
#include "local/reports/point_summary.h"
#include "numerics/core/version.h"
#include "numerics/text/single_quoted.h"
#include "numerics/text/stream_text.h"

namespace ZEF_kelo {

using local::LocalNetwork;
using local::LocalPoint;

namespace {

// The script's own refusal of a bearing between two points in one place,
// where the datum condition would divide by their squared distance.
constexpr const char* coincident_bearing_points =
    "the fixed and the constrained point coincide: no bearing between them";

// Fixed and scientific numbers set the stream's notation and precision as
// they are written, so that the stream keeps the notation set last.

// fixed(w): fixed notation, 6 decimals, right-aligned in w characters.
void fixed(StreamText& out, double value, int width) {
  out.fixed(6);
  out.padded(value, width);
}

// A coordinate that may be missing: the value as fixed(w), or a
// right-aligned integer 0 in the same width.
void coordinate(StreamText& out, bool given, double value, int width) {
  // A missing coordinate is written as the integer 0, without decimals, but in the same width, so
  // the columns still line up.
  if (given)
    fixed(out, value, width);
  else
    out.padded(0, width);
}

// sci(w): scientific notation, 7 decimals, right-aligned in w characters.
void sci(StreamText& out, double value, int width) {
  out.scientific(7);
  out.padded(value, width);
}

// Each line is written as given and then ends with a newline; one blank line closes the block.
// Every caller passes lines that already start with the script's comment sign %.
void comment_block(StreamText& out, const std::vector<const char*>& lines) {
  for (const char* line : lines) out << line << '\n';
  out << '\n';
}

// The same test filters Points, Indexes, Constrained, XYZ_0 and XYZ, so row k of each of these
// matrices belongs to the same point.
bool listed(const LocalPoint& p) { return p.free_xy() || p.free_z(); }

// The script's opening comment block, with the library version that ZEF_kelo_version() reports.
void heading(StreamText& out) {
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
}

// What the later sections need from general_parameters: the defect, with the constraint flags,
// chooses between the free and the fixed network solution in write, and m0 scales C_xx.
struct GeneralParameters {
  int defect;
  double m0;  // the one that the covariances are scaled with
};

// The counts, the defect and the reference standard deviations.
GeneralParameters general_parameters(StreamText& out, LocalNetwork& net) {
  // The adjusted, constrained and fixed counts, each split into xyz, xy and z.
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
  // The same defect and m_0() that were just written, so the script's values and the choices made
  // from them agree.
  return {defect, m0};
}

// Two passes with the same filter write FixedPoints and FixedXYZ, so row k of FixedXYZ belongs to
// the k-th id. A point fixed only in z writes the row "0 1", then two zero coordinates and its
// height.
void fixed_points(StreamText& out, const LocalNetwork& net) {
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
    // Two flags, 1 or 0, tell whether xy and whether z are fixed; the coordinates that are not
    // fixed are written as 0.0.
    out << "   " << (p.fixed_xy() ? 1 : 0) << ' ' << (p.fixed_z() ? 1 : 0) << "   ";
    fixed(out, p.fixed_xy() ? p.x() : 0.0, 14);
    out << "  ";
    fixed(out, p.fixed_xy() ? p.y() : 0.0, 14);
    out << ' ';
    fixed(out, p.fixed_z() ? p.z() : 0.0, 12);
    out << '\n';
  }
  out << "];\n\n";
}

// The numbers of the listed points' unknowns and of those constrained.
struct ListedUnknowns {
  // The placeholder at position 0 lets indexes[k], for k from 1, be the k-th listed unknown, which
  // is how coordinate_covariances reads it. The size is therefore the count plus one.
  std::vector<int> indexes{0};  // entries from 1; entry 0 unused
  // These are set when any listed point has a constrained xy or z. They decide whether the free
  // network solution is written, and how many rows H has.
  bool constrained_xy = false, constrained_z = false;
};

// One matrix row of three integers, each right-aligned in 4 characters; 0 stands for a coordinate
// that has no index.
void three_indexes(StreamText& out, int a, int b, int c) {
  out << "   ";
  out.padded(a, 4) << ' ';
  out.padded(b, 4) << ' ';
  out.padded(c, 4) << '\n';
}

// Points, Indexes and Constrained of the adjusted points.
ListedUnknowns adjusted_points(StreamText& out, const LocalNetwork& net) {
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
  out << "Points = {\n";
  for (const auto& [id, p] : net.points)
    if (listed(p)) out << "   " << single_quoted(id.str()) << '\n';
  out << "};\n\n";

  ListedUnknowns listed_unknowns;
  out << "Indexes = [\n";
  for (const auto& entry : net.points) {
    const LocalPoint& p = entry.second;
    if (!listed(p)) continue;
    // A coordinate that is not free is written with index 0, so every listed point gets a row of
    // three.
    const int ix = p.free_xy() ? p.index_x() : 0, iy = p.free_xy() ? p.index_y() : 0;
    const int iz = p.free_z() ? p.index_z() : 0;
    three_indexes(out, ix, iy, iz);
    // Only the nonzero indexes are collected, in row order. Take point A with free xy (indexes 1
    // and 2) and point B with free z only (index 3): the list becomes {0,1,2,3}, and C_xx is 3 by
    // 3.
    for (const int i : {ix, iy, iz})
      if (i != 0) listed_unknowns.indexes.push_back(i);
  }
  out << "];\n\n";

  out << "Constrained = [\n";
  for (const auto& entry : net.points) {
    const LocalPoint& p = entry.second;
    if (!listed(p)) continue;
    // The flags collect over all listed points; they are not reset for each point.
    listed_unknowns.constrained_xy = listed_unknowns.constrained_xy || p.constrained_xy();
    listed_unknowns.constrained_z = listed_unknowns.constrained_z || p.constrained_z();
    // A point's row holds its own indexes where it is constrained and 0 elsewhere, so it is a
    // subset of its Indexes row.
    three_indexes(out, p.constrained_xy() ? p.index_x() : 0, p.constrained_xy() ? p.index_y() : 0,
                  p.constrained_z() ? p.index_z() : 0);
  }
  out << "];\n\n";
  return listed_unknowns;
}

// The xy flag governs both x and y. The widths are 17, 17 and 12 characters.
void coordinate_row(StreamText& out, bool xy, double x, double y, bool z, double height) {
  out << "   ";
  coordinate(out, xy, x, 17);
  out << "  ";
  coordinate(out, xy, y, 17);
  out << "  ";
  coordinate(out, z, height, 12);
  out << '\n';
}

// Each row holds the point's approximate values x_0, y_0 and z_0, with 0 for any coordinate that
// is not free.
void approximate_coordinates(StreamText& out, const LocalNetwork& net) {
  out << "XYZ_0 = [\n";
  for (const auto& entry : net.points) {
    const LocalPoint& p = entry.second;
    if (listed(p)) coordinate_row(out, p.free_xy(), p.x_0(), p.y_0(), p.free_z(), p.z_0());
  }
  out << "];\n\n";
}

// c: the adjustment's corrections (mm).
void adjusted_coordinates(StreamText& out, const LocalNetwork& net, const Vec<>& c) {
  // Only the sign of y_sign is used, reduced to exactly -1 or 1; it multiplies the adjusted y.
  const int s = net.y_sign() < 0 ? -1 : 1;
  out << "XYZ = [\n";
  for (const auto& entry : net.points) {
    const LocalPoint& p = entry.second;
    if (!listed(p)) continue;
    const bool xy = p.free_xy(), z = p.free_z();
    // c holds corrections in mm, so dividing by 1000 adds them in the coordinates' unit. For
    // example, 12.5 at index_x adds 0.0125 to x.
    coordinate_row(out, xy, xy ? p.x() + c(p.index_x()) / 1000 : 0,
                   xy ? (p.y() + c(p.index_y()) / 1000) * s : 0, z,
                   z ? p.z() + c(p.index_z()) / 1000 : 0);
  }
  out << "];\n\n";
}

// The whole covariance matrix of the listed unknowns: its size grows with
// the square of the network.
void coordinate_covariances(StreamText& out, LocalNetwork& net, const std::vector<int>& indexes,
                            double m0) {
  // One less than the size, because of the placeholder at position 0.
  const std::size_t n = indexes.size() - 1;
  out << "C_xx = [\n";
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= n; ++j) {
      out << ' ';
      // Each element is qxx of the two network indexes times m0 squared, so the matrix makes n
      // squared calls for n listed unknowns.
      sci(out, m0 * m0 * net.qxx(indexes[i], indexes[j]), 14);
      // After every fifth element of a row comes the script's continuation " ..." and a newline,
      // so long rows wrap in fives. Each row ends with ";".
      if (j % 5 == 0) out << " ...\n";
    }
    out << ";\n";
  }
  out << "];\n\n";
}

// The nonzero elements are written as (row, column, value) triplets. ibegin(r) gives the column
// numbers that run in parallel with the values from begin(r) to end(r).
void project_equations(StreamText& out, const SparseMatrix<>& A) {
  out << "tmp = [   % project matrix nonzero elements (row, col, val)\n";
  for (int r = 1; r <= A.rows(); ++r) {
    const int* column = A.ibegin(r);
    for (const double* v = A.begin(r); v != A.end(r); ++v, ++column)
      out << "  " << r << ' ' << *column << ' ' << *v << '\n';
  }
  out << "];\n\nA = sparse(tmp(:,1), tmp(:,2), tmp(:,3));\nclear tmp\n\n";
}

// C_ll from the band of each block, both triangles, and the right-hand side.
void observation_covariances(StreamText& out, const AdjInputData& data) {
  // When the input has no covariance, no C_ll is written.
  if (const BlockDiagonal<>* C = data.cov()) {
    out << "tmp = [\n";
    int offset = 0;
    // offset shifts a block's local row numbers to rows of the whole matrix; it grows by each
    // block's dimension.
    for (int block = 1; block <= C->blocks(); ++block) {
      const int d = C->dim(block), w = C->width(block);
      const double* value = C->begin(block);
      for (int i = 1; i <= d; ++i)
        for (int j = i; j <= std::min(d, i + w); ++j, ++value) {
          out << offset + i << ' ' << offset + j << ' ' << *value << '\n';
          // Only the upper band is stored, so each off-diagonal value is also written at its
          // mirrored position to make C_ll symmetric.
          if (i != j) out << offset + j << ' ' << offset + i << ' ' << *value << '\n';
        }
      offset += d;
    }
    out << "];\n\nC_ll = sparse(tmp(:,1), tmp(:,2), tmp(:,3));\nclear tmp\n\n";
  }
  const Vec<>& b = data.rhs();
  // The right-hand side is written only when it has elements.
  if (b.dim() != 0) {
    out << "b = [\n";
    for (int i = 1; i <= b.dim(); ++i) out << b(i) << '\n';
    out << "];\n\n";
  }
  out << "P = inv(C_ll);           % weight matrix\n";
}

// A plane free network with one fixed point and one constrained point:
// the datum is the bearing between them.
void fixed_bearing(StreamText& out, const LocalNetwork& net) {
  const LocalPoint *F = nullptr, *Cp = nullptr;
  int fixed_count = 0, constrained_count = 0;
  for (const auto& entry : net.points) {
    // "++count == 1" keeps only the first such point, but counting goes on, so a second fixed or
    // constrained point stops the special case at the check below.
    if (entry.second.fixed_xy() && ++fixed_count == 1) F = &entry.second;
    if (entry.second.constrained_xy() && ++constrained_count == 1) Cp = &entry.second;
  }
  if (fixed_count != 1 || constrained_count != 1) return;
  // With three rows in H, deleting rows 1 and 2 moves the third row to row 1. That row is then
  // cleared, and the bearing condition below fills it in.
  out << "\n% We have to handle the special case of a free network with one fixed\n"
      << "% bearing, i.e. the bearing from a fixed point to a constrained point\n\n"
      << "H_rows = H_rows - 2;     % reduce 3 xy equations to 1\n"
      << "H(1:2,:) = [];\n"
      << "H(1,:) = zeros(1,unknowns);\n\n";
  // The condition puts -dy/d2 on Cp's x and dx/d2 on Cp's y. For dx = 3 and dy = 4, d2 = 25, so
  // the values are -0.16 and 0.12.
  const double dx = Cp->x() - F->x(), dy = Cp->y() - F->y();
  const double d2 = dx * dx + dy * dy;
  // Coincident points would divide by zero, so the script gets an error call instead of the
  // coefficients.
  if (d2 > 0)
    out << "H(1," << Cp->index_x() << ") = " << -dy / d2 << ";\n"
        << "H(1," << Cp->index_y() << ") = " << dx / d2 << ";\n\n";
  else
    out << "error(" << single_quoted(coincident_bearing_points) << ")\n\n";
}

// The normal equations of a free network bordered by the constraints of
// its constrained points, solved for the unknowns.
void free_network_solution(StreamText& out, const LocalNetwork& net,
                           const ListedUnknowns& listed_unknowns) {
  const bool constrained_xy = listed_unknowns.constrained_xy;
  const int rx = 1, ry = 2;
  // The rows are numbered as follows: with constrained xy, rows 1 and 2 are the x and y
  // translations and z takes row 3; without constrained xy, z takes row 1.
  const int rz = constrained_xy ? ry + 1 : 1;
  // h_rows is 4 with xy and z constrained, 3 with xy only and 1 with z only. Row h, the last row,
  // takes the xy rotation terms.
  const int h_rows = constrained_xy ? (listed_unknowns.constrained_z ? 4 : 3) : 1;
  const int h = h_rows;
  out << "tmp = [\n";
  for (const auto& entry : net.points) {
    const LocalPoint& p = entry.second;
    // Each constrained xy point adds 1 to the translation rows and adds -y_0 and x_0 to row h. A
    // point at x_0 = 100, y_0 = 50 puts -50 at its x index and 100 at its y index.
    if (p.constrained_xy())
      out << rx << ' ' << p.index_x() << ' ' << 1 << '\n'
          << h << ' ' << p.index_x() << ' ' << -p.y_0() << '\n'
          << ry << ' ' << p.index_y() << ' ' << 1 << '\n'
          << h << ' ' << p.index_y() << ' ' << p.x_0() << '\n';
    if (p.constrained_z()) out << rz << ' ' << p.index_z() << ' ' << 1 << '\n';
  }
  // H gets an explicit size of H_rows by unknowns, so its columns match A even where no constraint
  // touches an unknown.
  out << "];\n\nH_rows = " << h_rows << ";\n\n"
      << "H = sparse(tmp(:,1), tmp(:,2), tmp(:,3), H_rows, unknowns);\nclear tmp;\n\n";
  // Without constrained z, fixed_bearing may still replace the xy rows. It writes nothing unless
  // there is exactly one fixed xy point and exactly one constrained xy point.
  if (!listed_unknowns.constrained_z) fixed_bearing(out, net);
  // N borders the normal matrix with H, and the script first checks that H has full rank. Only the
  // first unknowns entries of the solution are kept; the remaining entries are the multipliers.
  out << "if sprank(H) < H_rows\n"
      << "    error('rank H is less than H_rows, cannot solve normal equations')\n"
      << "end   % should be endif in Vexmat\n\n"
      << "Z = zeros(H_rows, H_rows);\n"
      << "z = zeros(H_rows, 1);\n"
      << "N = [A'*P*A H'; H Z];    % normal equations (free network)\n"
      << "n = [A'*P*b ; z];\n"
      << "x = inv(N)*n;            % unknowns and Lagrange multipliers\n"
      << "x = x(1:unknowns);       % reduction to vector of unknowns\n\n";
}

void fixed_network_solution(StreamText& out) {
  out << "N = A'*P*A;              % normal equations (fixed network)\n"
      << "n = A'*P*b;              % absolute terms\n"
      << "x = inv(N)*n;            % vector of adjusted unknowns\n\n";
}

// The script's comparison of its solution with the library's corrections c.
void solution_check(StreamText& out, LocalNetwork& net, const Vec<>& c) {
  // Each row pairs a library correction with 1, or with 0 for an unknown of type 'R', so those
  // unknowns drop out of the difference. The script multiplies the masked difference by 1000 and
  // stops if its norm is above 1e-3.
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

}  // namespace

void LocalNetworkVexmat::write(std::ostream& stream) const {
  // The network is not const: the report asks it to solve and to compute its statistics.
  LocalNetwork& net = *network_;
  StreamText out(stream);

  heading(out);
  const GeneralParameters general = general_parameters(out, net);
  fixed_points(out, net);
  const ListedUnknowns listed_unknowns = adjusted_points(out, net);
  approximate_coordinates(out, net);
  // The corrections are used twice: in XYZ and in the closing check against the script's own
  // solution.
  const Vec<>& c = net.solve();  // mm; cc for orientations
  adjusted_coordinates(out, net, c);
  coordinate_covariances(out, net, listed_unknowns.indexes, general.m0);

  const AdjInputData* data = net.getAdjInputData();
  if (data != nullptr) {
    // Sixteen significant digits for every number from here on, including A, C_ll, b and the
    // check.
    out.precision(16);
    const SparseMatrix<>* A = data->mat();
    // A is written only when it exists and its check() succeeds.
    if (A != nullptr && A->check()) project_equations(out, *A);
  }
  // Without input data, or with another algorithm, the script ends with an error call after the
  // covariances.
  if (data == nullptr || net.algorithm() != "envelope") {
    out << "error('full adjustment output is available only for ''envelope'' algorithm')\n";
    return;
  }
  observation_covariances(out, *data);
  // The free network solution needs a nonzero defect and at least one constrained coordinate; in
  // every other case the fixed network solution is written.
  if (general.defect != 0 && (listed_unknowns.constrained_xy || listed_unknowns.constrained_z))
    free_network_solution(out, net, listed_unknowns);
  else
    fixed_network_solution(out);
  solution_check(out, net, c);
}

}  // namespace ZEF_kelo
