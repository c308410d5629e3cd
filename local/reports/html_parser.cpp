/*
 * Turns an XHTML adjustment report back into a results record. read_html replaces two extra
 * entities in the text, then feeds it to the start, end and character callbacks. These track the
 * table flags, the row id, and the row and cell numbers, and they gather each cell's text. When a
 * cell ends, its text goes to the reader of the flagged table, which fills the record by cell
 * position. The unknown counter, the station and targets, and the variances carry over from row to
 * row. finish runs last and builds the covariance diagonal that the project equations announced.
 */
#include "local/reports/html_parser.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <map>
#include <string>

#include "local/observation_kinds.h"
#include "local/reports/results_texts.h"
#include "numerics/core/text_scan.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"
#include "numerics/text/utf8.h"

namespace ZEF_kelo {

namespace {

std::string trimmed(const std::string& text) {
  auto begin = text.begin(), end = text.end();
  TrimWhiteSpaces(begin, end);
  return std::string(begin, end);
}

// Every text of every language of the catalogue with the name of its message.
struct CatalogueText {
  const char* message;
  const char* text;
};

// Built by the message macros: the English entries first, then each translation, every entry
// pairing the message identifier as text with its text.
constexpr CatalogueText catalogue_texts[] = {
#define KELO_MESSAGE(identifier, english) {#identifier, english},
#include "local/messages/kelo_language_en.inc"
#undef KELO_MESSAGE
#define KELO_TRANSLATION(identifier, text) {#identifier, text},
#include "local/messages/kelo_language_ca.inc"
#include "local/messages/kelo_language_cs.inc"
#include "local/messages/kelo_language_es.inc"
#include "local/messages/kelo_language_fi.inc"
#include "local/messages/kelo_language_fr.inc"
#include "local/messages/kelo_language_hu.inc"
#include "local/messages/kelo_language_nl.inc"
#include "local/messages/kelo_language_ru.inc"
#include "local/messages/kelo_language_uk.inc"
#include "local/messages/kelo_language_zh.inc"
#undef KELO_TRANSLATION
};

// The observation labels of the report in all languages, trimmed, with
// their kind. No label names two kinds in any two languages (a test checks
// it).
const std::map<std::string, const local::KindNames*>& observation_kinds() {
  // Built once, on first use, from every pairing of a catalogue text with a kind row whose label
  // message has the same identifier. emplace keeps the first kind stored under a label, so a label
  // that several languages share is stored once.
  static const std::map<std::string, const local::KindNames*> kinds = [] {
    std::map<std::string, const local::KindNames*> m;
    for (const CatalogueText& t : catalogue_texts)
      for (const local::KindNames& k : local::ObservationKindTable::rows)
        if (std::strcmp(t.message, k.label_message) == 0) m.emplace(trimmed(t.text), &k);
    return m;
  }();
  return kinds;
}

}  // namespace

// The order of this table also decides which reader end_of_cell calls when more than one flag is
// set.
const HtmlParser::Table HtmlParser::tables_[] = {
    {"coordinates_summary", &HtmlParser::table_coordinates_summary},
    {"observations_summary", &HtmlParser::table_observations_summary},
    {"project_equations", &HtmlParser::table_project_equations},
    {"sum_of_squares", &HtmlParser::table_sum_of_squares},
    {"standard_deviation", &HtmlParser::table_standard_deviation},
    {"standard_deviation_2", &HtmlParser::table_standard_deviation_2},
    {"fixed_points", &HtmlParser::table_fixed_points},
    {"adjusted_coordinates", &HtmlParser::table_adjusted_coordinates},
    {"adjusted_heights", &HtmlParser::table_adjusted_heights},
    {"adjusted_orientations", &HtmlParser::table_adjusted_orientations},
    {"adjusted_observations", &HtmlParser::table_adjusted_observations},
    {"residuals", &HtmlParser::table_residuals},
};

// The readers only append to the orientations, index and observation lists, so these start empty
// here.
HtmlParser::HtmlParser(LocalNetworkAdjustmentResults* results) : results_(results) {
  results_->init();
  results_->orientations.clear();
  results_->cov = CovMat<>();
  results_->original_index.clear();
  results_->obslist.clear();
  close_table();
}

// No flag stays set after a table ends, so cells outside any table reach no reader.
void HtmlParser::close_table() {
  for (bool& flag : table_) flag = false;
  xy_columns_ = false;
  row_ = cell_ = 0;
}

void HtmlParser::trim_white_spaces() { text_ = trimmed(text_); }

// Attributes come as name and value pairs that end at a null name; only id is kept. An id of
// description sends character data to the record until its paragraph ends. An id of angles360
// switches angles and their deviations to a report in degrees. A table id sets that table's flag.
// Only td advances the cell count, so a th in a heading row is read with count 0.
int HtmlParser::startElement(const char* name, const char** attributes) {
  std::string id;
  for (const char** a = attributes; a != nullptr && a[0] != nullptr; a += 2)
    if (std::strcmp(a[0], "id") == 0) id = a[1];
  if (id == "description") {
    description_ = true;
  } else if (id == "angles360") {
    angle_unit_ = 360;
    deviation_scale_ = units::arc_seconds_per_cc;
  } else {
    for (int t = 0; t < table_count; ++t)
      if (id == tables_[t].id) {
        table_[t] = true;
        break;
      }
  }
  const std::string element = name;
  if (element == "tr") {
    row_id_ = id;
    ++row_;
    cell_ = 0;
    point_row_ = true;
  } else if (element == "td") {
    ++cell_;
  }
  if (element == "td" || element == "th") {
    text_.clear();
    cell_has_text_ = false;
  }
  return 0;
}

int HtmlParser::endElement(const char* name) {
  const std::string element = name;
  if (element == "td" || element == "th") {
    end_of_cell();
  } else if (element == "p" && description_) {
    description_ = false;
  } else if (element == "table") {
    close_table();
  } else if (element == "tr") {
    cell_ = -1;
  }
  return 0;
}

// Outside the description, pieces add up in text_ and mark the cell as having text, even when they
// are only white space.
int HtmlParser::characterDataHandler(const char* text, int length) {
  if (length <= 0) return 0;
  if (description_) {
    results_->description.append(text, static_cast<std::size_t>(length));
    return 0;
  }
  text_.append(text, static_cast<std::size_t>(length));
  cell_has_text_ = true;
  return 0;
}

// A cell that got no character data reaches no reader. text_ is cleared after the reader runs.
void HtmlParser::end_of_cell() {
  if (!cell_has_text_) return;
  cell_has_text_ = false;
  int t = 0;
  while (t < table_count && !table_[t]) ++t;
  if (t < table_count) {
    const TableReader reader = tables_[t].reader;
    (this->*reader)();
  }
  text_.clear();
}

int HtmlParser::index_value() const {
  int v = 0;
  toIndex(text_, v);
  return v;
}

double HtmlParser::real_value() const {
  double v = 0;
  toDouble(text_, v);
  return v;
}

double HtmlParser::angle_value() const {
  double v = 0;
  if (angle_unit_ == 360)
    deg2gon(text_, v);
  else
    toDouble(text_, v);
  return v;
}

// original_index holds the -1 set by project_equations plus one entry per unknown row, so r - 2 is
// the current row counted from 0. After the first coordinate row, r is 2 and the variance goes to
// slot 0. Rows read before the announcement or beyond its dimension are dropped. Slots of rows
// without a deviation stay 0.
void HtmlParser::store_variance(double stdev) {
  const std::size_t r = results_->original_index.size();
  if (!cov_announced_ || r < 2 || r - 1 > static_cast<std::size_t>(cov_dim_)) return;
  if (variances_.size() < r - 1) variances_.resize(r - 1, 0.0);
  variances_[r - 2] = stdev * stdev;
}

LocalNetworkAdjustmentResultsData::Point* HtmlParser::last(std::vector<Data::Point>& points) {
  return points.empty() ? nullptr : &points.back();
}

// A report without project equations leaves cov as it is. A dimension larger than the report's
// byte count never sizes the matrix. Only the diagonal is filled, one variance per unknown row in
// report order.
void HtmlParser::finish(std::size_t bytes) {
  if (!cov_announced_) return;
  if (static_cast<std::size_t>(cov_dim_) > bytes)
    throw Exception::parser(ResultsText::bad_cov_dim, 0, 0);
  CovMat<>& cov = results_->cov;
  cov.reset(cov_dim_, 0);
  cov.set_zero();
  for (std::size_t k = 0; k < variances_.size(); ++k)
    cov(static_cast<int>(k) + 1, static_cast<int>(k) + 1) = variances_[k];
}

void HtmlParser::table_coordinates_summary() {
  if (cell_ <= 0) return;
  trim_white_spaces();
  Data::CoordinatesSummary& s = results_->coordinates_summary;
  // Rows 2 to 4 hold the adjusted, constrained and fixed counts, and cells 2, 3 and 4 hold xyz, xy
  // and z. Other rows return before counts is indexed.
  Data::CoordinateCounts* counts[] = {nullptr, nullptr, &s.adjusted, &s.constrained, &s.fixed};
  if (row_ < 2 || row_ > 4) return;
  Data::CoordinateCounts& c = *counts[row_];
  const int v = index_value();
  set(row_, 2, c.xyz, v);
  set(row_, 3, c.xy, v);
  set(row_, 4, c.z, v);
}

void HtmlParser::table_observations_summary() {
  if (cell_ != 2) return;
  trim_white_spaces();
  Data::ObservationsSummary& s = results_->observations_summary;
  const struct {
    const char* id;
    int Data::ObservationsSummary::*field;
  } rows[] = {
      {"count_dist", &Data::ObservationsSummary::distances},
      {"count_dir", &Data::ObservationsSummary::directions},
      {"count_ang", &Data::ObservationsSummary::angles},
      {"count_coord", &Data::ObservationsSummary::xyz_coords},
      {"count_level", &Data::ObservationsSummary::h_diffs},
      {"count_zang", &Data::ObservationsSummary::z_angles},
      {"count_sdist", &Data::ObservationsSummary::s_dists},
      {"count_vect", &Data::ObservationsSummary::vectors},
  };
  // The row id, not the row's position, picks the field: a row with id count_dist fills distances.
  for (const auto& r : rows)
    if (row_id_ == r.id) s.*r.field = index_value();
}

void HtmlParser::table_project_equations() {
  if (cell_ <= 0) return;
  trim_white_spaces();
  Data::ProjectEquations& e = results_->project_equations;
  if (row_ == 1) e.connected_network = row_id_ == "connected_network";
  const int v = index_value();
  set(1, 2, e.equations, v);
  set(1, 4, e.unknowns, v);
  set(2, 2, e.degrees_of_freedom, v);
  set(2, 4, e.defect, v);
  // The unknowns count also announces the covariance band. Variances restart, original_index gets
  // a -1 placeholder so that real rows start at 1, and any observations read before are dropped.
  if (row_ == 1 && cell_ == 4) {
    cov_dim_ = v;
    cov_announced_ = true;
    variances_.clear();
    results_->original_index.assign(1, -1);
    results_->obslist.clear();
  }
}

void HtmlParser::table_sum_of_squares() {
  if (cell_ <= 0) return;
  trim_white_spaces();
  const double v = real_value();
  set(1, 2, results_->standard_deviation.apriori, v);
  set(2, 2, results_->standard_deviation.aposteriori, v);
  set(2, 4, results_->project_equations.sum_of_squares, v);
}

void HtmlParser::table_standard_deviation() {
  if (cell_ <= 0) return;
  trim_white_spaces();
  Data::StandardDeviation& s = results_->standard_deviation;
  // The probability is printed as a percentage, so 95 becomes 0.95.
  if (row_ == 2) s.using_aposteriori = row_id_ == "a_posteriori";
  set(3, 2, s.probability, real_value() / 100);
}

void HtmlParser::table_standard_deviation_2() {
  if (cell_ <= 0) return;
  trim_white_spaces();
  Data::StandardDeviation& s = results_->standard_deviation;
  if (row_ == 2) s.passed = row_id_ == "test_m0_passed";
  const double v = real_value();
  set(1, 3, s.ratio, v);
  set(2, 3, s.lower, v);
  set(2, 5, s.upper, v);
  if (row_id_ == "confidence_scale" && cell_ == 3) s.confidence_scale = v;
}

void HtmlParser::table_fixed_points() {
  trim_white_spaces();
  // Trimming comes first so that the heading check sees clean text. A th reading x, which still
  // has count 0, marks the table as having x and y columns. Without those columns the height sits
  // in cell 2, and with them in cell 4.
  if (cell_ == 0) {
    if (text_ == "x") xy_columns_ = true;
    return;
  }
  std::vector<Data::Point>& fixed = results_->fixed;
  if (cell_ == 1) {
    Data::Point p;
    p.clear();
    p.id = text_;
    fixed.push_back(p);
    return;
  }
  Data::Point* p = last(fixed);
  if (p == nullptr || text_.empty()) return;
  const double v = real_value();
  if (xy_columns_ && cell_ == 2) {
    p->x = v;
    p->hxy = true;
  } else if (xy_columns_ && cell_ == 3) {
    p->y = v;
    p->hxy = true;
  } else if (cell_ == (xy_columns_ ? 4 : 2)) {
    p->z = v;
    p->hz = true;
  }
}

void HtmlParser::table_adjusted_coordinates() {
  if (cell_ <= 0) return;
  trim_white_spaces();
  if (cell_ == 1) {
    point_row_ = false;
    results_->original_index.push_back(index_value());
    return;
  }
  // A row whose first cell brought no text keeps point_row_ set, and its text cell names a new
  // point in both lists. A row with an index is a coordinate row of the last point.
  if (point_row_) {
    Data::Point p;
    p.clear();
    p.id = text_;
    results_->approximate.push_back(p);
    results_->adjusted.push_back(p);
    return;
  }
  Data::Point* a = last(results_->approximate);
  Data::Point* j = last(results_->adjusted);
  if (a == nullptr || j == nullptr) return;
  // Each coordinate takes the next unknown number, counted from 1 across all points. Only x marks
  // the point as planar.
  if (cell_ == 2) {
    const char c = text_.size() == 1 ? text_[0] : 0;
    if (c == 'x' || c == 'X') {
      a->hxy = j->hxy = true;
      j->indx = ++unknowns_;
      coordinate_ = 'x';
    } else if (c == 'y' || c == 'Y') {
      j->indy = ++unknowns_;
      coordinate_ = 'y';
    } else if (c == 'z' || c == 'Z') {
      a->hz = j->hz = true;
      j->indz = ++unknowns_;
      coordinate_ = 'z';
    }
    return;
  }
  if (cell_ == 3) {
    // Both lists carry the constrained mark, as in the results document.
    if (text_ == "*" && coordinate_ == 'z') a->cz = j->cz = true;
    if (text_ == "*" && (coordinate_ == 'x' || coordinate_ == 'y')) a->cxy = j->cxy = true;
    return;
  }
  const double v = real_value();
  const auto store = [this, v](Data::Point* p) {
    if (coordinate_ == 'x') p->x = v;
    if (coordinate_ == 'y') p->y = v;
    if (coordinate_ == 'z') p->z = v;
  };
  // Cell 5 is not read.
  if (cell_ == 4) store(a);
  if (cell_ == 6) store(j);
  if (cell_ == 7) store_variance(v);
}

void HtmlParser::table_adjusted_heights() {
  if (cell_ <= 0) return;
  trim_white_spaces();
  // One row per height. Its index also becomes indz, but on the adjusted copy only, since the
  // approximate copy is pushed first.
  if (cell_ == 1) {
    const int v = index_value();
    results_->original_index.push_back(v);
    Data::Point p;
    p.clear();
    p.hz = true;
    results_->approximate.push_back(p);
    p.indz = v;
    results_->adjusted.push_back(p);
    return;
  }
  Data::Point* a = last(results_->approximate);
  Data::Point* j = last(results_->adjusted);
  if (a == nullptr || j == nullptr) return;
  if (cell_ == 2) a->id = j->id = text_;
  if (cell_ == 3 && text_ == "*") a->cz = j->cz = true;
  if (cell_ == 4) a->z = real_value();
  if (cell_ == 6) j->z = real_value();
  if (cell_ == 7) store_variance(real_value());
}

void HtmlParser::table_adjusted_orientations() {
  if (cell_ <= 0) return;
  trim_white_spaces();
  std::vector<Data::Orientation>& list = results_->orientations;
  if (cell_ == 1) {
    results_->original_index.push_back(index_value());
    Data::Orientation o;
    // Orientations continue the same counter after the coordinates.
    o.index = ++unknowns_;
    list.push_back(o);
    return;
  }
  if (list.empty()) return;
  Data::Orientation& o = list.back();
  if (cell_ == 2) o.id = text_;
  if (cell_ == 3) o.approx = angle_value();
  if (cell_ == 5) o.adj = angle_value();
  // In a degree report the printed deviation is divided by the scale that angles360 set; otherwise
  // the scale is 1.
  if (cell_ == 6) store_variance(real_value() / deviation_scale_);
}

void HtmlParser::table_adjusted_observations() {
  // Cell 1 is never read. A station cell that is blank after trimming keeps the previous row's
  // station.
  if (cell_ <= 1) return;
  trim_white_spaces();
  std::vector<Data::Observation>& list = results_->obslist;
  if (cell_ == 2) {
    if (!text_.empty()) station_ = text_;
    return;
  }
  if (cell_ == 3) {
    if (!text_.empty()) {
      // Each new target moves the last one back. After targets A and then B, an angle row gets A
      // as left and B as right.
      previous_target_ = last_target_;
      last_target_ = text_;
    }
    return;
  }
  if (cell_ == 4) {
    if (text_.empty()) return;
    // An unknown label is printed and then stops the read with a parser exception.
    const auto& kinds = observation_kinds();
    const auto found = kinds.find(text_);
    if (found == kinds.end()) {
      const std::string message = std::string(ResultsText::unknown_observation_type) + '"' +
                                  Utf8::excerpt(text_) + "\" in ";
      std::cout << message << '\n';
      error(message);  // records the line
      throw Exception::parser(message, errorLine, 0);
    }
    Data::Observation o;
    o.clear();
    const local::KindNames& kind = *found->second;
    o.xml_tag = kind.result;
    o.from = station_;
    if (kind.points == local::KindPoints::from_left_right) {
      o.left = previous_target_;
      o.right = last_target_;
    } else if (kind.points == local::KindPoints::from_to) {
      // An observed coordinate has no target: its target cell is blank.
      o.to = last_target_;
    }
    list.push_back(o);
    return;
  }
  if (list.empty() || cell_ > 7) return;
  Data::Observation& o = list.back();
  // A standard deviation is a number also in a report in degrees.
  const double v =
      local::angular_result_element(o.xml_tag) && cell_ != 7 ? angle_value() : real_value();
  if (cell_ == 5) o.obs = v;
  if (cell_ == 6) o.adj = v;
  if (cell_ == 7) o.stdev = v;
}

void HtmlParser::table_residuals() {
  if (cell_ <= 0) return;
  // Cell 1 is the observation's number, counted from 1 in obslist order. It is kept in unknowns_
  // for the rest of the row and read before trimming. A number outside the list leaves the row
  // unread.
  if (cell_ == 1) {
    unknowns_ = index_value();
    return;
  }
  trim_white_spaces();
  std::vector<Data::Observation>& list = results_->obslist;
  if (unknowns_ < 1 || static_cast<std::size_t>(unknowns_) > list.size()) return;
  Data::Observation& o = list[static_cast<std::size_t>(unknowns_) - 1];
  if (cell_ == 5) o.f = real_value();
  if (cell_ == 8) o.std_residual = real_value();
  if (cell_ == 10) o.err_obs = text_;
  if (cell_ == 11) o.err_adj = text_;
}

namespace {

// The two entities that the report uses beyond those of XML become, in
// place, the characters they stand for. Only an ampersand is looked at (the
// reader's inputs are whole reports, so a comparison at every character cost
// more than the parse).
void replace_report_entities(std::string& text) {
  // The text is rewritten in place. to never passes from, since each entity is longer than its
  // character. A text without an ampersand returns at once.
  std::size_t to = text.find('&');
  if (to == std::string::npos) return;
  // Trace of "a&nbsp;b": a space is written at 1, from moves to 7, the b moves to 2, and the text
  // is cut to length 3.
  for (std::size_t from = to; from < text.size();) {
    // At an ampersand.
    if (text.compare(from, 6, "&nbsp;") == 0) {
      text[to++] = ' ';
      from += 6;
    } else if (text.compare(from, 7, "&minus;") == 0) {
      text[to++] = '-';
      from += 7;
    } else {
      text[to++] = text[from++];
    }
    // Up to the next ampersand the text moves unchanged.
    const std::size_t next = std::min(text.find('&', from), text.size());
    // memmove is used because the source and the destination can overlap.
    std::memmove(&text[to], text.data() + from, next - from);
    to += next - from;
    from = next;
  }
  text.resize(to);
}

}  // namespace

// Pieces end at the character with code 0.
void LocalNetworkAdjustmentResults::read_html(std::istream& in) {
  HtmlParser parser(this);
  std::size_t bytes = 0;
  std::string text;
  // bytes counts each piece before its entities are replaced; finish checks the announced
  // dimension against this count.
  while (std::getline(in, text, '\0')) {
    bytes += text.size();
    replace_report_entities(text);
    for (std::size_t done = 0; done < text.size();) {
      // xml_parse takes an int length, so a piece is passed in slices of at most 2^30 bytes.
      const std::size_t n = std::min<std::size_t>(text.size() - done, 1u << 30);
      parser.xml_parse(text.data() + done, static_cast<int>(n), 0);
      done += n;
    }
  }
  // An empty call with 1 as its last argument follows all the pieces; only after it are the
  // covariances built.
  parser.xml_parse("", 0, 1);
  parser.finish(bytes);
}

}  // namespace ZEF_kelo
