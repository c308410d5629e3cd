/*
 * Writes an AdjustmentResults out again as a whole data document. write_xml writes the head, then
 * the rejected observations, the statistics, the points and the adjusted observations in that
 * order, then the end. One Writer is shared by all helpers. write_point and write_adjusted clear
 * its eol flag to keep several values on one line and set it again before the values that take a
 * line each. Empty values are never written, so a value the document did not give stays absent
 * when the document is read again.
 */
#include "g3/adjustment_results.h"

#include "g3/data_object.h"
#include "numerics/text/xml_escape.h"

namespace ZEF_kelo {
namespace g3 {

namespace {

// Writes value elements; whether each ends its line is this writer's own
// state, so that writers never change one another's output.
class Writer {
 public:
  explicit Writer(std::ostream& out) : out_(out) {}

  // Nothing for an empty value; else "\t<tag>value</tag>", then a line end
  // when eol is set.
  void xml(const std::string& value, const char* tag) {
    // Writing nothing for an empty text, rather than an empty element, lets a record read back
    // with the same empty strings.
    if (value.empty()) return;
    out_ << "\t<" << tag << ">" << xml_escape_content(value) << "</" << tag << ">";
    if (eol) out_ << "\n";
  }

  // Shared by every element this writer writes, so whoever clears it must set it again before the
  // next one-per-line values.
  bool eol = true;

