#pragma once

// Reading data documents in the tests of the data-document reader.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <list>
#include <string>

#include "g3/data_object.h"
#include "g3/data_object_adj_input.h"
#include "g3/data_object_g3_adj_results.h"
#include "g3/data_object_g3_model.h"
#include "g3/data_object_list.h"
#include "g3/data_parser.h"
#include "numerics/core/exception.h"
#include "tests/data/document_feed.h"

namespace data_test {

using ZEF_kelo::DataParser;
namespace DataObject = ZEF_kelo::DataObject;

using document_feed::all_feeds;
using document_feed::feed;
using document_feed::Feed;

// The items that a reading gave, owned with what they hold.
struct Items : ZEF_kelo::DataObject::List {
  template <class Kind>
  Kind* at(std::size_t i) const {
    auto it = list.begin();
    std::advance(it, static_cast<long>(i));
    return dynamic_cast<Kind*>(*it);
  }
};

struct ParseError {
  std::string message;
  int line = 0;
  int code = 0;
};

// Reads the document into `items`; the error it ends with, or an empty
// message and code 0 when it reads without one.
inline ParseError read(Items& items, const std::string& document, Feed how = Feed::whole) {
  DataParser parser(items.list);
  try {
    feed(parser, document, how);
  } catch (const ZEF_kelo::Exception::parser& e) {
    return {e.text, e.line, e.error};
  }
  return {};
}

inline ParseError read_error(const std::string& document, Feed how = Feed::whole) {
  Items items;
  return read(items, document, how);
}

// The model of the only item that reading a document gave.
inline ZEF_kelo::g3::Model* only_model(const Items& items) {
  if (items.list.size() != 1) return nullptr;
  auto* item = items.at<DataObject::g3_model>(0);
  return item != nullptr ? item->model : nullptr;
}

// A document of one line whose root holds `inner`.
inline std::string data_document(const std::string& inner) {
  return "<zef-kelo-data>" + inner + "</zef-kelo-data>";
}

}  // namespace data_test
