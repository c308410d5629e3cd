#pragma once

#include <string>
#include <vector>

#include "local/reports/local_network_adjustment_results.h"
#include "numerics/text/base_parser.h"

namespace ZEF_kelo {

// Reads an XHTML report of a local adjustment back into a result record. It
// knows the report only by the ids of its tables and rows and by the
// position of the cells in a row; captions, headings and styles are not
// read. The text of a cell is gathered from all its character-data events
// and handed to the reader of its table when the cell ends. Observation
// kinds are recognised by their labels in every language of the catalogue.
class HtmlParser : public BaseParser<Exception::parser> {
 public:
  // Empties every list of the record and resets the rest, all but the error
  // record. The record is borrowed.
  explicit HtmlParser(LocalNetworkAdjustmentResults* results);

  int characterDataHandler(const char* text, int length) override;
  int startElement(const char* name, const char** attributes) override;
  int endElement(const char* name) override;

  // Hands the record the diagonal of the covariance band once the whole
  // report is read; bytes is the size of the report. A report announcing
  // more unknowns than it has bytes is refused (Exception::parser).
  void finish(std::size_t bytes);

  void close_table();
  void trim_white_spaces();

  void table_coordinates_summary();
  void table_observations_summary();
  void table_project_equations();
  void table_sum_of_squares();
  void table_standard_deviation();
  void table_standard_deviation_2();
  void table_fixed_points();
  void table_adjusted_coordinates();
  void table_adjusted_heights();
  void table_adjusted_orientations();
  void table_adjusted_observations();
  void table_residuals();

  // The value into the field when the current row and cell are the given
  // ones.
  template <class Field, class Value>
  void set(int r, int c, Field& field, const Value& value) {
    if (row_ == r && cell_ == c) field = value;
  }

 private:
  using Data = LocalNetworkAdjustmentResultsData;
  using TableReader = void (HtmlParser::*)();
  struct Table {
    const char* id;
    TableReader reader;
  };
  static constexpr int table_count = 12;
  static const Table tables_[table_count];

  void end_of_cell();
  int index_value() const;
  double real_value() const;
  // An angle of the report in gons: a number, or a degree text in a report
  // in degrees.
  double angle_value() const;
  void store_variance(double stdev);
  Data::Point* last(std::vector<Data::Point>& points);

  LocalNetworkAdjustmentResults* results_;  // not owned
  bool description_ = false;
  bool table_[table_count] = {};
  bool xy_columns_ = false;
  bool point_row_ = false;
  int row_ = 0;
  int cell_ = 0;
  int unknowns_ = 0;
  int coordinate_ = 0;  // 'x', 'y' or 'z' of the current row, 0 for none
  std::string row_id_;
  std::string text_;
  bool cell_has_text_ = false;
  std::string station_, previous_target_, last_target_;
  int angle_unit_ = 400;
  double deviation_scale_ = 1.0;
  // The covariance band is a diagonal whose dimension the report announces
  // before its rows: kept apart until the whole report is read.
  int cov_dim_ = 0;
  bool cov_announced_ = false;
  std::vector<double> variances_;  // from row 1
};

}  // namespace ZEF_kelo
