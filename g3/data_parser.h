#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "g3/data_object.h"
#include "numerics/core/exception.h"
#include "numerics/text/base_parser.h"

namespace ZEF_kelo {

struct DataParser_adj;

// Reads a data document (root "zef-kelo-data") and appends one item per
// finished child of the root to the caller's list, in document order: a
// DataObject::Text per "text" element, and so on for each element kind. The
// caller owns the list, every item appended to it and the object each item
// holds; the reader deletes on destruction only what it built and has not
// handed over.
//
// A table-driven machine: for each state and element tag a start handler and
// the state the element enters; for each state a handler of the text met
// there and a handler of the end tag, and the state after that end. Each
// element kind registers its grammar with init(). State 0 is the error state:
// entered with the first error (or when an element ends before its required
// children), never left.
//
// Text is collected per element: the pieces of one element's text (expat
// splits text at entities and chunk ends) are joined as they came, the texts
// of different elements are separated by one blank, and the values are read
// when the element (or its enclosing element) ends.
class DataParser : public BaseParser<Exception::parser> {
 public:
  explicit DataParser(std::list<DataObject::Base*>& objects);
  ~DataParser() override;

  int characterDataHandler(const char* text, int length) override;
  int startElement(const char* name, const char** attributes) override;
  int endElement(const char* name) override;

  // The tag of an element name; an unknown name records the unknown-tag error
  // and gives the tag that no state accepts.
  int tag(const char* name);

  using StartHandler = int (DataParser::*)(const char* name, const char** attributes);
  using DataHandler = int (DataParser::*)(const char* text, int length);
  using EndHandler = int (DataParser::*)(const char* name);

 private:
  // Registers element `tag` met in `state`: it enters `next`, its text goes
  // to `data`, it is complete in `end` (or `end2`, when its last child is
  // optional), where its end tag calls `end_handler` and then moves to
  // `after`. Zero for `end` means `next`, for `after` `state`; null handlers
  // keep the defaults.
  void init(int state, int tag, int next, int end, int after, StartHandler start, DataHandler data,
            EndHandler end_handler, int end2 = 0);
  void init_adj();

  std::size_t cell(int state, int tag) const;

  // Shared handlers.
  int parser_error(const char* name, const char** attributes);
  int start_tag(const char* name, const char** attributes);
  int no_attributes(const char* name, const char** attributes);
  int white_spaces(const char* text, int length);
  int add_text(const char* text, int length);
  int end_tag(const char* name);
  int kelo_data(const char* name, const char** attributes);
  int text(const char* name);

  // The collected text, emptied (it has been consumed).
  std::string take_text();
  // Hands a finished item to the caller's list.
  void append(std::unique_ptr<DataObject::Base> item);

  // adj-input-data.
  int adj_input_data(const char* name, const char** attributes);
  int adj_input_data(const char* name);
  int sparse_mat(const char* name);
  int sparse_mat_nonz(const char* name);
  int sparse_mat_row(const char* name, const char** attributes);
  int sparse_mat_row_n(const char* name);
  int sparse_mat_row_f(const char* name);
  int block_diagonal(const char* name);
  int block_diagonal_nonz(const char* name);
  int block_diagonal_block(const char* name);
  int block_diagonal_block_w(const char* name);
  int block_diagonal_vec_flt(const char* name);
  int vector(const char* name);
  int vector_dim(const char* name);
  int vector_flt(const char* name);
  int array(const char* name);
  int array_dim(const char* name);
  int array_int(const char* name);

  std::list<DataObject::Base*>& objects_;  // the caller's

  // The tables, on the heap: together they are too large for a stack.
  std::vector<StartHandler> start_;  // [state][tag]
  std::vector<int> next_;            // [state][tag]
  std::vector<DataHandler> data_;    // [state]
  std::vector<EndHandler> end_;      // [state]
  std::vector<int> after_;           // [state]

  int tag_ = 0;  // of the element being started
  std::string text_;
  // The last event was text of the element now open: its next piece joins
  // without a separator.
  bool text_joined_ = false;

  std::unique_ptr<DataParser_adj> adj_;
};

}  // namespace ZEF_kelo
