#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "g3/adjustment_results.h"
#include "g3/data_object.h"
#include "g3/observation.h"
#include "g3/parameter.h"
#include "numerics/core/exception.h"
#include "numerics/text/base_parser.h"

namespace ZEF_kelo {

struct DataParser_adj;
struct DataParser_g3;
struct DataParser_g3adj;

// Reads a data document (root "zef-kelo-data") and appends one item per
// finished child of the root to the caller's list, in document order: a
// DataObject::Text per "text" element, and so on for each element kind. The
// caller owns the list, every item appended to it and the object each item
// holds; the reader deletes on destruction only what it built and has not
// handed over.
//
// A table-driven machine: for each state and element tag a start handler and
// the state the element enters; for each state a handler of the text met
// there and a handler of the end tag, and the state after that end. The
// grammar of each element kind is a table of transitions over one named
// enumeration of states, private to the reader's sources. State 0 is the
// error state: entered with the first error (or when an element ends before
// its required children), never left.
//
// Text is collected per element: the pieces of one element's text (expat
// splits text at entities and chunk ends) are joined as they came, the texts
// of different elements are separated by one blank, and the values are read
// when the element (or its enclosing element) ends.
class DataParser : public BaseParser<Exception::parser> {
 public:
  explicit DataParser(std::list<DataObject::Base*>& objects);
  ~DataParser() override;

  int characterDataHandler(const char* text, int length) override;
  int startElement(const char* name, const char** attributes) override;
  int endElement(const char* name) override;

  // The tag of an element name; an unknown name records the unknown-tag error
  // and gives the tag that no state accepts.
  int tag(const char* name);

  // The line (from 1) where the g3-model element being read begins; 0 when
  // none is open. After an error: the model that the error is in.
  int open_g3_model_line() const;

 private:
  // The states, tags and tables of the grammar, private to the reader's
  // sources: the same for every reader, built once per process on first use.
  struct Tables;

  // The state that the element being started enters.
  int next_state() const;
  // The names of the children that the current state takes, in the order
  // of the names.
  std::vector<std::string> expected_children() const;

  // Shared handlers.
  int parser_error(const char* name, const char** attributes);
  int start_tag(const char* name, const char** attributes);
  int no_attributes(const char* name, const char** attributes);
  int white_spaces(const char* text, int length);
  int add_text(const char* text, int length);
  int end_tag(const char* name);
  int kelo_data(const char* name, const char** attributes);
  int text(const char* name);

  // The collected text, emptied (it has been consumed).
  std::string take_text();
  // Hands a finished item to the caller's list.
  void append(std::unique_ptr<DataObject::Base> item);

  // Starts an element whose own text is read at its end apart from the text
  // that its enclosing element collects (standard deviations, heights).
  int text_mark(const char* name, const char** attributes);
  // The text collected since text_mark, taken out of the buffer.
  std::string take_marked_text();

