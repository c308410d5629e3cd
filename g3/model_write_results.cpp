// The g3-adjustment-results document of an adjusted model: rejected
// observations, statistics, the adjusted points and observations. Identifiers
// are escaped; rejected values are written in fixed notation so that they
// read back.

#include <cmath>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>

#include "g3/data_object.h"
#include "g3/error_texts.h"
#include "g3/model.h"
#include "g3/observation_context.h"
#include "g3/write_observation_xml.h"
#include "numerics/core/exception.h"
#include "numerics/core/save_flags.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"
#include "numerics/geodesy/ellipsoid.h"
#include "numerics/text/xml_escape.h"

namespace ZEF_kelo {
namespace g3 {

namespace {

using units::arc_seconds_per_rad;
constexpr char indent[] = "        ";
// The millimetres of a rejected row, to the micrometre.
constexpr int rejected_rhs_decimals = 5;

// Visits the observations of the project equations in row order.
class WriteAdjustedXML : public WithObservationKinds<ForwardingVisitor, WriteAdjustedXML> {
 public:
  WriteAdjustedXML(Model* model, std::ostream& out) : model_(model), out_(out) {}
  template <class Kind>
  void visit_kind(Kind* obs) {
    model_->write_xml_adjusted(out_, obs, row);
  }
  int row = 1;

 private:
  Model* model_;
  std::ostream& out_;
};

// Every number of a point or an adjusted observation passes here on its way
// out: a covariance scaled by the variance factor can overflow where the
// unknowns and the sum of squares did not, and a position that far off has
// no latitude. The error names the point or the observation, as the
// adjustment's own errors do.
class Finite {
 public:
  explicit Finite(const Point& point) : point_(&point) {}
  explicit Finite(const Observation& observation) : observation_(&observation) {}
  double operator()(double value) const {
    if (!std::isfinite(value)) refuse();
    return value;
  }