 private:
  std::ostream& out_;
};

using Obs = AdjustmentResults::Observation;

void write_rejected(std::ostream& out, Writer& w, const Obs& r) {
  // The reason comes first, on the same line as the opening tag.
  out << "\n<rejected> ";
  w.xml(r.ind, "reason");
  // An entry read without an observation element has no name: an element
  // without a name would not be a document.
  if (!r.name.empty()) out << "\t<" << r.name << ">\n";
  const std::string& n = r.name;
  // Each kind writes its ids and values under its own tags. A vector writes id1, id2 as from, to
  // and obs1..obs3 as dx, dy, dz; an xyz writes id1 as id and x, y, z. Any other name writes no
  // ids or values.
  if (n == "vector" || n == "xyz") {
    if (n == "vector") {
      w.xml(r.id1, "from");
      w.xml(r.id2, "to");
    } else {
      w.xml(r.id1, "id");
    }
    const bool v = n == "vector";
    w.xml(r.obs1, v ? "dx" : "x");
    w.xml(r.obs2, v ? "dy" : "y");
    w.xml(r.obs3, v ? "dz" : "z");
  } else if (n == "angle") {
    w.xml(r.id1, "from");
    w.xml(r.id2, "left");
    w.xml(r.id3, "right");
    w.xml(r.obs1, "val");
  } else if (n == "distance" || n == "azimuth" || n == "hdiff" || n == "zenith") {
    w.xml(r.id1, "from");
    w.xml(r.id2, "to");
    w.xml(r.obs1, "val");
  } else if (n == "height") {
    w.xml(r.id1, "id");
    w.xml(r.obs1, "val");
  }
  if (!r.name.empty()) out << "\t</" << r.name << ">\n";
  // The values of the rows that rejected it follow the observation element as repeated flt
  // elements; empty ones are skipped, so two given values write two flt.
  w.xml(r.res1, "flt");
  w.xml(r.res2, "flt");
  w.xml(r.res3, "flt");
  out << "</rejected>\n";
}

void write_point(std::ostream& out, Writer& w, const AdjustmentResults::Point& p) {
  // The id and the three axes share lines. The state text becomes part of the element name
  // unescaped; for example, n_state "free" gives <n-free/>, followed by dn and ind on the same
  // line.
  w.eol = false;
  out << "\n<point>";
  w.xml(p.id, "id");
  out << "\n\t<n-" << p.n_state << "/>";
  w.xml(p.dn, "dn");
  w.xml(p.n_ind, "ind");
  out << "\n\t<e-" << p.e_state << "/>";
  w.xml(p.de, "de");
  w.xml(p.e_ind, "ind");
  out << "\n\t<u-" << p.u_state << "/>";
  w.xml(p.du, "du");
  w.xml(p.u_ind, "ind");
  out << "\n";
  w.eol = true;
  // Each remaining value takes its own line in this fixed order; the table keeps every field next
  // to its tag.
  const std::pair<const std::string*, const char*> values[] = {
      {&p.cnn, "cnn"},
      {&p.cne, "cne"},
      {&p.cnu, "cnu"},
      {&p.cee, "cee"},
      {&p.ceu, "ceu"},
      {&p.cuu, "cuu"},
      {&p.x_given, "x-given"},
      {&p.x_correction, "x-correction"},
      {&p.x_adjusted, "x-adjusted"},
      {&p.y_given, "y-given"},
      {&p.y_correction, "y-correction"},
      {&p.y_adjusted, "y-adjusted"},
      {&p.z_given, "z-given"},
      {&p.z_correction, "z-correction"},
      {&p.z_adjusted, "z-adjusted"},
      {&p.cxx, "cxx"},
      {&p.cxy, "cxy"},
      {&p.cxz, "cxz"},
      {&p.cyy, "cyy"},
      {&p.cyz, "cyz"},
      {&p.czz, "czz"},
      {&p.b_given, "b-given"},
      {&p.b_correction, "b-correction"},
      {&p.b_adjusted, "b-adjusted"},
      {&p.l_given, "l-given"},
      {&p.l_correction, "l-correction"},
      {&p.l_adjusted, "l-adjusted"},
      {&p.h_given, "h-given"},
      {&p.h_correction, "h-correction"},
      {&p.h_adjusted, "h-adjusted"},
      {&p.height_given, "height-given"},
      {&p.height_correction, "height-correction"},
      {&p.height_adjusted, "height-adjusted"},
      {&p.geoid, "geoid"},
      {&p.db, "db"},
      {&p.dl, "dl"},
  };
  for (const auto& [value, tag] : values) w.xml(*value, tag);
  out << "\t</point>\n";
}

// The value elements of an adjusted vector or xyz: `prefix` is "d" for a
// vector, "" for coordinates.
void write_components(Writer& w, const Obs& o, const std::string& prefix) {
  // The first loop writes observed, residual and adjusted per axis; for example, prefix "d" with
  // axis "x-" gives dx-observed, dx-residual, dx-adjusted. Then come the standard deviations of
  // all three axes, then c11..c33 as cxx..czz.
  const std::string* obs[] = {&o.obs1, &o.obs2, &o.obs3};
  const std::string* res[] = {&o.res1, &o.res2, &o.res3};
  const std::string* adj[] = {&o.adj1, &o.adj2, &o.adj3};
  const std::string* sd_obs[] = {&o.stdev_obs1, &o.stdev_obs2, &o.stdev_obs3};
  const std::string* sd_adj[] = {&o.stdev_adj1, &o.stdev_adj2, &o.stdev_adj3};
  const char* axis[] = {"x-", "y-", "z-"};
  for (int k = 0; k < 3; ++k) {
    const std::string p = prefix + axis[k];
    w.xml(*obs[k], (p + "observed").c_str());
    w.xml(*res[k], (p + "residual").c_str());
    w.xml(*adj[k], (p + "adjusted").c_str());
  }
  for (int k = 0; k < 3; ++k) {
    const std::string p = prefix + axis[k];
    w.xml(*sd_obs[k], (p + "stdev-obs").c_str());
    w.xml(*sd_adj[k], (p + "stdev-adj").c_str());
  }
  w.xml(o.c11, "cxx");
  w.xml(o.c12, "cxy");
  w.xml(o.c13, "cxz");
  w.xml(o.c22, "cyy");
  w.xml(o.c23, "cyz");
  w.xml(o.c33, "czz");
}

// The adjusted kinds of one component: a height names its point by id, the
// others theirs by from and to.
bool one_component(const std::string& n) {
  // write_adjusted uses this twice: to accept the kind, and to choose the single-value elements
  // over write_components.
  return n == "distance" || n == "height-diff" || n == "height" || n == "angle" || n == "azimuth" ||
         n == "zenith-angle";
}

void write_adjusted(std::ostream& out, Writer& w, const Obs& o) {
  const std::string& n = o.name;
  // Any other name is written only as an XML comment, so it does not read back as an observation.
  if (n != "vector" && n != "xyz" && !one_component(n)) {
    out << "<!-- observation type '" << xml_escape_content(n) << "' not implemented -->\n";
    return;
  }
  out << "\n<" << n << ">";
  w.eol = false;
  // The ids stay on the opening tag's line; ind and the values follow, each on its own line.
  if (n == "xyz" || n == "height") {
    w.xml(o.id1, "id");
  } else {
    w.xml(o.id1, "from");
    w.xml(o.id2, "to");
  }
  w.eol = true;
  w.xml(o.ind, "ind");
  if (one_component(n)) {
    w.xml(o.obs1, "observed");
    w.xml(o.res1, "residual");
    w.xml(o.adj1, "adjusted");
    w.xml(o.stdev_obs1, "stdev-obs");
    w.xml(o.stdev_adj1, "stdev-adj");
  } else {
    write_components(w, o, n == "vector" ? "d" : "");
  }
  out << "\t</" << n << ">\n";
}

}  // namespace

void AdjustmentResults::write_xml(std::ostream& out) const {
  Writer w(out);
  out << DataObject::Base::xml_begin() << "<g3-adjustment-results>\n\n";

  // Only the rejected section is left out when it is empty. The other three sections are always
  // written, even with no entries.
  if (!rejected.empty()) {
    out << "<rejected-observations>\n";
    for (const Observation& r : rejected) write_rejected(out, w, r);
    out << "\n</rejected-observations>\n\n";
  }

  out << "<adjustment-statistics>\n";
  w.xml(algorithm, "algorithm");
  // The ellipsoid element appears only when at least one of its four values is given.
  if (!ell_caption.empty() || !ell_id.empty() || !ell_a.empty() || !ell_b.empty()) {
    out << "\t<ellipsoid>\n";
    w.xml(ell_caption, "caption");
    w.xml(ell_id, "id");
    w.xml(ell_a, "a");
    w.xml(ell_b, "b");
    out << "\t</ellipsoid>\n";
  }
  w.xml(parameters, "parameters");
  w.xml(equations, "equations");
  w.xml(defect, "defect");
  w.xml(redundancy, "redundancy");
  w.xml(sum_of_squares, "sum-of-squares");
  w.xml(apriori_var, "apriori-variance");
  w.xml(aposteriori_var, "aposteriori-variance");
  w.xml(variance_factor, "variance-factor-used");
  w.xml(design_m_graph, "design-matrix-graph");
  out << "</adjustment-statistics>\n\n";

  out << "<adjustment-results>\n";
  for (const Point& p : points) write_point(out, w, p);
  out << "\n</adjustment-results>\n\n";

  out << "<adjusted-observations>\n";
  for (const Observation& o : observations) write_adjusted(out, w, o);
  out << "\n</adjusted-observations>\n\n";

  out << "</g3-adjustment-results>\n" << DataObject::Base::xml_end();
}

}  // namespace g3
}  // namespace ZEF_kelo
