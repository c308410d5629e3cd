/*
 * Splits an element's text into items separated by white space and converts each one with the
 * borrowed CoreParser. Every read takes exactly one item, so the calls must follow the order of
 * the items in the text.
 */
#include "g3/data_items.h"

#include "numerics/core/text_scan.h"

namespace ZEF_kelo {

bool DataItems::next(std::string& item) {
  while (position_ < text_.size() && is_white_space(text_[position_])) ++position_;
  const std::size_t begin = position_;
  while (position_ < text_.size() && !is_white_space(text_[position_])) ++position_;
  item.assign(text_, begin, position_ - begin);
  // An empty item means that the text is exhausted. position_ then stays at the end, so every
  // later read fails too.
  return position_ > begin;
}

bool DataItems::word(std::string& value) { return next(value); }

bool DataItems::number(double& value) {
  std::string item;
  return next(item) && numbers_.toDouble(item, value);
}

bool DataItems::integer(int& value) {
  std::string item;
  // A lone sign is refused here, whatever toInteger makes of it.
  return next(item) && numbers_.toInteger(item, value) && item != "+" && item != "-";
}

bool DataItems::count(int& value) {
  std::string item;
  return next(item) && numbers_.toIndex(item, value);
}

bool DataItems::end() {
  std::string item;
  // One more item is taken, so end() holds only when none is left.
  return !next(item);
}

}  // namespace ZEF_kelo
