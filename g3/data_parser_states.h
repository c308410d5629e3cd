#pragma once

// The numbering inside DataParser: its states and element tags, and the
// tables of its grammar. Private to the reader's sources.

#include <vector>

#include "g3/data_parser.h"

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

// For each state and tag the start handler and the state entered; for each
// state the handler of its text, the handler of an end tag and the state
// after it. On the heap: together they are too large for a stack.
struct DataParser::Tables {
  Tables();

  // Registers element `tag` met in `state`: it enters `next`, its text goes
  // to `data`, it is complete in `end` (or `end2`, when its last child is
  // optional), where its end tag calls `end_handler` and then moves to
  // `after`. Zero for `end` means `next`, for `after` `state`; null handlers
  // keep the defaults.
  void init(int state, int tag, int next, int end, int after, StartHandler start, DataHandler data,
            EndHandler end_handler, int end2 = 0);
  // The grammar of each element kind.
  void init_adj();
  void init_g3();
  void init_g3adj();

  std::vector<StartHandler> start;  // [state][tag]
  std::vector<int> next;            // [state][tag]
  std::vector<DataHandler> data;    // [state]
  std::vector<EndHandler> end;      // [state]
  std::vector<int> after;           // [state]
};

}  // namespace ZEF_kelo
