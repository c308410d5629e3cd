#include "g3/data_parser.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "g3/data_parser_adj.h"
#include "g3/data_parser_g3.h"
#include "g3/data_parser_states.h"
#include "g3/data_texts.h"
#include "numerics/core/text_scan.h"

namespace ZEF_kelo {

namespace {

// The names in the order of their tags (sorted: found by binary search).
const char* const tag_names[] = {
#define KELO_DATA_TAG(identifier, name) name,
#include "g3/data_tags.inc"
#undef KELO_DATA_TAG
};
static_assert(std::size(tag_names) + 1 == tag_count, "one name per tag");

}  // namespace

DataParser::DataParser(std::list<DataObject::Base*>& objects)
    : objects_(objects),
      start_(tables().start),
      next_(tables().next),
      data_(tables().data),
      end_(tables().end),
      after_(tables().after),
      adj_(std::make_unique<DataParser_adj>()),
      g3_(std::make_unique<DataParser_g3>()) {
  state = data_state::before_root;
}

DataParser::~DataParser() = default;

const DataParser::Tables& DataParser::tables() {
  static const Tables built;
  return built;
}

DataParser::Tables::Tables()
    : start(static_cast<std::size_t>(data_state::count * tag_count), &DataParser::parser_error),
      next(static_cast<std::size_t>(data_state::count * tag_count), data_state::error),
      data(data_state::count, &DataParser::white_spaces),
      end(data_state::count, &DataParser::end_tag),
      after(data_state::count, data_state::error) {
  init(data_state::before_root, tag_zef_kelo_data, data_state::root, 0, data_state::after_root,
       &DataParser::kelo_data, nullptr, nullptr);
  init_g3();
  init_g3adj();
  init(data_state::root, tag_text, data_state::text, 0, 0, nullptr, &DataParser::add_text,
       &DataParser::text);
  init_adj();
}

std::size_t DataParser::cell(int s, int t) {
  return static_cast<std::size_t>(s) * tag_count + static_cast<std::size_t>(t);
}

void DataParser::Tables::init(int s, int t, int n, int e, int a, StartHandler start_handler,
                              DataHandler data_handler, EndHandler end_handler, int end2) {
  if (e == 0) e = n;
  if (a == 0) a = s;
  next[cell(s, t)] = n;
  after[static_cast<std::size_t>(e)] = a;
  start[cell(s, t)] = start_handler != nullptr ? start_handler : &DataParser::start_tag;
  if (data_handler != nullptr) data[static_cast<std::size_t>(n)] = data_handler;
  if (end_handler != nullptr) end[static_cast<std::size_t>(e)] = end_handler;
  if (end2 != 0) {
    after[static_cast<std::size_t>(end2)] = a;
    end[static_cast<std::size_t>(end2)] =
        end_handler != nullptr ? end_handler : &DataParser::end_tag;
  }
}

int DataParser::tag(const char* name) {
  const auto less = [](const char* a, const char* b) { return std::strcmp(a, b) < 0; };
  const auto found = std::lower_bound(std::begin(tag_names), std::end(tag_names), name, less);
  if (found != std::end(tag_names) && std::strcmp(*found, name) == 0)
    return static_cast<int>(found - std::begin(tag_names)) + 1;
  error(data_text::unknown_tag(name));
  return tag_unknown;
}

int DataParser::startElement(const char* name, const char** attributes) {
  text_joined_ = false;
  const int s = state;
  tag_ = tag(name);
  return (this->*start_[cell(s, tag_)])(name, attributes);
}

int DataParser::characterDataHandler(const char* text, int length) {
  return (this->*data_[static_cast<std::size_t>(state)])(text, length);
}

int DataParser::endElement(const char* name) {
  text_joined_ = false;
  return (this->*end_[static_cast<std::size_t>(state)])(name);
}

int DataParser::parser_error(const char* name, const char**) {
  return error(data_text::bad_context(name));
}

int DataParser::no_attributes(const char* name, const char** attributes) {
  if (attributes != nullptr && *attributes != nullptr) return error(data_text::no_attributes(name));
  return 0;
}

int DataParser::start_tag(const char* name, const char** attributes) {
  if (no_attributes(name, attributes) != 0) return 1;
  return state = next_[cell(state, tag_)];
}

int DataParser::white_spaces(const char* text, int length) {
  for (int i = 0; i < length; ++i)
    if (!is_white_space(text[i])) return error(data_text::illegal_text);
  return 0;
}

int DataParser::add_text(const char* text, int length) {
  if (!text_joined_) text_ += ' ';
  text_joined_ = true;
  text_.append(text, static_cast<std::size_t>(length));
  return 0;
}

int DataParser::end_tag(const char* name) {
  const int after = after_[static_cast<std::size_t>(state)];
  // Only a state in which the element is complete has a state after it.
  if (after == data_state::error) return error(data_text::ends_early(name));
  return state = after;
}

int DataParser::kelo_data(const char* name, const char** attributes) {
  for (const char** a = attributes; a != nullptr && *a != nullptr; a += 2)
    if (std::strcmp(*a, "xmlns") != 0) return error(data_text::no_attributes(name));
  return state = next_[cell(data_state::before_root, tag_zef_kelo_data)];
}

int DataParser::text_mark(const char* name, const char** attributes) {
  if (no_attributes(name, attributes) != 0) return 1;
  text_mark_ = text_.size();
  return state = next_[cell(state, tag_)];
}

std::string DataParser::take_marked_text() {
  const std::size_t mark = std::min(text_mark_, text_.size());
  std::string taken = text_.substr(mark);
  text_.resize(mark);
  return taken;
}

std::string DataParser::take_text() {
  std::string taken;
  taken.swap(text_);
  return taken;
}

void DataParser::append(std::unique_ptr<DataObject::Base> item) {
  objects_.push_back(item.get());
  item.release();  // the caller's now
}

int DataParser::text(const char* name) {
  append(std::make_unique<DataObject::Text>(take_text()));
  return end_tag(name);
}

}  // namespace ZEF_kelo
