// The obs element of a g3-model: observations of the eight kinds and the
// covariance blocks that make up the covariance of their cluster.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "g3/data_items.h"
#include "g3/data_parser.h"
#include "g3/data_parser_g3.h"
#include "g3/data_parser_states.h"
#include "g3/data_texts.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"
#include "numerics/text/utf8.h"

namespace ZEF_kelo {

namespace {

// Standard deviations of angles given in degrees are in arc seconds; the
// equations take cc.
constexpr double arc_seconds_to_cc = units::cc_per_arc_second_rounded;

}  // namespace

// obs: observations and covariance blocks in any order. Each observation
// has its children in their order, then its optional values in any order.
void DataParser::Tables::init_g3_obs() {
  namespace S = data_state;
  const DataHandler text = &DataParser::add_text;
  // An optional value of an observation: its element tag and the end handler that stores it. The
  // default tag marks the end of a kind's list of optionals.
  struct Optional {
    int tag = tag_unknown;
    EndHandler handler = nullptr;
  };
  const Optional stdev{tag_stdev, &DataParser::optional_stdev},
      variance{tag_variance, &DataParser::optional_variance},
      from_dh{tag_from_dh, &DataParser::optional_from_dh},
      to_dh{tag_to_dh, &DataParser::optional_to_dh},
      left_dh{tag_left_dh, &DataParser::optional_left_dh},
      right_dh{tag_right_dh, &DataParser::optional_right_dh};
  // Each kind: the state inside it, its children with the state after each
  // (tag_unknown ends the list), its optional values.
  struct Kind {
    // Per kind: the observation's tag, its end handler, the state inside it, up to five required
    // children and up to five optionals.
    int tag;
    EndHandler handler;
    int inside;
    std::pair<int, int> children[5];
    Optional optional[5];
  };
  // Distance, zenith, azimuth and angle take stdev or variance plus height offsets. A vector takes
  // only offsets, hdiff and height take only stdev or variance, and xyz takes no optionals.
  const Kind kinds[] = {
      {tag_distance,
       &DataParser::g3_obs_dist,
       S::g3_distance,
       {{tag_from, S::g3_distance_from},
        {tag_to, S::g3_distance_to},
        {tag_val, S::g3_distance_val}},
       {stdev, variance, from_dh, to_dh}},
      {tag_zenith,
       &DataParser::g3_obs_zenith,
       S::g3_zenith,
       {{tag_from, S::g3_zenith_from}, {tag_to, S::g3_zenith_to}, {tag_val, S::g3_zenith_val}},
       {stdev, variance, from_dh, to_dh}},
      {tag_azimuth,
       &DataParser::g3_obs_azimuth,
       S::g3_azimuth,
       {{tag_from, S::g3_azimuth_from}, {tag_to, S::g3_azimuth_to}, {tag_val, S::g3_azimuth_val}},
       {stdev, variance, from_dh, to_dh}},
      {tag_vector,
       &DataParser::g3_obs_vector,
       S::g3_vector,
       {{tag_from, S::g3_vector_from},
        {tag_to, S::g3_vector_to},
        {tag_dx, S::g3_vector_dx},
        {tag_dy, S::g3_vector_dy},
        {tag_dz, S::g3_vector_dz}},
       {from_dh, to_dh}},
      {tag_xyz,
       &DataParser::g3_obs_xyz,
       S::g3_xyz,
       {{tag_id, S::g3_xyz_id}, {tag_x, S::g3_xyz_x}, {tag_y, S::g3_xyz_y}, {tag_z, S::g3_xyz_z}},
       {}},
      {tag_hdiff,
       &DataParser::g3_obs_hdiff,
       S::g3_hdiff,
       {{tag_from, S::g3_hdiff_from}, {tag_to, S::g3_hdiff_to}, {tag_val, S::g3_hdiff_val}},
       {stdev, variance}},
      {tag_height,
       &DataParser::g3_obs_height,
       S::g3_height,
       {{tag_id, S::g3_height_id}, {tag_val, S::g3_height_val}},
       {stdev, variance}},
      {tag_angle,
       &DataParser::g3_obs_angle,
       S::g3_angle,
       {{tag_from, S::g3_angle_from},
        {tag_left, S::g3_angle_left},
        {tag_right, S::g3_angle_right},
        {tag_val, S::g3_angle_val}},
       {stdev, variance, from_dh, left_dh, right_dh}},
  };

  // obs both starts and ends through g3_obs: the start makes the cluster, and the end builds the
  // cluster's covariance and hands the cluster to the model.
  init({S::g3_model, tag_obs, S::g3_obs, 0, 0, &DataParser::g3_obs, nullptr, &DataParser::g3_obs,
        0});
  for (const Kind& kind : kinds) {
    int s = kind.inside;
    // Chains the children so each one is accepted only in the state its predecessor left, which
    // forces the listed order. For distance the chain runs g3_distance, then from, to and val.
    for (const auto& [child, after] : kind.children) {
      if (child == tag_unknown) break;
      init({s, child, S::own, 0, after, nullptr, text, nullptr, 0});
      s = after;
    }
    // The observation's complete state is the state after its last child, so its end handler runs
    // only once every child is present. Afterwards the reader is back in g3_obs.
    init({S::g3_obs, kind.tag, kind.inside, s, S::g3_obs, nullptr, nullptr, kind.handler, 0});
    for (const Optional& o : kind.optional) {
      if (o.tag == tag_unknown) break;
      // Optionals loop from s back to s, so they come only after the last child, in any order, and
      // may repeat. text_mark at the start and take_marked_text in the handler take only the
      // optional's own text, leaving the children's text for the observation's end handler.
      init({s, o.tag, S::own, 0, s, &DataParser::text_mark, text, o.handler, 0});
    }
  }

  // cov-mat: dim, band, then its values
  const Transition cov_mat[] = {
      // from, tag, inside, complete, after, start, data, end, complete2
      {S::g3_obs, tag_cov_mat, S::g3_cov_mat, S::g3_cov_mat_band, S::g3_obs, nullptr, nullptr,
       &DataParser::g3_obs_cov, 0},
      {S::g3_cov_mat, tag_dim, S::own, 0, S::g3_cov_mat_dim, nullptr, text, nullptr, 0},
      {S::g3_cov_mat_dim, tag_band, S::own, 0, S::g3_cov_mat_band, nullptr, text, nullptr, 0},
      {S::g3_cov_mat_band, tag_flt, S::own, 0, S::g3_cov_mat_band, nullptr, text, nullptr, 0},
  };
  // cov-mat is complete in the band state, which only dim followed by band can reach; flt values
  // loop there. None of its children has an end handler, so g3_obs_cov finds dim, band and every
  // value in text_.
  init(std::begin(cov_mat), std::end(cov_mat));
}

// Hands out a pending height offset and sets it back to 0, so an offset given in one observation
// is not carried into the next. If from-dh 1.5 was read, this returns 1.5 and the next observation
// gets 0.
double DataParser::optional(double& offset) {
  const double value = offset;
  offset = 0;
  return value;
}

int DataParser::g3_obs(const char* name, const char** attributes) {
  if (no_attributes(name, attributes) != 0) return 1;
  // The cluster is made with the model's observation list, so a model must be open; obs is
  // reachable only from g3_model.
  g3_->cluster = std::make_unique<g3::ObsCluster>(&g3_->model->obs);
  // factors and blocks belong to one cluster; entries left by an earlier obs would shift this
  // cluster's component indexes.
  g3_->factors.clear();
  g3_->blocks.clear();
  return state = next_state();
}

int DataParser::g3_add(std::unique_ptr<g3::Observation> observation, double factor) {
  // One factor per component keeps factors indexed like the covariance. An observation of
  // dimension 3 adds three equal factors, and component j finds its factor at j − 1.
  for (int k = 0; k < observation->dimension(); ++k) g3_->factors.push_back(factor);
  g3_->cluster->observation_list.push_back(std::move(observation));
  // Clearing text_ lets the next sibling's text start empty.
  text_.clear();
  return 0;
}

bool DataParser::g3_angle(const std::string& word, double& value_rad, double& factor) const {
  double gon = 0;
  // The degree form is tried first, and its factor later scales the arc-second standard deviations
  // of this component into cc. Any other number is read as gons with factor 1.
  if (deg2gon(word, gon)) {
    factor = arc_seconds_to_cc;
  } else if (toDouble(word, gon)) {
    factor = 1.0;
  } else {
    return false;
  }
  // Both forms go through gons into radians; for example, 100 gon gives π/2.
  value_rad = gon * units::rad_per_gon;
  return true;
}

// Shared by the kinds whose text is from, to and one value. When angular is set, the value is read
// in degree or gon form together with its factor; otherwise it is a plain number with factor 1.
template <class Kind>
int DataParser::g3_from_to(const char* name, const char* message, bool angular) {
  DataItems items(text_, *this);
  auto obs = std::make_unique<Kind>();
  double value = 0, factor = 1.0;
  std::string word;
  if (!items.word(obs->from) || !items.word(obs->to)) return error(message);
  const bool read =
      angular ? items.word(word) && g3_angle(word, value, factor) : items.number(value);
  // Nothing may follow the value; an extra item is refused with the kind's message.
  if (!read || !items.end()) return error(message);
  obs->set(value);
  // The from-dh and to-dh optionals end before this handler runs, so their offsets are taken here;
  // kinds without those optionals get 0.
  obs->from_dh = optional(g3_->from_dh);
  obs->to_dh = optional(g3_->to_dh);
  g3_add(std::move(obs), factor);
  return end_tag(name);
}

int DataParser::g3_obs_dist(const char* name) {
  return g3_from_to<g3::Distance>(name, data_text::bad_distance, false);
}
int DataParser::g3_obs_zenith(const char* name) {
  return g3_from_to<g3::ZenithAngle>(name, data_text::bad_zenith, true);
}
int DataParser::g3_obs_azimuth(const char* name) {
  return g3_from_to<g3::Azimuth>(name, data_text::bad_azimuth, true);
}
int DataParser::g3_obs_hdiff(const char* name) {
  // A height difference uses no instrument or target height.
  return g3_from_to<g3::HeightDiff>(name, data_text::bad_hdiff, false);
}

int DataParser::g3_obs_vector(const char* name) {
  DataItems items(text_, *this);
  auto obs = std::make_unique<g3::Vector>();
  double dx = 0, dy = 0, dz = 0;
  // A vector takes two ids and three numbers with factor 1; the error message carries an excerpt
  // of the text that failed.
  if (!items.word(obs->from) || !items.word(obs->to) || !items.number(dx) || !items.number(dy) ||
      !items.number(dz) || !items.end())
    return error(data_text::bad_vector + Utf8::excerpt(text_));
  obs->set_dxyz(dx, dy, dz);
  obs->from_dh = optional(g3_->from_dh);
  obs->to_dh = optional(g3_->to_dh);
  g3_add(std::move(obs), 1.0);
  return end_tag(name);
}

// An xyz observation names one point and three coordinates and takes no height offsets.
int DataParser::g3_obs_xyz(const char* name) {
  DataItems items(text_, *this);
  auto obs = std::make_unique<g3::XYZ>();
  double x = 0, y = 0, z = 0;
  if (!items.word(obs->id) || !items.number(x) || !items.number(y) || !items.number(z) ||
      !items.end())
    return error(data_text::bad_xyz);
  obs->set_xyz(x, y, z);
  g3_add(std::move(obs), 1.0);
  return end_tag(name);
}

int DataParser::g3_obs_height(const char* name) {
  DataItems items(text_, *this);
  auto obs = std::make_unique<g3::Height>();
  double value = 0;
  if (!items.word(obs->id) || !items.number(value) || !items.end())
    return error(data_text::bad_height);
  obs->set(value);
  g3_add(std::move(obs), 1.0);
  return end_tag(name);
}

// An angle reads from, left and right ids and one value. It takes the from, left and right offsets
// but not to_dh, which its grammar never sets.
int DataParser::g3_obs_angle(const char* name) {
  DataItems items(text_, *this);
  auto obs = std::make_unique<g3::Angle>();
  double value = 0, factor = 1.0;
  std::string word;
  if (!items.word(obs->from) || !items.word(obs->left) || !items.word(obs->right) ||
      !items.word(word) || !g3_angle(word, value, factor) || !items.end())
    return error(data_text::bad_angle);
  obs->set(value);
  obs->from_dh = optional(g3_->from_dh);
  obs->left_dh = optional(g3_->left_dh);
  obs->right_dh = optional(g3_->right_dh);
  g3_add(std::move(obs), factor);
  return end_tag(name);
}

int DataParser::g3_variance(const char* name, const char* message, bool squared) {
  // Parses the optional's own text as one number. The resulting block takes the next place among
  // all blocks in document order, and that position is what lines it up with components at the end
  // of obs.
  const std::string own = take_marked_text();
  DataItems items(own, *this);
  double value = 0;
  if (!items.number(value) || !items.end()) return error(message);
  // CovMat indexes from 1: a block of dimension 1 and band 0 holds its single value at (1, 1).
  CovMat<> block(1, 0);
  // The square keeps the deviation's sign: a negative deviation is refused
  // at the end of obs as a zero one is, where its square would pass for a
  // positive variance.
  block(1, 1) = squared ? std::copysign(value * value, value) : value;
  g3_->blocks.push_back(std::move(block));
  return end_tag(name);
}

int DataParser::optional_stdev(const char* name) {
  return g3_variance(name, data_text::bad_stdev, true);
}
int DataParser::optional_variance(const char* name) {
  return g3_variance(name, data_text::bad_variance, false);
}

int DataParser::g3_height_offset(const char* name, const char* message, double& offset) {
  const std::string own = take_marked_text();
  DataItems items(own, *this);
  // The offset goes straight into the pending field, which the enclosing observation's end handler
  // then takes with optional().
  if (!items.number(offset) || !items.end()) return error(message);
  return end_tag(name);
}

int DataParser::optional_from_dh(const char* name) {
  return g3_height_offset(name, data_text::bad_from_dh, g3_->from_dh);
}
int DataParser::optional_to_dh(const char* name) {
  return g3_height_offset(name, data_text::bad_to_dh, g3_->to_dh);
}
int DataParser::optional_left_dh(const char* name) {
  return g3_height_offset(name, data_text::bad_left_dh, g3_->left_dh);
}
int DataParser::optional_right_dh(const char* name) {
  return g3_height_offset(name, data_text::bad_right_dh, g3_->right_dh);
}

int DataParser::g3_obs_cov(const char* name) {
  DataItems items(text_, *this);
  int dim = 0, band = 0;
  // dim must be at least 1 and band below dim; for dim 3, band may be 0, 1 or 2.
  if (!items.count(dim) || !items.count(band) || dim < 1 || band >= dim)
    return error(data_text::bad_cov_mat);
  // The values are counted before the matrix is made, so that its size
  // follows the document's text, not what dim and band claim.
  const auto n = static_cast<std::uint64_t>(dim), b = static_cast<std::uint64_t>(band);
  // This counts the entries on and above the diagonal within the band. dim 3 with band 1 needs 3·2
  // − 1 = 5, namely (1,1), (1,2), (2,2), (2,3) and (3,3). 64-bit arithmetic keeps the product from
  // overflowing for dims near the int limit.
  const std::uint64_t needed = n * (b + 1) - b * (b + 1) / 2;
  // A second reader skips dim and band and only counts the remaining words.
  DataItems count(text_, *this);
  int skip = 0;
  count.count(skip);
  count.count(skip);
  std::uint64_t given = 0;
  // Counting stops once it passes needed, so an overlong text costs at most needed + 1 words
  // before it is called redundant.
  for (std::string word; given <= needed && count.word(word);) ++given;
  if (given < needed) return error(data_text::cov_mat_missing);
  if (given > needed) return error(data_text::cov_mat_redundant);

  CovMat<> block(dim, band);
  block.set_zero();
  // The first reader, already past dim and band, fills row i from the diagonal to column min(i +
  // band, dim). This is the same order that needed counted.
  for (int i = 1; i <= dim; ++i)
    for (int j = i; j <= std::min(i + band, dim); ++j)
      if (!items.number(block(i, j))) return error(data_text::bad_cov_mat);
  g3_->blocks.push_back(std::move(block));
  text_.clear();
  return end_tag(name);
}

int DataParser::g3_obs(const char* name) {
  g3::ObsCluster& cluster = *g3_->cluster;
  int d = 0;
  // d is the number of components over all observations; observations of dimension 1 and 3 give d
  // = 4.
  for (const auto& obs : cluster.observation_list) d += obs->dimension();
  if (d == 0) return error(data_text::no_observations);
  // Summed in long long and compared with d, so the blocks must cover every component exactly. The
  // cluster's band is that of the widest block.
  long long blocks_dim = 0;
  int band = 0;
  for (const CovMat<>& block : g3_->blocks) {
    blocks_dim += block.dim();
    band = std::max(band, block.bandWidth());
  }
  if (blocks_dim != d) return error(data_text::bad_cov_dimension);

  CovMat<>& cov = cluster.covariance_matrix;
  // Entries outside the diagonal blocks stay zero, so components in different blocks are
  // uncorrelated.
  cov.reset(d, band);
  cov.set_zero();
  int offset = 0;
  // Each block goes on the diagonal after the ones before it. With blocks of dimension 1 and 3,
  // the second fills rows and columns 2 to 4.
  for (const CovMat<>& block : g3_->blocks) {
    for (int i = 1; i <= block.dim(); ++i)
      for (int j = i; j <= std::min(i + block.bandWidth(), block.dim()); ++j)
        cov(offset + i, offset + j) = block(i, j);
    offset += block.dim();
  }
  // Every diagonal entry must be positive; the negated test also refuses NaN.
  for (int i = 1; i <= d; ++i)
    if (!(cov(i, i) > 0)) return error(data_text::bad_variances);
  // Components read in degree form carry factor arc_seconds_to_cc and are passed to scaleCov;
  // components with factor 1 are left as given.
  for (int j = 1; j <= d; ++j) {
    const double factor = g3_->factors[static_cast<std::size_t>(j - 1)];
    if (factor != 1.0) cluster.scaleCov(j, factor);
  }
  // Clearing keeps the next obs from starting with this cluster's factors and blocks.
  g3_->factors.clear();
  g3_->blocks.clear();
  // update runs on the finished covariance before the cluster moves into the model's list, which
  // then owns it; g3_->cluster is empty afterwards.
  cluster.update();
  g3_->model->obs.clusters.push_back(std::move(g3_->cluster));
  return end_tag(name);
}

}  // namespace ZEF_kelo
