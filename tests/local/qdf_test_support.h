#pragma once

// Reading input documents in the tests of the reader and of the writer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <typeinfo>

#include "local/clusters.h"
#include "local/local_network.h"
#include "local/observation_kinds.h"
#include "local/qdf_parser.h"
#include "numerics/core/exception.h"
#include "tests/data/document_feed.h"

namespace qdf_test {

using document_feed::Feed;

inline void read(ZEF_kelo::local::QDFparser& parser, const std::string& document,
                 Feed feed = Feed::whole) {
  document_feed::feed(parser, document, feed);
}

inline void read(ZEF_kelo::local::LocalNetwork& network, const std::string& document,
                 Feed feed = Feed::whole) {
  ZEF_kelo::local::QDFparser parser(network);
  read(parser, document, feed);
}

// The document of a network whose "points-observations" element holds
// `inner`, all on the first line.
inline std::string points_observations(const std::string& inner) {
  return "<kelo-local><network><points-observations>" + inner +
         "</points-observations></network></kelo-local>";
}

struct ParseError {
  std::string message;
  int line = 0;
};

// The error that reading the document ends with; an empty message when it
// reads without one.
inline ParseError read_error(const std::string& document, Feed feed = Feed::whole) {
  ZEF_kelo::local::LocalNetwork network;
  try {
    read(network, document, feed);
  } catch (const ZEF_kelo::Exception::parser& e) {
    return {e.text, e.line};
  }
  return {};
}

// Everything the reader puts into a network, with all digits, in a text of
// its own (independent of the writer), so two networks compare as texts.
inline std::string dump(const ZEF_kelo::local::LocalNetwork& n) {
  std::ostringstream out;
  out.precision(17);
  out << "axes " << n.points.axes_orientation.locos << " left "
      << n.points.angle_handedness.left_handed_angles() << " m0 " << n.apriori_m_0() << " conf "
      << n.conf_pr() << " tol " << n.tol_abs() << " apriori " << n.m_0_apriori() << " gons "
      << n.gons() << " band " << n.adj_covband() << " alg " << n.has_algorithm() << n.algorithm()
      << " epoch " << n.has_epoch() << n.epoch() << " lat " << n.has_latitude() << n.latitude()
      << " ell " << n.has_ellipsoid() << n.ellipsoid() << "\ndescription [" << n.description
      << "]\n";
  for (const auto& [id, p] : n.points)
    out << "point " << id << " xy " << p.test_xy() << ' ' << p.x() << ' ' << p.y() << " z "
        << p.test_z() << ' ' << p.z() << " fixed " << p.fixed_xy() << p.fixed_z() << " free "
        << p.free_xy() << p.free_z() << " constrained " << p.constrained_xy() << p.constrained_z()
        << '\n';
  for (const auto& cluster : n.observations.clusters) {
    out << "cluster " << typeid(*cluster).name();
    if (const auto* s = dynamic_cast<const ZEF_kelo::local::StandPoint*>(cluster.get()))
      out << " station " << s->station << " orientation " << s->test_orientation();
    if (const auto* c = dynamic_cast<const ZEF_kelo::local::Coordinates*>(cluster.get()))
      out << " extern " << c->get_extern();
    out << '\n';
    for (const auto& obs : cluster->observation_list) {
      out << "  " << typeid(*obs).name() << ' ' << obs->from() << ' ' << obs->to() << ' '
          << obs->value() << " dh " << obs->from_dh() << ' ' << obs->to_dh() << " ["
          << obs->get_extern() << "]";
      if (const auto* a = dynamic_cast<const ZEF_kelo::local::Angle*>(obs.get()))
        out << " fs " << a->fs() << ' ' << a->fs_dh();
      if (const auto* h = dynamic_cast<const ZEF_kelo::local::H_Diff*>(obs.get()))
        out << " dist " << h->dist();
      out << '\n';
    }
    const auto& C = cluster->covariance_matrix;
    out << "  cov " << C.dim() << ' ' << C.bandWidth() << ':';
    for (const double* x = C.begin(); x != C.end(); ++x) out << ' ' << *x;
    out << '\n';
  }
  return out.str();
}


// Whether two dumps agree: the same words, numbers equal to a relative 1e-12
// (a value that went through a change of units and back may differ in its
// last bits).
inline bool same_dump(const std::string& a, const std::string& b) {
  std::istringstream in_a(a), in_b(b);
  std::string x, y;
  while (in_a >> x) {
    if (!(in_b >> y)) return false;
    if (x == y) continue;
    char* end_x = nullptr;
    char* end_y = nullptr;
    const double u = std::strtod(x.c_str(), &end_x);
    const double v = std::strtod(y.c_str(), &end_y);
    if (*end_x != '\0' || *end_y != '\0') return false;
    if (std::abs(u - v) > 1e-12 * std::max(std::abs(u), std::abs(v))) return false;
  }
  return !(in_b >> y);
}

}  // namespace qdf_test
