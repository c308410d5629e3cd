// The g3-adjustment-results element, read into a g3::AdjustmentResults that
// keeps every value as its text; numeric texts are checked for their form.

#include <memory>
#include <string>
#include <utility>

#include "g3/adjustment_results.h"
#include "g3/data_object_g3_adj_results.h"
#include "g3/data_parser.h"
#include "g3/data_parser_states.h"
#include "g3/data_texts.h"
#include "numerics/core/text_scan.h"

namespace ZEF_kelo {

namespace {

using Results = g3::AdjustmentResults;
using Point = Results::Point;
using Obs = Results::Observation;

// The state texts of a point.
constexpr char fixed_state[] = "fixed";
constexpr char free_state[] = "free";
constexpr char constr_state[] = "constr";
constexpr char unused_state[] = "unused";

}  // namespace

// g3-adjustment-results is complete only in g3a_observations_done, which only
// adjusted-observations leads to, so the sections must run through to the last one. One handler
// name serves both start and end.
void DataParser::Tables::init_g3adj() {
  namespace S = data_state;
  init({S::root, tag_g3_adjustment_results, S::g3a_results, S::g3a_observations_done, S::root,
        &DataParser::g3a_s_adj_results, nullptr, &DataParser::g3a_s_adj_results, 0});
  // The sections chain through their after states. rejected-observations leads to
  // g3a_after_rejected, statistics to g3a_statistics_done, points to g3a_points_done, and adjusted
  // observations to g3a_observations_done.
  init_g3adj_rejected();
  init_g3adj_statistics();
  init_g3adj_points();
  init_g3adj_observations();
}

// rejected-observations: entries with their reason, the observation element
// and its values, in any order
void DataParser::Tables::init_g3adj_rejected() {
  namespace S = data_state;
  // rejected-observations is optional, because statistics may also start straight from
  // g3a_results.
  init({S::g3a_results, tag_rejected_observations, S::g3a_rejected_list, 0, S::g3a_after_rejected,
        nullptr, nullptr, nullptr, 0});
  // Each entry's end pushes the observation collected from its children. The entry returns to the
  // list state, so entries may repeat.
  init({S::g3a_rejected_list, tag_rejected, S::g3a_rejected, 0, S::g3a_rejected_list, nullptr,
        nullptr, &DataParser::g3a_x_rejected, 0});
  // The reason text goes into the ind field of the shared observation.
  value(S::g3a_rejected, tag_reason, &DataParser::g3a_o<&Obs::ind, g3a_string>);
  // Each flt fills the next empty one of res1, res2 and res3, as chosen in g3a_x_flt.
  value(S::g3a_rejected, tag_flt, &DataParser::g3a_x_flt);
  // Any of the eight kinds may stand inside an entry. Its end only records its element name, since
  // each child value was stored when that child ended.
  for (int kind : {tag_angle, tag_azimuth, tag_distance, tag_height, tag_hdiff, tag_vector, tag_xyz,
                   tag_zenith})
    init({S::g3a_rejected, kind, S::g3a_rejected_observation, 0, S::g3a_rejected, nullptr,
          &DataParser::add_text, &DataParser::g3a_x_observation, 0});
  // Children map by position. The first point (from or id) goes to id1, the second (to or left) to
  // id2, and right to id3. The first, second and third values go to obs1, obs2 and obs3, so a
  // vector's dx, dy, dz and an xyz's x, y, z share fields.
  const std::pair<int, EndHandler> rejected_values[] = {
      {tag_from, &DataParser::g3a_o<&Obs::id1, g3a_string>},
      {tag_id, &DataParser::g3a_o<&Obs::id1, g3a_string>},
      {tag_to, &DataParser::g3a_o<&Obs::id2, g3a_string>},
      {tag_left, &DataParser::g3a_o<&Obs::id2, g3a_string>},
      {tag_right, &DataParser::g3a_o<&Obs::id3, g3a_string>},
      {tag_val, &DataParser::g3a_o<&Obs::obs1, g3a_string>},
      {tag_dx, &DataParser::g3a_o<&Obs::obs1, g3a_string>},
      {tag_x, &DataParser::g3a_o<&Obs::obs1, g3a_string>},
      {tag_dy, &DataParser::g3a_o<&Obs::obs2, g3a_string>},
      {tag_y, &DataParser::g3a_o<&Obs::obs2, g3a_string>},
      {tag_dz, &DataParser::g3a_o<&Obs::obs3, g3a_string>},
      {tag_z, &DataParser::g3a_o<&Obs::obs3, g3a_string>}};
  for (const auto& [child, handler] : rejected_values)
    value(S::g3a_rejected_observation, child, handler);
}

// adjustment-statistics, optionally after rejected-observations, its values
// in any order
void DataParser::Tables::init_g3adj_statistics() {
  namespace S = data_state;
  // Statistics may follow the results element directly or come after rejected-observations.
  for (int from : {S::g3a_results, S::g3a_after_rejected})
    init({from, tag_adjustment_statistics, S::g3a_statistics, 0, S::g3a_statistics_done, nullptr,
          nullptr, nullptr, 0});
  // Counts are checked as integers, and sums and variances as floats. The algorithm, variance
  // factor and graph are kept as any text.
  const std::pair<int, EndHandler> statistics_values[] = {
      {tag_algorithm, &DataParser::g3a_s<&Results::algorithm, g3a_string>},
      {tag_parameters, &DataParser::g3a_s<&Results::parameters, g3a_integer>},
      {tag_equations, &DataParser::g3a_s<&Results::equations, g3a_integer>},
      {tag_defect, &DataParser::g3a_s<&Results::defect, g3a_integer>},
      {tag_redundancy, &DataParser::g3a_s<&Results::redundancy, g3a_integer>},
      {tag_sum_of_squares, &DataParser::g3a_s<&Results::sum_of_squares, g3a_float>},
      {tag_apriori_variance, &DataParser::g3a_s<&Results::apriori_var, g3a_float>},
      {tag_aposteriori_variance, &DataParser::g3a_s<&Results::aposteriori_var, g3a_float>},
      {tag_variance_factor_used, &DataParser::g3a_s<&Results::variance_factor, g3a_string>},
      {tag_design_matrix_graph, &DataParser::g3a_s<&Results::design_m_graph, g3a_string>}};
  for (const auto& [child, handler] : statistics_values) value(S::g3a_statistics, child, handler);
  // The ellipsoid element returns to g3a_statistics, so it may stand among the other values.
  init({S::g3a_statistics, tag_ellipsoid, S::g3a_ellipsoid, 0, S::g3a_statistics, nullptr, nullptr,
        nullptr, 0});
  value(S::g3a_ellipsoid, tag_caption, &DataParser::g3a_s<&Results::ell_caption, g3a_string>);
  value(S::g3a_ellipsoid, tag_id, &DataParser::g3a_s<&Results::ell_id, g3a_string>);
  value(S::g3a_ellipsoid, tag_a, &DataParser::g3a_s<&Results::ell_a, g3a_float>);
  value(S::g3a_ellipsoid, tag_b, &DataParser::g3a_s<&Results::ell_b, g3a_float>);
}

// adjustment-results: points with id, the N, E, U states each followed by
// its values, then the rest in any order
void DataParser::Tables::init_g3adj_points() {
  namespace S = data_state;
  // Points come only after the statistics section has ended.
  init({S::g3a_statistics_done, tag_adjustment_results, S::g3a_points, 0, S::g3a_points_done,
        nullptr, nullptr, nullptr, 0});
  // A point must reach g3a_point_u, which takes its id and all three state elements, before its
  // end handler copies it into the list.
  init({S::g3a_points, tag_point, S::g3a_point, S::g3a_point_u, S::g3a_points,
        &DataParser::g3a_r_point, nullptr, &DataParser::g3a_r_point, 0});
  // After its id the point moves on to its N state.
  init({S::g3a_point, tag_id, S::own, 0, S::g3a_point_id, nullptr, &DataParser::add_text,
        &DataParser::g3a_r<&Point::id, g3a_string>, 0});
  // Per axis: the states before and after its state element, its four state tags, and the tag and
  // handlers of its correction and index values.
  struct Axis {
    int from, to;
    std::string Point::*state;
    int tags[4];
    int delta;
    EndHandler delta_handler, ind_handler;
  };
  const Axis axes[] = {{S::g3a_point_id,
                        S::g3a_point_n,
                        &Point::n_state,
                        {tag_n_fixed, tag_n_free, tag_n_constr, tag_n_unused},
                        tag_dn,
                        &DataParser::g3a_r<&Point::dn, g3a_float>,
                        &DataParser::g3a_r<&Point::n_ind, g3a_integer>},
                       {S::g3a_point_n,
                        S::g3a_point_e,
                        &Point::e_state,
                        {tag_e_fixed, tag_e_free, tag_e_constr, tag_e_unused},
                        tag_de,
                        &DataParser::g3a_r<&Point::de, g3a_float>,
                        &DataParser::g3a_r<&Point::e_ind, g3a_integer>},
                       {S::g3a_point_e,
                        S::g3a_point_u,
                        &Point::u_state,
                        {tag_u_fixed, tag_u_free, tag_u_constr, tag_u_unused},
                        tag_du,
                        &DataParser::g3a_r<&Point::du, g3a_float>,
                        &DataParser::g3a_r<&Point::u_ind, g3a_integer>}};
  // One handler per axis and state, in the same order as the tags in axes, so tags[k] of axis a is
  // served by states[a][k].
  const EndHandler n_states[] = {&DataParser::g3a_r_state<&Point::n_state, fixed_state>,
                                 &DataParser::g3a_r_state<&Point::n_state, free_state>,
                                 &DataParser::g3a_r_state<&Point::n_state, constr_state>,
                                 &DataParser::g3a_r_state<&Point::n_state, unused_state>};
  const EndHandler e_states[] = {&DataParser::g3a_r_state<&Point::e_state, fixed_state>,
                                 &DataParser::g3a_r_state<&Point::e_state, free_state>,
                                 &DataParser::g3a_r_state<&Point::e_state, constr_state>,
                                 &DataParser::g3a_r_state<&Point::e_state, unused_state>};
  const EndHandler u_states[] = {&DataParser::g3a_r_state<&Point::u_state, fixed_state>,
                                 &DataParser::g3a_r_state<&Point::u_state, free_state>,
                                 &DataParser::g3a_r_state<&Point::u_state, constr_state>,
                                 &DataParser::g3a_r_state<&Point::u_state, unused_state>};
  const EndHandler* states[] = {n_states, e_states, u_states};
  // For N, any of the four n state tags leads from g3a_point_id to g3a_point_n. There dn and ind
  // may follow before an E state moves on, and likewise for E and U.
  for (int a = 0; a < 3; ++a) {
    const Axis& axis = axes[a];
    for (int k = 0; k < 4; ++k)
      init({axis.from, axis.tags[k], S::own, 0, axis.to, nullptr, nullptr, states[a][k], 0});
    value(axis.to, axis.delta, axis.delta_handler);
    value(axis.to, tag_ind, axis.ind_handler);
  }
  // Covariances, coordinates, heights, geoid, db and dl are checked as floats, while the b, l and
  // h values are kept as text with no form check.
  const std::pair<int, EndHandler> point_values[] = {
      {tag_cnn, &DataParser::g3a_r<&Point::cnn, g3a_float>},
      {tag_cne, &DataParser::g3a_r<&Point::cne, g3a_float>},
      {tag_cnu, &DataParser::g3a_r<&Point::cnu, g3a_float>},
      {tag_cee, &DataParser::g3a_r<&Point::cee, g3a_float>},
      {tag_ceu, &DataParser::g3a_r<&Point::ceu, g3a_float>},
      {tag_cuu, &DataParser::g3a_r<&Point::cuu, g3a_float>},
      {tag_x_given, &DataParser::g3a_r<&Point::x_given, g3a_float>},
      {tag_x_correction, &DataParser::g3a_r<&Point::x_correction, g3a_float>},
      {tag_x_adjusted, &DataParser::g3a_r<&Point::x_adjusted, g3a_float>},
      {tag_y_given, &DataParser::g3a_r<&Point::y_given, g3a_float>},
      {tag_y_correction, &DataParser::g3a_r<&Point::y_correction, g3a_float>},
      {tag_y_adjusted, &DataParser::g3a_r<&Point::y_adjusted, g3a_float>},
      {tag_z_given, &DataParser::g3a_r<&Point::z_given, g3a_float>},
      {tag_z_correction, &DataParser::g3a_r<&Point::z_correction, g3a_float>},
      {tag_z_adjusted, &DataParser::g3a_r<&Point::z_adjusted, g3a_float>},
      {tag_cxx, &DataParser::g3a_r<&Point::cxx, g3a_float>},
      {tag_cxy, &DataParser::g3a_r<&Point::cxy, g3a_float>},
      {tag_cxz, &DataParser::g3a_r<&Point::cxz, g3a_float>},
      {tag_cyy, &DataParser::g3a_r<&Point::cyy, g3a_float>},
      {tag_cyz, &DataParser::g3a_r<&Point::cyz, g3a_float>},
      {tag_czz, &DataParser::g3a_r<&Point::czz, g3a_float>},
      {tag_b_given, &DataParser::g3a_r<&Point::b_given, g3a_string>},
      {tag_b_correction, &DataParser::g3a_r<&Point::b_correction, g3a_string>},
      {tag_b_adjusted, &DataParser::g3a_r<&Point::b_adjusted, g3a_string>},
      {tag_l_given, &DataParser::g3a_r<&Point::l_given, g3a_string>},
      {tag_l_correction, &DataParser::g3a_r<&Point::l_correction, g3a_string>},
      {tag_l_adjusted, &DataParser::g3a_r<&Point::l_adjusted, g3a_string>},
      {tag_h_given, &DataParser::g3a_r<&Point::h_given, g3a_string>},
      {tag_h_correction, &DataParser::g3a_r<&Point::h_correction, g3a_string>},
      {tag_h_adjusted, &DataParser::g3a_r<&Point::h_adjusted, g3a_string>},
      {tag_height_given, &DataParser::g3a_r<&Point::height_given, g3a_float>},
      {tag_height_correction, &DataParser::g3a_r<&Point::height_correction, g3a_float>},
      {tag_height_adjusted, &DataParser::g3a_r<&Point::height_adjusted, g3a_float>},
      {tag_geoid, &DataParser::g3a_r<&Point::geoid, g3a_float>},
      {tag_db, &DataParser::g3a_r<&Point::db, g3a_float>},
      {tag_dl, &DataParser::g3a_r<&Point::dl, g3a_float>}};
  // All of these are accepted only in g3a_point_u, after the U state.
  for (const auto& [child, handler] : point_values) value(S::g3a_point_u, child, handler);
}

// adjusted-observations: vectors, coordinates and the one-component kinds
// (heights by their id, the others between two points), children in any
// order
void DataParser::Tables::init_g3adj_observations() {
  namespace S = data_state;
  // Adjusted observations come only after the points section has ended. Their end state is the one
  // the results element needs to be complete.
  init({S::g3a_points_done, tag_adjusted_observations, S::g3a_observations, 0,
        S::g3a_observations_done, nullptr, nullptr, nullptr, 0});
  // There are four inner states: vector, xyz, height, and between. between is shared by distance,
  // height difference, angle, azimuth and zenith angle.
  const int vector = S::g3a_vector, xyz = S::g3a_xyz, between = S::g3a_between,
            height = S::g3a_height;
  // Every kind starts and ends through g3a_o_observation, which clears the shared observation on
  // start and appends it on end.
  for (const auto& [kind, inside] : {std::pair<int, int>{tag_vector, vector},
                                     {tag_xyz, xyz},
                                     {tag_distance, between},
                                     {tag_height_diff, between},
                                     {tag_angle, between},
                                     {tag_azimuth, between},
                                     {tag_zenith_angle, between},
                                     {tag_height, height}})
    init({S::g3a_observations, kind, inside, 0, S::g3a_observations, &DataParser::g3a_o_observation,
          nullptr, &DataParser::g3a_o_observation, 0});
  // c[k] pairs with c_tags[k]: cxx goes to c11, cxy to c12, and so on up to czz in c33.
  const EndHandler c[] = {
      &DataParser::g3a_o<&Obs::c11, g3a_float>, &DataParser::g3a_o<&Obs::c12, g3a_float>,
      &DataParser::g3a_o<&Obs::c13, g3a_float>, &DataParser::g3a_o<&Obs::c22, g3a_float>,
      &DataParser::g3a_o<&Obs::c23, g3a_float>, &DataParser::g3a_o<&Obs::c33, g3a_float>};
  const int c_tags[] = {tag_cxx, tag_cxy, tag_cxz, tag_cyy, tag_cyz, tag_czz};
  // In component[k][v], k picks the first, second or third component, and v the observed,
  // residual, adjusted, stdev_obs and stdev_adj value. This matches the columns of the tag tables
  // below.
  const EndHandler component[3][5] = {
      {&DataParser::g3a_o<&Obs::obs1, g3a_float>, &DataParser::g3a_o<&Obs::res1, g3a_float>,
       &DataParser::g3a_o<&Obs::adj1, g3a_float>, &DataParser::g3a_o<&Obs::stdev_obs1, g3a_float>,
       &DataParser::g3a_o<&Obs::stdev_adj1, g3a_float>},
      {&DataParser::g3a_o<&Obs::obs2, g3a_float>, &DataParser::g3a_o<&Obs::res2, g3a_float>,
       &DataParser::g3a_o<&Obs::adj2, g3a_float>, &DataParser::g3a_o<&Obs::stdev_obs2, g3a_float>,
       &DataParser::g3a_o<&Obs::stdev_adj2, g3a_float>},
      {&DataParser::g3a_o<&Obs::obs3, g3a_float>, &DataParser::g3a_o<&Obs::res3, g3a_float>,
       &DataParser::g3a_o<&Obs::adj3, g3a_float>, &DataParser::g3a_o<&Obs::stdev_obs3, g3a_float>,
       &DataParser::g3a_o<&Obs::stdev_adj3, g3a_float>}};
  const int vector_tags[3][5] = {
      {tag_dx_observed, tag_dx_residual, tag_dx_adjusted, tag_dx_stdev_obs, tag_dx_stdev_adj},
      {tag_dy_observed, tag_dy_residual, tag_dy_adjusted, tag_dy_stdev_obs, tag_dy_stdev_adj},
      {tag_dz_observed, tag_dz_residual, tag_dz_adjusted, tag_dz_stdev_obs, tag_dz_stdev_adj}};
  const int xyz_tags[3][5] = {
      {tag_x_observed, tag_x_residual, tag_x_adjusted, tag_x_stdev_obs, tag_x_stdev_adj},
      {tag_y_observed, tag_y_residual, tag_y_adjusted, tag_y_stdev_obs, tag_y_stdev_adj},
      {tag_z_observed, tag_z_residual, tag_z_adjusted, tag_z_stdev_obs, tag_z_stdev_adj}};
  const int single_tags[5] = {tag_observed, tag_residual, tag_adjusted, tag_stdev_obs,
                              tag_stdev_adj};
  // The first point id, whether given as from or as id, goes to id1; to goes to id2.
  const EndHandler from = &DataParser::g3a_o<&Obs::id1, g3a_string>;
  const EndHandler to = &DataParser::g3a_o<&Obs::id2, g3a_string>;
  const EndHandler ind = &DataParser::g3a_o<&Obs::ind, g3a_integer>;
  value(vector, tag_from, from);
  value(vector, tag_to, to);
  value(xyz, tag_id, from);
  value(between, tag_from, from);
  value(between, tag_to, to);
  value(height, tag_id, from);
  for (int s : {vector, xyz, between, height}) value(s, tag_ind, ind);
  // A vector's dx and an xyz's x both land in the first component's fields, dy and y in the
  // second, and dz and z in the third.
  for (int k = 0; k < 3; ++k)
    for (int v = 0; v < 5; ++v) {
      value(vector, vector_tags[k][v], component[k][v]);
      value(xyz, xyz_tags[k][v], component[k][v]);
    }
  // One-component kinds use the unprefixed tags, all stored in the first component's fields.
  for (int s : {between, height})
    for (int v = 0; v < 5; ++v) value(s, single_tags[v], component[0][v]);
  // Only vector and xyz carry the six covariance values.
  for (int k = 0; k < 6; ++k) {
    value(vector, c_tags[k], c[k]);
    value(xyz, c_tags[k], c[k]);
  }
}

// Trims white space at both ends of text_, stores the rest and clears text_ before the form check,
// so the field holds the text whatever the check finds. g3a_string applies no check.
int DataParser::g3a_text(std::string& field, int check, const char* name) {
  auto begin = text_.cbegin(), end = text_.cend();
  TrimWhiteSpaces(begin, end);
  field.assign(begin, end);
  text_.clear();
  if (check == g3a_float && !IsFloat(field)) return error(data_text::bad_float);
  if (check == g3a_integer && !IsInteger(field)) return error(data_text::bad_integer);
  return end_tag(name);
}

// These three wrappers bind g3a_text to a field of the results, of the point being read, or of the
// observation being read. check selects a float test, an integer test or none.
template <std::string Results::*field, int check>
int DataParser::g3a_s(const char* name) {
  return g3a_text((*g3adj_).*field, check, name);
}

template <std::string Point::*field, int check>
int DataParser::g3a_r(const char* name) {
  return g3a_text(g3adj_->point.*field, check, name);
}

template <std::string Obs::*field, int check>
int DataParser::g3a_o(const char* name) {
  return g3a_text(g3adj_->observation.*field, check, name);
}

// Stores the state text given as template argument; the state element carries no text to read.
template <std::string Point::*field, const char* state_name>
int DataParser::g3a_r_state(const char* name) {
  g3adj_->point.*field = state_name;
  return end_tag(name);
}

// Starts fresh Results for this element; any earlier results still held are destroyed.
int DataParser::g3a_s_adj_results(const char* name, const char** attributes) {
  if (no_attributes(name, attributes) != 0) return 1;
  g3adj_ = std::make_unique<Results>();
  return state = next_state();
}

int DataParser::g3a_s_adj_results(const char* name) {
  // release follows append, so the results stay owned until the item holds them.
  append(std::make_unique<DataObject::g3_adj_results>(g3adj_.get()));
  g3adj_.release();  // the caller's, through the item
  return end_tag(name);
}

int DataParser::g3a_x_flt(const char* name) {
  Obs& o = g3adj_->observation;
  // Picks the first empty field among res1, res2 and res3, or res3 once all are filled, so three
  // flt values land in document order. An empty flt text leaves its field empty, and the next flt
  // goes there again.
  std::string& field = o.res1.empty() ? o.res1 : o.res2.empty() ? o.res2 : o.res3;
  return g3a_text(field, g3a_string, name);
}

int DataParser::g3a_x_observation(const char* name) {
  // The rejected observation's kind is its element name, stored when the kind element ends, after
  // its child values.
  g3adj_->observation.name = name;
  return end_tag(name);
}

int DataParser::g3a_x_rejected(const char* name) {
  // The entry is copied into the list and the shared observation cleared, so the next entry,
  // including its reason and flt values, starts empty.
  g3adj_->rejected.push_back(g3adj_->observation);
  g3adj_->observation.clear();
  return end_tag(name);
}

int DataParser::g3a_r_point(const char* name, const char** attributes) {
  if (no_attributes(name, attributes) != 0) return 1;
  Point& p = g3adj_->point;
  // The same point object serves every point element, so it is cleared first. All three states
  // start as unused before the required state elements overwrite them.
  p.clear();
  p.n_state = p.e_state = p.u_state = unused_state;
  return state = next_state();
}

int DataParser::g3a_r_point(const char* name) {
  // Appends a copy; the reused point is cleared again when the next point starts.
  g3adj_->points.push_back(g3adj_->point);
  return end_tag(name);
}

int DataParser::g3a_o_observation(const char* name, const char** attributes) {
  if (no_attributes(name, attributes) != 0) return 1;
  // Clears what the previous observation left, then names it by its element, so the same fields
  // serve all eight kinds.
  g3adj_->observation.clear();
  g3adj_->observation.name = name;
  return state = next_state();
}

int DataParser::g3a_o_observation(const char* name) {
  // Appends a copy, so the shared observation can be reused by the next kind.
  g3adj_->observations.push_back(g3adj_->observation);
  return end_tag(name);
}

}  // namespace ZEF_kelo
