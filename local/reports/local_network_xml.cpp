/*
 * Writes one local adjustment as an XML document. LocalNetworkXML::write writes the header and
 * general parameters, then the processing summary, the coordinates and the observations; each
 * member writes its own section to the same stream. For the life of write, WatchNonFinite installs
 * a NonFiniteWatch in the stream's locale. The watch records every double that is not finite, and
 * refuse_non_finite throws after the approximate and adjusted points, orientations and
 * observations, naming the element just written, so such a document is never closed. SaveFlags
 * restores the caller's format at the end; inside write, each section sets its notation, and that
 * notation carries over. coordinates also builds the list of network indexes, coordinates first
 * and orientations after it, which orders the covariance band and the original-index list.
 */
#include "local/reports/local_network_xml.h"

#include <algorithm>
#include <cmath>
#include <ios>
#include <locale>
#include <type_traits>

#include "local/all_observations_visitor.h"
#include "local/clusters.h"
#include "local/local_coordinate_system.h"
#include "local/observation_context.h"
#include "local/observation_kinds.h"
#include "local/reports/adjustment_statistics.h"
#include "local/reports/covariance_band.h"
#include "local/reports/document_frame.h"
#include "local/reports/observation_summary_counter.h"
#include "local/reports/point_summary.h"
#include "local/reports/write_xml_visitor.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"
#include "numerics/core/save_flags.h"
#include "numerics/core/version.h"
#include "numerics/text/stream_text.h"
#include "numerics/text/xml_escape.h"
#include "numerics/text/xml_namespaces.h"

namespace ZEF_kelo {

using local::LocalNetwork;
using local::LocalPoint;
using local::written_sign;
using units::gon_per_rad;

namespace {

// Notes each number that is not finite as a stream writes it. No reader
// takes such a number, so the writer refuses the document instead, naming
// the observation or point where it can.
class NonFiniteWatch : public std::num_put<char> {
 public:
  // It is mutable because do_put is const. Once set, it stays set for the life of the facet, so
  // any later check also reports an earlier number that was not finite. Only double and long
  // double are overridden; a stream promotes a float to double.
  mutable bool seen = false;

 protected:
  iter_type do_put(iter_type out, std::ios_base& str, char_type fill, double v) const override {
    if (!std::isfinite(v)) seen = true;
    return std::num_put<char>::do_put(out, str, fill, v);
  }
  iter_type do_put(iter_type out, std::ios_base& str, char_type fill,
                   long double v) const override {
    if (!std::isfinite(v)) seen = true;
    return std::num_put<char>::do_put(out, str, fill, v);
  }
};

// The watch in the stream's locale for the life of the guard.
class WatchNonFinite {
 public:
  // The locale takes ownership of the new facet. imbue returns the previous locale, which old_
  // keeps so it can be restored.
  explicit WatchNonFinite(std::ostream& out)
      : out_(out), old_(out.imbue(std::locale(out.getloc(), new NonFiniteWatch))) {}
  // It runs during the unwinding of a throw as well, so the caller's stream never keeps the watch.
  ~WatchNonFinite() { out_.imbue(old_); }
  WatchNonFinite(const WatchNonFinite&) = delete;
  WatchNonFinite& operator=(const WatchNonFinite&) = delete;

