#pragma once

// Input documents of generated networks shared by the benchmarks.

#include <cmath>
#include <cstdio>
#include <string>

namespace kelo_bench {

inline std::string fixed_text(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

inline std::string grid_point_id(int i, int j) { return std::to_string(i * 100000 + j + 1); }

// An n x n grid of points 100 m apart. Every point is a station with
// directions (10 cc) and distances (2 mm) to each of its up to eight
// neighbours. With coordinates given, the first two points of the first row
// are fixed, the others a few centimetres off and the orientations
// approximately known; without, only three points at a corner are known
// (fixed) and the others and the orientations are left to the approximate
// coordinates. cov_band < -1 leaves the parameter out (its default).
// `bare_datum` gives every coordinate but keeps the bare document's three
// fixed points and leaves the orientations out: the same adjustment as the
// bare document's once its coordinates are approximated.
inline std::string grid_document(int n, int cov_band, bool coordinates_given = true,
                                 bool bare_datum = false) {
  constexpr double spacing = 100;
  constexpr double pi = 3.14159265358979323846;
  std::string doc = "<?xml version=\"1.0\"?>\n<kelo-local>\n<network>\n<parameters";
  if (cov_band >= -1) doc += " cov-band=\"" + std::to_string(cov_band) + "\"";
  doc += "/>\n<points-observations distance-stdev=\"2\" direction-stdev=\"10\">\n";
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const bool fixed = coordinates_given && !bare_datum ? i == 0 && j < 2 : i + j <= 1;
      const double off = fixed ? 0 : 0.03 * std::sin(7.0 * i + 3.0 * j);
      doc += "<point id=\"" + grid_point_id(i, j);
      if (fixed || coordinates_given)
        doc += "\" x=\"" + fixed_text(spacing * i + off, 3) + "\" y=\"" +
               fixed_text(spacing * j - off, 3);
      doc += fixed ? "\" fix=\"xy\"/>\n" : "\" adj=\"xy\"/>\n";
    }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      doc += "<obs from=\"" + grid_point_id(i, j) +
             (coordinates_given && !bare_datum ? "\" orientation=\"0.0001\">\n" : "\">\n");
      std::string distances;
      for (int di = -1; di <= 1; ++di)
        for (int dj = -1; dj <= 1; ++dj) {
          const int a = i + di, b = j + dj;
          if ((di == 0 && dj == 0) || a < 0 || b < 0 || a >= n || b >= n) continue;
          double bearing_gon = std::atan2(dj, di) * 200 / pi;
          if (bearing_gon < 0) bearing_gon += 400;
          doc += "  <direction to=\"" + grid_point_id(a, b) + "\" val=\"" +
                 fixed_text(bearing_gon, 5) + "\"/>\n";
          distances += "  <distance to=\"" + grid_point_id(a, b) + "\" val=\"" +
                       fixed_text(spacing * std::hypot(di, dj), 4) + "\"/>\n";
        }
      doc += distances + "</obs>\n";
    }
  return doc + "</points-observations>\n</network>\n</kelo-local>\n";
}

// A levelling network of n points, the first fixed: from every point a
// height difference (1 mm) to each of the next ten.
inline std::string levelling_document(int n, const char* algorithm) {
  std::string doc = "<?xml version=\"1.0\"?>\n<kelo-local>\n<network>\n<parameters algorithm=\"";
  doc += algorithm;
  doc += "\" cov-band=\"0\"/>\n<points-observations>\n";
  for (int i = 0; i < n; ++i)
    doc += "<point id=\"" + std::to_string(i + 1) + "\" z=\"" +
           fixed_text(100 + 0.5 * i + 0.003 * std::sin(i), 4) +
           (i == 0 ? "\" fix=\"z\"/>\n" : "\" adj=\"z\"/>\n");
  doc += "<height-differences>\n";
  for (int i = 0; i < n; ++i)
    for (int k = 1; k <= 10 && i + k < n; ++k)
      doc += "  <dh from=\"" + std::to_string(i + 1) + "\" to=\"" + std::to_string(i + k + 1) +
             "\" val=\"" + fixed_text(0.5 * k, 4) + "\" stdev=\"1\"/>\n";
  return doc + "</height-differences>\n</points-observations>\n</network>\n</kelo-local>\n";
}

}  // namespace kelo_bench
