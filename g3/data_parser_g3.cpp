// The g3-model element: constants, default states, points and clusters of
// observations with their covariances, read into a new g3::Model that is
// handed to the caller when the element ends.

#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>

#include "g3/data_items.h"
#include "g3/data_object_g3_model.h"
#include "g3/data_parser.h"
#include "g3/data_parser_g3.h"
#include "g3/data_parser_states.h"
#include "g3/data_texts.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"
#include "numerics/geodesy/ellipsoid.h"

namespace ZEF_kelo {

namespace {

constexpr double rad_per_arc_second = units::pi / 648000;

}  // namespace

void DataParser::Tables::init_g3() {
  int last = data_state::g3_first;
  const auto fresh = [&last] { return last++; };
  const DataHandler text = &DataParser::add_text;

  // An element whose children come in this order; returns the state after
  // the last one. `handlers` names the end handler of each child (null:
  // its text waits for a later handler).
  const auto sequence = [&](int from, std::initializer_list<std::pair<int, EndHandler>> children) {
    int s = from;
    for (const auto& [child, handler] : children) {
      const int inside = fresh(), after = fresh();
      init(s, child, inside, 0, after, nullptr, text, handler);
      s = after;
    }
    return s;
  };

  const int model = fresh();
  init(data_state::root, tag_g3_model, model, 0, 0, &DataParser::g3_model, nullptr,
       &DataParser::g3_model);

  // constants, any of its children in any order
  const int constants = fresh();
  init(model, tag_constants, constants, 0, 0, nullptr, nullptr, nullptr);
  const std::pair<int, EndHandler> constant_values[] = {
      {tag_apriori_standard_deviation, &DataParser::g3_const_apriori_sd},
      {tag_confidence_level, &DataParser::g3_const_conf_level},
      {tag_tol_abs, &DataParser::g3_const_tol_abs}};
  for (const auto& [child, handler] : constant_values)
    init(constants, child, fresh(), 0, 0, nullptr, text, handler);
  init(constants, tag_angular_units_degrees, fresh(), 0, 0, nullptr, nullptr,
       &DataParser::g3_const_ang_degrees);
  init(constants, tag_angular_units_gons, fresh(), 0, 0, nullptr, nullptr,
       &DataParser::g3_const_ang_gons);
  const int ellipsoid = fresh(), ellipsoid_done = fresh(), after_a = fresh();
  init(constants, tag_ellipsoid, ellipsoid, ellipsoid_done, 0, nullptr, nullptr, nullptr);
  init(ellipsoid, tag_id, fresh(), 0, ellipsoid_done, nullptr, text,
       &DataParser::g3_const_ellipsoid_id);
  init(ellipsoid, tag_a, fresh(), 0, after_a, nullptr, text, nullptr);
  init(after_a, tag_b, fresh(), 0, ellipsoid_done, nullptr, text,
       &DataParser::g3_const_ellipsoid_b);
  init(after_a, tag_inv_f, fresh(), 0, ellipsoid_done, nullptr, text,
       &DataParser::g3_const_ellipsoid_inv_f);

  // Default states (in the model) and the states of one point; the four
  // status elements share the state inside them.
  const StartHandler status[] = {&DataParser::g3_param_unused, &DataParser::g3_param_fixed,
                                 &DataParser::g3_param_free, &DataParser::g3_param_constr};
  const int status_tags[] = {tag_unused, tag_fixed, tag_free, tag_constr};
  const auto states = [&](int from, EndHandler n, EndHandler e, EndHandler u) {
    const int inside = fresh();
    for (int k = 0; k < 4; ++k)
      init(from, status_tags[k], inside, 0, 0, status[k], nullptr, nullptr);
    init(inside, tag_n, fresh(), 0, 0, nullptr, nullptr, n);
    init(inside, tag_e, fresh(), 0, 0, nullptr, nullptr, e);
    init(inside, tag_u, fresh(), 0, 0, nullptr, nullptr, u);
  };
  states(model, &DataParser::g3_param_n, &DataParser::g3_param_e, &DataParser::g3_param_u);

  // point: id first, then any of its groups in any order
  const int point = fresh(), point_body = fresh();
  init(model, tag_point, point, point_body, 0, nullptr, nullptr, &DataParser::g3_point);
  init(point, tag_id, fresh(), 0, point_body, nullptr, text, &DataParser::g3_point_id);
  const auto group = [&](std::initializer_list<std::pair<int, EndHandler>> children) {
    int s = point_body;
    std::size_t k = 0;
    for (const auto& [child, handler] : children) {
      const bool last = ++k == children.size();
      const int inside = fresh(), after = last ? point_body : fresh();
      init(s, child, inside, 0, after, nullptr, text, handler);
      s = after;
    }
  };
  group({{tag_b, &DataParser::g3_point_b},
         {tag_l, &DataParser::g3_point_l},
         {tag_h, &DataParser::g3_point_h}});
  group({{tag_x, nullptr}, {tag_y, nullptr}, {tag_z, &DataParser::g3_point_z}});
  group({{tag_height, &DataParser::g3_point_height}});
  group({{tag_geoid, &DataParser::g3_point_geoid}});
  group({{tag_db, nullptr}, {tag_dl, &DataParser::g3_point_dl}});
  states(point_body, &DataParser::g3_point_param_n, &DataParser::g3_point_param_e,
         &DataParser::g3_point_param_u);

  // obs: observations and covariance blocks in any order
  const int obs = fresh();
  init(model, tag_obs, obs, 0, 0, &DataParser::g3_obs, nullptr, &DataParser::g3_obs);
  struct Optional {
    int tag;
    EndHandler handler;
  };
  const Optional stdev{tag_stdev, &DataParser::optional_stdev},
      variance{tag_variance, &DataParser::optional_variance},
      from_dh{tag_from_dh, &DataParser::optional_from_dh},
      to_dh{tag_to_dh, &DataParser::optional_to_dh},
      left_dh{tag_left_dh, &DataParser::optional_left_dh},
      right_dh{tag_right_dh, &DataParser::optional_right_dh};
  const auto observation = [&](int kind, EndHandler handler, std::initializer_list<int> children,
                               std::initializer_list<Optional> optional) {
    const int inside = fresh();
    int s = inside;
    for (int child : children) {
      const int in_child = fresh(), after = fresh();
      init(s, child, in_child, 0, after, nullptr, text, nullptr);
      s = after;
    }
    init(obs, kind, inside, s, obs, nullptr, nullptr, handler);
    for (const Optional& o : optional)
      init(s, o.tag, fresh(), 0, s, &DataParser::text_mark, text, o.handler);
  };
  observation(tag_distance, &DataParser::g3_obs_dist, {tag_from, tag_to, tag_val},
              {stdev, variance, from_dh, to_dh});
  observation(tag_zenith, &DataParser::g3_obs_zenith, {tag_from, tag_to, tag_val},
              {stdev, variance, from_dh, to_dh});
  observation(tag_azimuth, &DataParser::g3_obs_azimuth, {tag_from, tag_to, tag_val},
              {stdev, variance, from_dh, to_dh});
  observation(tag_vector, &DataParser::g3_obs_vector, {tag_from, tag_to, tag_dx, tag_dy, tag_dz},
              {from_dh, to_dh});
  observation(tag_xyz, &DataParser::g3_obs_xyz, {tag_id, tag_x, tag_y, tag_z}, {});
  observation(tag_hdiff, &DataParser::g3_obs_hdiff, {tag_from, tag_to, tag_val}, {stdev, variance});
  observation(tag_height, &DataParser::g3_obs_height, {tag_id, tag_val}, {stdev, variance});
  observation(tag_angle, &DataParser::g3_obs_angle, {tag_from, tag_left, tag_right, tag_val},
              {stdev, variance, from_dh, left_dh, right_dh});
  const int cov = fresh();
  const int cov_done = sequence(cov, {{tag_dim, nullptr}, {tag_band, nullptr}});
  init(obs, tag_cov_mat, cov, cov_done, obs, nullptr, nullptr, &DataParser::g3_obs_cov);
  init(cov_done, tag_flt, fresh(), 0, cov_done, nullptr, text, nullptr);

  if (last > data_state::text) throw std::logic_error("g3-model grammar beyond its states");
}

// ---- the model and its constants

int DataParser::g3_model(const char* name, const char** attributes) {
  if (no_attributes(name, attributes) != 0) return 1;
  g3_->model = std::make_unique<g3::Model>();
  g3_->model_line = current_line();
  return state = next_[cell(state, tag_)];
}

int DataParser::g3_model(const char* name) {
  auto item = std::make_unique<DataObject::g3_model>(g3_->model.get());
  item->line = g3_->model_line;
  append(std::move(item));
  g3_->model.release();  // the caller's, through the item
  g3_->point = nullptr;
  return end_tag(name);
}

bool DataParser::g3_number(const char* message, double& value) {
  DataItems items(text_, *this);
  if (!items.number(value) || !items.end()) {
    error(message);
    return false;
  }
  text_.clear();
  return true;
}

int DataParser::g3_const_apriori_sd(const char* name) {
  double sd = 0;
  if (!g3_number(data_text::bad_apriori_sd, sd)) return 1;
  if (!g3::Model::usable_apriori_sd(sd)) return error(data_text::bad_apriori_sd);
  g3_->model->set_apriori_sd(sd);
  return end_tag(name);
}

int DataParser::g3_const_conf_level(const char* name) {
  double level = 0;
  if (!g3_number(data_text::bad_conf_level, level)) return 1;
  g3_->model->set_conf_level(level);
  return end_tag(name);
}

int DataParser::g3_const_tol_abs(const char* name) {
  double tol = 0;
  if (!g3_number(data_text::bad_tol_abs, tol)) return 1;
  if (!g3::Model::usable_tol_abs(tol)) return error(data_text::bad_tol_abs);
  g3_->model->set_tol_abs(tol);
  return end_tag(name);
}

int DataParser::g3_const_ang_degrees(const char* name) {
  g3_->model->set_angular_units_degrees();
  return end_tag(name);
}

int DataParser::g3_const_ang_gons(const char* name) {
  g3_->model->set_angular_units_gons();
  return end_tag(name);
}

int DataParser::g3_const_ellipsoid_id(const char* name) {
  DataItems items(text_, *this);
  std::string id;
  if (!items.word(id) || !items.end()) return error(data_text::bad_ellipsoid_id);
  const kelo_ellipsoid number = ellipsoid(id.c_str());
  if (number == ellipsoid_none) return error(data_text::bad_ellipsoid_id);
  set(&g3_->model->ell, number);
  text_.clear();
  return end_tag(name);
}

int DataParser::g3_const_ellipsoid_b(const char* name) {
  DataItems items(text_, *this);
  double a = 0, b = 0;
  if (!items.number(a) || !items.number(b) || !items.end() || !(a > 0) || !(b > 0) || b > a)
    return error(data_text::bad_ellipsoid_ab);
  g3_->model->ell.id = ellipsoid_none;
  g3_->model->ell.set_ab(a, b);
  text_.clear();
  return end_tag(name);
}

int DataParser::g3_const_ellipsoid_inv_f(const char* name) {
  DataItems items(text_, *this);
  double a = 0, f1 = 0;
  if (!items.number(a) || !items.number(f1) || !items.end() || !(a > 0) || !(f1 > 1))
    return error(data_text::bad_ellipsoid_af);
  g3_->model->ell.id = ellipsoid_none;
  g3_->model->ell.set_af1(a, f1);
  text_.clear();
  return end_tag(name);
}

// ---- states of N, E, U

int DataParser::g3_param_state(void (g3::Parameter::*set)(), const char* name,
                               const char** attributes) {
  (g3_->status.*set)();
  return start_tag(name, attributes);
}

int DataParser::g3_param_unused(const char* n, const char** a) {
  return g3_param_state(&g3::Parameter::set_unused, n, a);
}
int DataParser::g3_param_fixed(const char* n, const char** a) {
  return g3_param_state(&g3::Parameter::set_fixed, n, a);
}
int DataParser::g3_param_free(const char* n, const char** a) {
  return g3_param_state(&g3::Parameter::set_free, n, a);
}
int DataParser::g3_param_constr(const char* n, const char** a) {
  return g3_param_state(&g3::Parameter::set_constr, n, a);
}

int DataParser::g3_param_n(const char* name) {
  g3_->default_n.set_state(g3_->status);
  return end_tag(name);
}
int DataParser::g3_param_e(const char* name) {
  g3_->default_e.set_state(g3_->status);
  return end_tag(name);
}
int DataParser::g3_param_u(const char* name) {
  g3_->default_u.set_state(g3_->status);
  return end_tag(name);
}
int DataParser::g3_point_param_n(const char* name) {
  g3_->point->N.set_state(g3_->status);
  return end_tag(name);
}
int DataParser::g3_point_param_e(const char* name) {
  g3_->point->E.set_state(g3_->status);
  return end_tag(name);
}
int DataParser::g3_point_param_u(const char* name) {
  g3_->point->U.set_state(g3_->status);
  return end_tag(name);
}

// ---- points

int DataParser::g3_point_id(const char* name) {
  DataItems items(text_, *this);
  std::string id;
  if (!items.word(id) || !items.end()) return error(data_text::bad_point_id);
  g3::Point* p = g3_->model->get_point(id);
  p->N.set_state(g3_->default_n);
  p->E.set_state(g3_->default_e);
  p->U.set_state(g3_->default_u);
  g3_->point = p;
  text_.clear();
  return end_tag(name);
}

int DataParser::g3_point_b(const char* name) {
  if (!deg2gon(text_, g3_->b_gon)) return error(data_text::bad_point_b);
  text_.clear();
  return end_tag(name);
}

int DataParser::g3_point_l(const char* name) {
  if (!deg2gon(text_, g3_->l_gon)) return error(data_text::bad_point_l);
  text_.clear();
  return end_tag(name);
}

int DataParser::g3_point_h(const char* name) {
  DataItems items(text_, *this);
  double h = 0;
  if (!items.number(h) || !items.end()) return error(data_text::bad_point_h);
  g3_->point->set_blh(g3_->b_gon * units::rad_per_gon, g3_->l_gon * units::rad_per_gon, h);
  text_.clear();
  return end_tag(name);
}

int DataParser::g3_point_z(const char* name) {
  DataItems items(text_, *this);
  double x = 0, y = 0, z = 0;
  if (!items.number(x) || !items.number(y) || !items.number(z) || !items.end())
    return error(data_text::bad_point_xyz);
  g3_->point->set_xyz(x, y, z);
  text_.clear();
  return end_tag(name);
}

int DataParser::g3_point_height(const char* name) {
  double h = 0;
  if (!g3_number(data_text::bad_point_height, h)) return 1;
  g3_->point->set_height(h);
  return end_tag(name);
}

int DataParser::g3_point_geoid(const char* name) {
  double g = 0;
  if (!g3_number(data_text::bad_point_geoid, g)) return 1;
  g3_->point->set_geoid(g);
  return end_tag(name);
}

int DataParser::g3_point_dl(const char* name) {
  DataItems items(text_, *this);
  double db = 0, dl = 0;
  if (!items.number(db) || !items.number(dl) || !items.end())
    return error(data_text::bad_point_dbdl);
  g3_->point->db.set_init_value(db * rad_per_arc_second);
  g3_->point->dl.set_init_value(dl * rad_per_arc_second);
  text_.clear();
  return end_tag(name);
}

int DataParser::g3_point(const char* name) {
  if (!g3_->point->N.cmp_state(g3_->point->E)) return error(data_text::no_common_status);
  return end_tag(name);
}

}  // namespace ZEF_kelo
