#include "tools/adjdiff/compare_results.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iomanip>
#include <iostream>
#include <string>

#include "local/observation_kinds.h"

namespace ZEF_kelo {

namespace {

using Data = LocalNetworkAdjustmentResultsData;

// Relative difference against the mean; the plain difference when the mean
// is 0.
double rel(double x, double y) {
  const double m = (x + y) / 2;
  return m != 0 ? std::abs(x - y) / m : std::abs(x - y);
}

// The signed difference of largest magnitude; a tie keeps the earlier one.
class MaxAbs {
 public:
  void add(double d) {
    if (std::abs(d) > std::abs(value_)) value_ = d;
  }
  double value() const { return value_; }

 private:
  double value_ = 0;
};

// A difference of two angles in gons, brought into [-200, 200]: 399.99999
// and 0.00001 differ by 0.00002, while 200 gons stays a difference of 200.
double folded_gon(double d) { return d - 400 * std::round(d / 400); }

const char indent[] = "         ";

// One line of fixed layout: label of 28 characters, the value in 11 places
// with 3 decimals, a unit of five characters and the verdict. Returns pass.
bool measured(const char* label, double value, const char* unit, bool pass) {
  std::cout << label << std::scientific << std::setprecision(3) << std::setw(11) << value << unit
            << (pass ? "passed\n" : "failed\n");
  return pass;
}

bool same_counts(const Data::CoordinateCounts& p, const Data::CoordinateCounts& q) {
  return p.xyz == q.xyz && p.xy == q.xy && p.z == q.z;
}

// Each failed check writes its line; returns true when all passed.
bool general_parameters(const Data& first, const Data& second, double b, double& r_squares) {
  bool passed = true;
  auto check = [&passed](bool ok, const char* what) {
    if (ok) return;
    std::cout << indent << what << " failed\n";
    passed = false;
  };

  const Data::CoordinatesSummary &c1 = first.coordinates_summary, &c2 = second.coordinates_summary;
  check(same_counts(c1.adjusted, c2.adjusted) && same_counts(c1.constrained, c2.constrained) &&
            same_counts(c1.fixed, c2.fixed),
        "coordinate summary");

  // Azimuth counts are not compared.
  const Data::ObservationsSummary &o1 = first.observations_summary,
                                  &o2 = second.observations_summary;
  check(o1.distances == o2.distances && o1.directions == o2.directions && o1.angles == o2.angles &&
            o1.xyz_coords == o2.xyz_coords && o1.h_diffs == o2.h_diffs &&
            o1.z_angles == o2.z_angles && o1.s_dists == o2.s_dists && o1.vectors == o2.vectors,
        "observation summary");

  const Data::ProjectEquations &p1 = first.project_equations, &p2 = second.project_equations;
  check(p1.equations == p2.equations && p1.unknowns == p2.unknowns &&
            p1.degrees_of_freedom == p2.degrees_of_freedom && p1.defect == p2.defect,
        "project equations");

  const double ds = std::abs(p1.sum_of_squares - p2.sum_of_squares);
  const double ms = (p1.sum_of_squares + p2.sum_of_squares) / 2;
  r_squares = ms > 1e-5 ? ds / ms : ds;
  check(r_squares <= 1e-5, "sum of squares");

  const Data::StandardDeviation &s1 = first.standard_deviation, &s2 = second.standard_deviation;
  check(rel(s1.apriori, s2.apriori) <= 0.001, "apriori standard deviation");
  const double larger = std::max(s1.aposteriori, s2.aposteriori);
  const double da = std::abs(s1.aposteriori - s2.aposteriori);
  check((larger > 1 ? da / larger : da) <= 0.02, "aposteriori standard deviation");
  check(p1.connected_network == p2.connected_network, "network connectivity test");
  check(s1.using_aposteriori == s2.using_aposteriori, "a priori/a posteriori test");
  check(rel(s1.probability, s2.probability) <= 1e-5, "probability");

  if (s1.using_aposteriori) {
    check(s1.passed == s2.passed, "m0 in (lower, upper) test");
    check(rel(s1.ratio, s2.ratio) <= 1e-5, "ratio m0'/m0");
    check(rel(s1.lower, s2.lower) <= 1e-5, "lower limit");
    check(rel(s1.upper, s2.upper) <= 1e-5, "upper limit");
    check(rel(s1.confidence_scale, s2.confidence_scale) <= b, "confidence scale");
  }

  if (passed)
    std::cout << indent << "general parameters"
              << "                 passed\n";
  return passed;
}

void add_point(MaxAbs& m, const Data::Point& p, const Data::Point& q) {
  if (p.hxy) {
    m.add(p.x - q.x);
    m.add(p.y - q.y);
  }
  if (p.hz) m.add(p.z - q.z);
}

void list_lengths(const char* what, std::size_t n1, std::size_t n2) {
  std::cout << indent << what << " dimensions " << n1 << " " << n2 << " failed\n";
}

// The outcome of one group of checks, its lines written. Documents whose
// structure differs are not compared any further.
enum class Outcome { passed, failed, structure_differs };

Outcome outcome(bool passed) { return passed ? Outcome::passed : Outcome::failed; }

// The fixed points of the reference must all stand in the second document,
// in the same order and with the same coordinates given.
Outcome fixed_points(const Data& first, const Data& second) {
  if (second.fixed.size() < first.fixed.size()) {
    list_lengths("fixed points", first.fixed.size(), second.fixed.size());
    return Outcome::structure_differs;
  }
  bool passed = true;
  MaxAbs fixed_diff;
  for (std::size_t i = 0; i < first.fixed.size(); ++i) {
    const Data::Point &p = first.fixed[i], &q = second.fixed[i];
    if (p.hxy != q.hxy || p.hz != q.hz) passed = false;
    add_point(fixed_diff, p, q);
  }
  if (!measured("         fixed points       ", fixed_diff.value(), " [m] ",
                std::abs(fixed_diff.value()) < 1e-5))
    passed = false;
  return outcome(passed);
}

// Both documents must list the same points, with the same attributes, in the
// same order; their adjusted coordinates are then compared.
Outcome adjusted_points(const Data& first, const Data& second) {
  if (first.approximate.size() != second.approximate.size()) {
    list_lengths("approximate coordinates", first.approximate.size(), second.approximate.size());
    return Outcome::structure_differs;
  }
  if (first.adjusted.size() != second.adjusted.size()) {
    list_lengths("adjusted coordinates", first.adjusted.size(), second.adjusted.size());
    return Outcome::structure_differs;
  }
  MaxAbs adjusted_diff;
  for (std::size_t i = 0; i < first.adjusted.size(); ++i) {
    const Data::Point &p = first.adjusted[i], &q = second.adjusted[i];
    if (p.id != q.id) {
      std::cout << indent << "matching point ids (index " << i << ") " << p.id << " " << q.id
                << " failed\n";
      return Outcome::structure_differs;
    }
    // Both approximate lists have the same length; a point beyond it has no
    // approximate partner in either document.
    bool differ = p.hxy != q.hxy || p.hz != q.hz || p.cxy != q.cxy || p.cz != q.cz;
    if (i < first.approximate.size()) {
      const Data::Point &pa = first.approximate[i], &qa = second.approximate[i];
      differ = differ || pa.id != qa.id || pa.hxy != qa.hxy || pa.hz != qa.hz;
    }
    if (differ) {
      std::cout << indent << "matching point atttributes failed\n";
      return Outcome::structure_differs;
    }
    add_point(adjusted_diff, p, q);
  }
  return outcome(measured("         adjusted coords.   ", adjusted_diff.value(), " [m] ",
                          std::abs(adjusted_diff.value()) < 1e-5));
}

Outcome original_index(const Data& first, const Data& second) {
  if (first.original_index == second.original_index) return Outcome::passed;
  std::cout << indent << "original index list failed\n";
  return Outcome::failed;
}

Outcome orientations(const Data& first, const Data& second) {
  if (first.orientations.size() != second.orientations.size()) {
    std::cout << indent << "adj. orientations dimension test failed\n";
    return Outcome::structure_differs;
  }
  MaxAbs orientation_diff;
  for (std::size_t i = 0; i < first.orientations.size(); ++i)
    orientation_diff.add(folded_gon(first.orientations[i].adj - second.orientations[i].adj));
  return outcome(measured("         adj. orientations  ", orientation_diff.value(), " [g] ",
                          std::abs(orientation_diff.value()) < 1e-5));
}

// The band common to both covariance matrices, relative to the largest
// element of the reference's band (and to no less than 1 / a).
Outcome covariance_band(const Data& first, const Data& second, double a) {
  const int n = first.cov.dim();
  if (second.cov.dim() < n) {
    list_lengths("cov. matrix", static_cast<std::size_t>(n),
                 static_cast<std::size_t>(second.cov.dim()));
    return Outcome::structure_differs;
  }
  const int k = std::min(first.cov.bandWidth(), second.cov.bandWidth());
  MaxAbs cov_diff;
  double scale = 1 / a;
  for (int i = 1; i <= n; ++i) {
    for (int j = 0; j <= k && i + j <= n; ++j) {
      const double c = first.cov(i, i + j);
      cov_diff.add(c - second.cov(i, i + j));
      scale = std::max(scale, c);
    }
  }
  return outcome(measured("         cov. matrix band   ", cov_diff.value() / scale, " [%] ",
                          std::abs(cov_diff.value()) / scale < a));
}

// The observations must name the same kinds and points in the same order;
// their values, control values and standardized residuals are then compared.
// The standardized residuals pass whatever they are when the sums of squares
// agree (relative difference r_squares).
Outcome observations(const Data& first, const Data& second, double r_squares) {
  if (first.obslist.size() != second.obslist.size()) {
    std::cout << "            ###  failed obslist dimension " << first.obslist.size() << " "
              << second.obslist.size() << "\n";
    return Outcome::structure_differs;
  }
  MaxAbs angular, linear, control, standardized;
  for (std::size_t i = 0; i < first.obslist.size(); ++i) {
    const Data::Observation &p = first.obslist[i], &q = second.obslist[i];
    static const struct {
      const char* name;
      std::string Data::Observation::*text;
    } texts[] = {{"xml_tag", &Data::Observation::xml_tag},
                 {"from", &Data::Observation::from},
                 {"to", &Data::Observation::to},
                 {"left", &Data::Observation::left},
                 {"right", &Data::Observation::right}};
    for (const auto& t : texts) {
      if (p.*t.text != q.*t.text) {
        std::cout << "            ###  failed " << t.name << " obs #" << i << " " << p.*t.text
                  << " " << q.*t.text << "\n";
        return Outcome::structure_differs;
      }
    }
    const double dobs = p.obs - q.obs, dadj = p.adj - q.adj;
    if (local::angular_result_element(p.xml_tag)) {
      angular.add(folded_gon(dobs));
      angular.add(folded_gon(dadj));
    } else {
      linear.add(dobs);
      linear.add(dadj);
    }
    control.add(p.f - q.f);
    standardized.add(p.std_residual - q.std_residual);
  }

  bool passed = measured("         angular obs.       ", angular.value(), " [g] ",
                         std::abs(angular.value()) < 1e-5);
  passed = measured("         linear observations", linear.value(), " [m] ",
                    std::abs(linear.value()) < 1e-5) &&
           passed;
  passed = measured("         f% obs. checked    ", control.value(), " [%] ",
                    std::abs(control.value()) < 0.1) &&
           passed;
  passed = measured("         standardized resid.", standardized.value(), "     ",
                    std::abs(standardized.value()) < 0.1 || r_squares < 1e-5) &&
           passed;
  return outcome(passed);
}

}  // namespace

int compare_results(const LocalNetworkAdjustmentResults& first,
                    const LocalNetworkAdjustmentResults& second, double a, double b) {
  double r_squares = 0;
  const bool general_passed = general_parameters(first, second, b, r_squares);

  // The groups in their order, each only while the structure of those before
  // it agrees.
  bool rest_passed = true;
  const auto group = [&rest_passed](Outcome o) {
    rest_passed = rest_passed && o == Outcome::passed;
    return o != Outcome::structure_differs;
  };
  if (!group(fixed_points(first, second)) || !group(adjusted_points(first, second)) ||
      !group(original_index(first, second)) || !group(orientations(first, second)) ||
      !group(covariance_band(first, second, a)) || !group(observations(first, second, r_squares)))
    return 1;
  return (general_passed ? 0 : 1) + (rest_passed ? 0 : 1);
}

}  // namespace ZEF_kelo
