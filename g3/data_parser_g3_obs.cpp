// The obs element of a g3-model: observations of the eight kinds and the
// covariance blocks that make up the covariance of their cluster.

#include <algorithm>
#include <cstdint>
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

namespace ZEF_kelo {

namespace {

// Standard deviations of angles given in degrees are in arc seconds; the
// equations take cc. The reader's factor is this value, not 10000/3240.
constexpr double arc_seconds_to_cc = 3.0864;

}  // namespace

double DataParser::optional(double& offset) {
  const double value = offset;
  offset = 0;
  return value;
}

int DataParser::g3_obs(const char* name, const char** attributes) {
  if (no_attributes(name, attributes) != 0) return 1;
  g3_->cluster = std::make_unique<g3::ObsCluster>(&g3_->model->obs);
  g3_->factors.clear();
  g3_->blocks.clear();
  return state = next_[cell(state, tag_)];
}

int DataParser::g3_add(std::unique_ptr<g3::Observation> observation, double factor) {
  for (int k = 0; k < observation->dimension(); ++k) g3_->factors.push_back(factor);
  g3_->cluster->observation_list.push_back(std::move(observation));
  text_.clear();
  return 0;
}

bool DataParser::g3_angle(const std::string& word, double& value_rad, double& factor) const {
  double gon = 0;
  if (deg2gon(word, gon)) {
    factor = arc_seconds_to_cc;
  } else if (toDouble(word, gon)) {
    factor = 1.0;
  } else {
    return false;
  }
  value_rad = gon * units::rad_per_gon;
  return true;
}

template <class Kind>
int DataParser::g3_from_to(const char* name, const char* message, bool angular) {
  DataItems items(text_, *this);
  auto obs = std::make_unique<Kind>();
  double value = 0, factor = 1.0;
  std::string word;
  if (!items.word(obs->from) || !items.word(obs->to)) return error(message);
  const bool read =
      angular ? items.word(word) && g3_angle(word, value, factor) : items.number(value);
  if (!read || !items.end()) return error(message);
  obs->set(value);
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
  if (!items.word(obs->from) || !items.word(obs->to) || !items.number(dx) || !items.number(dy) ||
      !items.number(dz) || !items.end())
    return error(data_text::bad_vector + text_);
  obs->set_dxyz(dx, dy, dz);
  obs->from_dh = optional(g3_->from_dh);
  obs->to_dh = optional(g3_->to_dh);
  g3_add(std::move(obs), 1.0);
  return end_tag(name);
}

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
  const std::string own = take_marked_text();
  DataItems items(own, *this);
  double value = 0;
  if (!items.number(value) || !items.end()) return error(message);
  CovMat<> block(1, 0);
  block(1, 1) = squared ? value * value : value;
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
  if (!items.count(dim) || !items.count(band) || dim < 1 || band >= dim)
    return error(data_text::bad_cov_mat);
  // The values are counted before the matrix is made, so that its size
  // follows the document's text, not what dim and band claim.
  const auto n = static_cast<std::uint64_t>(dim), b = static_cast<std::uint64_t>(band);
  const std::uint64_t needed = n * (b + 1) - b * (b + 1) / 2;
  DataItems count(text_, *this);
  int skip = 0;
  count.count(skip);
  count.count(skip);
  std::uint64_t given = 0;
  for (std::string word; given <= needed && count.word(word);) ++given;
  if (given < needed) return error(data_text::cov_mat_missing);
  if (given > needed) return error(data_text::cov_mat_redundant);

  CovMat<> block(dim, band);
  block.set_zero();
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
  for (const auto& obs : cluster.observation_list) d += obs->dimension();
  if (d == 0) return error(data_text::no_observations);
  long long blocks_dim = 0;
  int band = 0;
  for (const CovMat<>& block : g3_->blocks) {
    blocks_dim += block.dim();
    band = std::max(band, block.bandWidth());
  }
  if (blocks_dim != d) return error(data_text::bad_cov_dimension);

  CovMat<>& cov = cluster.covariance_matrix;
  cov.reset(d, band);
  cov.set_zero();
  int offset = 0;
  for (const CovMat<>& block : g3_->blocks) {
    for (int i = 1; i <= block.dim(); ++i)
      for (int j = i; j <= std::min(i + block.bandWidth(), block.dim()); ++j)
        cov(offset + i, offset + j) = block(i, j);
    offset += block.dim();
  }
  for (int i = 1; i <= d; ++i)
    if (!(cov(i, i) > 0)) return error(data_text::bad_variances);
  for (int j = 1; j <= d; ++j) {
    const double factor = g3_->factors[static_cast<std::size_t>(j - 1)];
    if (factor != 1.0) cluster.scaleCov(j, factor);
  }
  g3_->factors.clear();
  g3_->blocks.clear();
  cluster.update();
  g3_->model->obs.clusters.push_back(std::move(g3_->cluster));
  return end_tag(name);
}

}  // namespace ZEF_kelo
