#pragma once

// The states, element tags and grammar tables of DataParser. Private to the
// reader's sources.

#include <cstddef>
#include <vector>

#include "g3/data_parser.h"

namespace ZEF_kelo {

// One tag per element name, and tag_unknown for every other name.
enum DataTag : int {
  tag_unknown = 0,
#define KELO_DATA_TAG(identifier, name) tag_##identifier,
#include "g3/data_tags.inc"
#undef KELO_DATA_TAG
  tag_count
};

namespace data_state {

// The states that the grammar names: where the reader stands between the
// children of an element. An element that carries only text (a value) has a
// state of its own instead, added after these when its transition is
// registered (`own`), because its end handler is its own.
enum DataState : int {
  error = 0,  // absorbing: entered with the first error, never left
  before_root,
  root,  // between the children of the root
  text,
  after_root,

  // g3-model
  g3_model,
  g3_constants,
  g3_ellipsoid,
  g3_ellipsoid_a,
  g3_ellipsoid_done,
  g3_default_status,  // inside unused, fixed, free or constr of the model
  g3_point,
  g3_point_body,  // after its id, between its groups
  g3_point_status,
  g3_point_b,
  g3_point_l,
  g3_point_x,
  g3_point_y,
  g3_point_db,
  g3_obs,
  // inside each observation, then after each of its children
  g3_distance,
  g3_distance_from,
  g3_distance_to,
  g3_distance_val,
  g3_zenith,
  g3_zenith_from,
  g3_zenith_to,
  g3_zenith_val,
  g3_azimuth,
  g3_azimuth_from,
  g3_azimuth_to,
  g3_azimuth_val,
  g3_vector,
  g3_vector_from,
  g3_vector_to,
  g3_vector_dx,
  g3_vector_dy,
  g3_vector_dz,
  g3_xyz,
  g3_xyz_id,
  g3_xyz_x,
  g3_xyz_y,
  g3_xyz_z,
  g3_hdiff,
  g3_hdiff_from,
  g3_hdiff_to,
  g3_hdiff_val,
  g3_height,
  g3_height_id,
  g3_height_val,
  g3_angle,
  g3_angle_from,
  g3_angle_left,
  g3_angle_right,
  g3_angle_val,
  g3_cov_mat,
  g3_cov_mat_dim,
  g3_cov_mat_band,

  // g3-adjustment-results
  g3a_results,
  g3a_after_rejected,
  g3a_statistics_done,
  g3a_points_done,
  g3a_observations_done,
  g3a_rejected_list,
  g3a_rejected,
  g3a_rejected_observation,
  g3a_statistics,
  g3a_ellipsoid,
  g3a_points,
  g3a_point,
  g3a_point_id,  // after the id, before the N state
  g3a_point_n,   // after the N state, among its values
  g3a_point_e,
  g3a_point_u,
  g3a_observations,
  g3a_vector,
  g3a_xyz,
  g3a_between,  // a one-component observation between two points
  g3a_height,

  // adj-input-data, between its parts
  adj_inside,
  adj_after_matrix,
  adj_after_cov,
  adj_after_vector,
  adj_after_array,
  // sparse-mat
  adj_sparse_mat,
  adj_sparse_mat_rows,
  adj_sparse_mat_cols,
  adj_sparse_mat_body,
  adj_row,
  adj_row_body,
  adj_row_int,
  // block-diagonal
  adj_block_diagonal,
  adj_block_diagonal_blocks,
  adj_block_diagonal_body,
  adj_block,
  adj_block_dim,
  adj_block_body,
  // vector and array
  adj_vector,
  adj_vector_body,
  adj_array,
  adj_array_body,

  named_count,
  own = -1  // in a transition: the element's own state
};

}  // namespace data_state

// For each state and tag the start handler and the state entered; for each
// state the handler of its text, the handler of an end tag and the state
// after it. Built once per process from the grammar of each element kind.
struct DataParser::Tables {
  using StartHandler = int (DataParser::*)(const char* name, const char** attributes);
  using DataHandler = int (DataParser::*)(const char* text, int length);
  using EndHandler = int (DataParser::*)(const char* name);

  // Element `tag` met in `from` enters `inside` (data_state::own: a new
  // state of its own); its text goes to `data`; it is complete in
  // `complete` (or `complete2`, when its last child is optional), where its
  // end tag calls `end` and then moves to `after`. Zero (data_state::error)
  // for `complete` means `inside`, for `after` `from`, for `complete2` none;
  // null handlers keep the defaults.
  struct Transition {
    int from, tag, inside, complete, after;
    StartHandler start;
    DataHandler data;
    EndHandler end;
    int complete2;
  };

  static const Tables& get();

  // Gives the state that the element entered.
  int init(const Transition& t);
  void init(const Transition* begin, const Transition* end);
  // A value: `tag` in `from` carries text that `end` reads, and comes back
  // to `from` (any number of times, in any order with its siblings).
  void value(int from, int tag, EndHandler end);

  std::size_t cell(int state, int tag) const {
    return static_cast<std::size_t>(state) * tag_count + static_cast<std::size_t>(tag);
  }
  std::size_t row(int state) const { return static_cast<std::size_t>(state); }

  std::vector<StartHandler> start;  // [state][tag]
  std::vector<int> next;            // [state][tag]
  std::vector<DataHandler> data;    // [state]
  std::vector<EndHandler> end;      // [state]
  std::vector<int> after;           // [state]

 private:
  Tables();
  int own_state();
  // The grammar of each element kind.
  void init_adj();
  void init_g3();
  void init_g3_status(int from, int inside, EndHandler n, EndHandler e, EndHandler u);
  void init_g3_constants();
  void init_g3_points();
  void init_g3_obs();
  void init_g3adj();
  void init_g3adj_rejected();
  void init_g3adj_statistics();
  void init_g3adj_points();
  void init_g3adj_observations();
};

}  // namespace ZEF_kelo
