/*
 * Writes the held problem parts as one adj-input-data element, and swaps them between two objects.
 * Each part present becomes its own child: the sparse matrix row by row as column/value pairs, the
 * covariance block by block with its stored values, the right-hand side, and the minimum-norm
 * list.
 */
#include "numerics/lsq/adj_input_data.h"

#include <string>
#include <utility>

namespace ZEF_kelo {

// Exchanging the owning pointers hands each object the other's parts without deleting any of them.
void AdjInputData::swap(AdjInputData* other) {
  std::swap(mat_, other->mat_);
  std::swap(cov_, other->cov_);
  std::swap(rhs_, other->rhs_);
  std::swap(minx_, other->minx_);
}

std::ostream& AdjInputData::write_xml(std::ostream& out) const {
  // Integers go through to_string so that they stay decimal whatever integer
  // format the caller's stream carries; floating-point values use its format.
  using std::to_string;
  out << "\n<adj-input-data>\n";

  // A matrix that fails check() is left out entirely, just like a null one.
  if (mat_ && mat_->check()) {
    const SparseMatrix<>& A = *mat_;
    out << "\n  <sparse-mat>\n"
        << "    " << "<rows>" << to_string(A.rows()) << "</rows> "
        << "<cols>" << to_string(A.columns()) << "</cols> "
        << "<nonz>" << to_string(A.nonzeroes()) << "</nonz>\n";
    // Rows count from 1 up to rows() inclusive.
    for (int i = 1; i <= A.rows(); ++i) {
      out << "      <row>" << " <nonz>" << to_string(A.size(i)) << "</nonz>";
      for (const auto e : A.row(i))
        out << "\n        "
            << "<int>" << to_string(e.column) << "</int>"
            << "<flt>" << e.value << "</flt>";
      out << "\n        </row>\n";
    }
    out << "  </sparse-mat>\n";
  }

  if (cov_) {
    const BlockDiagonal<>& C = *cov_;
    out << "\n  <block-diagonal>\n"
        << "    <blocks>" << to_string(C.blocks()) << "</blocks>"
        << " <nonz>" << to_string(C.nonzeroes()) << "</nonz>\n";
    for (int b = 1; b <= C.blocks(); ++b) {
      out << "      <block> <dim>" << to_string(C.dim(b)) << "</dim> <width>"
          << to_string(C.width(b)) << "</width>\n";
      // Values run from begin(b) to end(b), so a block holding none writes only its dim and width.
      for (const double* v = C.begin(b); v != C.end(b); ++v) out << "      <flt>" << *v << "</flt>\n";
      out << "      </block>\n";
    }
    out << "  </block-diagonal>\n";
  }

  // A right-hand side of dimension zero writes no vector element.
  if (rhs_.dim() > 0) {
    out << "\n  <vector>\n"
        << "    <dim>" << to_string(rhs_.dim()) << "</dim>\n";
    for (const double v : rhs_) out << "      <flt>" << v << "</flt>\n";
    out << "  </vector>\n";
  }

  if (minx_) {
    out << "\n  <array>\n"
        << "    <dim>" << to_string(minx_->dim()) << "</dim>\n";
    for (const int e : *minx_) out << "      <int>" << to_string(e) << "</int>\n";
    out << "  </array>\n";
  }

  out << "\n</adj-input-data>\n";
  return out;
}

}  // namespace ZEF_kelo
