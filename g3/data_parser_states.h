#pragma once

// The numbering inside DataParser: its states and element tags. Private to
// the reader's sources.

namespace ZEF_kelo {
namespace data_state {

constexpr int error = 0;  // absorbing
constexpr int before_root = 1;
constexpr int root = 2;           // between the children of the root
constexpr int g3_first = 3;       // g3-model: 3 to 134
constexpr int text = 135;         // inside text
constexpr int adj_first = 136;    // adj-input-data: 136 to 172
constexpr int g3adj_first = 173;  // g3-adjustment-results: 173 to 418
constexpr int after_root = 419;
constexpr int count = 420;

}  // namespace data_state

// One tag per element name, and tag_unknown for every other name.
enum DataTag : int {
  tag_unknown = 0,
#define KELO_DATA_TAG(identifier, name) tag_##identifier,
#include "g3/data_tags.inc"
#undef KELO_DATA_TAG
  tag_count
};

}  // namespace ZEF_kelo
