#pragma once

#include <istream>

#include "local/reports/local_network_adjustment_results_data.h"

namespace ZEF_kelo {

// The result record with the operations that load it from a results
// document; it adds no data.
class LocalNetworkAdjustmentResults : public LocalNetworkAdjustmentResultsData {
 public:
  class Parser;  // the results XML reader, local_network_adjustment_results_parser.h

  // As LocalNetworkAdjustmentResultsData::init, but an error record that was
  // read stays.
  void init() { init_keeping_error(); }

  // Reads a results document or its error form into this record without
  // resetting it first (read into a fresh record). A document that does not
  // read throws Exception::parser; the record then keeps what was stored
  // before the error.
  void read_xml(std::istream& in);

  // Reads an XHTML report (KeloLocalHTML) into this record, which is first
  // emptied, all but the error record (html_parser.cpp). A report that does
  // not read throws Exception::parser; the record then keeps what was read
  // before the error.
  void read_html(std::istream& in);
};

}  // namespace ZEF_kelo
