// The g3-model element: constants, default states, points and clusters of
// observations with their covariances, read into a new g3::Model that is
// handed to the caller when the element ends.

#include <cmath>
#include <cstdint>
#include <memory>
#include <iterator>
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

using units::rad_per_arc_second;

}  // namespace

// Registers the g3-model element under the document root, with g3_model as both its start and its
// end handler. It then adds the transitions for constants, points and obs. Every later entry hangs
// off the g3_model state that this first entry enters.
void DataParser::Tables::init_g3() {
  namespace S = data_state;
  init({S::root, tag_g3_model, S::g3_model, 0, 0, &DataParser::g3_model, nullptr,
        &DataParser::g3_model, 0});
  init_g3_constants();
  init_g3_points();
  init_g3_obs();
}

// Default states (in the model) and the states of one point: `inside` is the
// state inside any of the four status elements.
void DataParser::Tables::init_g3_status(int from, int inside, EndHandler n, EndHandler e,
                                        EndHandler u) {
  // A status element's start handler only records its state in g3_->status. The n, e and u
  // elements inside it copy that state out when they end, so fixed wrapping n and e makes N and E
  // fixed and leaves U as it was.
  const std::pair<int, StartHandler> status[] = {{tag_unused, &DataParser::g3_param_unused},
                                                 {tag_fixed, &DataParser::g3_param_fixed},
                                                 {tag_free, &DataParser::g3_param_free},
                                                 {tag_constr, &DataParser::g3_param_constr}};
  for (const auto& [tag, handler] : status)
    init({from, tag, inside, 0, 0, handler, nullptr, nullptr, 0});
  // The n, e and u end handlers are parameters. The same status grammar therefore writes the
  // model's default states when called for g3_model, and the current point's N, E and U when
  // called for g3_point_body.
  for (const auto& [tag, handler] : {std::pair<int, EndHandler>{tag_n, n}, {tag_e, e}, {tag_u, u}})
    init({inside, tag, data_state::own, 0, 0, nullptr, nullptr, handler, 0});
}

// constants, any of its children in any order
void DataParser::Tables::init_g3_constants() {
  namespace S = data_state;
  const int own = S::own;
  const DataHandler text = &DataParser::add_text;
  // tag_a has a data handler but no end handler, so its text stays in text_ and is read again, as
  // the first number, by the b or inv-f handler. An ellipsoid is complete after either id alone,
  // or a followed by b or inv-f.
  const Transition grammar[] = {
      // from, tag, inside, complete, after, start, data, end, complete2
      {S::g3_model, tag_constants, S::g3_constants, 0, 0, nullptr, nullptr, nullptr, 0},
      {S::g3_constants, tag_apriori_standard_deviation, own, 0, 0, nullptr, text,
       &DataParser::g3_const_apriori_sd, 0},
      {S::g3_constants, tag_confidence_level, own, 0, 0, nullptr, text,
       &DataParser::g3_const_conf_level, 0},
      {S::g3_constants, tag_tol_abs, own, 0, 0, nullptr, text, &DataParser::g3_const_tol_abs, 0},
      {S::g3_constants, tag_angular_units_degrees, own, 0, 0, nullptr, nullptr,
       &DataParser::g3_const_ang_degrees, 0},
      {S::g3_constants, tag_angular_units_gons, own, 0, 0, nullptr, nullptr,
       &DataParser::g3_const_ang_gons, 0},
      {S::g3_constants, tag_ellipsoid, S::g3_ellipsoid, S::g3_ellipsoid_done, 0, nullptr, nullptr,
       nullptr, 0},
      {S::g3_ellipsoid, tag_id, own, 0, S::g3_ellipsoid_done, nullptr, text,
       &DataParser::g3_const_ellipsoid_id, 0},
      {S::g3_ellipsoid, tag_a, own, 0, S::g3_ellipsoid_a, nullptr, text, nullptr, 0},
      {S::g3_ellipsoid_a, tag_b, own, 0, S::g3_ellipsoid_done, nullptr, text,
       &DataParser::g3_const_ellipsoid_b, 0},
      {S::g3_ellipsoid_a, tag_inv_f, own, 0, S::g3_ellipsoid_done, nullptr, text,
       &DataParser::g3_const_ellipsoid_inv_f, 0},
  };
  init(std::begin(grammar), std::end(grammar));
  // Status elements sit directly in g3_model, not in constants. They set the defaults that each
  // later point id copies into its point.
  init_g3_status(S::g3_model, S::g3_default_status, &DataParser::g3_param_n,
                 &DataParser::g3_param_e, &DataParser::g3_param_u);
}

