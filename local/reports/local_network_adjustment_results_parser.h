#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "local/reports/local_network_adjustment_results.h"
#include "numerics/text/base_parser.h"

namespace ZEF_kelo {

// Reads the results document in exactly the element order of its writer, with
// two freedoms: an element may close before its later children, and content
// that is only white space is ignored. A table of (state, element) cells gives
// each accepted element its handler, the state inside it and the state after
// it; any other element is an error. After the first error the state stays 0,
// every further start tag is refused silently, and end tags still run the
// handlers left on the stack, so every handler must be safe in any order.
class LocalNetworkAdjustmentResults::Parser : public BaseParser<Exception::parser> {
 public:
  explicit Parser(LocalNetworkAdjustmentResults* results);  // borrows results

  int characterDataHandler(const char* text, int length) override;
  int startElement(const char* name, const char** attributes) override;
  int endElement(const char* name) override;

 private:
  using Data = LocalNetworkAdjustmentResultsData;
  // Called with true at the start tag and false at the end tag.
  using Handler = void (Parser::*)(bool start);
  static constexpr int unchanged = -1;  // a cell that keeps the state inside its element

  struct Cell {
    int state;
    const char* element;
    Handler handler;
    int inside;  // state for the element's content, or unchanged
    int after;   // state once the element has closed
  };
  struct Open {
    Handler handler;
    int after;
  };
  static const Cell cells[];
  // The observation elements, one per kind, share one cell.
  static const Cell observation_cell;

  void set_state(int s) {
    if (state != 0 && s != unchanged) state = s;
  }
  void check_and_clear_data();
  int get_int();
  double get_float();
  // The buffer without surrounding white space: identifiers and texts may
  // hold inner blanks.
  std::string get_string() const;
  bool capital() const { return element_.size() == 1 && element_[0] >= 'X' && element_[0] <= 'Z'; }

  // Handlers, one per kind of element.
  void unknown(bool start);
  void container(bool start);
  void kelo_local_adjustment(bool start);
  void description(bool start);
  void error_xml(bool start);
  void error_xml_description(bool start);
  void error_xml_line_number(bool start);
  void network_general_parameters(bool start);
  template <int mode>
  void coordinates_summary_group(bool start);
  template <auto field>
  void count(bool start);
  template <auto group, auto field>
  void value(bool start);
  template <auto group, auto field, bool flag>
  void empty_flag(bool start);
  void used(bool start);
  template <auto list>
  void point_list(bool start);
  void point(bool start);
  void id(bool start);
  template <int axis>
  void point_coordinate(bool start);
  void orientation(bool start);
  void ors_approx(bool start);
  void ors_adj(bool start);
  void dim(bool start);
  void band(bool start);
  void flt(bool start);
  void cov_mat(bool start);
  void original_index(bool start);
  void ind(bool start);
  void observations(bool start);
  void observation(bool start);
  template <auto field>
  void observation_value(bool start);

  LocalNetworkAdjustmentResults* results_;    // not owned
  std::string data_;                          // character data since the last start or end tag
  std::vector<Open> open_;                    // one entry per accepted open element
  const char** attributes_ = nullptr;         // of the current start tag, owned by expat
  std::string element_;                       // name of the current start tag
  Data::CoordinateCounts* counts_ = nullptr;  // the summary group being read
  int unknowns_ = 0;                          // running number of the adjusted unknowns
  std::string id_;  // the identifier of the point or orientation being read
  Data::Point point_;
  std::vector<Data::Point>* points_ = nullptr;  // list being filled, in *results_
  bool given_[3] = {};                          // x, y, z met
  bool capital_[3] = {};                        // X, Y, Z met
  bool in_adjusted_ = false;
  Data::Orientation orientation_;
  // The band is collected here and handed to the record once complete, so
  // that memory follows the number of values in the document, not what its
  // dim and band claim.
  int cov_dim_ = 0, cov_band_ = 0;
  bool cov_ready_ = false;
  std::size_t cov_size_ = 0;
  std::vector<double> cov_values_;
  Data::Observation observation_;
};

}  // namespace ZEF_kelo
