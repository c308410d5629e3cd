#pragma once

#include <string>

namespace ZEF_kelo {
// The error texts of the data-document reader, used by the reader and by the
// tests that expect them. Every one begins "### ".
namespace data_text {

// The frame; the element name stands between the two parts.
inline constexpr char unknown_tag_begin[] = "### unknown tag <";
inline constexpr char unknown_tag_end[] = ">";
inline constexpr char tag_begin[] = "### tag <";
inline constexpr char context_end[] = "> cannot be used in this context";
inline constexpr char attributes_end[] = "> cannot have any attributes";
inline constexpr char illegal_text[] = "### illegal text";

inline std::string unknown_tag(const std::string& name) {
  return unknown_tag_begin + name + unknown_tag_end;
}
inline std::string bad_context(const std::string& name) { return tag_begin + name + context_end; }
inline std::string no_attributes(const std::string& name) {
  return tag_begin + name + attributes_end;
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

}  // namespace data_text
}  // namespace ZEF_kelo
