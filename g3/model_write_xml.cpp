// The g3-model element of the data document, written so that the reader
// takes back the same model: constants and ellipsoid, every point in the form
// it was given with its states, every observation, and each cluster's
// covariance as a cov-mat. Numbers are written with the digits that read
// back to the same double; identifiers are escaped.

#include <cstring>
#include <iterator>
#include <limits>
#include <ostream>

#include "g3/model.h"
#include "g3/obs_cluster.h"
#include "g3/write_observation_xml.h"
#include "numerics/core/save_flags.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"
#include "numerics/text/xml_escape.h"

namespace ZEF_kelo {
namespace g3 {

namespace {

using units::arc_seconds_per_rad;
// Degrees-minutes-seconds with this many decimals of the seconds: 3e-14 rad.
constexpr int seconds_decimals = 9;

void element(std::ostream& out, const char* tag, double value) {
  out << "<" << tag << ">" << value << "</" << tag << ">";
}

// The reader's name of a parameter's state; a constrained parameter also
// counts as free, so constr is asked first.
const char* state_name(const Parameter& p) {
  if (p.unused()) return "unused";
  if (p.fixed()) return "fixed";
  if (p.constr()) return "constr";
  return "free";
}

// The states of N, E, U as the reader's status elements, each naming the
// parameters that have it.
void write_states(std::ostream& out, const Point& p) {
  const Parameter* neu[] = {&p.N, &p.E, &p.U};
  const char* letters[] = {"n", "e", "u"};
  for (const char* state : {"unused", "fixed", "constr", "free"}) {
    bool open = false;
    for (int k = 0; k < 3; ++k) {
      if (std::strcmp(state_name(*neu[k]), state) != 0) continue;
      if (!open) out << "\n\t<" << state << ">";
      open = true;
      out << "<" << letters[k] << "/>";
    }
    if (open) out << "</" << state << ">";
  }
}

void write_point(std::ostream& out, const Point& p) {
  out << "<point>\t<id>" << xml_escape_content(p.name) << "</id>";
  if (p.has_xyz()) {
    out << "\n\t";
    element(out, "x", p.X.init_value());
    out << " ";
    element(out, "y", p.Y.init_value());
    out << " ";
    element(out, "z", p.Z.init_value());
  } else if (p.has_blh()) {
    out << "\n\t<b>" << gon2deg(p.B.init_value() * units::gon_per_rad, 3, seconds_decimals)
        << "</b> <l>" << gon2deg(p.L.init_value() * units::gon_per_rad, 3, seconds_decimals)
        << "</l> ";
    element(out, "h", p.H.init_value());
  }
  if (p.has_height()) {
    out << "\n\t";
    element(out, "height", p.height.init_value());
  }
  if (p.has_geoid()) {
    out << "\n\t";
    element(out, "geoid", p.geoid.init_value());
  }
  if (p.db.init_value() != 0 || p.dl.init_value() != 0) {
    out << "\n\t";
    element(out, "db", p.db.init_value() * arc_seconds_per_rad);
    out << " ";
    element(out, "dl", p.dl.init_value() * arc_seconds_per_rad);
  }
  write_states(out, p);
  out << "</point>\n";
}

}  // namespace

void Model::write_xml(std::ostream& out) const {
  SaveFlags saved(out);
  out.precision(std::numeric_limits<double>::max_digits10);
  out.unsetf(std::ios_base::floatfield);

  out << "<g3-model>\n\n<constants>\n  ";
  element(out, "apriori-standard-deviation", apriori_sd);
  out << "\n  ";
  element(out, "confidence-level", conf_level);
  out << "\n  ";
  element(out, "tol-abs", tol_abs);
  out << (angular_gons ? "\n  <angular-units-gons/>" : "\n  <angular-units-degrees/>");
  out << "\n  <ellipsoid>";
  if (ell.id > 0 && static_cast<std::size_t>(ell.id) < std::size(kelo_ellipsoid_id)) {
    out << "<id>" << kelo_ellipsoid_id[ell.id] << "</id>";
  } else {
    element(out, "a", ell.a());
    element(out, "b", ell.b());
  }
  out << "</ellipsoid>\n</constants>\n\n";

  for (const Point* p : *points) write_point(out, *p);
  for (const auto& cluster : obs.clusters)
    if (const auto* c = dynamic_cast<const g3Cluster*>(cluster.get())) c->write_xml(out);
  out << "\n</g3-model>\n";
}

void ObsCluster::write_xml(std::ostream& out) const {
  out << "\n<obs>\n";
  WriteObservationXML writer(out, WriteObservationXML::Form::model);
  for (const auto& obs : observation_list) obs->accept(&writer);
  const int n = covariance_matrix.dim(), w = covariance_matrix.bandWidth();
  out << "<cov-mat> <dim>" << n << "</dim> <band>" << w << "</band>\n";
  for (int i = 1; i <= n; ++i) {
    for (int j = i; j <= i + w && j <= n; ++j)
      out << "<flt>" << covariance_matrix(i, j) << "</flt> ";
    out << "\n";
  }
  out << "</cov-mat>\n</obs>\n";
}

}  // namespace g3
}  // namespace ZEF_kelo
