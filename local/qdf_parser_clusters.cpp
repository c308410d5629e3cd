// The clusters of the input document: "obs", "coordinates",
// "height-differences" and "vectors" with their observations and covariance
// matrices. Each cluster joins the network at its start tag (a stand point
// once its attributes are read); its covariance matrix is built and tested
// at its end tag.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "local/kelo_language.h"
#include "local/local_network.h"
#include "local/observation_kinds.h"
#include "local/qdf_attributes.h"
#include "local/qdf_parser.h"
#include "numerics/core/band_size.h"
#include "numerics/core/text_scan.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/text/utf8.h"

namespace ZEF_kelo {
namespace local {

namespace {

// A deviation given with a degrees-minutes-seconds value is in arc seconds.
using units::cc_per_arc_second;

// Slots of the attributes of the observation elements of "obs".
enum ObsSlot {
  // Each slot indexes one attribute value in a QdfAttributes<obs_slots>. Several names can share a
  // slot, as "bs" and "to" share s_to for an angle. obs_slots is the count that sizes the reader.
  s_from,
  s_to,
  s_fs,
  s_val,
  s_stdev,
  s_from_dh,
  s_to_dh,
  s_fs_dh,
  s_extern,
  obs_slots
};

// There is no "from" here, so a direction cannot name another station and always takes the station
// of its enclosing "obs".
const QdfAttributeName direction_names[] = {
    {"to", s_to},       {"val", s_val},       {"stdev", s_stdev}, {"from_dh", s_from_dh},
    {"to_dh", s_to_dh}, {"extern", s_extern}, {nullptr, 0}};
// Shared by distance, slope distance, zenith angle and azimuth, whose observations all join a
// station to one target.
const QdfAttributeName two_point_names[] = {
    {"from", s_from},       {"to", s_to},       {"val", s_val},       {"stdev", s_stdev},
    {"from_dh", s_from_dh}, {"to_dh", s_to_dh}, {"extern", s_extern}, {nullptr, 0}};
// "to" and "rs" are older names of the back-sight and the fore-sight.
const QdfAttributeName angle_names[] = {
    {"from", s_from},   {"bs", s_to},       {"fs", s_fs},         {"to", s_to},
    {"rs", s_fs},       {"val", s_val},     {"stdev", s_stdev},   {"from_dh", s_from_dh},
    {"bs_dh", s_to_dh}, {"fs_dh", s_fs_dh}, {"extern", s_extern}, {nullptr, 0}};

using MakeObservation = std::unique_ptr<Observation> (*)(const PointID& from, const PointID& to,
                                                         const PointID& fs, double value);
// The unused third point keeps the MakeObservation signature, so one table column holds both this
// maker and make_angle.
template <class T>
std::unique_ptr<Observation> make_two_point(const PointID& from, const PointID& to, const PointID&,
                                            double value) {
  return std::make_unique<T>(from, to, value);
}
// Takes the back-sight from s_to and the fore-sight from s_fs, as process_obs_element passes them.
std::unique_ptr<Observation> make_angle(const PointID& from, const PointID& bs, const PointID& fs,
                                        double value_rad) {
  return std::make_unique<Angle>(from, bs, fs, value_rad);
}

}  // namespace

// One row of the table that drives process_obs_element: the state to enter, the kind's names, its
// attribute table, its two error texts, its implicit deviation and its maker.
struct QDFparser::ObsElement {
  int code;
  State state;
  const KindNames* kind;
  const QdfAttributeName* names;
  const char* const* undefined_attribute;
  const char* const* bad_value;
  // The implicit deviation of the kind; null for lengths, whose deviation
  // depends on the value.
  double QDFparser::*implicit;
  MakeObservation make;
};

// A linear search over six rows. The table is static, so the returned pointer stays valid for the
// whole run.
const QDFparser::ObsElement* QDFparser::obs_element(int code) {
  static const ObsElement elements[] = {
      {t_direction, in_direction, &names_of<Direction>(), direction_names,
       &T_QDF_undefined_attribute_of_direction, &T_QDF_bad_direction,
       &QDFparser::implicit_direction_, make_two_point<Direction>},
      {t_distance, in_distance, &names_of<Distance>(), two_point_names,
       &T_QDF_undefined_attribute_of_distance, &T_QDF_bad_distance, nullptr,
       make_two_point<Distance>},
      {t_angle, in_angle, &names_of<Angle>(), angle_names, &T_QDF_undefined_attribute_of_angle,
       &T_QDF_bad_angle, &QDFparser::implicit_angle_, make_angle},
      {t_s_distance, in_s_distance, &names_of<S_Distance>(), two_point_names,
       &T_QDF_undefined_attribute_of_slopedist, &T_QDF_bad_distance, nullptr,
       make_two_point<S_Distance>},
      {t_z_angle, in_z_angle, &names_of<Z_Angle>(), two_point_names,
       &T_QDF_undefined_attribute_of_zangle, &T_QDF_bad_zangle, &QDFparser::implicit_zangle_,
       make_two_point<Z_Angle>},
      {t_azimuth, in_azimuth, &names_of<Azimuth>(), two_point_names,
       &T_QDF_undefined_attribute_of_azimuth, &T_QDF_bad_azimuth, &QDFparser::implicit_azimuth_,
       make_two_point<Azimuth>},
  };
  for (const ObsElement& element : elements)
    if (element.code == code) return &element;
  return nullptr;
}

// make runs inside the try, so a failed construction appends nothing. The observation and its
// sigma_ entry are pushed together, which keeps sigma_[k-1] matched to observation k for
// finish_weighted_cluster.
template <class Make>
int QDFparser::add_observation(ObsCluster& cluster, double sd, bool dms, Make&& make) {
  std::unique_ptr<Observation> observation;
  try {
    observation = make();
  } catch (const Exception::string& e) {
    return error(e.what());
  }
  observation->set_input_line(current_line());
  cluster.observation_list.push_back(std::move(observation));
  sigma_.emplace_back(sd, dms);
  return 0;
}

// The raw pointer stays usable as long as the observation data keeps the cluster that it now owns.
template <class Kind>
Kind* QDFparser::append_cluster() {
  auto cluster = std::make_unique<Kind>(observations_);
  Kind* appended = cluster.get();
  observations_->clusters.push_back(std::move(cluster));
  return appended;
}

bool QDFparser::to_deviation(const std::string& text, double& sd) const {
  // Squared into a variance, a negative deviation would pass for a positive
  // one.
  double value = 0;
  // A value of 0 passes here; a zero variance is left to the covariance test.
  if (!toDouble(text, value) || value < 0) return false;
  sd = value;
  return true;
}

// ---------------------------------------------------------------- obs ----

int QDFparser::process_obs(const char** atts) {
  // Reset so that a "from_dh" of an earlier "obs" does not carry over to this station.
  state = in_obs;
  station_dh_m_ = 0;
  enum { from, orientation, from_dh, slots };
  static const QdfAttributeName names[] = {
      {"from", from}, {"orientation", orientation}, {"from_dh", from_dh}, {nullptr, 0}};
  QdfAttributes<slots> a;
  if (!a.read(atts, names)) return error(T_QDF_undefined_attribute_of_obs + a.unknown());
  // No matrix is pending at the start of a cluster, so finish_weighted_cluster builds a diagonal
  // one unless a "cov-mat" inside sets cov_dim_.
  cov_dim_ = 0;
  // Empty when "from" is absent; each element then needs its own "from", or process_obs_element
  // refuses it as missing a stand point.
  station_ = a.text(from);
  auto stand_point = std::make_unique<StandPoint>(observations_);
  stand_point->station = PointID(station_);
  if (a.given(orientation)) {
    // Radians as they stand, unlike observed values.
    double orientation_rad = 0;
    if (!toDouble(a.text(orientation), orientation_rad))
      return error(T_QDF_bad_orientation_angle + a.quoted(orientation));
    stand_point->set_orientation(orientation_rad);
  }
  if (a.given(from_dh) && !toDouble(a.text(from_dh), station_dh_m_))
    return error(T_QDF_bad_instrument_reflector_height + a.quoted(from_dh));
  // The raw pointer is what the element handlers and finish_obs use. On an error above, the
  // unique_ptr frees the stand point and stand_point_ is not set.
  stand_point_ = stand_point.get();
  observations_->clusters.push_back(std::move(stand_point));
  return 0;
}

// Validates in a fixed order: the attribute names, the station and targets, the value, the
// deviation, then the heights. Only then does it build the observation through the row's maker.
int QDFparser::process_obs_element(const ObsElement& element, const char** atts) {
  state = element.state;
  QdfAttributes<obs_slots> a;
  if (!a.read(atts, element.names)) return error(*element.undefined_attribute + a.unknown());

  // An angle has a left and a right target instead of one.
  const bool angle = element.kind->points == KindPoints::from_left_right;
  // Angular kinds go through to_angle_rad (d-m-s or gons into radians). Lengths and the rest are
  // read as plain numbers.
  const bool angular = element.kind->angular();
  // An explicit "from" overrides the station of the "obs". Otherwise the station of the "obs" is
  // used, and an empty one is refused below.
  const std::string station = a.given(s_from) ? a.text(s_from) : station_;
  if (station.empty()) return error(T_QDF_missing_standpoint_id);
  if (angle) {
    if (!a.given(s_to)) return error(T_QDF_missing_left_forepoint_id);
    if (!a.given(s_fs)) return error(T_QDF_missing_right_forepoint_id);
  } else if (!a.given(s_to)) {
    return error(T_QDF_missing_forepoint_id);
  }
  if (!a.given(s_val)) return error(T_QDF_missing_observed_value);

  const std::string val = a.text(s_val);
  double value = 0;
  bool dms = false;
  // dms becomes true for a degrees-minutes-seconds text. finish_weighted_cluster later uses it to
  // scale that observation's variance.
  if (angular ? !to_angle_rad(val, value, dms) : !toDouble(val, value))
    return error(*element.bad_value + Utf8::excerpt(val));

  double sd = 0;
  if (a.given(s_stdev)) {
    if (!to_deviation(a.text(s_stdev), sd)) return error(T_QDF_illegal_standard_deviation);
  } else {
    // Reads the row's member through a pointer-to-member. A null member (the distance rows) takes
    // a + b (D/1000)^c from the observed value: with a 2, b 2, c 1 and D 500 m that gives 2 + 2 x
    // 0.5 = 3 mm.
    sd = element.implicit != nullptr ? this->*element.implicit : implicit_stdev_distance(value);
  }

  // from_dh defaults to the instrument height of the "obs"; to_dh and fs_dh default to 0. fs_dh is
  // set only on an angle.
  double from_dh = station_dh_m_, to_dh = 0, fs_dh = 0;
  const std::pair<int, double*> heights[] = {
      {s_from_dh, &from_dh}, {s_to_dh, &to_dh}, {s_fs_dh, &fs_dh}};
  // Each pair maps a slot to the local it fills, so all three heights share one parse and one
  // error text.
  for (const auto& height : heights)
    if (a.given(height.first) && !toDouble(a.text(height.first), *height.second))
      return error(T_QDF_bad_instrument_reflector_height + a.quoted(height.first));

  // The lambda captures the locals by reference and is called at once inside add_observation, so
  // they are still alive.
  return add_observation(*stand_point_, sd, dms, [&] {
    // Most observations are taken at the station of their "obs", whose
    // identifier is already built.
    const PointID from = station == station_ ? stand_point_->station : PointID(station);
    std::unique_ptr<Observation> obs =
        element.make(from, PointID(a.text(s_to)), angle ? PointID(a.text(s_fs)) : PointID(), value);
    if (a.given(s_extern)) obs->set_extern(a.text(s_extern));
    obs->set_from_dh(from_dh);
    obs->set_to_dh(to_dh);
    // The static_cast relies on the one row with left and right targets being the row whose maker
    // builds an Angle.
    if (angle) static_cast<Angle&>(*obs).set_fs_dh(fs_dh);
    return obs;
  });
}

// scale_dms is true because only a stand point holds values that may be given in d-m-s. The
// pointers are cleared even when finishing failed.
int QDFparser::finish_obs() {
  const int failed = finish_weighted_cluster(*stand_point_, true);
  stand_point_ = nullptr;
  // Cleared so that no later element can fall back on the station of a closed "obs".
  station_.clear();
  return failed;
}

// ----------------------------------------------------- height differences ----

int QDFparser::process_hdiffs(const char** atts) {
  state = in_height_differences;
  // Accepts no attributes at all; the error shows the first one found.
  if (atts[0] != nullptr)
    return error(T_QDF_undefined_attribute_of_height_differences +
                 QdfAttributes<1>::detail(atts[0], atts[1]));
  height_differences_ = append_cluster<HeightDifferences>();
  return 0;
}

int QDFparser::process_dh(const char** atts) {
  state = in_dh;
  enum { from, to, val, stdev, dist, ext, slots };
  static const QdfAttributeName names[] = {{"from", from},   {"to", to},     {"val", val},
                                           {"stdev", stdev}, {"dist", dist}, {"extern", ext},
                                           {nullptr, 0}};
  QdfAttributes<slots> a;
  if (!a.read(atts, names))
    return error(T_QDF_undefined_attribute_of_height_differences + a.unknown());
  if (!a.given(from)) return error(T_QDF_missing_from_ID);
  if (!a.given(to)) return error(T_QDF_missing_to_ID);
  if (!a.given(val)) return error(T_QDF_missing_observed_value);
  double value_m = 0;
  if (!toDouble(a.text(val), value_m)) return error(T_QDF_bad_height_diff + a.quoted(val));
  double dist_m = 0;
  if (a.given(dist) && (!toDouble(a.text(dist), dist_m) || dist_m < 0))
    return error(T_QDF_bad_distance + a.quoted(dist));
  // Without a deviation of its own a levelled line has m0 per square root
  // of its length; without a length that is 0, which the test of the
  // covariance matrix refuses.
  double sd = network_.apriori_m_0() * std::sqrt(dist_m);
  if (a.given(stdev) && !to_deviation(a.text(stdev), sd))
    return error(T_QDF_illegal_standard_deviation);

  // dms is false: a height difference is never an angle, so finish_hdiffs never scales it.
  return add_observation(*height_differences_, sd, false, [&] {
    auto obs = std::make_unique<H_Diff>(a.text(from), a.text(to), value_m, dist_m);
    if (a.given(ext)) obs->set_extern(a.text(ext));
    return obs;
  });
}

int QDFparser::finish_hdiffs() {
  const int failed = finish_weighted_cluster(*height_differences_, false);
  height_differences_ = nullptr;
  return failed;
}

// ------------------------------------------------------------ coordinates ----

int QDFparser::process_coords(const char** atts) {
  state = in_coordinates;
  // "extern" is the only attribute accepted; its value becomes the cluster's extern identifier.
  if (atts[0] != nullptr && std::string(atts[0]) != "extern")
    return error(T_QDF_undefined_attribute_of_coordinates +
                 QdfAttributes<1>::detail(atts[0], atts[1]));
  coordinates_ = append_cluster<Coordinates>();
  if (atts[0] != nullptr) coordinates_->set_extern(atts[1]);
  return 0;
}

int QDFparser::process_coords_point(const char** atts) {
  // Also sets the point in the point table, as a point of
  // "points-observations" does.
  if (process_point(atts)) return 1;
  state = in_coordinates_point;
  // A point must give xy, z or both, so it adds 2, 1 or 3 observations. Two xy points and one
  // z-only point need a "cov-mat" of dim 5.
  if (!xy_ && !z_) return error(T_QDF_point_must_define_xy_andor_z_inside_tag_coordinates);
  auto& list = coordinates_->observation_list;
  // Remembers the size so that only the observations added for this point get the tag's line.
  const std::size_t before = list.size();
  if (xy_) {
    list.push_back(std::make_unique<X>(point_id_, x_));
    list.push_back(std::make_unique<Y>(point_id_, y_));
  }
  if (z_) list.push_back(std::make_unique<Z>(point_id_, z_value_));
  for (std::size_t k = before; k < list.size(); ++k) list[k]->set_input_line(current_line());
  return 0;
}

// Coordinates have no implicit deviations, so they need a "cov-mat" whose dim equals the number of
// coordinates.
int QDFparser::finish_coords() {
  const int failed =
      finish_covariance_cluster(*coordinates_, T_QDF_coordinates_without_covariance_matrix,
                                T_QDF_cov_dim_differs_from_number_of_coordinates);
  coordinates_ = nullptr;
  return failed;
}

// ---------------------------------------------------------------- vectors ----

int QDFparser::process_vectors(const char** atts) {
  state = in_vectors;
  // Accepts no attributes; the error shows the first one.
  if (atts[0] != nullptr)
    return error(T_QDF_undefined_attribute_of_vectors + QdfAttributes<1>::detail(atts[0], atts[1]));
  vectors_ = append_cluster<Vectors>();
  return 0;
}

int QDFparser::process_vec(const char** atts) {
  state = in_vec;
  enum { from, to, dx, dy, dz, from_dh, to_dh, ext, slots };
  static const QdfAttributeName names[] = {{"from", from},
                                           {"to", to},
                                           {names_of<Xdiff>().input, dx},
                                           {names_of<Ydiff>().input, dy},
                                           {names_of<Zdiff>().input, dz},
                                           {"from_dh", from_dh},
                                           {"to_dh", to_dh},
                                           {"extern", ext},
                                           {nullptr, 0}};
  QdfAttributes<slots> a;
  // The height-differences text serves "vec" too.
  if (!a.read(atts, names))
    return error(T_QDF_undefined_attribute_of_height_differences + a.unknown());
  if (!a.given(from)) return error(T_QDF_missing_from_ID);
  if (!a.given(to)) return error(T_QDF_missing_to_ID);
  double d[3] = {0, 0, 0};
  // dx + k relies on dx, dy and dz being consecutive in the enum. All three are required and must
  // be numbers.
  for (int k = 0; k < 3; ++k)
    if (!a.given(dx + k) || !toDouble(a.text(dx + k), d[k])) return error(T_QDF_bad_vector_data);
  double heights[2] = {0, 0};
  // Both heights are optional and default to 0; from_dh + k relies on the same order of the enum.
  for (int k = 0; k < 2; ++k)
    if (a.given(from_dh + k) && !toDouble(a.text(from_dh + k), heights[k]))
      return error(T_QDF_bad_instrument_reflector_height + a.quoted(from_dh + k));

  const PointID from_id(a.text(from)), to_id(a.text(to));
  // Each "vec" adds three observations, so two vectors need a "cov-mat" of dim 6.
  std::unique_ptr<Observation> diffs[] = {std::make_unique<Xdiff>(from_id, to_id, d[0]),
                                          std::make_unique<Ydiff>(from_id, to_id, d[1]),
                                          std::make_unique<Zdiff>(from_id, to_id, d[2])};
  for (auto& diff : diffs) {
    diff->set_from_dh(heights[0]);
    diff->set_to_dh(heights[1]);
    if (a.given(ext)) diff->set_extern(a.text(ext));
    diff->set_input_line(current_line());
    vectors_->observation_list.push_back(std::move(diff));
  }
  return 0;
}

int QDFparser::finish_vectors() {
  const int failed = finish_covariance_cluster(*vectors_, T_QDF_vectors_without_covariance_matrix,
                                               T_QDF_cov_dim_differs_from_number_of_vectors);
  vectors_ = nullptr;
  return failed;
}

// ------------------------------------------------------ covariance matrix ----

int QDFparser::process_cov(const char** atts) {
  // The text of this matrix starts empty; cov_dim_ stays as it was until both attributes pass.
  cov_text_.clear();
  enum { dim, band, slots };
  static const QdfAttributeName names[] = {{"dim", dim}, {"band", band}, {nullptr, 0}};
  QdfAttributes<slots> a;
  if (!a.read(atts, names)) return error(T_QDF_undefined_attribute_of_cov_mat + a.unknown());
  if (!a.given(dim)) return error(T_QDF_cov_mat_missing_dim);
  if (!a.given(band)) return error(T_QDF_cov_mat_missing_band_width);
  // Both refusals name the element's last attribute, whichever it is.
  const char** last = atts;
  while (last[2] != nullptr) last += 2;
  const std::string detail = QdfAttributes<1>::detail(last[0], last[1]);
  // toIndex takes digits only, so no sign gets through.
  int n = 0, b = 0;
  // A dim of 0 is refused, and so is a band of n or more; the widest band for dim n is n - 1.
  if (!toIndex(a.text(dim), n) || n == 0) return error(T_QDF_cov_mat_bad_dim + detail);
  if (!toIndex(a.text(band), b) || b >= n) return error(T_QDF_cov_mat_bad_band_width + detail);
  // Nothing is allocated before the end tag, when the elements are counted.
  cov_dim_ = n;
  cov_band_ = b;
  return 0;
}

int QDFparser::finish_cov(ObsCluster::Covariance& cov) {
  // The elements are counted and converted before the matrix is allocated,
  // so a dimension that the text cannot fill allocates nothing.
  // Exact in 64 bits for any int dimension and band.
  const long long expected = *band_storage_size(cov_dim_, cov_band_, INT64_MAX);
  std::vector<double> elements;
  auto i = cov_text_.cbegin();
  const auto end = cov_text_.cend();
  for (SkipWhiteSpaces(i, end); i != end; SkipWhiteSpaces(i, end)) {
    const auto token_end = std::find_if(i, end, is_white_space);
    // Checked before converting, so a text with one token too many fails at that token.
    if (static_cast<long long>(elements.size()) >= expected)
      return error(T_QDF_cov_mat_bad_dim_too_many_elements);
    double value = 0;
    if (!toDouble(std::string(i, token_end), value)) return error(T_QDF_cov_mat_bad_element);
    elements.push_back(value);
    i = token_end;
  }
  if (static_cast<long long>(elements.size()) < expected)
    return error(T_QDF_cov_mat_bad_dim_not_enough_elements);
  // The band is stored row by row from the diagonal: the order of the text.
  cov.reset(cov_dim_, cov_band_);
  std::copy(elements.begin(), elements.end(), cov.begin());
  // Resets the pending state, so the next cluster starts without a matrix.
  cov_dim_ = 0;
  cov_text_.clear();
  return 0;
}

// Builds the matrix of a cluster whose observations carry their own deviations. It takes a
// "cov-mat" if one is pending, otherwise a diagonal from sigma_. It then scales the d-m-s entries
// and tests the result.
int QDFparser::finish_weighted_cluster(ObsCluster& cluster, bool scale_dms) {
  cluster.update();
  const int count = static_cast<int>(cluster.observation_list.size());
  ObsCluster::Covariance& cov = cluster.covariance_matrix;
  if (cov_dim_ != 0) {
    // A matrix of another size than the cluster would be read beyond its end
    // by the scaling and by every later use.
    if (cov_dim_ != count)
      return error(T_QDF_cov_mat_bad_dim +
                   QdfAttributes<1>::detail("dim", std::to_string(cov_dim_).c_str()));
    if (finish_cov(cov)) return 1;
  } else {
    // A diagonal with band 0: a deviation of 2 gives a variance of 4.
    cov.reset(count, 0);
    for (int k = 1; k <= count; ++k) {
      const double sd = sigma_[static_cast<std::size_t>(k - 1)].first;
      cov(k, k) = sd * sd;
    }
  }
  if (check_cov_mat_) {
    // Entries of values given in d-m-s are scaled by cc_per_arc_second, since their deviations
    // were in arc seconds. This applies to a read "cov-mat" too.
    if (scale_dms)
      for (int k = 1; k <= count; ++k)
        if (sigma_[static_cast<std::size_t>(k - 1)].second) cluster.scaleCov(k, cc_per_arc_second);
    if (test_positive_definite(cluster)) return 1;
  }
  // sigma_ is cleared only on success; an error ends the reading anyway.
  sigma_.clear();
  return 0;
}

// For clusters without their own deviations, such as coordinates and vectors. The "cov-mat" is
// mandatory, and its dim must equal the number of observations already in the cluster.
int QDFparser::finish_covariance_cluster(ObsCluster& cluster, const char* without_cov,
                                         const char* dim_differs) {
  if (cov_dim_ == 0) return error(without_cov);
  if (cov_dim_ != static_cast<int>(cluster.observation_list.size())) return error(dim_differs);
  cluster.update();
  if (finish_cov(cluster.covariance_matrix)) return 1;
  return check_cov_mat_ ? test_positive_definite(cluster) : 0;
}

// Checks that every stored element is finite, then tries a Cholesky decomposition. Any
// Exception::base from it yields the one refusal text.
int QDFparser::test_positive_definite(const ObsCluster& cluster) {
  const ObsCluster::Covariance& cov = cluster.covariance_matrix;
  // An infinite variance (a deviation whose square overflows) would pass the
  // decomposition and give the observation a weight of 0.
  bool finite = true;
  for (const double* x = cov.begin(); x != cov.end(); ++x) finite = finite && std::isfinite(*x);
  try {
    if (!finite) throw Exception::string(T_QDF_covariance_matrix_is_not_positive_definite);
    // The decomposition runs on a copy, so the cluster keeps its covariance matrix as read.
    ObsCluster::Covariance copy = cov;
    copy.cholDec();
  } catch (const Exception::base&) {
    return error(T_QDF_covariance_matrix_is_not_positive_definite);
  }
  return 0;
}

}  // namespace local
}  // namespace ZEF_kelo
