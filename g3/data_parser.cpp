/*
 * Runs the reader's table-driven machine. startElement finds the tag of a name by binary search
 * and calls the start handler stored for the current state and that tag. characterDataHandler and
 * endElement call the current state's text and end handlers, and handlers that move on assign the
 * next state. The tables are built once, shared by every reader, and filled transition by
 * transition through init, which may give an element a fresh state of its own. The shared handlers
 * here check attributes and stray text, collect element text into one buffer, list the children a
 * state allows, and hand finished items to the caller's list.
 */
#include "g3/data_parser.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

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
// Known tags are their name's index plus one, which leaves one tag for unknown names.
static_assert(std::size(tag_names) + 1 == tag_count, "one name per tag");

}  // namespace

DataParser::DataParser(std::list<DataObject::Base*>& objects)
    : objects_(objects),
      tables_(Tables::get()),
      adj_(std::make_unique<DataParser_adj>()),
      g3_(std::make_unique<DataParser_g3>()) {
  // Nothing has been read yet, so the root element's transition is the only one set from here.
  state = data_state::before_root;
}

DataParser::~DataParser() = default;

// A function-local static is built on the first call and then shared by every reader; C++11 runs
// that construction once, even across threads.
const DataParser::Tables& DataParser::Tables::get() {
  static const Tables built;
  return built;
}

// Every cell starts as an error: a start reports a bad context, the next state is the error state,
// text must be blank, and an end finds no state after it. The named_count rows come first, and
// own_state appends more rows.
DataParser::Tables::Tables()
    : start(static_cast<std::size_t>(data_state::named_count * tag_count),
            &DataParser::parser_error),
      next(static_cast<std::size_t>(data_state::named_count * tag_count), data_state::error),
      data(data_state::named_count, &DataParser::white_spaces),
      end(data_state::named_count, &DataParser::end_tag),
      after(data_state::named_count, data_state::error) {
  namespace S = data_state;
  // zef-kelo-data moves from before_root into root and, once ended, to after_root.
  init({S::before_root, tag_zef_kelo_data, S::root, 0, S::after_root, &DataParser::kelo_data,
        nullptr, nullptr, 0});
  init_g3();
  init_g3adj();
  // A text element collects its text in its own state and hands it over as a Text item when it
  // ends, back in root.
  init({S::root, tag_text, S::text, 0, 0, nullptr, &DataParser::add_text, &DataParser::text, 0});
  init_adj();
}

// Adds one row to every table with the same error defaults and returns its index, which is the
// number of rows before it; the first call gives named_count.
int DataParser::Tables::own_state() {
  const int state = static_cast<int>(after.size());
  start.resize(start.size() + tag_count, &DataParser::parser_error);
  next.resize(next.size() + tag_count, data_state::error);
  data.push_back(&DataParser::white_spaces);
  end.push_back(&DataParser::end_tag);
  after.push_back(data_state::error);
  return state;
}

// Records one transition. complete is where the element may end and defaults to inside, as for a
// leaf. after is the state once it ends and defaults to from, so the element may repeat there.
// complete2 is a second state where it may end, with the same after state and end handler:
// adj-input-data may end after its vector or after its array. Returns the state entered.
int DataParser::Tables::init(const Transition& t) {
  const int inside = t.inside == data_state::own ? own_state() : t.inside;
  const int complete = t.complete != 0 ? t.complete : inside;
  const int after_end = t.after != 0 ? t.after : t.from;
  next[cell(t.from, t.tag)] = inside;
  after[row(complete)] = after_end;
  start[cell(t.from, t.tag)] = t.start != nullptr ? t.start : &DataParser::start_tag;
  // Only the entered state gets this text handler; every other state keeps rejecting non-blank
  // text unless its own transition sets one.
  if (t.data != nullptr) data[row(inside)] = t.data;
  if (t.end != nullptr) end[row(complete)] = t.end;
  if (t.complete2 != 0) {
    after[row(t.complete2)] = after_end;
    end[row(t.complete2)] = t.end != nullptr ? t.end : &DataParser::end_tag;
  }
  return inside;
}

void DataParser::Tables::init(const Transition* begin, const Transition* end_) {
  for (const Transition* t = begin; t != end_; ++t) init(*t);
}

// A leaf value gets a fresh state that collects text and is ended by end_handler; after it the
// state is from again, so the value may repeat.
void DataParser::Tables::value(int from, int tag, EndHandler end_handler) {
  init({from, tag, data_state::own, 0, from, nullptr, &DataParser::add_text, end_handler, 0});
}

// Valid only after startElement has set tag_ for the element being started.
int DataParser::next_state() const { return tables_.next[tables_.cell(state, tag_)]; }

