#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "numerics/text/utf8.h"

namespace ZEF_kelo {
// The error texts of the data-document reader, used by the reader and by the
// tests that expect them. Every one begins "### ".
namespace data_text {

// The frame; the element name stands between the two parts, cut to a
// readable length as every piece of input that a message quotes.
inline constexpr char unknown_tag_begin[] = "### unknown tag <";
inline constexpr char unknown_tag_end[] = ">";
inline constexpr char tag_begin[] = "### tag <";
inline constexpr char context_end[] = "> cannot be used in this context";
inline constexpr char attributes_end[] = "> cannot have any attributes";
inline constexpr char illegal_text[] = "### illegal text";

inline std::string unknown_tag(const std::string& name) {
  return unknown_tag_begin + Utf8::excerpt(name) + unknown_tag_end;
}
// A child that its place does not take, with the children that it does
// take there, in the order of their names: "; expected <val>",
// "; expected <a>, <b> or <c>", or none at all. A place that takes more
// than a few (the dozens of values of a point's results) lists none.
inline constexpr char expected_begin[] = "; expected ";
inline constexpr char expected_none[] = "; no element expected here";
inline constexpr std::size_t most_expected_listed = 10;
inline std::string bad_context(const std::string& name) {
  return tag_begin + Utf8::excerpt(name) + context_end;
}
inline std::string with_expected(std::string text, const std::vector<std::string>& expected) {
  if (expected.empty()) return text + expected_none;
  if (expected.size() > most_expected_listed) return text;
  text += expected_begin;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (i > 0) text += i + 1 == expected.size() ? " or " : ", ";
    text += '<' + expected[i] + '>';
  }
  return text;
}
inline std::string bad_context(const std::string& name, const std::vector<std::string>& expected) {
  return with_expected(bad_context(name), expected);
}
inline std::string no_attributes(const std::string& name) {
  return tag_begin + Utf8::excerpt(name) + attributes_end;
}
inline constexpr char element_begin[] = "### element <";
inline constexpr char ends_early_end[] = "> ends before its required children";
inline std::string ends_early(const std::string& name) {
  return element_begin + Utf8::excerpt(name) + ends_early_end;
}
// With the children that it still needs next, as above.
inline std::string ends_early(const std::string& name, const std::vector<std::string>& expected) {
  return with_expected(ends_early(name), expected);
}

// adj-input-data.
inline constexpr char bad_sparse_header[] = "### bad data in tags <rows> / <cols> / <nonz>";
inline constexpr char bad_row_nonz[] = "### bad data in tag <nonz>";
inline constexpr char bad_row_element[] = "### bad data in tags <nonz> / <int> / <flt>";
inline constexpr char bad_sparse_mat[] = "### bad data in <sparse-mat>>";
inline constexpr char bad_block_header[] = "### bad data in tags <blocks> / <nonz>";
inline constexpr char bad_block_dim[] = "### bad data in tags <dim> / <width>";
inline constexpr char too_many_block_flt[] = "### too many <flt> elements in <block-diagonal>";
inline constexpr char bad_block_flt[] =
    "### bad data format in a <flt> element in <block-diagonal>";
inline constexpr char not_enough_block_flt[] = "### not enough <flt> elements in <block-diagonal>";
inline constexpr char too_many_blocks[] = "### too many <block> elements in <block-diagonal>";
inline constexpr char not_enough_blocks[] = "### not enough <block> elements in <block-diagonal>";
inline constexpr char bad_vector_dim[] = "### bad vector dimension in tag <dim>";
inline constexpr char too_many_vector_flt[] = "### too many <flt> elements in <vector>";
inline constexpr char bad_vector_flt[] = "### bad vector data in tag <flt>";
inline constexpr char not_enough_vector_flt[] = "### not enough <flt> elements in <vector>";
inline constexpr char bad_array_dim[] = "### bad array dimension in tag <dim>";
inline constexpr char too_many_array_int[] = "### too many <int> elements in <array>";
inline constexpr char bad_array_int[] = "### bad array data in tag <int>";
inline constexpr char not_enough_array_int[] = "### not enough <int> elements in <array>";
// The rows of the matrix, the dimensions of the blocks and of the vector
// must agree, or no solver could take the data.
inline constexpr char dimensions_differ[] =
    "### rows of <sparse-mat>, dimensions of <block-diagonal> and <vector> differ";

// g3-model.
inline constexpr char bad_apriori_sd[] = "### bad <apriori-standard-deviation>";
inline constexpr char bad_conf_level[] = "### bad <confidence-level>";
inline constexpr char bad_tol_abs[] = "### bad <tol-abs>";
inline constexpr char bad_ellipsoid_id[] = "### bad <ellipsoid> <id>";
inline constexpr char bad_ellipsoid_ab[] = "### bad <ellipsoid> <a> <b>";
inline constexpr char bad_ellipsoid_af[] = "### bad <ellipsoid> <a> <inv-f>";
inline constexpr char bad_point_id[] = "### bad point name in <id> tag";
inline constexpr char bad_point_b[] = "### bad format of numerical data in <point> <b> ";
inline constexpr char bad_point_l[] = "### bad format of numerical data in <point> <l> ";
inline constexpr char bad_point_h[] = "### bad format of numerical data in <point> <h> ";
inline constexpr char bad_point_xyz[] = "### bad format of numerical data in <point> xyz ";
inline constexpr char bad_point_height[] = "### bad format of numerical data in <point> height ";
inline constexpr char bad_point_geoid[] = "### bad format of numerical data in <point> geoid ";
inline constexpr char bad_point_dbdl[] = "### bad format of numerical data in <point> db dl ";
inline constexpr char no_common_status[] = "### parameters N and E do not have common status";
inline constexpr char bad_distance[] = "### bad <distance>";
inline constexpr char bad_zenith[] = "### bad <zenith>";
inline constexpr char bad_azimuth[] = "### bad <azimuth>";
// The collected text follows.
inline constexpr char bad_vector[] = "### bad <vector> from to dx dy dz : ";
inline constexpr char bad_xyz[] = "### bad <xyz>";
inline constexpr char bad_hdiff[] = "### bad <hdiff>";
inline constexpr char bad_height[] = "### bad <height>";
inline constexpr char bad_angle[] = "### bad <angle>";
inline constexpr char bad_stdev[] = "### bad <stdev>";
inline constexpr char bad_variance[] = "### bad <variance>";
inline constexpr char bad_from_dh[] = "### bad data in <from-dh>";
inline constexpr char bad_to_dh[] = "### bad data in <to-dh>";
inline constexpr char bad_left_dh[] = "### bad data in <left-dh>";
inline constexpr char bad_right_dh[] = "### bad data in <right-dh>";
inline constexpr char bad_cov_mat[] = "### bad cov-mat";
inline constexpr char cov_mat_missing[] = "### bad cov-mat / some data missing";
inline constexpr char cov_mat_redundant[] = "### bad cov-mat / redundant data";
inline constexpr char no_observations[] = "### no observations in <obs>";
inline constexpr char bad_cov_dimension[] = "### bad covariance matrix dimension";
inline constexpr char bad_variances[] = "### zero or negative variance";

// g3-adjustment-results.
inline constexpr char bad_float[] = "### bad format of float";
inline constexpr char bad_integer[] = "### bad format of integer";

}  // namespace data_text
}  // namespace ZEF_kelo