// point: id first, then any of its groups in any order; the children of a
// group in their order
void DataParser::Tables::init_g3_points() {
  namespace S = data_state;
  const int own = S::own;
  const DataHandler text = &DataParser::add_text;
  // A point is complete only in g3_point_body, which only its id leads to, so every other child
  // (whose handlers use g3_->point) comes after the id that sets it. b, l, h must follow one
  // another, as must x, y, z and db, dl. Height and geoid return to the body and may repeat.
  const Transition grammar[] = {
      // from, tag, inside, complete, after, start, data, end, complete2
      {S::g3_model, tag_point, S::g3_point, S::g3_point_body, 0, nullptr, nullptr,
       &DataParser::g3_point, 0},
      {S::g3_point, tag_id, own, 0, S::g3_point_body, nullptr, text, &DataParser::g3_point_id, 0},
      {S::g3_point_body, tag_b, own, 0, S::g3_point_b, nullptr, text, &DataParser::g3_point_b, 0},
      {S::g3_point_b, tag_l, own, 0, S::g3_point_l, nullptr, text, &DataParser::g3_point_l, 0},
      {S::g3_point_l, tag_h, own, 0, S::g3_point_body, nullptr, text, &DataParser::g3_point_h, 0},
      {S::g3_point_body, tag_x, own, 0, S::g3_point_x, nullptr, text, nullptr, 0},
      {S::g3_point_x, tag_y, own, 0, S::g3_point_y, nullptr, text, nullptr, 0},
      {S::g3_point_y, tag_z, own, 0, S::g3_point_body, nullptr, text, &DataParser::g3_point_z, 0},
      {S::g3_point_body, tag_height, own, 0, S::g3_point_body, nullptr, text,
       &DataParser::g3_point_height, 0},
      {S::g3_point_body, tag_geoid, own, 0, S::g3_point_body, nullptr, text,
       &DataParser::g3_point_geoid, 0},
      {S::g3_point_body, tag_db, own, 0, S::g3_point_db, nullptr, text, nullptr, 0},
      {S::g3_point_db, tag_dl, own, 0, S::g3_point_body, nullptr, text, &DataParser::g3_point_dl,
       0},
  };
  init(std::begin(grammar), std::end(grammar));
  // The point's own status is entered from the body, so it too needs the id first. Its n, e and u
  // handlers overwrite the defaults that the id copied in.
  init_g3_status(S::g3_point_body, S::g3_point_status, &DataParser::g3_point_param_n,
                 &DataParser::g3_point_param_e, &DataParser::g3_point_param_u);
}

// ---- the model and its constants

int DataParser::g3_model(const char* name, const char** attributes) {
  // On a failed attribute check this returns before any model is made and before the state
  // changes.
  if (no_attributes(name, attributes) != 0) return 1;
  // The assignment destroys any model still held; the default states in g3_ are left untouched.
  g3_->model = std::make_unique<g3::Model>();
  g3_->model_line = current_line();
  return state = next_state();
}

// Returns 0 when no model is open, which is also the case once the end handler has released it.
int DataParser::open_g3_model_line() const { return g3_->model ? g3_->model_line : 0; }

int DataParser::g3_model(const char* name) {
  // The item gets the raw pointer while g3_->model still owns it. Release comes only after append,
  // so the model always has an owner, and afterwards the item's holder is its only owner.
  auto item = std::make_unique<DataObject::g3_model>(g3_->model.get());
  item->line = g3_->model_line;
  append(std::move(item));
  g3_->model.release();  // the caller's, through the item
  // The point pointed into the released model; clearing it keeps no reference into an object the
  // reader no longer owns.
  g3_->point = nullptr;
  return end_tag(name);
}

// Parses text_ as exactly one number. A non-number or a second item reports message and leaves
// text_ as it is; success clears text_ for the next sibling.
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
  // The two checks share one message: g3_number refuses text that is not a single number,
  // usable_apriori_sd refuses a number the model will not take.
  if (!g3::Model::usable_apriori_sd(sd)) return error(data_text::bad_apriori_sd);
  g3_->model->set_apriori_sd(sd);
  return end_tag(name);
}

int DataParser::g3_const_conf_level(const char* name) {
  double level = 0;
  if (!g3_number(data_text::bad_conf_level, level)) return 1;
  // The confidence level is stored without a range check of its own here.
  g3_->model->set_conf_level(level);
  return end_tag(name);
}

