/*
 * Turns a local network into one SQL script that is a single transaction. write() sets the number
 * format, then writes the header comment, the optional DELETE block, the configuration,
 * description and points, then one cluster row with its covariance band and observation rows for
 * each cluster, and finally the result tables when the network is adjusted. Every row finds its
 * configuration through the same subselect by name (cnfg), so the configuration row must be
 * inserted before any row that refers to it. Clusters are numbered from 1 in list order, and that
 * number ties together the cluster, covariance and observation rows.
 */
#include "local/reports/local_network2sql.h"

#include <ios>
#include <sstream>
#include <vector>

#include "local/clusters.h"
#include "local/observation_kinds.h"
#include "local/qdf_parser.h"
#include "local/reports/document_frame.h"
#include "local/reports/sql_values.h"
#include "numerics/core/exception.h"

namespace ZEF_kelo {
namespace local {

namespace {

// A description goes into rows of at most this many bytes.
constexpr std::size_t description_piece_bytes = 1000;

// The tables in the order in which the DELETE part empties them: every
// table that refers to a configuration before the configurations.
constexpr const char* delete_statements[] = {
    "DELETE FROM zef_kelo_local_covmat         WHERE conf_id = ",
    "DELETE FROM zef_kelo_local_descriptions   WHERE conf_id = ",
    "DELETE FROM zef_kelo_local_points         WHERE conf_id = ",
    "DELETE FROM zef_kelo_local_obs            WHERE conf_id = ",
    "DELETE FROM zef_kelo_local_coordinates    WHERE conf_id = ",
    "DELETE FROM zef_kelo_local_vectors        WHERE conf_id = ",
    "DELETE FROM zef_kelo_local_clusters       WHERE conf_id = ",
    "DELETE FROM zef_kelo_local_adj_network_general_parameters  WHERE conf_id = ",
    "DELETE FROM zef_kelo_local_adj_coordinates_summary         WHERE conf_id = ",
    "DELETE FROM zef_kelo_local_adj_observations_summary        WHERE conf_id = ",
    "DELETE FROM zef_kelo_local_adj_project_equations           WHERE conf_id = ",
    "DELETE FROM zef_kelo_local_adj_standard_deviation          WHERE conf_id = ",
    "DELETE FROM zef_kelo_local_adj_coordinates                 WHERE conf_id = ",
    "DELETE FROM zef_kelo_local_adj_orientation_shifts          WHERE conf_id = ",
    "DELETE FROM zef_kelo_local_adj_covmat                      WHERE conf_id = ",
    "DELETE FROM zef_kelo_local_adj_original_indexes            WHERE conf_id = ",
    "DELETE FROM zef_kelo_local_adj_observations                WHERE conf_id = ",
    "DELETE FROM zef_kelo_local_configurations WHERE conf_id = ",
};

// A text inside the header comment. Both "*/" and "/*" are broken by a
// blank: the first would end the comment, the second opens a nested one in
// PostgreSQL and leaves the comment open over the whole script.
std::string comment_text(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (!out.empty() && ((out.back() == '*' && c == '/') || (out.back() == '/' && c == '*')))
      out += ' ';
    out += c;
  }
  return out;
}

// The pieces of a description, each at most description_piece_bytes long
// and cut only between UTF-8 characters, so that each piece is valid text.
std::vector<std::string> description_pieces(const std::string& text) {
  std::vector<std::string> pieces;
  std::size_t begin = 0;
  // An empty text gives no pieces, so no description rows are written.
  while (begin < text.size()) {
    std::size_t end = begin + description_piece_bytes;
    if (end >= text.size()) {
      end = text.size();
    } else {
      // A byte of the form 10xxxxxx continues a UTF-8 character. Stepping back to its lead byte
      // moves the whole character into the next piece. For example, a two-byte character at bytes
      // 999 and 1000 gives a first piece of 999 bytes.
      std::size_t cut = end;
      while (cut > begin && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
      if (cut > begin) end = cut;  // else no character starts here: cut anyway
    }
    pieces.push_back(text.substr(begin, end - begin));
    begin = end;
  }
  return pieces;
}

// Fixed wins over constrained. Any other point is written as adjusted.
const char* point_state(bool fixed, bool constrained) {
  return fixed ? "'fixed'" : constrained ? "'constrained'" : "'adjusted'";
}

// An instrument or target height, a levelling distance: 0 means none.
sql::Real optional(double value) { return {value == 0 ? std::nan("") : value, "null"}; }

}  // namespace

// The point table and observation data are bound once, as references into the same network.
LocalNetwork2sql::LocalNetwork2sql(LocalNetwork& network)
    : network_(network), points_(network.points), observations_(network.observations) {}

void LocalNetwork2sql::readQdf(std::istream& in) {
  QDFparser parser(network_);
  std::string line;
  // The parser gets each line with its newline. At the end of the stream it gets the rest, which
  // may be empty, with the final flag set to 1, so that it can close the document.
  while (true) {
    line.clear();
    char c = 0;
    bool failed = false;
    while (true) {
      if (!in.get(c)) {
        failed = true;
        break;
      }
      line += c;
      if (c == '\n') break;
    }
    parser.xml_parse(line.data(), static_cast<int>(line.size()), failed ? 1 : 0);
    if (failed) break;
  }
}

// Wrapping the select in the derived table x lets it appear in statements that change
// zef_kelo_local_configurations itself, such as the last DELETE. MySQL refuses a plain subquery on
// the target table there.
std::string LocalNetwork2sql::cnfg() const {
  return "(select new_id from (select conf_id as new_id from zef_kelo_local_configurations "
         "where conf_name=" +
         sql::text(name_) + ")x)";
}

void LocalNetwork2sql::write(std::ostream& out, std::string name) {
  name_ = std::move(name);
  // Scientific notation with 17 decimals gives every double enough digits to read back unchanged.
  out.setf(std::ios::scientific, std::ios::floatfield);
  out.precision(17);

  write_header(out);
  // Statements run in the order of delete_statements, so tables that refer to the configuration
  // are emptied before the configuration row.
  if (delete_) {
    const std::string id = cnfg();
    for (const char* statement : delete_statements) out << statement << id << ";\n";
    out << '\n';
  }
  write_configuration(out);
  write_description(out);
  write_points(out);

  // ccluster is shared by the cluster row, its covariance rows and its observation rows.
  int ccluster = 0;
  for (const auto& cluster : observations_.clusters) {
    ++ccluster;
    visit_cluster(
        *cluster,
        Overloads{[&](const StandPoint& c) {
                    write_cluster(out, &c, ccluster, "obs");
                    write_observations(out, c, ccluster);
                  },
                  [&](const HeightDifferences& c) {
                    write_cluster(out, &c, ccluster, "height-differences");
                    write_observations(out, c, ccluster);
                  },
                  [&](const Coordinates& c) {
                    write_cluster(out, &c, ccluster, "coordinates");
                    write_coordinates(out, c, ccluster);
                  },
                  [&](const Vectors& c) {
                    write_cluster(out, &c, ccluster, "vectors");
                    write_vectors(out, c, ccluster);
                  }},
        [](const Cluster<Observation>&) { throw Exception::string(sql_unknown_cluster_type); });
  }

  // Result rows are written only for an adjusted network. Otherwise the script holds only the
  // input.
  if (network_.is_adjusted()) write_results(out);
  out << "\ncommit;\n";
}

void LocalNetwork2sql::write_header(std::ostream& out) const {
  out << "/* generated by LocalNetwork2sql, configuration: " << comment_text(name_) << "\n */\n"
      << "begin;\n\n";
}

// The new conf_id is one more than the largest in the table, and coalesce makes it 1 for an empty
// table. ang_units is 400 for gons and 360 otherwise. The optional values are written NULL when
// the network has none.
void LocalNetwork2sql::write_configuration(std::ostream& out) const {
  out << "insert into zef_kelo_local_configurations"
      << " (conf_id, conf_name, sigma_apr, conf_pr, tol_abs, sigma_act,"
      << " axes_xy, angles, ang_units,"
      << " cov_band, algorithm, epoch, latitude, ellipsoid) values ("
      << "(select new_id from (select coalesce(max(conf_id), 0)+1 as "
      << "new_id from zef_kelo_local_configurations)x), " << sql::text(name_) << ", "
      << sql::Real{network_.apriori_m_0()} << ", " << sql::Real{network_.conf_pr()} << ", "
      << sql::Real{network_.tol_abs()} << ", "
      << (network_.m_0_apriori() ? "'apriori'" : "'aposteriori'") << ", "
      << sql::text(axes_tag(points_.axes_orientation.locos)) << ", "
      << sql::text(angles_tag(points_.angle_handedness)) << ", " << (network_.gons() ? 400 : 360)
      << ", " << network_.adj_covband() << ", ";
  if (network_.has_algorithm())
    out << sql::text(network_.algorithm());
  else
    out << "NULL";
  out << ", ";
  if (network_.has_epoch())
    out << sql::Real{network_.epoch()};
  else
    out << "NULL";
  out << ", ";
  if (network_.has_latitude())
    out << sql::Real{network_.latitude()};
  else
    out << "NULL";
  out << ", ";
  if (network_.has_ellipsoid())
    out << sql::text(network_.ellipsoid());
  else
    out << "NULL";
  out << ");\n";
}

void LocalNetwork2sql::write_description(std::ostream& out) const {
  // Piece numbers start at 1 and follow the order of the text, so the description can be joined
  // again by indx.
  int k = 0;
  for (const std::string& piece : description_pieces(network_.description))
    out << "insert into zef_kelo_local_descriptions (conf_id, indx, text) values (" << cnfg()
        << ", " << ++k << ", " << sql::text(piece) << ");\n";
  out << '\n';
}

void LocalNetwork2sql::write_points(std::ostream& out) const {
  const std::string id = cnfg();
  // y is written multiplied by the network's y sign, which gives the frame of the input document.
  const double s = network_.y_sign();
  std::ostringstream fixed17;
  // Points are written in fixed notation with 17 decimals and the locale of the script stream,
  // unlike the scientific format set on out.
  fixed17.imbue(out.getloc());
  fixed17.setf(std::ios::fixed, std::ios::floatfield);
  fixed17.precision(17);
  for (const auto& [point_id, p] : points_) {
    // Only the columns that the point has are named. Missing coordinates or states are left to the
    // table's defaults instead of being written as NULL.
    std::string columns = "conf_id, id";
    std::ostringstream values;
    values.copyfmt(fixed17);
    values << id << ", " << sql::text(point_id.str());
    if (p.test_xy()) {
      columns += ", x, y";
      values << ", " << sql::Real{p.x()} << ", " << sql::Real{s * p.y()};
    }
    if (p.test_z()) {
      columns += ", z";
      values << ", " << sql::Real{p.z()};
    }
    if (p.active_xy()) {
      columns += ", txy";
      values << ", " << point_state(p.fixed_xy(), p.constrained_xy());
    }
    if (p.active_z()) {
      columns += ", tz";
      values << ", " << point_state(p.fixed_z(), p.constrained_z());
    }
    out << "insert into zef_kelo_local_points (" << columns << ") values (" << values.str()
        << ");\n";
  }
}

void LocalNetwork2sql::write_cluster(std::ostream& out, const Cluster<Observation>* cluster,
                                     int ccluster, const std::string& tag) {
  // Only the upper band is written, c from r to r + band. For dim 3 and band 1 the rows are (1,1),
  // (1,2), (2,2), (2,3) and (3,3).
  const std::string id = cnfg();
  const auto& C = cluster->covariance_matrix;
  const int dim = C.dim();
  const int band = C.bandWidth();
  out << "\ninsert into zef_kelo_local_clusters "
      << "(conf_id, ccluster, dim, band, tag) "
      << "values (" << id << ", " << ccluster << ", " << dim << ", " << band << ", "
      << sql::text(tag) << ");\n";
  // A covariance changes sign with each of its two observations written
  // with the other sign.
  const double s = network_.y_sign();
  const auto& list = cluster->observation_list;
  // Indices are 1-based. An index beyond the observation list gets sign 1.
  auto sign = [&](int i) {
    const auto k = static_cast<std::size_t>(i - 1);
    return k < list.size() ? written_sign(*list[k], s) : 1.0;
  };
  for (int r = 1; r <= dim; ++r)
    for (int c = r; c <= std::min(r + band, dim); ++c)
      out << "insert into zef_kelo_local_covmat "
          << "(conf_id, ccluster, rind, cind, val) "
          << "values (" << id << ", " << ccluster << ", " << r << ", " << c << ","
          << sql::Real{sign(r) * sign(c) * C(r, c)} << ");\n";
}

// indx counts only the rows written. An observation that is not a height difference, not an angle
// and not taken at a stand point is skipped and takes no index.
void LocalNetwork2sql::write_observations(std::ostream& out, const Cluster<Observation>& cluster,
                                          int ccluster) const {
  const std::string id = cnfg();
  int indx = 0;
  for (const auto& observation : cluster.observation_list) {
    const Observation* obs = observation.get();
    const auto head = [&]() -> std::ostream& { return out << "insert into zef_kelo_local_obs "; };
    const std::string tag = sql::text(names_of(*obs).input);
    if (const auto* dh = as_kind<H_Diff>(obs)) {
      head() << "(conf_id, ccluster, indx, tag, from_id, to_id, "
             << "val, dist, rejected) values (" << id << ", " << ccluster << ", " << ++indx << ", "
             << tag << ", " << sql::text(obs->from().str()) << ", " << sql::text(obs->to().str())
             << ", " << sql::Real{obs->value()} << ", " << optional(dh->dist()) << ", "
             << sql::flag(rejected(obs)) << ");\n";
    } else if (const auto* angle = as_kind<Angle>(obs)) {
      // For an angle, to_id holds the backsight and to_id2 the foresight, each with its own target
      // height.
      head() << "(conf_id, ccluster, indx, tag, from_id, to_id, to_id2, "
             << "val, from_dh, to_dh, to_dh2, rejected) values (" << id << ", " << ccluster << ", "
             << ++indx << ", " << tag << ", " << sql::text(obs->from().str()) << ", "
             << sql::text(angle->bs().str()) << ", " << sql::text(angle->fs().str()) << ", "
             << sql::Real{obs->value()} << ", " << optional(obs->from_dh()) << ", "
             << optional(angle->bs_dh()) << ", " << optional(angle->fs_dh()) << ", "
             << sql::flag(rejected(obs)) << ");\n";
    } else if (names_of(*obs).at_stand_point) {
      head() << "(conf_id, ccluster, indx, tag, from_id, to_id, "
             << "val, from_dh, to_dh, rejected) values (" << id << ", " << ccluster << ", "
             << ++indx << ", " << tag << ", " << sql::text(obs->from().str()) << ", "
             << sql::text(obs->to().str()) << ", " << sql::Real{obs->value()} << ", "
             << optional(obs->from_dh()) << ", " << optional(obs->to_dh()) << ", "
             << sql::flag(rejected(obs)) << ");\n";
    }
  }
}

// Consecutive X and Y observations, and a following Z of the same point, share one row. indx then
// advances by the number taken, so it stays the position of the row's first observation in the
// cluster. For example, X, Y and Z of A followed by X and Y of B give rows with indx 1 and 4.
void LocalNetwork2sql::write_coordinates(std::ostream& out, const Cluster<Observation>& cluster,
                                         int ccluster) const {
  const std::string id = cnfg();
  const double s = network_.y_sign();
  const auto& list = cluster.observation_list;
  std::size_t k = 0;
  int indx = 1;
  while (k < list.size()) {
    const Observation* first = list[k].get();
    std::string columns;
    std::ostringstream values;
    values.imbue(out.getloc());
    values.precision(17);  // general notation: 1000 stays 1000
    int count = 0;
    // r becomes true when any observation merged into the row is inactive.
    bool r = false;
    auto take = [&](const char* column, const Observation* obs) {
      columns += column;
      values << ", " << sql::Real{written_sign(*obs, s) * obs->value()};
      r = r || rejected(obs);
      ++count;
    };
    if (as_kind<X>(first)) {
      take(", x", first);
      if (k + 1 < list.size()) {
        // The observation after an X is written as its y without checking its kind or point.
        take(", y", list[++k].get());
        if (k + 1 < list.size() && as_kind<Z>(list[k + 1].get()) &&
            list[k + 1]->from().str() == first->from().str())
          take(", z", list[++k].get());
      }
    } else if (as_kind<Z>(first)) {
      take(", z", first);
    }
    out << "insert into zef_kelo_local_coordinates "
        << "(conf_id, ccluster, indx, id" << columns << ", rejected) "
        << "values (" << id << ", " << ccluster << ", " << indx << ", "
        << sql::text(first->from().str()) << values.str() << ", " << sql::flag(r) << ");\n";
    indx += count;
    // k has already been moved past the merged y and z inside take's callers, so this step goes to
    // the next group.
    ++k;
  }
}

// Each vector is three consecutive observations, dx, dy and dz. indx is the position of dx, so it
// runs 1, 4, 7 and so on. A trailing group of one or two observations is not written.
void LocalNetwork2sql::write_vectors(std::ostream& out, const Cluster<Observation>& cluster,
                                     int ccluster) const {
  const std::string id = cnfg();
  const double s = network_.y_sign();
  const auto& list = cluster.observation_list;
  for (std::size_t k = 0; k + 2 < list.size(); k += 3) {
    const Observation* dx = list[k].get();
    const Observation* dy = list[k + 1].get();
    const Observation* dz = list[k + 2].get();
    out << "insert into zef_kelo_local_vectors "
        << "(conf_id, ccluster, indx, from_id, to_id, "
        << "dx, dy, dz, from_dh, to_dh, rejected) values (" << id << ", " << ccluster << ", "
        << k + 1 << ", " << sql::text(dx->from().str()) << ", " << sql::text(dx->to().str()) << ", "
        << sql::Real{dx->value()} << ", " << sql::Real{written_sign(*dy, s) * dy->value()} << ", "
        << sql::Real{dz->value()} << ",  null, null, "
        << sql::flag(rejected(dx) || rejected(dy) || rejected(dz)) << ");\n";
  }
}

}  // namespace local
}  // namespace ZEF_kelo