 private:
  std::ostream& out_;
  std::locale old_;
};

// The watch in the stream's locale, or none.
const NonFiniteWatch* watch_of(const std::ostream& out) {
  // The cast gives nullptr when the stream's num_put is not a watch, for example when a member is
  // called outside write.
  return dynamic_cast<const NonFiniteWatch*>(&std::use_facet<std::num_put<char>>(out.getloc()));
}

// The message is network_not_finite_result, followed by ": " and the context.
[[noreturn]] void refuse(const std::string& what) {
  throw Exception::string(std::string(local::network_not_finite_result) + ": " + what);
}

// Throws when the watch of the stream has seen a number that is not finite;
// `what` names the part of the document just written.
void refuse_non_finite(const std::ostream& out, const std::string& what) {
  const NonFiniteWatch* watch = watch_of(out);
  if (watch != nullptr && watch->seen) refuse(what);
}

// The id is put into the message as it is, without XML escaping.
std::string point_context(const local::PointID& id) { return "point id=\"" + id.str() + '"'; }

void fixed(std::ostream& out, int decimals) {
  out.setf(std::ios::fixed, std::ios::floatfield);
  out.precision(decimals);
}

void scientific(std::ostream& out, int decimals) {
  out.setf(std::ios::scientific, std::ios::floatfield);
  out.precision(decimals);
}

// "<tag>value</tag> " into a document's text.
void element_blank(StreamText& out, const char* tag, const std::string& escaped) {
  // The text is written unchanged: callers escape it first with xml_escape_content.
  out << '<' << tag << '>' << escaped << "</" << tag << "> ";
}
// The number takes the stream's current notation and precision.
template <class Number>
void element_blank(StreamText& out, const char* tag, Number value) {
  out << '<' << tag << '>' << value << "</" << tag << "> ";
}

// Stores index at position count + 1 of the list and advances count.
void append_index(std::vector<int>& indexes, int& count, int index) {
  // The vector keeps a size of count + 1, with the placeholder at position 0. From count 0, the
  // call resizes the vector to 2 and stores the index at position 1.
  ++count;
  indexes.resize(static_cast<std::size_t>(count) + 1);
  indexes[static_cast<std::size_t>(count)] = index;
}

// The x, y and z unknowns of a point that the results list as adjusted.
bool has_xy_unknown(const LocalPoint& p) { return p.active_xy() && p.index_x() != 0; }
// An active coordinate with index 0 has no unknown; the fixed list takes such a coordinate
// instead.
bool has_z_unknown(const LocalPoint& p) { return p.active_z() && p.index_z() != 0; }

}  // namespace

void LocalNetworkXML::write(std::ostream& out) const {
  // The watch is declared after keep, so it is destroyed first: the locale comes back before the
  // flags do.
  const SaveFlags keep(out);
  const WatchNonFinite watch(out);
  LocalNetwork& net = *network_;
  out << "<?xml version=\"1.0\"?>\n<kelo-local-adjustment xmlns=\"" << XMLNS_KELO_LOCAL_ADJUSTMENT
      << "\">\n";
  // The description is escaped as content; the attributes use attribute escaping.
  out << "\n<description>" << xml_escape_content(net.description) << "</description>\n";

  // One attribute per line, indented, with its value escaped for a quoted attribute.
  auto attribute = [&out](const char* name, const std::string& value) {
    out << "   " << name << "=\"" << xml_escape_attribute(value) << "\"\n";
  };
  out << "\n<network-general-parameters\n";
  attribute("kelo-local-version", ZEF_kelo_version());
  attribute("kelo-local-algorithm", net.algorithm());
  attribute("kelo-local-compiler", ZEF_kelo_compiler());
  attribute("axes-xy", local::axes_tag(net.points.axes_orientation.locos));
  attribute("angles",
            net.points.angle_handedness.right_handed_angles() ? "right-handed" : "left-handed");
  // Seven decimals for the epoch and the latitude.
  fixed(out, 7);
  if (net.has_epoch()) out << "   epoch=\"" << net.epoch() << "\"\n";
  // The latitude is held in radians and written in gon.
  if (net.has_latitude()) out << "   latitude=\"" << net.latitude() * gon_per_rad << "\"\n";
  if (net.has_ellipsoid()) attribute("ellipsoid", net.ellipsoid());
  out << "/>\n";

  out << "\n<network-processing-summary>\n";
  coordinates_summary(out);
  observations_summary(out);
  equations_summary(out);
  std_dev_summary(out);
  out << "\n</network-processing-summary>\n";

  coordinates(out);
  observations(out);
  // The last check throws when the watch has seen a number that is not finite and no earlier check
  // has already thrown.
  refuse_non_finite(out, "the summary");
  out << "\n</kelo-local-adjustment>\n";
}

void LocalNetworkXML::coordinates_summary(std::ostream& out) const {
  const local::PointSummary summary(network_->points);
  struct Line {
    const char* tag;
    const char* padding;  // to one width, so that the counts line up
    // This reference is into summary, which lives until the end of the function.
    const local::PointClassCounts& counts;
  };
  const Line lines[] = {
      {"coordinates-summary-adjusted", "    ", summary.adjusted},
      {"coordinates-summary-constrained", " ", summary.constrained},
      {"coordinates-summary-fixed", "       ", summary.fixed},
  };
  out << "\n<coordinates-summary>\n";
  for (const Line& line : lines) {
    out << "   <" << line.tag << '>' << line.padding;
    tagsp(out, "count-xyz", line.counts.xyz);
    tagsp(out, "count-xy", line.counts.xy);
    tagsp(out, "count-z", line.counts.z);
    out << "</" << line.tag << ">\n";
  }
  out << "</coordinates-summary>\n";
}

void LocalNetworkXML::observations_summary(std::ostream& out) const {
  out << "\n<observations-summary>\n";
  local::ObservationSummaryCounter count;
  const int n = network_->sum_observations();
  // Each observation visits the counter once.
  for (int i = 1; i <= n; ++i) network_->ptr_obs(i)->accept(&count);
  tagnl(out, "distances", count.distances);
  tagnl(out, "directions", count.directions);
  tagnl(out, "angles", count.angles);
  tagnl(out, "xyz-coords", count.xyz_coords());
  tagnl(out, "h-diffs", count.h_diffs);
  tagnl(out, "z-angles", count.z_angles);
  tagnl(out, "s-dists", count.s_dists);
  tagnl(out, "vectors", count.vectors);
  tagnl(out, "azimuths", count.azimuths);
  out << "</observations-summary>\n";
}

void LocalNetworkXML::equations_summary(std::ostream& out) const {
  LocalNetwork& net = *network_;
  out << "\n<project-equations>\n";
  // The count of equations is the count of observations.
  tagnl(out, "equations", net.sum_observations());
  tagnl(out, "unknowns", net.sum_unknowns());
  tagnl(out, "degrees-of-freedom", net.degrees_of_freedom());
  tagnl(out, "defect", net.null_space());
  // Scientific notation, 7 decimals, for sum-of-squares.
  scientific(out, 7);
  tagnl(out, "sum-of-squares", net.trans_VWV());
  out << "   <" << (net.connected_network() ? "connected-network" : "disconnected-network")
      << "/>\n";
  out << "</project-equations>\n";
}

void LocalNetworkXML::std_dev_summary(std::ostream& out) const {
  LocalNetwork& net = *network_;
  const int f = net.degrees_of_freedom();
  out << "\n<standard-deviation>\n";
  scientific(out, 7);
  tagnl(out, "apriori", net.apriori_m_0());
  // The value is computed here as sqrt(VWV / f), and is 0 without redundancy. For VWV = 8 and f =
  // 2 it is 2.
  tagnl(out, "aposteriori", f >= 1 ? std::sqrt(net.trans_VWV() / f) : 0.0);
  tagnl(out, "used", std::string(net.m_0_aposteriori() ? "aposteriori" : "apriori"));
  out << '\n';

  // Three decimals for the probability, the ratio and the test bounds.
  fixed(out, 3);
  tagnl(out, "probability", net.conf_pr());
  // The same test as the other documents: made whenever there is
  // redundancy, whichever m0 is used.
  const local::AdjustmentStatistics statistics = local::AdjustmentStatistics::of(net);
  if (!statistics.m0_tested()) out << "   <!-- no test for apriori standard deviation -->\n";
  // Without a test, the ratio is written as 1.0.
  tagnl(out, "ratio", statistics.m0_tested() ? statistics.m0_ratio() : 1.0);
  tagnl(out, "lower", statistics.m0_lower());
  tagnl(out, "upper", statistics.m0_upper());
  out << (statistics.m0_passed() ? "   <passed/>\n" : "   <failed/>\n") << '\n';

  scientific(out, 7);
  // Back to scientific notation for the confidence scale.
  tagnl(out, "confidence-scale", net.conf_int_coef());
  out << "</standard-deviation>\n";
}

void LocalNetworkXML::coordinates(std::ostream& stream) const {
  StreamText out(stream);
  LocalNetwork& net = *network_;
  const Vec<>& correction = net.solve();  // mm; cc for orientations
  // The full y_sign multiplies y, both here and in the adjusted values.
  const double s = net.y_sign();
  out << "\n<coordinates>\n";

  out << "\n<fixed>\n";
  out.fixed(6);
  for (const auto& [id, p] : net.points) {
    // Active coordinates without an unknown are listed as fixed.
    const bool xy = p.active_xy() && p.index_x() == 0;
    const bool z = p.active_z() && p.index_z() == 0;
    if (!xy && !z) continue;
    out << "   <point> ";
    element_blank(out, "id", xml_escape_content(id.str()));
    if (xy) {
      element_blank(out, "x", p.x());
      element_blank(out, "y", s * p.y());
    }
    if (z) element_blank(out, "z", p.z());
    out << "</point>\n";
  }
  out << "</fixed>\n";

  // The approximate and the adjusted list hold the same points under the
  // same names; only the values and their decimals differ.
  auto point_list = [&](bool adjusted) {
    for (const auto& [id, p] : net.points) {
      const bool xy = has_xy_unknown(p), z = has_z_unknown(p);
      if (!xy && !z) continue;
      out << "   <point> ";
      element_blank(out, "id", xml_escape_content(id.str()));
      if (xy) {
        // The corrections are in mm, so they are divided by 1000; the approximate list adds
        // nothing.
        const double dx = adjusted ? correction(p.index_x()) / 1000 : 0;
        const double dy = adjusted ? correction(p.index_y()) / 1000 : 0;
        element_blank(out, p.constrained_xy() ? "X" : "x", p.x() + dx);
        // The sign is applied after the correction is added.
        element_blank(out, p.constrained_xy() ? "Y" : "y", s * (p.y() + dy));
      }
      if (z) {
        const double dz = adjusted ? correction(p.index_z()) / 1000 : 0;
        element_blank(out, p.constrained_z() ? "Z" : "z", p.z() + dz);
      }
      out << "</point>\n";
      refuse_non_finite(stream, point_context(id));
    }
  };
  out << "\n<approximate>\n";
  point_list(false);
  out << "</approximate>\n";

  out << "\n<!-- capital X,Y,Z denote constrained coordinates -->\n<adjusted>\n";
  // The adjusted values get 16 decimals, against 6 for the fixed and the approximate values.
  out.fixed(16);
  point_list(true);
  out << "</adjusted>\n";

  // indexes[k], k from 1: the network number of row k of the covariance band.
  std::vector<int> indexes(1, -1);
  int count = 0;
  // The coordinates' indexes go in first; orientation_shifts appends its indexes after them.
  coordinate_indexes(indexes, count);
  // This writer's text goes to the stream before orientation_shifts writes to that stream through
  // its own StreamText.
  out.flush();
  orientation_shifts(stream, indexes, count);
  covariance_band(out, indexes, count);

  out << "\n<!-- original indexes from the adjustment -->\n<original-index>\n";
  // Positions run from 1, as in the covariance band.
  for (int k = 1; k <= count; ++k)
    out << "<ind>" << indexes[static_cast<std::size_t>(k)] << "</ind>\n";
  out << "</original-index>\n";
  out << "\n</coordinates>\n";
}

// The order is that of net.points, with x and y before z within each point. The approximate and
// adjusted lists use the same order, as do their has_xy_unknown and has_z_unknown tests.
void LocalNetworkXML::coordinate_indexes(std::vector<int>& indexes, int& count) const {
  for (const auto& entry : network_->points) {
    const LocalPoint& p = entry.second;
    if (has_xy_unknown(p)) {
      append_index(indexes, count, p.index_x());
      append_index(indexes, count, p.index_y());
    }
    if (has_z_unknown(p)) append_index(indexes, count, p.index_z());
  }
}

void LocalNetworkXML::orientation_shifts(std::ostream& stream, std::vector<int>& indexes,
                                         int& count) const {
  LocalNetwork& net = *network_;
  StreamText out(stream);
  // It is the same solution that coordinates read; here it is needed for the orientation
  // corrections.
  const Vec<>& correction = net.solve();
  const double s = net.y_sign();
  out << "\n<orientation-shifts>\n";
  out.fixed(6);
  const int n = net.sum_unknowns();
  for (int i = 1; i <= n; ++i) {
    // Only the unknowns of type 'R' are orientations.
    if (net.unknown_type(i) != 'R') continue;
    const local::StandPoint* stand_point = net.unknown_standpoint(i);
    // The orientation is converted from radians to gon, with the sign applied, and brought within
    // one turn of 400.
    const double approx = within_one_turn(s * stand_point->orientation() * gon_per_rad, 400);
    // The correction is in cc; dividing by 10000 gives gon, so 25 cc adds 0.0025. The sum is
    // brought back within one turn.
    const double adj = within_one_turn(approx + s * correction(i) / 10000, 400);
    out << "   <orientation> ";
    element_blank(out, "id", xml_escape_content(net.unknown_pointid(i).str()));
    element_blank(out, "approx", approx);
    element_blank(out, "adj", adj);
    out << "</orientation>\n";
    refuse_non_finite(stream, "obs from=\"" + net.unknown_pointid(i).str() + '"');
    // Orientations follow the coordinates in the band and in original-index.
    append_index(indexes, count, stand_point->index_orientation());
  }
  out << "</orientation-shifts>\n";
}

void LocalNetworkXML::covariance_band(StreamText& out, const std::vector<int>& indexes,
                                      int n) const {
  // The band gets a copy of positions 1 to n, without the placeholder.
  local::CovarianceBand cov(*network_,
                            std::vector<int>(indexes.begin() + 1, indexes.begin() + 1 + n),
                            network_->adj_covband());
  const int band = cov.band();
  out << "\n<!-- upper part of symmetric matrix band by rows -->\n<cov-mat>\n";
  out << "<dim>" << n << "</dim> <band>" << band << "</band>\n";
  out.scientific(7);
  int written = 0;
  for (int i = 1; i <= n; ++i) {
    // Each row holds the diagonal and up to band elements to its right, cut at n. For n = 3 and
    // band = 1 that makes five values.
    for (int j = i; j <= std::min(n, i + band); ++j) {
      const double value = cov(i, j);
      out << "<flt>" << value << "</flt>";
      // Three values per line.
      out << (++written % 3 == 0 ? '\n' : ' ');
      // Checked here first: the band can hold millions of elements.
      if (!std::isfinite(value))
        refuse_non_finite(out.stream(),
                          "cov-mat of " + point_context(network_->unknown_pointid(cov.unknown(i))));
    }
  }
  out << "</cov-mat>\n";
}

void LocalNetworkXML::observations(std::ostream& stream) const {
  LocalNetwork& net = *network_;
  // The residuals, row by row.
  const Vec<>& v = net.residuals();  // mm or cc, by row
  const int n = net.sum_observations();
  const double confidence = net.conf_int_coef();
  // cc to arc seconds for every angular observation of a network in
  // degrees, as in the other documents.
  const double angle_factor = units::seconds_per_cc(net.gons());
  const double y_sign = net.y_sign();
  // The visitor writes each element's head and values into these, emptied
  // for every observation, with the stream's numbers (and its watch).
  std::string head, values;
  WriteXMLVisitor visitor(head, values, stream.getloc(), 16, 16, v, y_sign);
  // Found once, and an observation named only when refused: naming costs
  // more than writing it.
  const NonFiniteWatch* watch = watch_of(stream);

  StreamText out(stream);
  out << "\n<observations>\n\n";
  for (int i = 1; i <= n; ++i) {
    local::Observation* obs = net.ptr_obs(i);
    // The buffers are emptied first, so each observation writes only its own head and values.
    head.clear();
    values.clear();
    visitor.setObservationIndex(i);
    obs->accept(&visitor);
    // The factor converts the stdev and the errors of angular observations; every other
    // observation keeps a factor of 1.
    const double factor = obs->angular() ? angle_factor : 1.0;

    out.fixed(16);
    out << head << "  " << values << " <stdev>" << net.stdev_obs(i) * factor;
    out.fixed(3);
    // f is written with 3 decimals and gates the standardized residual.
    const double f = net.obs_control(i);
    out << "</stdev>\n   <qrr>" << net.wcoef_res(i) << "</qrr> <f>" << f << "</f>";
    if (f >= 0.1) {
      const double std_residual = std::abs(net.studentized_residual(i));
      out << " <std-residual>" << std_residual << "</std-residual>";
      const auto* cluster = obs->ptr_cluster();
      // The errors are estimated only for observations in a cluster whose covariance has band
      // width 0.
      const bool uncorrelated = cluster != nullptr && cluster->covariance_matrix.bandWidth() == 0;
      // Either f is at least 5, or the standardized residual exceeds the confidence scale.
      if (uncorrelated && (f >= 5 || std_residual > confidence)) {
        // A weight coefficient of 0 leaves no estimate of the error: none
        // is written rather than an infinity.
        const double denominator = net.wcoef_res(i) * net.weight_obs(i);
        if (denominator > 0) {
          // In the document's frame, as its observed and adjusted values:
          // an observed y or dy is held with the y sign undone here.
          const double e_factor = factor * local::written_sign(*obs, y_sign);
          // e is the residual over the denominator, and err-adj is e minus the residual. With v =
          // 2 and a denominator of 0.5, e = 4 and err-adj = 2.
          const double e = v(i) / denominator;
          out << "\n   <err-obs>" << e * e_factor << "</err-obs> <err-adj>" << (e - v(i)) * e_factor
              << "</err-adj>";
        }
      }
    }
    // The visitor names the closing tag of the element it opened.
    out << "\n   </" << visitor.lastTagName() << ">\n";
    // This is the watch found once above, checked after each observation; the thrown message names
    // the observation.
    if (watch != nullptr && watch->seen) refuse(local::observation_context(*obs));
  }
  out << "\n</observations>\n";
}

// The string value is escaped; the double and int overloads use the stream's current format.
void LocalNetworkXML::tagnl(std::ostream& out, const char* tag, const std::string& value) const {
  out << "   <" << tag << '>' << xml_escape_content(value) << "</" << tag << ">\n";
}
void LocalNetworkXML::tagnl(std::ostream& out, const char* tag, double value) const {
  out << "   <" << tag << '>' << value << "</" << tag << ">\n";
}
void LocalNetworkXML::tagnl(std::ostream& out, const char* tag, int value) const {
  out << "   <" << tag << '>' << value << "</" << tag << ">\n";
}
// It is passed on as a C string, so the text is escaped like any other.
void LocalNetworkXML::tagsp(std::ostream& out, const char* tag, const local::PointID& value) const {
  tagsp(out, tag, value.str().c_str());
}
void LocalNetworkXML::tagsp(std::ostream& out, const char* tag, const char* value) const {
  // A StreamText over the stream feeds element_blank, which adds the trailing space.
  StreamText text(out);
  element_blank(text, tag, xml_escape_content(value));
}
void LocalNetworkXML::tagsp(std::ostream& out, const char* tag, double value) const {
  StreamText text(out);
  element_blank(text, tag, value);
}
void LocalNetworkXML::tagsp(std::ostream& out, const char* tag, int value) const {
  StreamText text(out);
  element_blank(text, tag, value);
}

}  // namespace ZEF_kelo