  // g3-model.
  int g3_model(const char* name, const char** attributes);
  int g3_model(const char* name);
  int g3_const_apriori_sd(const char* name);
  int g3_const_conf_level(const char* name);
  int g3_const_tol_abs(const char* name);
  int g3_const_ang_degrees(const char* name);
  int g3_const_ang_gons(const char* name);
  int g3_const_ellipsoid_id(const char* name);
  int g3_const_ellipsoid_b(const char* name);
  int g3_const_ellipsoid_inv_f(const char* name);
  int g3_param_unused(const char* name, const char** attributes);
  int g3_param_fixed(const char* name, const char** attributes);
  int g3_param_free(const char* name, const char** attributes);
  int g3_param_constr(const char* name, const char** attributes);
  int g3_param_n(const char* name);
  int g3_param_e(const char* name);
  int g3_param_u(const char* name);
  int g3_point(const char* name);
  int g3_point_id(const char* name);
  int g3_point_b(const char* name);
  int g3_point_l(const char* name);
  int g3_point_h(const char* name);
  int g3_point_z(const char* name);
  int g3_point_height(const char* name);
  int g3_point_geoid(const char* name);
  int g3_point_param_n(const char* name);
  int g3_point_param_e(const char* name);
  int g3_point_param_u(const char* name);
  int g3_point_dl(const char* name);
  int g3_obs(const char* name, const char** attributes);
  int g3_obs(const char* name);
  int g3_obs_dist(const char* name);
  int g3_obs_zenith(const char* name);
  int g3_obs_azimuth(const char* name);
  int g3_obs_vector(const char* name);
  int g3_obs_xyz(const char* name);
  int g3_obs_hdiff(const char* name);
  int g3_obs_height(const char* name);
  int g3_obs_angle(const char* name);
  int g3_obs_cov(const char* name);
  int optional_stdev(const char* name);
  int optional_variance(const char* name);
  int optional_from_dh(const char* name);
  int optional_to_dh(const char* name);
  int optional_left_dh(const char* name);
  int optional_right_dh(const char* name);
  // Shared steps of the handlers above.
  int g3_param_state(void (g3::Parameter::*set)(), const char* name, const char** attributes);
  // One number from the collected text, which is then emptied; false after
  // recording the message.
  bool g3_number(const char* message, double& value);
  int g3_height_offset(const char* name, const char* message, double& offset);
  int g3_variance(const char* name, const char* message, bool squared);
  // An observation appended to the cluster being read with one factor per
  // component.
  int g3_add(std::unique_ptr<g3::Observation> observation, double factor);
  // From, to and value of a distance, zenith angle, azimuth or height
  // difference; the angular ones take their value as an angle.
  template <class Kind>
  int g3_from_to(const char* name, const char* message, bool angular);
  // An angle as degrees-minutes-seconds or as gons, in radians, with the
  // factor of its standard deviation.
  bool g3_angle(const std::string& word, double& value_rad, double& factor) const;
  // The value of a pending height offset, which becomes 0 again.
  static double optional(double& offset);

  // g3-adjustment-results. Values are kept as text; `check` is one of
  // g3a_string, g3a_float, g3a_integer.
  enum { g3a_string, g3a_float, g3a_integer };
  int g3a_s_adj_results(const char* name, const char** attributes);
  int g3a_s_adj_results(const char* name);
  int g3a_r_point(const char* name, const char** attributes);
  int g3a_r_point(const char* name);
  int g3a_o_observation(const char* name, const char** attributes);
  int g3a_o_observation(const char* name);
  int g3a_x_rejected(const char* name);
  int g3a_x_observation(const char* name);
  int g3a_x_flt(const char* name);
  // A value of the statistics, of the point, of the observation being read.
  template <std::string g3::AdjustmentResults::*field, int check>
  int g3a_s(const char* name);
  template <std::string g3::AdjustmentResults::Point::*field, int check>
  int g3a_r(const char* name);
  template <std::string g3::AdjustmentResults::Observation::*field, int check>
  int g3a_o(const char* name);
  // The state of N, E or U of the point being read.
  template <std::string g3::AdjustmentResults::Point::*field, const char* state_name>
  int g3a_r_state(const char* name);
  // Stores the trimmed text in `field` and checks its form.
  int g3a_text(std::string& field, int check, const char* name);

  // adj-input-data.
  int adj_input_data(const char* name, const char** attributes);
  int adj_input_data(const char* name);
  int sparse_mat(const char* name);
  int sparse_mat_nonz(const char* name);
  int sparse_mat_row(const char* name, const char** attributes);
  int sparse_mat_row_n(const char* name);
  int sparse_mat_row_f(const char* name);
  int block_diagonal(const char* name);
  int block_diagonal_nonz(const char* name);
  int block_diagonal_block(const char* name);
  int block_diagonal_block_w(const char* name);
  int block_diagonal_vec_flt(const char* name);
  int vector(const char* name);
  int vector_dim(const char* name);
  int vector_flt(const char* name);
  int array(const char* name);
  int array_dim(const char* name);
  int array_int(const char* name);

  std::list<DataObject::Base*>& objects_;  // the caller's

  const Tables& tables_;  // the same for every reader

  int tag_ = 0;  // of the element being started
  std::string text_;
  // The last event was text of the element now open: its next piece joins
  // without a separator.
  bool text_joined_ = false;

  std::size_t text_mark_ = 0;

  std::unique_ptr<DataParser_adj> adj_;
  std::unique_ptr<DataParser_g3> g3_;
  // The record of the open g3-adjustment-results element.
  std::unique_ptr<g3::AdjustmentResults> g3adj_;
};

}  // namespace ZEF_kelo