int DataParser::g3_const_tol_abs(const char* name) {
  double tol = 0;
  if (!g3_number(data_text::bad_tol_abs, tol)) return 1;
  // As with the a priori deviation, a well-formed number can still be refused by the model's own
  // test.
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

// The id must be a single word.
int DataParser::g3_const_ellipsoid_id(const char* name) {
  DataItems items(text_, *this);
  std::string id;
  if (!items.word(id) || !items.end()) return error(data_text::bad_ellipsoid_id);
  // ellipsoid() maps the word to a listed ellipsoid; ellipsoid_none means the name is unknown, and
  // the model's ellipsoid is then left unchanged.
  const kelo_ellipsoid number = ellipsoid(id.c_str());
  if (number == ellipsoid_none) return error(data_text::bad_ellipsoid_id);
  set(&g3_->model->ell, number);
  text_.clear();
  return end_tag(name);
}

int DataParser::g3_const_ellipsoid_b(const char* name) {
  DataItems items(text_, *this);
  double a = 0, b = 0;
  // text_ holds a's text followed by b's. The negated comparisons also refuse NaN. b may equal a
  // but not exceed it: a 6378137 with b 6356752.3 passes, while b 6400000 fails.
  if (!items.number(a) || !items.number(b) || !items.end() || !(a > 0) || !(b > 0) || b > a)
    return error(data_text::bad_ellipsoid_ab);
  // A size given as numbers names no listed ellipsoid, so the id is cleared before the axes are
  // set.
  g3_->model->ell.id = ellipsoid_none;
  g3_->model->ell.set_ab(a, b);
  text_.clear();
  return end_tag(name);
}

int DataParser::g3_const_ellipsoid_inv_f(const char* name) {
  DataItems items(text_, *this);
  double a = 0, f1 = 0;
  // f1 is the inverse flattening and must exceed 1, since f1 = 1 would give b = a(1 − 1/f1) = 0. a
  // again comes from the a element's text left in text_.
  if (!items.number(a) || !items.number(f1) || !items.end() || !(a > 0) || !(f1 > 1))
    return error(data_text::bad_ellipsoid_af);
  // As for a and b, the numeric form replaces any listed ellipsoid id.
  g3_->model->ell.id = ellipsoid_none;
  g3_->model->ell.set_af1(a, f1);
  text_.clear();
  return end_tag(name);
}

// ---- states of N, E, U

int DataParser::g3_param_state(void (g3::Parameter::*set)(), const char* name,
                               const char** attributes) {
  (g3_->status.*set)();
  // The state is recorded before the start tag is processed, so it is in place when the n, e and u
  // children end. It stays set until the next status element starts.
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

// Copies the state last recorded by a status element into the model-wide default that later point
// ids apply.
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
// Same as the model-wide default handlers, but for the current point; g3_->point is already set
// because these entries are reachable only after the point's id.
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
  // The point returned by get_point is used as non-null. Its three states are reset to the
  // defaults here, before any status child of this point can change them.
  g3::Point* p = g3_->model->get_point(id);
  p->N.set_state(g3_->default_n);
  p->E.set_state(g3_->default_e);
  p->U.set_state(g3_->default_u);
  g3_->point = p;
  text_.clear();
  return end_tag(name);
}

// Minutes and seconds may exceed 60, so a text can name a latitude beyond
// the pole or a longitude of many turns: such a point is no point of the
// ellipsoid, and its position could not be written back to the same value.
int DataParser::g3_point_b(const char* name) {
  // deg2gon turns the degree text into gons; 100 gon is 90 degrees. So 95 degrees (105.56 gon) is
  // refused while −90 degrees is kept, and the negated test also refuses NaN. b waits in g3_ until
  // h arrives.
  if (!deg2gon(text_, g3_->b_gon) || !(std::fabs(g3_->b_gon) <= 100))
    return error(data_text::bad_point_b);
  text_.clear();
  return end_tag(name);
}

int DataParser::g3_point_l(const char* name) {
  // 400 gon is a full turn: longitudes from −360 to 360 degrees pass, while 361 degrees (401.11
  // gon) does not.
  if (!deg2gon(text_, g3_->l_gon) || !(std::fabs(g3_->l_gon) <= 400))
    return error(data_text::bad_point_l);
  text_.clear();
  return end_tag(name);
}

int DataParser::g3_point_h(const char* name) {
  DataItems items(text_, *this);
  double h = 0;
  if (!items.number(h) || !items.end()) return error(data_text::bad_point_h);
  // b and l cleared text_ in their own handlers, so only h's text is parsed here. The stored gons
  // become radians, and the position is set once all three values are read.
  g3_->point->set_blh(g3_->b_gon * units::rad_per_gon, g3_->l_gon * units::rad_per_gon, h);
  text_.clear();
  return end_tag(name);
}

int DataParser::g3_point_z(const char* name) {
  DataItems items(text_, *this);
  double x = 0, y = 0, z = 0;
  // x and y have no end handlers, so when z ends text_ holds the three coordinates in document
  // order.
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

// db's text is still in text_ ahead of dl's. Both are arc seconds and are turned into radians for
// the initial values.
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
  // A point ends in error when its N and E states differ, for example N fixed with E free; U is
  // not compared.
  if (!g3_->point->N.cmp_state(g3_->point->E)) return error(data_text::no_common_status);
  return end_tag(name);
}

}  // namespace ZEF_kelo
