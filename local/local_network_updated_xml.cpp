// The network written back as an input document: its settings, the points
// with the coordinates the point table holds now, and the observations with
// their observed values and covariances. Whatever the document says is read
// back by QDFparser into the same network.

#include <algorithm>
#include <charconv>
#include <functional>
#include <cstddef>
#include <string>
#include <vector>

#include "local/consistent_frame.h"
#include "local/display_observation_visitor.h"
#include "local/local_network.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"
#include "numerics/text/xml_escape.h"
#include "numerics/text/xml_namespaces.h"

namespace ZEF_kelo {
namespace local {

namespace {

// One blank, the name, = and the value in double quotes.
void attribute(std::string& out, const char* name, const std::string& value) {
  out += ' ';
  out += name;
  out += "=\"";
  out += xml_escape_attribute(value);
  out += '"';
}

void height_attribute(std::string& out, const char* name, double height_m) {
  if (height_m != 0) attribute(out, name, standard_decimal_text(height_m));
}

void extern_attribute(std::string& out, const std::string& tag) {
  if (!tag.empty()) attribute(out, "extern", tag);
}

// The factors by which the rows of a cluster's covariance go into the
// document: -1 for a y value while the network holds y mirrored, and the
// arc seconds of a cc for an angle written in degrees, whose deviation the
// reader takes in arc seconds.
std::vector<double> row_factors(const Cluster<Observation>& cluster, bool y_mirrored,
                                bool degrees) {
  std::vector<double> factor;
  for (const auto& obs : cluster.observation_list) {
    double f = 1;
    if (y_mirrored && names_of(*obs).mirrored()) f = -f;
    if (degrees && obs->angular()) f *= units::arc_seconds_per_cc;
    factor.push_back(f);
  }
  return factor;
}

// Everything the writers of the clusters share.
struct ClusterWriter {
  const LocalNetwork* network;
  std::string& out;
  DisplayObservationVisitor& show;
  // The value text of an observation as the document holds it (fills show).
  std::function<std::string(Observation&)> value_text;
  // The cluster's covariance matrix; a diagonal one only when `always`.
  std::function<void(const Cluster<Observation>&, bool always)> covariance;
};

void write_points(std::string& out, const PointData& points, double y_out) {
  for (const auto& entry : points) {
    const LocalPoint& p = entry.second;
    if (!p.active()) continue;
    out += "<point";
    attribute(out, "id", entry.first.str());
    if (p.test_xy()) {
      attribute(out, "x", standard_decimal_text(p.x()));
      attribute(out, "y", standard_decimal_text(y_out * p.y()));
    }
    if (p.test_z()) attribute(out, "z", standard_decimal_text(p.z()));
    std::string fix, adj;
    if (p.fixed_xy()) fix += "xy";
    if (p.fixed_z()) fix += "z";
    if (p.constrained_xy())
      adj += "XY";
    else if (p.free_xy())
      adj += "xy";
    if (p.constrained_z())
      adj += "Z";
    else if (p.free_z())
      adj += "z";
    if (!fix.empty()) attribute(out, "fix", fix);
    if (!adj.empty()) attribute(out, "adj", adj);
    out += " />\n";
  }
}

void write_stand_point(ClusterWriter& w, const StandPoint& stand_point) {
  const auto& cluster = stand_point;
  const auto& list = cluster.observation_list;
  w.out += "\n<obs";
  attribute(w.out, "from", stand_point.station.str());
  w.out += ">\n";
  for (const auto& obs : list) {
    const std::string value = w.value_text(*obs);
    w.out += "<" + w.show.kind;
    // A direction always belongs to the station of its set; any other
    // observation may name a station of its own.
    if (obs->from() != stand_point.station && !as_kind<Direction>(obs.get()))
      attribute(w.out, "from", w.show.from);
    if (!w.show.to.empty()) {
      attribute(w.out, "to", w.show.to);
      height_attribute(w.out, "from_dh", obs->from_dh());
      height_attribute(w.out, "to_dh", obs->to_dh());
    } else if (!w.show.bs.empty()) {
      const auto& angle = static_cast<const Angle&>(*obs);
      attribute(w.out, "bs", w.show.bs);
      attribute(w.out, "fs", w.show.fs);
      height_attribute(w.out, "from_dh", angle.from_dh());
      height_attribute(w.out, "bs_dh", angle.bs_dh());
      height_attribute(w.out, "fs_dh", angle.fs_dh());
    }
    attribute(w.out, "val", value);
    attribute(w.out, "stdev", w.show.deviation);
    extern_attribute(w.out, obs->get_extern());
    w.out += " />\n";
  }
  w.covariance(cluster, false);
  w.out += "</obs>\n";
}

void write_height_differences(ClusterWriter& w, const Cluster<Observation>& cluster) {
  const auto& list = cluster.observation_list;
  w.out += "\n<height-differences>\n";
  for (const auto& obs : list) {
    const std::string value = w.value_text(*obs);
    w.out += "<" + w.show.kind;
    attribute(w.out, "from", w.show.from);
    attribute(w.out, "to", w.show.to);
    attribute(w.out, "val", value);
    // The deviation is written even where a length is known: it may
    // have been given apart from the length.
    attribute(w.out, "stdev", w.show.deviation);
    const auto* dh = as_kind<H_Diff>(obs.get());
    if (dh != nullptr && dh->dist() > 0)
      attribute(w.out, "dist", standard_decimal_text(dh->dist()));
    extern_attribute(w.out, obs->get_extern());
    w.out += "/>\n";
  }
  w.covariance(cluster, false);
  w.out += "</height-differences>\n";
}

void write_coordinates(ClusterWriter& w, const Coordinates& coordinates) {
  const auto& cluster = coordinates;
  const auto& list = cluster.observation_list;
  w.out += "\n<coordinates";
  extern_attribute(w.out, coordinates.get_extern());
  w.out += ">\n";
  // Per point an x followed by its y, then its z if the next
  // observation is the z of the same point; a z of another point is a
  // point element of its own.
  for (std::size_t i = 0; i < list.size(); ++i) {
    std::string value = w.value_text(*list[i]);
    const std::string id = w.show.from;
    w.out += "<point";
    attribute(w.out, "id", id);
    bool z = as_kind<Z>(list[i].get()) != nullptr;
    if (as_kind<X>(list[i].get()) && i + 1 < list.size()) {
      attribute(w.out, names_of<X>().input, value);
      attribute(w.out, names_of<Y>().input, w.value_text(*list[++i]));
      z = i + 1 < list.size() && as_kind<Z>(list[i + 1].get()) && list[i + 1]->from().str() == id;
      if (z) value = w.value_text(*list[++i]);
    }
    if (z) attribute(w.out, names_of<Z>().input, value);
    w.out += " />\n";
  }
  w.covariance(cluster, true);
  w.out += "</coordinates>\n";
}

void write_vectors(ClusterWriter& w, const Cluster<Observation>& cluster) {
  const auto& list = cluster.observation_list;
  w.out += "\n<vectors>\n";
  // Three observations per vector; an incomplete triple is not written.
  for (std::size_t i = 0; i + 2 < list.size(); i += 3) {
    const std::string dx = w.value_text(*list[i]);
    w.out += "<vec";
    attribute(w.out, "from", w.show.from);
    attribute(w.out, "to", w.show.to);
    attribute(w.out, names_of<Xdiff>().input, dx);
    attribute(w.out, names_of<Ydiff>().input, w.value_text(*list[i + 1]));
    attribute(w.out, names_of<Zdiff>().input, w.value_text(*list[i + 2]));
    height_attribute(w.out, "from_dh", list[i]->from_dh());
    height_attribute(w.out, "to_dh", list[i]->to_dh());
    extern_attribute(w.out, list[i]->get_extern());
    w.out += " />\n";
  }
  w.covariance(cluster, true);
  w.out += "\n</vectors>\n";
}

}  // namespace

std::string LocalNetwork::angular_fmt(const Observation* observation, int sign_mode,
                                      int decimals) const {
  if (!observation->angular()) return "";
  const double gon = observation->value() * units::gon_per_rad;
  if (!gons_) return gon2deg(gon, sign_mode, decimals);
  char text[400];
  const auto end =
      std::to_chars(text, text + sizeof text, gon, std::chars_format::fixed, decimals + 4).ptr;
  return std::string(text, end);
}

void LocalNetwork::updated_xml_covmat(std::string& out, const CovMat<>& C, bool always) const {
  const int d = C.dim();
  const int b = C.bandWidth();
  if (!always && b == 0) return;
  out += "\n<cov-mat dim=\"" + std::to_string(d) + "\" band=\"" + std::to_string(b) + "\">\n";
  for (int i = 1; i <= d; ++i) {
    std::string row = "\n";
    int j = 0;
    for (int k = i; k <= i + b && k <= d; ++k) {
      char number[64];
      const auto end =
          std::to_chars(number, number + sizeof number, C(i, k), std::chars_format::scientific, 16)
              .ptr;
      const std::size_t length = static_cast<std::size_t>(end - number);
      if (length < 24) row.append(24 - length, ' ');
      row.append(number, length);
      ++j;
      row += (j % 3 != 0 || k == d) ? ' ' : '\n';
    }
    row += '\n';
    out += row;
  }
  out += "\n</cov-mat>\n";
}

std::string LocalNetwork::updated_xml() const {
  // Points, y values and their covariances go out in the document's own
  // frame, also while the network holds them mirrored for a left-handed
  // system.
  const double y_out = y_sign();

  std::string out = "<?xml version=\"1.0\" ?>\n";
  out += "<kelo-local xmlns=\"";
  out += XMLNS_KELO_LOCAL;
  out += "\">\n";

  const int cs = points.axes_orientation.locos;
  out += "<network";
  attribute(out, "axes-xy",
            LocalCoordinateSystem::locos_tags[cs >= 0 && cs <= 7 ? cs : LocalCoordinateSystem::NE]);
  attribute(out, "angles",
            points.angle_handedness.left_handed_angles() ? "left-handed" : "right-handed");
  if (has_epoch_) attribute(out, "epoch", standard_decimal_text(epoch_));
  out += ">\n";

  if (!description.empty())
    out += "\n<description>" + xml_escape_attribute(description) + "</description>\n";

  out += "\n<parameters\n";
  const auto parameter = [&out](const char* name, const std::string& value) {
    out += std::string("  ") + name + "=\"" + xml_escape_attribute(value) + "\"\n";
  };
  parameter("sigma-apr", standard_decimal_text(apriori_m_0_));
  parameter("conf-pr", standard_decimal_text(conf_pr_));
  parameter("tol-abs", standard_decimal_text(tol_abs_mm_));
  parameter("sigma-act", m_0_apriori() ? "apriori" : "aposteriori");
  parameter("angles", gons_ ? "400" : "360");
  if (has_algorithm_) parameter("algorithm", algorithm_);
  if (has_latitude_)
    parameter("latitude", standard_decimal_text(latitude_rad_ * units::gon_per_rad));
  if (has_ellipsoid_) parameter("ellipsoid", ellipsoid_);
  parameter("cov-band", std::to_string(adj_covband_));
  out += "/>\n";

  out += "\n<points-observations>\n\n";

  write_points(out, points, y_out);

  DisplayObservationVisitor show(this);
  ClusterWriter writer{this, out, show,
                       // The value text of an observation as the document holds it.
                       [&show, y_out](Observation& obs) {
                         obs.accept(&show);
                         if (y_out < 0 && names_of(obs).mirrored())
                           show.value = standard_decimal_text(-obs.value());
                         return show.value;
                       },
                       [&](const Cluster<Observation>& cluster, bool always) {
                         CovMat<> C = cluster.covariance_matrix;
                         if (!always && C.bandWidth() == 0) return;
                         scale_covariance(C, row_factors(cluster, y_out < 0, !gons_));
                         updated_xml_covmat(out, C, always);
                       }};

  for (const auto& cluster_ptr : observations.clusters) {
    visit_cluster(
        *cluster_ptr,
        Overloads{[&](const StandPoint& c) { write_stand_point(writer, c); },
                  [&](const HeightDifferences& c) { write_height_differences(writer, c); },
                  [&](const Coordinates& c) { write_coordinates(writer, c); },
                  [&](const Vectors& c) { write_vectors(writer, c); }},
        [&](const Cluster<Observation>&) { out += "\n### Undefined cluster\n"; });
  }

  out += "\n</points-observations>\n\n</network>\n</kelo-local>\n";
  return out;
}

}  // namespace local
}  // namespace ZEF_kelo
