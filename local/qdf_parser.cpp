/*
 * Builds a LocalNetwork from a kelo XML document through expat's callbacks. startElement maps the
 * tag name to a code, and start_element dispatches on the current state, which the process_*
 * methods advance while they read attributes into the network and its point table. endElement
 * walks the state back up and calls finish_obs, finish_coords, finish_hdiffs or finish_vectors
 * when a group closes. The state, the implicit standard deviations set by points-observations, the
 * current point and the covariance text collected by characterDataHandler are shared between
 * calls. In the in_error state every handler returns 0 at once.
 */
#include "local/qdf_parser.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "local/kelo_language.h"
#include "local/local_network.h"
#include "local/observation_kinds.h"
#include "local/qdf_attributes.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"
#include "numerics/core/text_scan.h"
#include "numerics/text/utf8.h"
#include "numerics/text/xml_namespaces.h"

namespace ZEF_kelo {
namespace local {

namespace {

// Whether the text could be degrees-minutes-seconds at all: that needs a dash
// after the first character that is not white space (a leading dash is a
// sign). Saves the full attempt for the plain numbers that most documents
// hold; the attempt decides.
bool may_be_dms(const std::string& text) {
  auto i = text.begin();
  SkipWhiteSpaces(i, text.end());
  return i != text.end() && std::find(i + 1, text.end(), '-') != text.end();
}

}  // namespace

// Sets the defaults that a parameters element may later override: a priori m_0 of 10, confidence
// probability 0.95, tol_abs of 1000, and the a posteriori m_0 in use.
QDFparser::QDFparser(LocalNetwork& network)
    : network_(network), points_(&network.points), observations_(&network.observations) {
  network_.apriori_m_0(10);
  network_.conf_pr(0.95);
  network_.tol_abs(1000);
  network_.set_m_0_aposteriori();
  state = before_document;
}

QDFparser::~QDFparser() = default;

// Gives a + b·d^c with d in kilometres, from the points-observations distance-stdev. For example,
// a = 2, b = 2, c = 1 and 500 m give 2 + 2·0.5 = 3.
double QDFparser::implicit_stdev_distance(double distance_m) const {
  // x^1 is x: the usual exponent needs no pow.
  const double d_km = distance_m / 1000;
  const double scale = implicit_distance_c_ == 1 ? d_km : std::pow(d_km, implicit_distance_c_);
  return implicit_distance_a_ + implicit_distance_b_ * scale;
}

int QDFparser::tag(const char* name) {
  struct TagName {
    const char* name;
    int code;
  };
  // Both root names map to t_kelo_xml, and each input name of an observation kind comes from
  // names_of, so the tag names follow the kinds' own naming.
  static const TagName tag_names[] = {
      {"kelo-local", t_kelo_xml},
      {"kelo-xml", t_kelo_xml},
      {"network", t_network},
      {"description", t_description},
      {"parameters", t_parameters},
      {"points-observations", t_points_observations},
      {"point", t_point},
      {"obs", t_obs},
      {"cov-mat", t_cov_mat},
      {names_of<Direction>().input, t_direction},
      {names_of<Distance>().input, t_distance},
      {names_of<Angle>().input, t_angle},
      {names_of<S_Distance>().input, t_s_distance},
      {names_of<Z_Angle>().input, t_z_angle},
      {"height-differences", t_height_differences},
      {names_of<H_Diff>().input, t_dh},
      {"coordinates", t_coordinates},
      {"vectors", t_vectors},
      {"vec", t_vec},
      {names_of<Azimuth>().input, t_azimuth},
  };
  // Comparing the first character first saves most strcmp calls. Any name not in the table becomes
  // t_unknown, and start_element refuses that in every state.
  for (const TagName& t : tag_names)
    if (t.name[0] == name[0] && std::strcmp(t.name, name) == 0) return t.code;
  return t_unknown;
}

// A text that looks like degrees-minutes-seconds is tried with deg2gon first. Otherwise, or if
// deg2gon fails, the text is read as a plain number of gon, so "100" gives π/2 rad. dms reports
// which reading succeeded.
bool QDFparser::to_angle_rad(const std::string& text, double& value_rad, bool& dms) const {
  double gon = 0;
  dms = may_be_dms(text) && deg2gon(text, gon);
  if (!dms && !toDouble(text, gon)) return false;
  value_rad = gon * units::rad_per_gon;
  return true;
}

// Without an enclosing element the message just closes the tag; with one, it also names that
// element.
int QDFparser::illegal_tag(const char* name, const char* after) {
  std::string text = std::string(T_QDF_e01a_illegal_tag) + Utf8::excerpt(name);
  if (after == nullptr) return error(text + ">");
  return error(text + T_QDF_e01b_after_tag + " <" + Utf8::excerpt(after) + ">");
}

// ------------------------------------------------------------- handlers ----

int QDFparser::characterDataHandler(const char* text, int length) {
  // Description and covariance text is appended rather than assigned, because expat may hand one
  // run of character data over in several calls. In any other state, only white space is accepted
  // between elements.
  switch (state) {
    case in_error:
      return 0;
    case in_description:
      description_.append(text, static_cast<std::size_t>(length));
      return 0;
    case in_obs_cov_mat:
    case in_coordinates_cov_mat:
    case in_height_differences_cov_mat:
    case in_vectors_cov_mat:
      cov_text_.append(text, static_cast<std::size_t>(length));
      return 0;
    default:
      for (int i = 0; i < length; ++i)
        if (!is_white_space(text[i])) return error(T_QDF_illegal_text);
      return 0;
  }
}

int QDFparser::startElement(const char* name, const char** atts) {
  return start_element(tag(name), name, atts);
}

// Each state admits only the child elements its element may contain. An element in a state not
// listed falls to the default branch and is refused as an illegal tag.
int QDFparser::start_element(int code, const char* name, const char** atts) {
  switch (state) {
    case in_error:
      return 0;
    case before_document:
      if (code == t_kelo_xml) return process_kelo_xml(atts);
      return error(T_QDF_must_start_with_kelo_xml);
    case in_kelo_xml:
      if (code == t_network) return process_network(atts);
      return error(T_QDF_missing_tag_network);
    case in_network:
      switch (code) {
        case t_description:
          state = in_description;
          return 0;
        case t_parameters:
          return process_parameters(atts);
        case t_points_observations:
          return process_point_obs(atts);
      }
      return illegal_tag(name, "network");
    case in_points_observations:
      switch (code) {
        case t_point:
          return process_point(atts);
        case t_obs:
          return process_obs(atts);
        case t_height_differences:
          return process_hdiffs(atts);
        case t_coordinates:
          return process_coords(atts);
        case t_vectors:
          return process_vectors(atts);
      }
      return illegal_tag(name, "points-observations");
    case in_obs:
      if (code == t_cov_mat) {
        state = in_obs_cov_mat;
        return process_cov(atts);
      }
      // Observation elements inside obs are accepted only for codes that obs_element knows.
      if (const ObsElement* element = obs_element(code)) return process_obs_element(*element, atts);
      return illegal_tag(name, "obs");
    case in_coordinates:
      if (code == t_point) return process_coords_point(atts);
      if (code == t_cov_mat) {
        state = in_coordinates_cov_mat;
        return process_cov(atts);
      }
      return illegal_tag(name, "coordinates");
    case in_height_differences:
      if (code == t_dh) return process_dh(atts);
      if (code == t_cov_mat) {
        state = in_height_differences_cov_mat;
        return process_cov(atts);
      }
      return illegal_tag(name, "height-differences");
    case in_vectors:
      if (code == t_vec) return process_vec(atts);
      if (code == t_cov_mat) {
        state = in_vectors_cov_mat;
        return process_cov(atts);
      }
      return illegal_tag(name, nullptr);
    // A covariance matrix closes its group, so any element after it is an error.
    case after_obs_cov_mat:
    case after_coordinates_cov_mat:
    case after_height_differences_cov_mat:
    case after_vectors_cov_mat:
      return error(T_QDF_no_observations_after_cov_mat);
    default:
      return illegal_tag(name, nullptr);
  }
}

// expat guarantees the nesting, so the state alone tells which element ends.
int QDFparser::endElement(const char* /*name*/) {
  // A cov-mat is optional in obs and height-differences, whose groups finish either with or
  // without one. coordinates and vectors are refused if they end without a cov-mat.
  switch (state) {
    case in_kelo_xml:
      state = after_document;
      break;
    case in_network:
      state = in_kelo_xml;
      break;
    case in_description:
      // Copied only at the end tag, so the network gets the whole text that characterDataHandler
      // gathered in pieces.
      network_.description = description_;
      state = in_network;
      break;
    case in_parameters:
    case in_points_observations:
      state = in_network;
      break;
    case in_point:
      state = in_points_observations;
      break;
    case in_obs:
    case after_obs_cov_mat:
      state = in_points_observations;
      return finish_obs();
    case in_direction:
    case in_distance:
    case in_angle:
    case in_s_distance:
    case in_z_angle:
    case in_azimuth:
      state = in_obs;
      break;
    case in_obs_cov_mat:
      state = after_obs_cov_mat;
      break;
    case in_coordinates:
      return error(T_QDF_coordinates_without_covariance_matrix);
    case in_coordinates_point:
      state = in_coordinates;
      break;
    case in_coordinates_cov_mat:
      state = after_coordinates_cov_mat;
      break;
    case after_coordinates_cov_mat:
      state = in_points_observations;
      return finish_coords();
    case in_height_differences:
    case after_height_differences_cov_mat:
      state = in_points_observations;
      return finish_hdiffs();
    case in_dh:
      state = in_height_differences;
      break;
    case in_height_differences_cov_mat:
      state = after_height_differences_cov_mat;
      break;
    case in_vectors:
      return error(T_QDF_vectors_without_covariance_matrix);
    case in_vec:
      state = in_vectors;
      break;
    case in_vectors_cov_mat:
      state = after_vectors_cov_mat;
      break;
    case after_vectors_cov_mat:
      state = in_points_observations;
      return finish_vectors();
    default:
      // After an error the state stands; before and after the document no
      // element is open.
      break;
  }
  return 0;
}

// ------------------------------------------- document, network, points ----

int QDFparser::process_kelo_xml(const char** atts) {
  // The state is set before the attributes are checked. Only xmlns, which must equal
  // XMLNS_KELO_LOCAL, and version are accepted; the value of version is not examined.
  state = in_kelo_xml;
  for (const char** a = atts; *a != nullptr; a += 2) {
    if (std::strcmp(a[0], "xmlns") == 0) {
      if (std::strcmp(a[1], XMLNS_KELO_LOCAL) != 0)
        return error(std::string(QDF_bad_namespace) + '"' + Utf8::excerpt(a[1]) + '"');
    } else if (std::strcmp(a[0], "version") != 0) {
      return error(T_QDF_undefined_attribute_of_kelo_xml + QdfAttributes<1>::detail(a[0], a[1]));
    }
  }
  return 0;
}

int QDFparser::process_network(const char** atts) {
  state = in_network;
  // Clears the network's nullable data before the network element's attributes are read.
  network_.clear_nullable_data();
  for (const char** a = atts; *a != nullptr; a += 2) {
    const std::string detail = QdfAttributes<1>::detail(a[0], a[1]);
    if (std::strcmp(a[0], "axes-xy") == 0) {
      int cs = 0;
      while (cs < 8 && std::strcmp(LocalCoordinateSystem::locos_tags[cs], a[1]) != 0) ++cs;
      if (cs == 8) return error(T_QDF_undefined_value_of_attribute + detail);
      points_->axes_orientation.locos = static_cast<LocalCoordinateSystem::CS>(cs);
    } else if (std::strcmp(a[0], "angles") == 0) {
      if (std::strcmp(a[1], "left-handed") == 0)
        points_->angle_handedness.setAngularObservations_Lefthanded();
      else if (std::strcmp(a[1], "right-handed") == 0)
        points_->angle_handedness.setAngularObservations_Righthanded();
      else
        return error(T_QDF_undefined_value_of_attribute + detail);
    } else if (std::strcmp(a[0], "epoch") == 0) {
      double epoch = 0;
      if (!toDouble(a[1], epoch)) return error(T_QDF_error_on_reading_of_epoch + detail);
      network_.set_epoch(epoch);
    } else {
      return error(T_QDF_undefined_attribute_of_kelo_xml + detail);
    }
  }
  return 0;
}

// Each attribute is handled as it comes in document order. A bad value stops at the first error,
// except for the angular unit.
int QDFparser::process_parameters(const char** atts) {
  state = in_parameters;
  for (const char** a = atts; *a != nullptr; a += 2) {
    const std::string name = a[0];
    const std::string value = a[1];
    const std::string detail = QdfAttributes<1>::detail(a[0], a[1]);
    double number = 0;
    if (name == "sigma-apr") {
      if (!toDouble(value, number) || number <= 0)
        return error(T_QDF_error_on_reading_of_standard_deviation);
      // current_line() is passed so the network can tell where the a priori value was set.
      network_.apriori_m_0(number, current_line());
    } else if (name == "conf-pr") {
      if (!toDouble(value, number) || number <= 0)
        return error(T_QDF_error_on_reading_of_confidence_probability);
      // 1 or more passes here; the network refuses it with its own
      // exception, which reaches the caller of xml_parse.
      network_.conf_pr(number);
    } else if (name == "tol-abs") {
      if (!toDouble(value, number) || number <= 0)
        return error(T_QDF_error_on_reading_of_absolute_terms_tolerance);
      network_.tol_abs(number);
    } else if (name == "sigma-act") {
      if (value == "aposteriori")
        network_.set_m_0_aposteriori();
      else if (value == "apriori")
        network_.set_m_0_apriori();
      else
        return error(T_QDF_wrong_type_of_standard_deviation);
    } else if (name == "angular" || name == "angles") {
      // Recorded, but the remaining attributes are still applied.
      if (value == "400")
        network_.set_gons();
      else if (value == "360")
        network_.set_degrees();
      else
        error(T_QDF_bad_network_configuration_unknown_parameter + detail);
    } else if (name == "algorithm") {
      network_.set_algorithm(value);
    } else if (name == "cov-band") {
      int band = 0;
      if (!toInteger(value, band)) return error(T_QDF_undefined_value_of_attribute + detail);
      network_.set_adj_covband(band);
    } else if (name == "latitude") {
      double latitude_rad = 0;
      bool dms = false;
      // Latitude accepts the same degrees-minutes-seconds or gon text as other angles.
      if (!to_angle_rad(value, latitude_rad, dms))
        return error(T_QDF_undefined_value_of_attribute + detail);
      network_.set_latitude(latitude_rad);
    } else if (name == "ellipsoid") {
      network_.set_ellipsoid(value);
    } else {
      return error(T_QDF_bad_network_configuration_unknown_parameter + detail);
    }
  }
  return 0;
}

// The enum gives each attribute its slot and, through slots, the size of QdfAttributes.
int QDFparser::process_point_obs(const char** atts) {
  state = in_points_observations;
  enum { distance, direction, angle, zangle, azimuth, slots };
  static const QdfAttributeName names[] = {
      {"distance-stdev", distance},   {"direction-stdev", direction}, {"angle-stdev", angle},
      {"zenith-angle-stdev", zangle}, {"azimuth-stdev", azimuth},     {nullptr, 0}};
  QdfAttributes<slots> a;
  if (!a.read(atts, names))
    return error(T_QDF_undefined_attribute_of_points_observations + a.unknown());

  // Every element sets all of them afresh.
  implicit_distance_a_ = implicit_distance_b_ = 0;
  implicit_distance_c_ = 1;
  implicit_direction_ = implicit_angle_ = implicit_zangle_ = implicit_azimuth_ = 0;

  // A standard deviation below zero is refused, like a text that is no
  // number: squared into a variance it would pass for a positive one.
  if (a.given(distance)) {
    const std::string text = a.text(distance);
    // distance-stdev holds one to three numbers separated by blanks: a, b and the exponent c. For
    // example, "5 2" sets a = 5, b = 2 and leaves c = 1.
    double* part[] = {&implicit_distance_a_, &implicit_distance_b_, &implicit_distance_c_};
    auto i = text.begin();
    int count = 0;
    for (SkipWhiteSpaces(i, text.end()); i != text.end(); SkipWhiteSpaces(i, text.end())) {
      auto end = std::find_if(i, text.end(), is_white_space);
      double number = 0;
      // A fourth number, a text that is no number, or a negative a or b is refused. The exponent c
      // may be negative.
      if (count == 3 || !toDouble(std::string(i, end), number) || (count < 2 && number < 0))
        return error(T_QDF_bad_attribute_distance_dev + Utf8::excerpt(text));
      *part[count++] = number;
      i = end;
    }
    // A value of only white space counts as given, because it is not empty, yet yields no number
    // and is refused here.
    if (count == 0) return error(T_QDF_bad_attribute_distance_dev + Utf8::excerpt(text));
  }
  // The zenith-angle and azimuth deviations reuse the angle message.
  const struct {
    int slot;
    double* implicit;
    const char* const* bad_text;
  } angular[] = {{direction, &implicit_direction_, &T_QDF_bad_attribute_direction_dev},
                 {angle, &implicit_angle_, &T_QDF_bad_attribute_angle_dev},
                 {zangle, &implicit_zangle_, &T_QDF_bad_attribute_angle_dev},
                 {azimuth, &implicit_azimuth_, &T_QDF_bad_attribute_angle_dev}};
  for (const auto& deviation : angular) {
    if (!a.given(deviation.slot)) continue;
    const std::string text = a.text(deviation.slot);
    if (!toDouble(text, *deviation.implicit) || *deviation.implicit < 0)
      return error(*deviation.bad_text + Utf8::excerpt(text));
  }
  return 0;
}

// xy_ and z_ record whether this point element itself gave coordinates. A point element with only
// an id adds nothing to the table, since no subscript runs.
int QDFparser::process_point(const char** atts) {
  state = in_point;
  xy_ = z_ = false;
  enum { id, x, y, z, fix, adj, slots };
  static const QdfAttributeName names[] = {{"id", id},   {"x", x},     {"y", y},    {"z", z},
                                           {"fix", fix}, {"adj", adj}, {nullptr, 0}};
  QdfAttributes<slots> a;
  if (!a.read(atts, names)) return error(T_QDF_undefined_attribute_of_points + a.unknown());
  if (!a.given(id)) return error(T_QDF_missing_point_ID);
  point_id_ = PointID(a.text(id));
  // x and y must come together.
  if (a.given(y) && !a.given(x)) return error(T_QDF_coordinate_x_is_not_defined);
  if (a.given(x) && !a.given(y)) return error(T_QDF_coordinate_y_is_not_defined);

  if (a.given(x)) {
    if (!toDouble(a.text(x), x_)) return error(T_QDF_bad_coordinate_x + a.quoted(x));
    if (!toDouble(a.text(y), y_)) return error(T_QDF_bad_coordinate_y + a.quoted(y));
    (*points_)[point_id_].set_xy(x_, y_);
    xy_ = true;
  }
  if (a.given(z)) {
    if (!toDouble(a.text(z), z_value_)) return error(T_QDF_bad_height + a.quoted(z));
    (*points_)[point_id_].set_z(z_value_);
    z_ = true;
  }
  // In adj, lower case means free and upper case means constrained, per axis group.
  if (a.given(adj)) {
    const std::string v = a.text(adj);
    LocalPoint& p = (*points_)[point_id_];
    if (v == "xy") {
      p.set_free_xy();
    } else if (v == "xyz") {
      p.set_free_xy();
      p.set_free_z();
    } else if (v == "z") {
      p.set_free_z();
    } else if (v == "XY") {
      p.set_constrained_xy();
    } else if (v == "XYZ") {
      p.set_constrained_xy();
      p.set_constrained_z();
    } else if (v == "XYz") {
      p.set_constrained_xy();
      p.set_free_z();
    } else if (v == "xyZ") {
      p.set_free_xy();
      p.set_constrained_z();
    } else if (v == "Z") {
      p.set_constrained_z();
    } else {
      return error(T_QDF_undefined_point_type + Utf8::excerpt(v));
    }
  }
  if (a.given(fix)) {
    const std::string v = a.text(fix);
    LocalPoint& p = (*points_)[point_id_];
    // Any of the listed forms fixes its axis groups regardless of case; fix is applied after adj
    // on the same point.
    const bool xy = v == "xy" || v == "XY" || v == "xyz" || v == "XYZ" || v == "XYz" || v == "xyZ";
    const bool z = v == "z" || v == "Z" || v == "xyz" || v == "XYZ" || v == "XYz" || v == "xyZ";
    if (!xy && !z) return error(T_QDF_undefined_point_type + Utf8::excerpt(v));
    if (xy) p.set_fixed_xy();
    if (z) p.set_fixed_z();
  }
  return 0;
}

}  // namespace local
}  // namespace ZEF_kelo