 private:
  [[noreturn]] void refuse() const {
    if (point_ != nullptr)
      throw Exception::string(with_context(error_text::not_finite_result, *point_));
    throw Exception::string(with_context(error_text::not_finite_result, *observation_));
  }
  const Point* point_ = nullptr;
  const Observation* observation_ = nullptr;
};

// The six covariances of three components in the layout of the results.
void write_cov_block(std::ostream& out, const char* const names[6], const double values[6],
                     const Finite& finite) {
  out << std::scientific << std::setprecision(7);
  const auto element = [&out, &finite](const char* name, double value, int width) {
    out << "<" << name << "> " << std::setw(width) << finite(value) << " </" << name << ">";
  };
  out << "\n" << indent;
  element(names[0], values[0], 0);
  out << " ";
  element(names[1], values[1], 14);
  out << " \n" << std::string(35, ' ');
  element(names[2], values[2], 14);
  out << "\n" << indent;
  element(names[3], values[3], 0);
  out << " ";
  element(names[4], values[4], 14);
  out << "\n" << indent;
  element(names[5], values[5], 0);
  out << "\n";
}

const char* algorithm_name(int algorithm) {
  switch (algorithm) {
    case Adj::envelope:
      return "envelope";
    case Adj::gso:
      return "gso";
    case Adj::svd:
      return "svd";
    case Adj::cholesky:
      return "cholesky";
    default:
      return "unknown";
  }
}

// The head of an adjusted observation: its names and its first row.
void head(std::ostream& out, const char* name, const std::string& from, const std::string* to,
          int row) {
  out << "\n<" << name << "> ";
  if (to != nullptr)
    out << "<from>" << xml_escape_content(from) << "</from> <to>" << xml_escape_content(*to)
        << "</to> ";
  else
    out << "<id>" << xml_escape_content(from) << "</id> ";
  out << "<ind>" << row << "</ind>\n";
}

}  // namespace

void Model::write_xml_adjustment_results(std::ostream& out) {
  // Written whole or not at all: a model that cannot be adjusted, or whose
  // results hold a number that is not finite, leaves the stream untouched.
  std::ostringstream element;
  element.copyfmt(out);
  write_xml_adjustment_results_element(element);
  out << DataObject::Base::xml_begin() << element.str() << DataObject::Base::xml_end();
  out.copyfmt(element);
}

void Model::write_xml_adjustment_results_element(std::ostream& out) {
  if (!check_adjustment()) update_adjustment();
  out << "<g3-adjustment-results>\n";
  write_xml_rejected_observations(out);
  write_xml_adjustment_results_statistics(out);
  write_xml_adjustment_results_points(out);
  write_xml_adjustment_results_observations(out);
  out << "</g3-adjustment-results>\n";
}

void Model::write_xml_rejected_observations(std::ostream& out) {
  if (rejected_obs.empty()) return;
  out << "\n<rejected-observations>\n";
  WriteObservationXML writer(out);
  for (const Rejected& r : rejected_obs) {
    out << "\n<rejected>\t<reason>" << (r.criterion == Rejected::rhs ? "rhs" : "vertical")
        << "</reason>\n";
    r.observation->accept(&writer);
    out << indent;
    SaveFlags saved(out);
    out << std::fixed << std::setprecision(rejected_rhs_decimals);
    for (int i = 0; i < r.observation->dimension(); ++i) out << "<flt>" << r.data[i] << "</flt> ";
    out << "\n</rejected>\n";
  }
  out << "\n</rejected-observations>\n\n";
}

void Model::write_xml_adjustment_results_statistics(std::ostream& out) {
  out << "\n<adjustment-statistics>\n\n";
  out << "<algorithm> " << algorithm_name(adj->get_algorithm()) << " </algorithm>\n\n";
  out << std::fixed;
  const bool catalogued =
      ell.id >= 0 && static_cast<std::size_t>(ell.id) < std::size(kelo_ellipsoid_id);
  out << "<ellipsoid> <caption> "
      << xml_escape_content(catalogued ? kelo_ellipsoid_caption[ell.id] : "") << " </caption>\n";
  out << "            <id>      " << xml_escape_content(catalogued ? kelo_ellipsoid_id[ell.id] : "")
      << "         </id>\n";
  out << std::setprecision(5) << "            <a>       " << ell.a() << " </a>\n";
  out << std::setprecision(5) << "            <b>       " << ell.b() << " </b>\n";
  out << "            </ellipsoid>\n\n";
  out << "<parameters>" << std::setw(5) << dm_cols << " </parameters>\n";
  out << "<equations> " << std::setw(5) << dm_rows << " </equations>\n";
  out << "<defect>    " << std::setw(5) << adj->defect() << " </defect>\n";
  out << "<redundancy>" << std::setw(5) << redundancy << " </redundancy>\n\n";
  out << std::scientific << std::setprecision(5);
  out << "<sum-of-squares>        " << adj->rtr() << " </sum-of-squares>\n";
  out << "<apriori-variance>      " << apriori_sd * apriori_sd << " </apriori-variance>\n";
  out << "<aposteriori-variance>  " << aposteriori_sd * aposteriori_sd
      << " </aposteriori-variance>\n";
  out << "<variance-factor-used>  " << (use_aposteriori == 1 ? "aposteriori" : "    apriori")
      << " </variance-factor-used>\n";
  out << "<design-matrix-graph>  " << (graph_is_connected() ? "   connected" : "disconnected")
      << " </design-matrix-graph>\n";
  out << "\n</adjustment-statistics>\n\n";
}

void Model::write_xml_adjustment_results_points(std::ostream& out) {
  out << "\n<!-- adjustment results    : dn / de / du  are in millimeters -->\n"
         "<!-- deflection of vertical: db / dl       are in arc seconds -->\n\n"
      << "<adjustment-results>\n";
  for (Parameter* p : *unknowns) p->write_xml_init();
  for (Parameter* p : *unknowns) p->write_xml(out);
  out << "\n</adjustment-results>\n\n";
}

namespace {

// The state of each of N, E, U and, for an unknown, its correction (mm) and
// its index.
void write_local_states(std::ostream& out, const Point& point) {
  const Finite finite(point);
  out << std::fixed << std::setprecision(3);
  const Linear* neu[] = {&point.N, &point.E, &point.U};
  const char* letter[] = {"n", "e", "u"};
  for (int k = 0; k < 3; ++k) {
    const Linear& p = *neu[k];
    const char* l = letter[k];
    out << indent;
    if (p.fixed())
      out << "<" << l << "-fixed/>  ";
    else if (p.constr())
      out << "<" << l << "-constr/> ";
    else if (p.free())
      out << "<" << l << "-free/>   ";
    else
      out << "<" << l << "-unused/> ";
    if (p.index() != 0)
      out << "<d" << l << ">" << std::setw(8) << finite(p() * 1000) << " </d" << l << "> <ind>"
          << p.index() << "</ind> ";
    out << "\n";
  }
}

// X, Y, Z given and, unless the point is fixed, their corrections and
// adjusted values (metres).
void write_geocentric(std::ostream& out, const Point& point, bool fixed) {
  const Finite finite(point);
  out << std::fixed << std::setprecision(5) << "\n";
  const Parameter* xyz[] = {&point.X, &point.Y, &point.Z};
  const char* axis[] = {"x", "y", "z"};
  for (int k = 0; k < 3; ++k) {
    const Parameter& p = *xyz[k];
    const std::string a = axis[k];
    out << indent << "<" << a << "-given     >" << std::setw(19) << finite(p.init_value()) << " </"
        << a << "-given>\n";
    if (!fixed) {
      out << indent << "<" << a << "-correction>" << std::setw(19) << finite(p.correction())
          << " </" << a << "-correction>\n";
      out << indent << "<" << a << "-adjusted  >" << std::setw(19) << finite(p()) << " </" << a
          << "-adjusted>\n";
      if (k < 2) out << "\n";
    }
  }
}

// Latitude, longitude and ellipsoidal height given and, unless the point is
// fixed, their corrections (arc seconds, metres) and adjusted values, the
// adjusted ones from the adjusted X, Y, Z.
void write_geodetic(std::ostream& out, const Point& point, bool fixed) {
  out << std::fixed;
  const double b0 = point.B.init_value(), l0 = point.L.init_value(), h0 = point.H.init_value();
  double b1 = b0, l1 = l0, h1 = h0;
  if (!fixed) point.common->ell.xyz2blh(point.X(), point.Y(), point.Z(), b1, l1, h1);
  const Finite finite(point);
  for (const double value : {b0, l0, h0, b1, l1, h1}) finite(value);
  out << "\n" << indent << "<b-given     > " << latitude(b0, 7) << " </b-given>\n";
  if (!fixed)
    out << indent << "<b-correction> " << std::setprecision(7) << std::setw(18)
        << (b1 - b0) * arc_seconds_per_rad << " </b-correction>\n"
        << indent << "<b-adjusted  > " << latitude(b1, 7) << " </b-adjusted>\n\n";
  out << indent << "<l-given     > " << longitude(l0, 7) << " </l-given>\n";
  if (!fixed)
    out << indent << "<l-correction> " << std::setw(18) << (l1 - l0) * arc_seconds_per_rad
        << " </l-correction>\n"
        << indent << "<l-adjusted  > " << longitude(l1, 7) << " </l-adjusted>\n\n";
  out << std::setprecision(5) << indent << "<h-given     > " << std::setw(18) << h0
      << " </h-given>\n";
  if (!fixed)
    out << indent << "<h-correction> " << std::setw(18) << h1 - h0 << " </h-correction>\n"
        << indent << "<h-adjusted  > " << std::setw(18) << h1 << " </h-adjusted>\n";
}

// The height above the geoid, the undulation and the deflection of the
// vertical (arc seconds), each where the point has one.
void write_height_geoid_deflection(std::ostream& out, const Point& point) {
  const Finite finite(point);
  if (point.has_height()) {
    out << std::fixed << std::setprecision(5) << "\n"
        << indent << "<height-given>" << std::setw(19) << finite(point.height.init_value())
        << " </height-given>\n";
    if (point.free_height())
      out << indent << "<height-correction>" << std::setw(14) << finite(point.height.correction())
          << " </height-correction>\n"
          << indent << "<height-adjusted  >" << std::setw(14) << finite(point.height())
          << " </height-adjusted>\n";
  }
  if (point.has_geoid())
    out << std::setprecision(5) << "\n"
        << indent << "<geoid>       " << std::setw(19) << finite(point.geoid.init_value())
        << " </geoid>\n";
  const double deflection_b = finite(point.db()), deflection_l = finite(point.dl());
  if (deflection_b * deflection_b + deflection_l * deflection_l != 0)
    out << std::setprecision(5) << "\n"
        << indent << "<db> " << deflection_b * arc_seconds_per_rad << " </db>   <dl> "
        << deflection_l * arc_seconds_per_rad << " </dl>\n\n";
}

}  // namespace

void Point::write_xml(std::ostream& out) {
  X.set_correction(x_transform(N(), E(), U()));
  Y.set_correction(y_transform(N(), E(), U()));
  Z.set_correction(z_transform(N(), E(), U()));

  out << "\n<point> <id> " << xml_escape_content(name) << " </id>\n\n";
  write_local_states(out, *this);
  const bool fixed = fixed_position();
  if (!fixed) {
    set_cov_neu();
    const char* names[] = {"cnn", "cne", "cnu", "cee", "ceu", "cuu"};
    const double values[] = {cnn, cne, cnu, cee, ceu, cuu};
    write_cov_block(out, names, values, Finite(*this));
  }
  if (has_position()) write_geocentric(out, *this, fixed);
  if (!fixed) {
    set_cov_xyz();
    const char* names[] = {"cxx", "cxy", "cxz", "cyy", "cyz", "czz"};
    const double values[] = {cxx, cxy, cxz, cyy, cyz, czz};
    write_cov_block(out, names, values, Finite(*this));
  }
  if (has_position()) write_geodetic(out, *this, fixed);
  write_height_geoid_deflection(out, *this);
  out << "\n" << indent << "</point>\n";
  N.write_xml_done();
  E.write_xml_done();
  U.write_xml_done();
}

void Model::write_xml_adjustment_results_observations(std::ostream& out) {
  // Found anew for each writing, by identity: the clusters may have changed
  // since the last one. Emptied again whatever happens, so that no address
  // of a freed observation stays.
  struct FirstRows {
    explicit FirstRows(Model& m) : model(m) {
      for (const auto& cluster : m.obs.clusters) {
        int row = 0;
        for (const auto& o : cluster->observation_list) {
          m.first_rows_.emplace(o.get(), std::make_pair(cluster.get(), row));
          row += o->dimension();
        }
      }
    }
    ~FirstRows() { model.first_rows_.clear(); }
    Model& model;
  } first_rows(*this);

  out << "\n<adjusted-observations>\n";
  WriteAdjustedXML writer(this, out);
  for (Observation* obs : *active_obs) {
    obs->accept(&writer);
    writer.row += obs->dimension();
  }
  out << "\n</adjusted-observations>\n";
}

namespace {

// One component of an adjusted observation: observed, residual, adjusted.
void write_values(std::ostream& out, const std::string& prefix, double observed, double residual,
                  int width, const Finite& finite) {
  out << "\n"
      << indent << "<" << prefix << "observed>" << std::setw(width) << finite(observed) << " </"
      << prefix << "observed>\n"
      << indent << "<" << prefix << "residual>" << std::setw(width) << finite(residual) << " </"
      << prefix << "residual>\n"
      << indent << "<" << prefix << "adjusted>" << std::setw(width) << finite(observed + residual)
      << " </" << prefix << "adjusted>\n";
}

// The residual of a row in metres: the solver's are in millimetres.
double residual_m(Model& model, int row) { return model.adj->r()(row) / 1000; }

}  // namespace

void Model::write_xml_adjusted(std::ostream& out, const Distance* obs, int row) {
  head(out, "distance", obs->from, &obs->to, row);
  SaveFlags saved(out);
  out << std::fixed << std::setprecision(5);
  write_values(out, "", obs->obs(), residual_m(*this, row), 13, Finite(*obs));
  write_xml_adjusted_stdev("", out, obs, 0, row);
  out << indent << "</distance>\n";
}

void Model::write_xml_adjusted(std::ostream& out, const HeightDiff* obs, int row) {
  head(out, "height-diff", obs->from, &obs->to, row);
  SaveFlags saved(out);
  out << std::fixed << std::setprecision(5);
  write_values(out, "", obs->obs(), residual_m(*this, row), 13, Finite(*obs));
  write_xml_adjusted_stdev("", out, obs, 0, row);
  out << indent << "</height-diff>\n";
}

void Model::write_xml_adjusted(std::ostream& out, const Height* obs, int row) {
  head(out, "height", obs->id, nullptr, row);
  SaveFlags saved(out);
  out << std::fixed << std::setprecision(5);
  write_values(out, "", obs->obs(), residual_m(*this, row), 13, Finite(*obs));
  write_xml_adjusted_stdev("", out, obs, 0, row);
  out << indent << "</height>\n";
}

void Model::write_xml_adjusted(std::ostream& out, const Vector* obs, int row) {
  head(out, "vector", obs->from, &obs->to, row);
  SaveFlags saved(out);
  out << std::fixed << std::setprecision(5);
  const double observed[] = {obs->dx(), obs->dy(), obs->dz()};
  const char* prefix[] = {"dx-", "dy-", "dz-"};
  for (int k = 0; k < 3; ++k)
    write_values(out, prefix[k], observed[k], residual_m(*this, row + k), 13, Finite(*obs));
  for (int k = 0; k < 3; ++k) write_xml_adjusted_stdev(prefix[k], out, obs, k, row);
  write_xml_adjusted_cov_xyz(out, obs, row);
  out << indent << "</vector>\n";
}

void Model::write_xml_adjusted(std::ostream& out, const XYZ* obs, int row) {
  head(out, "xyz", obs->id, nullptr, row);
  SaveFlags saved(out);
  out << std::fixed << std::setprecision(5);
  const double observed[] = {obs->x(), obs->y(), obs->z()};
  const char* prefix[] = {"x-", "y-", "z-"};
  for (int k = 0; k < 3; ++k)
    write_values(out, prefix[k], observed[k], residual_m(*this, row + k), 14, Finite(*obs));
  for (int k = 0; k < 3; ++k) write_xml_adjusted_stdev(prefix[k], out, obs, k, row);
  write_xml_adjusted_cov_xyz(out, obs, row);
  out << indent << "</xyz>\n";
}

// Angular kinds have no adjusted values in this document: an empty element
// that still takes its row.
void Model::write_xml_adjusted(std::ostream& out, const Angle*, int) {
  out << "\n<angle> " << indent << "</angle>\n";
}
void Model::write_xml_adjusted(std::ostream& out, const Azimuth*, int) {
  out << "\n<azimuth> " << indent << "</azimuth>\n";
}
void Model::write_xml_adjusted(std::ostream& out, const ZenithAngle*, int) {
  out << "\n<zenith-angle> " << indent << "</zenith-angle>\n";
}

void Model::write_xml_adjusted_stdev(const char* prefix, std::ostream& out, const Observation* obs,
                                     int k, int row) {
  const std::streamsize precision = out.precision(3);
  // The given deviation at the observation's own component of its cluster.
  const Finite finite(*obs);
  const double given = finite(given_stdev(obs, k));
  const double adjusted = finite(std::sqrt(cov_bb(row + k, row + k)));
  out << "\n"
      << indent << "<" << prefix << "stdev-obs>" << std::setw(8) << given << " </" << prefix
      << "stdev-obs>\n"
      << indent << "<" << prefix << "stdev-adj>" << std::setw(8) << adjusted << " </" << prefix
      << "stdev-adj>\n";
  out.precision(precision);
}

double Model::given_stdev(const Observation* obs, int k) const {
  const auto found = first_rows_.find(obs);
  // Out of the writing, or a component that does not exist: the
  // observation finds its row (and refuses a wrong k) itself.
  if (found == first_rows_.end() || k < 0 || k >= obs->dimension() ||
      found->second.first != obs->ptr_cluster())
    return obs->stdDev(k);
  return found->second.first->stdDev(static_cast<std::size_t>(found->second.second + k));
}

void Model::write_xml_adjusted_cov_xyz(std::ostream& out, const Observation* obs, int row) {
  SaveFlags saved(out);
  const int r = row;
  const char* names[] = {"cxx", "cxy", "cxz", "cyy", "cyz", "czz"};
  const double values[] = {cov_bb(r, r),         cov_bb(r, r + 1),     cov_bb(r, r + 2),
                           cov_bb(r + 1, r + 1), cov_bb(r + 1, r + 2), cov_bb(r + 2, r + 2)};
  write_cov_block(out, names, values, Finite(*obs));
}

}  // namespace g3
}  // namespace ZEF_kelo