// Binary search over the sorted names; a name found at index i has tag i + 1, so the first name
// gets tag 1.
int DataParser::tag(const char* name) {
  const auto less = [](const char* a, const char* b) { return std::strcmp(a, b) < 0; };
  const auto found = std::lower_bound(std::begin(tag_names), std::end(tag_names), name, less);
  if (found != std::end(tag_names) && std::strcmp(*found, name) == 0)
    return static_cast<int>(found - std::begin(tag_names)) + 1;
  error(data_text::unknown_tag(name));
  return tag_unknown;
}

int DataParser::startElement(const char* name, const char** attributes) {
  // A new element stops the joining, so its first piece of text will be preceded by a blank;
  // endElement does the same.
  text_joined_ = false;
  // The state is read before tag(), which may record an error.
  const int s = state;
  tag_ = tag(name);
  return (this->*tables_.start[tables_.cell(s, tag_)])(name, attributes);
}

int DataParser::characterDataHandler(const char* text, int length) {
  return (this->*tables_.data[tables_.row(state)])(text, length);
}

int DataParser::endElement(const char* name) {
  text_joined_ = false;
  return (this->*tables_.end[tables_.row(state)])(name);
}

std::vector<std::string> DataParser::expected_children() const {
  // The children that this place takes are those whose start is not the
  // error's.
  std::vector<std::string> expected;
  // Only known tags are listed, and since the names are sorted, so is the result.
  for (int t = tag_unknown + 1; t < tag_count; ++t)
    if (tables_.start[tables_.cell(state, t)] != &DataParser::parser_error)
      expected.emplace_back(tag_names[t - 1]);
  return expected;
}

int DataParser::parser_error(const char* name, const char**) {
  if (state == data_state::error) return 1;  // only the first error counts
  return error(data_text::bad_context(name, expected_children()));
}

int DataParser::no_attributes(const char* name, const char** attributes) {
  // Attributes come as a null-terminated array of name/value pairs, so a non-null first entry
  // means at least one attribute.
  if (attributes != nullptr && *attributes != nullptr) return error(data_text::no_attributes(name));
  return 0;
}

int DataParser::start_tag(const char* name, const char** attributes) {
  if (no_attributes(name, attributes) != 0) return 1;
  return state = next_state();
}

// This is the default text handler: any non-blank character where no text is collected is an
// error.
int DataParser::white_spaces(const char* text, int length) {
  for (int i = 0; i < length; ++i)
    if (!is_white_space(text[i])) return error(data_text::illegal_text);
  return 0;
}

// Pieces "1" and "2" of one element, then "3" of the next, leave " 12 3".
int DataParser::add_text(const char* text, int length) {
  if (!text_joined_) text_ += ' ';
  text_joined_ = true;
  text_.append(text, static_cast<std::size_t>(length));
  return 0;
}

// The specific end handlers call this last, after their own checks.
int DataParser::end_tag(const char* name) {
  const int after = tables_.after[tables_.row(state)];
  // Only a state in which the element is complete has a state after it.
  if (after == data_state::error) {
    if (state == data_state::error) return 1;  // only the first error counts
    return error(data_text::ends_early(name, expected_children()));
  }
  return state = after;
}

// The root may carry xmlns declarations only.
int DataParser::kelo_data(const char* name, const char** attributes) {
  for (const char** a = attributes; a != nullptr && *a != nullptr; a += 2)
    if (std::strcmp(*a, "xmlns") != 0) return error(data_text::no_attributes(name));
  return state = tables_.next[tables_.cell(data_state::before_root, tag_zef_kelo_data)];
}

int DataParser::text_mark(const char* name, const char** attributes) {
  if (no_attributes(name, attributes) != 0) return 1;
  // Remembers where the child's own text will begin in the shared buffer.
  text_mark_ = text_.size();
  return state = next_state();
}

// With text_ " 5" and the mark at 2, a child adding " 0.3" gives " 0.3" and leaves " 5"; the min
// keeps the mark inside an emptied buffer.
std::string DataParser::take_marked_text() {
  const std::size_t mark = std::min(text_mark_, text_.size());
  std::string taken = text_.substr(mark);
  text_.resize(mark);
  return taken;
}

// Swapping moves the text out and leaves the buffer empty for the next element.
std::string DataParser::take_text() {
  std::string taken;
  taken.swap(text_);
  return taken;
}

void DataParser::append(std::unique_ptr<DataObject::Base> item) {
  // Pushing before the release means a failing push_back still leaves the item owned and deleted.
  objects_.push_back(item.get());
  item.release();  // the caller's now
}

// The Text item takes all the collected text, including the blank added before it.
int DataParser::text(const char* name) {
  append(std::make_unique<DataObject::Text>(take_text()));
  return end_tag(name);
}

}  // namespace ZEF_kelo
