/*
 * Implements the results XML reader as a state machine. Each start tag is looked up by (state,
 * element) in the cell table, and its handler is pushed with the state to restore after it. The
 * handler then runs with true. Each end tag pops that entry, runs the handler with false and sets
 * the after state. Handlers store the character data gathered between tags into the borrowed
 * record. A point, orientation, observation or covariance band is built in parser fields and
 * handed over at its closing tag. Observation elements of every kind match one shared cell instead
 * of the table.
 */
#include "local/reports/local_network_adjustment_results_parser.h"

#include <climits>
#include <cstring>
#include <locale>
#include <sstream>
#include <type_traits>

#include "local/observation_kinds.h"
#include "local/reports/results_texts.h"
#include "numerics/core/band_size.h"
#include "numerics/core/text_scan.h"
#include "numerics/text/utf8.h"
#include "numerics/text/xml_namespaces.h"

namespace ZEF_kelo {

namespace {

// States that the end checks of orientations and observations look at.
constexpr int orientation_complete = 114;  // adj read
// The three states in which an observation may close: after f, after std-residual and after
// err-adj, matching the after values in the table.
constexpr int observation_after_f = 146;
constexpr int observation_after_std_residual = 148;
constexpr int observation_after_err_adj = 152;

// A number whose syntax was refused is still read as far as a stream reads
// it and stored: the document fails anyway once the chunk ends.
template <typename T>
T stream_read(const std::string& text) {
  std::istringstream in(text);
  // The classic locale keeps the decimal point a dot whatever the global locale is; if nothing can
  // be read the result is 0.
  in.imbue(std::locale::classic());
  T value{};
  in >> value;
  return value;
}

}  // namespace

using Parser = LocalNetworkAdjustmentResults::Parser;
using Data = LocalNetworkAdjustmentResultsData;

namespace {

using Counts = Data::CoordinateCounts;
using ObsSummary = Data::ObservationsSummary;
using Equations = Data::ProjectEquations;
using StdDev = Data::StandardDeviation;
using Obs = Data::Observation;
// Member pointers to the record's summaries, passed as template arguments so that value and
// empty_flag can reach any field of any summary.
constexpr auto obs_summary = &Data::observations_summary;
constexpr auto equations = &Data::project_equations;
constexpr auto std_dev = &Data::standard_deviation;

}  // namespace

// The accepted document: (state, element) -> handler, state inside, state
// after. A state is a position in the writer's order of elements.
const Parser::Cell Parser::cells[] = {
    {1, "kelo-local-adjustment", &Parser::kelo_local_adjustment, 24, 153},
    {24, "description", &Parser::description, 16, 17},
    {24, "error", &Parser::error_xml, 18, 19},
    {18, "description", &Parser::error_xml_description, unchanged, 18},
    {18, "lineNumber", &Parser::error_xml_line_number, unchanged, 18},
    {17, "network-general-parameters", &Parser::network_general_parameters, unchanged, 23},
    {23, "network-processing-summary", &Parser::container, 25, 26},

    {25, "coordinates-summary", &Parser::container, 2, 3},
    {2, "coordinates-summary-adjusted", &Parser::coordinates_summary_group<1>, 4, 5},
    {5, "coordinates-summary-constrained", &Parser::coordinates_summary_group<2>, 6, 7},
    {7, "coordinates-summary-fixed", &Parser::coordinates_summary_group<3>, 8, 9},
    {4, "count-xyz", &Parser::count<&Counts::xyz>, 10, 11},
    {6, "count-xyz", &Parser::count<&Counts::xyz>, 10, 11},
    {8, "count-xyz", &Parser::count<&Counts::xyz>, 10, 11},
    {11, "count-xy", &Parser::count<&Counts::xy>, 12, 13},
    {13, "count-z", &Parser::count<&Counts::z>, 14, 15},

    {3, "observations-summary", &Parser::container, 27, 28},
    {27, "distances", &Parser::value<obs_summary, &ObsSummary::distances>, 29, 30},
    {30, "directions", &Parser::value<obs_summary, &ObsSummary::directions>, 31, 32},
    {32, "angles", &Parser::value<obs_summary, &ObsSummary::angles>, 33, 34},
    {34, "xyz-coords", &Parser::value<obs_summary, &ObsSummary::xyz_coords>, 35, 36},
    {36, "h-diffs", &Parser::value<obs_summary, &ObsSummary::h_diffs>, 37, 38},
    {38, "z-angles", &Parser::value<obs_summary, &ObsSummary::z_angles>, 39, 40},
    {40, "s-dists", &Parser::value<obs_summary, &ObsSummary::s_dists>, 41, 42},
    {42, "vectors", &Parser::value<obs_summary, &ObsSummary::vectors>, 43, 44},
    {44, "azimuths", &Parser::value<obs_summary, &ObsSummary::azimuths>, 45, 46},

    {28, "project-equations", &Parser::container, 47, 48},
    {47, "equations", &Parser::value<equations, &Equations::equations>, 49, 50},
    {50, "unknowns", &Parser::value<equations, &Equations::unknowns>, 51, 52},
    {52, "degrees-of-freedom", &Parser::value<equations, &Equations::degrees_of_freedom>, 53, 54},
    {54, "defect", &Parser::value<equations, &Equations::defect>, 55, 56},
    {56, "sum-of-squares", &Parser::value<equations, &Equations::sum_of_squares>, 57, 58},
    {58, "connected-network", &Parser::empty_flag<equations, &Equations::connected_network, true>,
     59, 60},
    {58, "disconnected-network",
     &Parser::empty_flag<equations, &Equations::connected_network, false>, 61, 62},

    {48, "standard-deviation", &Parser::container, 63, 64},
    {63, "apriori", &Parser::value<std_dev, &StdDev::apriori>, 65, 66},
    {66, "aposteriori", &Parser::value<std_dev, &StdDev::aposteriori>, 67, 68},
    {68, "used", &Parser::used, 69, 70},
    {70, "probability", &Parser::value<std_dev, &StdDev::probability>, 71, 72},
    {72, "ratio", &Parser::value<std_dev, &StdDev::ratio>, 73, 74},
    {74, "lower", &Parser::value<std_dev, &StdDev::lower>, 75, 76},
    {76, "upper", &Parser::value<std_dev, &StdDev::upper>, 77, 78},
    {78, "passed", &Parser::empty_flag<std_dev, &StdDev::passed, true>, 79, 80},
    {78, "failed", &Parser::empty_flag<std_dev, &StdDev::passed, false>, 81, 80},
    {80, "confidence-scale", &Parser::value<std_dev, &StdDev::confidence_scale>, 83, 84},

    {26, "coordinates", &Parser::container, 85, 86},
    {85, "fixed", &Parser::point_list<&Data::fixed>, 87, 88},
    {88, "approximate", &Parser::point_list<&Data::approximate>, 89, 90},
    {90, "adjusted", &Parser::point_list<&Data::adjusted>, 91, 92},
    {87, "point", &Parser::point, 93, 94},
    {89, "point", &Parser::point, 93, 94},
    {91, "point", &Parser::point, 93, 94},
    {94, "point", &Parser::point, 93, 94},
    // Points and orientations share the identifier and its following state 96.
    {93, "id", &Parser::id, 95, 96},
    {96, "x", &Parser::point_coordinate<0>, 99, 100},
    {96, "X", &Parser::point_coordinate<0>, 99, 100},
    {100, "y", &Parser::point_coordinate<1>, 101, 102},
    {100, "Y", &Parser::point_coordinate<1>, 101, 102},
    {96, "z", &Parser::point_coordinate<2>, 103, 104},
    {96, "Z", &Parser::point_coordinate<2>, 103, 104},
    {102, "z", &Parser::point_coordinate<2>, 103, 104},
    {102, "Z", &Parser::point_coordinate<2>, 103, 104},
    {92, "orientation-shifts", &Parser::container, 105, 106},
    {105, "orientation", &Parser::orientation, 107, 108},
    {108, "orientation", &Parser::orientation, 107, 108},
    {107, "id", &Parser::id, 95, 96},
    {96, "approx", &Parser::ors_approx, 111, 112},
    {112, "adj", &Parser::ors_adj, 113, orientation_complete},
    {106, "cov-mat", &Parser::cov_mat, 115, 116},
    {115, "dim", &Parser::dim, 117, 118},
    {118, "band", &Parser::band, 119, 122},
    {122, "flt", &Parser::flt, 121, 122},
    {116, "original-index", &Parser::original_index, 109, 110},
    {109, "ind", &Parser::ind, 131, 132},
    {132, "ind", &Parser::ind, 131, 132},

    {86, "observations", &Parser::observations, 123, 124},
    {125, "from", &Parser::observation_value<&Obs::from>, 127, 128},
    {125, "id", &Parser::observation_value<&Obs::from>, 97, 98},
    {128, "to", &Parser::observation_value<&Obs::to>, 129, 130},
    {128, "left", &Parser::observation_value<&Obs::left>, 133, 134},
    {134, "right", &Parser::observation_value<&Obs::right>, 135, 130},
    {98, "obs", &Parser::observation_value<&Obs::obs>, 137, 138},
    {130, "obs", &Parser::observation_value<&Obs::obs>, 137, 138},
    {138, "adj", &Parser::observation_value<&Obs::adj>, 139, 140},
    {140, "stdev", &Parser::observation_value<&Obs::stdev>, 141, 142},
    {142, "qrr", &Parser::observation_value<&Obs::qrr>, 143, 144},
    {144, "f", &Parser::observation_value<&Obs::f>, 145, observation_after_f},
    {146, "std-residual", &Parser::observation_value<&Obs::std_residual>, 147,
     observation_after_std_residual},
    {148, "err-obs", &Parser::observation_value<&Obs::err_obs>, 149, 150},
    {150, "err-adj", &Parser::observation_value<&Obs::err_adj>, 151, observation_after_err_adj},
    {0, nullptr, nullptr, 0, 0},
};

// Observations sit in state 123, and every observation kind enters state 125. There, from leads to
// to or to left and right, while a coordinate observation names its point with id and goes
// straight to obs. Closing returns to 123 so that the next observation can follow.
const Parser::Cell Parser::observation_cell = {123, "", &Parser::observation, 125, 123};

// State 1 accepts only the root element.
Parser::Parser(LocalNetworkAdjustmentResults* results) : results_(results) { state = 1; }

int Parser::characterDataHandler(const char* text, int length) {
  // The text of one element may arrive in several calls, so it is appended; every tag clears it.
  data_.append(text, static_cast<std::size_t>(length));
  return 0;
}

int Parser::startElement(const char* name, const char** attributes) {
  // Text since the previous tag is mixed content around child elements; it must be white space
  // only and is dropped here.
  check_and_clear_data();
  // attributes_ is valid only during this call, so it is reset before returning.
  attributes_ = attributes;
  element_ = name;

  const Cell* found = nullptr;
  // An observation name, recognised by kind_of_result_element, can open only in the observation
  // cell's state. Any other name is searched in the table, where one name may have several cells
  // for different states.
  bool known = local::kind_of_result_element(element_) != nullptr;
  if (known) {
    if (observation_cell.state == state) found = &observation_cell;
  } else {
    for (const Cell* c = cells; c->element != nullptr; ++c) {
      if (element_ != c->element) continue;
      // known marks a name that exists somewhere in the table, so a known name in the wrong state
      // gets the illegal-context error rather than unknown_tag.
      known = true;
      if (c->state == state) {
        found = c;
        break;
      }
    }
  }
  if (!known) error(ResultsText::unknown_tag);  // state 0 now: no cell matches
  // A refused start pushes nothing. Once an error has occurred, the end tags that follow therefore
  // pop the entries of enclosing elements.
  if (found == nullptr) {
    unknown(true);
  } else {
    // The entry is pushed and the inside state is set before the handler runs, so the start half
    // of a handler already sees the state of its content.
    open_.push_back({found->handler, found->after});
    set_state(found->inside);
    (this->*found->handler)(true);
  }
  attributes_ = nullptr;
  return 0;
}

int Parser::endElement(const char* /*name*/) {
  // With an empty stack, for example an end tag after a refused start, unknown runs, which does
  // nothing at an end tag, and the state is kept.
  Open top{&Parser::unknown, unchanged};
  if (!open_.empty()) {
    top = open_.back();
    open_.pop_back();
  }
  (this->*top.handler)(false);
  // The after state is set only after the handler, so the end checks in orientation and
  // observation see the state left by the element's last child.
  set_state(top.after);
  // Clearing here means text after this end tag is checked on its own at the next start tag.
  data_.clear();
  return 0;
}

void Parser::check_and_clear_data() {
  for (const char c : data_) {
    if (!is_white_space(c)) {
      error(ResultsText::bad_data);
      break;
    }
  }
  data_.clear();
}

int Parser::get_int() {
  int value = 0;
  // On a syntax error the error is recorded but a value is still returned; if toInteger refuses
  // text such as "12a", the stream reads 12.
  if (!toInteger(data_, value)) {
    error(ResultsText::integer_syntax);
    value = stream_read<int>(data_);
  }
  return value;
}

double Parser::get_float() {
  double value = 0;
  if (!toDouble(data_, value)) {
    error(ResultsText::float_syntax);
    value = stream_read<double>(data_);
  }
  return value;
}

std::string Parser::get_string() const {
  // Unlike get_int and get_float, nothing here is reported; inner blanks stay and only the ends
  // are trimmed.
  auto begin = data_.begin(), end = data_.end();
  TrimWhiteSpaces(begin, end);
  return std::string(begin, end);
}

void Parser::unknown(bool start) {
  // Only the start of a refused element is reported; its end and an end tag on an empty stack stay
  // silent.
  if (start) error(std::string(ResultsText::illegal_context) + Utf8::excerpt(element_) + ">");
}

// Grouping elements need no action; the states in the table alone order their children.
void Parser::container(bool /*start*/) {}

void Parser::kelo_local_adjustment(bool start) {
  if (!start) return;
  // Attributes come as name/value pairs ended by a null name; only xmlns with the results
  // namespace is allowed, and the first bad attribute ends the check.
  for (const char** a = attributes_; a != nullptr && *a != nullptr; a += 2) {
    if (std::strcmp(a[0], "xmlns") != 0) {
      error(ResultsText::unknown_attribute);
      return;
    }
    if (std::strcmp(a[1], XMLNS_KELO_LOCAL_ADJUSTMENT) != 0) {
      error(std::string(ResultsText::bad_namespace) + "\"" + Utf8::excerpt(a[1]) + "\"");
      return;
    }
  }
}

void Parser::description(bool start) {
  // The text is stored exactly as read, surrounding white space included.
  if (!start) results_->description = data_;
}

void Parser::error_xml(bool start) {
  if (!start) return;
  local::XMLerror& e = results_->xmlerror;
  e.clear();
  // Each category attribute calls setCategory again; any other attribute stops the loop. An absent
  // or empty category is reported afterwards.
  for (const char** a = attributes_; a != nullptr && *a != nullptr; a += 2) {
    if (std::strcmp(a[0], "category") != 0) {
      error(ResultsText::bad_error_attribute);
      break;
    }
    e.setCategory(a[1]);
  }
  if (e.getCategory().empty()) error(ResultsText::missing_category);
}

void Parser::error_xml_description(bool start) {
  if (!start) results_->xmlerror.setDescription(data_);
}

void Parser::error_xml_line_number(bool start) {
  if (!start) results_->xmlerror.setLineNumber(get_int());
}

void Parser::network_general_parameters(bool start) {
  if (!start) return;
  using Texts = Data::NetworkGeneralParameters;
  static const struct {
    const char* name;
    std::string Texts::*text;
  } names[] = {
      {"kelo-local-version", &Texts::version},
      {"kelo-local-algorithm", &Texts::algorithm},
      {"kelo-local-compiler", &Texts::compiler},
      {"axes-xy", &Texts::axes_xy},
      {"angles", &Texts::angles},
      {"epoch", &Texts::epoch},
      {"latitude", &Texts::latitude},
      {"ellipsoid", &Texts::ellipsoid},
  };
  // Each attribute must name one of the eight texts, and a repeated name overwrites the earlier
  // value; the first unknown name stops the loop, leaving later attributes unread.
  for (const char** a = attributes_; a != nullptr && *a != nullptr; a += 2) {
    bool stored = false;
    for (const auto& n : names) {
      if (std::strcmp(a[0], n.name) == 0) {
        results_->network_general_parameters.*n.text = a[1];
        stored = true;
        break;
      }
    }
    if (!stored) {
      error(ResultsText::unknown_attribute);
      return;
    }
  }
}

template <int mode>
void Parser::coordinates_summary_group(bool start) {
  if (!start) return;
  Data::CoordinatesSummary& s = results_->coordinates_summary;
  // Modes 1, 2 and 3 select the adjusted, constrained and fixed counts; any other mode falls
  // through to fixed.
  counts_ = mode == 1 ? &s.adjusted : mode == 2 ? &s.constrained : &s.fixed;
}

template <auto field>
void Parser::count(bool start) {
  if (start) return;
  const int value = get_int();
  // counts_ is null only before any summary group has started; a count then is read but not
  // stored.
  if (counts_ != nullptr) counts_->*field = value;
}

template <auto group, auto field>
void Parser::value(bool start) {
  if (start) return;
  // The type of the target picks the reader at compile time: int fields use get_int and every
  // other field uses get_float.
  auto& target = (results_->*group).*field;
  if constexpr (std::is_same_v<std::decay_t<decltype(target)>, int>)
    target = get_int();
  else
    target = get_float();
}

template <auto group, auto field, bool flag>
void Parser::empty_flag(bool start) {
  if (start) return;
  // These elements must be empty; any non-blank content is reported, and the flag is set either
  // way.
  check_and_clear_data();
  (results_->*group).*field = flag;
}

void Parser::used(bool start) {
  if (start) return;
  const std::string word = get_string();
  if (word != "apriori" && word != "aposteriori") error(ResultsText::bad_used);
  // Any word other than aposteriori, including a refused one, leaves the a priori deviation in
  // use.
  results_->standard_deviation.using_aposteriori = word == "aposteriori";
}

template <auto list>
void Parser::point_list(bool start) {
  if (!start) return;
  points_ = &(results_->*list);
  // Unknown numbering restarts only at the adjusted list; fixed and approximate points get no
  // indices.
  in_adjusted_ = list == &Data::adjusted;
  if (in_adjusted_) unknowns_ = 0;
}

void Parser::point(bool start) {
  if (start) {
    point_.clear();
    for (int axis = 0; axis < 3; ++axis) given_[axis] = capital_[axis] = false;
    return;
  }
  // x and y must both be given or both be absent, and must be in capitals together or not at all.
  if (given_[0] != given_[1]) error(ResultsText::point_xy);
  if (capital_[0] != capital_[1]) error(ResultsText::point_XY);
  // id_ holds the last identifier read, shared with orientations.
  point_.id = id_;
  point_.hxy = given_[0] && given_[1];
  point_.hz = given_[2];
  point_.cxy = capital_[0] && capital_[1];
  point_.cz = capital_[2];
  // Example: adjusted point A with x, y and z gets indx 1, indy 2 and indz 3. A following B with z
  // only gets indz 4, and the first orientation then gets index 5.
  if (in_adjusted_) {
    if (point_.hxy) {
      point_.indx = ++unknowns_;
      point_.indy = ++unknowns_;
    }
    if (point_.hz) point_.indz = ++unknowns_;
  }
  if (points_ != nullptr) points_->push_back(point_);
}

void Parser::id(bool start) {
  if (!start) id_ = get_string();
}

// Coordinate 0, 1, 2 (x, y, z) of the point; X, Y and Z mark a constrained
// coordinate.
template <int axis>
void Parser::point_coordinate(bool start) {
  if (start) {
    // capital() looks at the current element name; once a capital has been met for an axis it
    // stays set for the rest of the point.
    capital_[axis] = capital_[axis] || capital();
    return;
  }
  // The axis indexes a table of member pointers, so the three instantiations share one body.
  static constexpr double Data::Point::*coordinate[] = {&Data::Point::x, &Data::Point::y,
                                                        &Data::Point::z};
  point_.*coordinate[axis] = get_float();
  given_[axis] = true;
}

void Parser::orientation(bool start) {
  if (start) {
    orientation_ = Data::Orientation();
    return;
  }
  // The state at the end is the one left by the last child, and it is orientation_complete only
  // after adj. A missing approx or adj is reported, but the orientation is stored anyway.
  if (state != orientation_complete) error(ResultsText::missing_orientation);
  orientation_.id = id_;
  // Orientation indices continue the count of the adjusted coordinate unknowns.
  orientation_.index = ++unknowns_;
  results_->orientations.push_back(orientation_);
}

void Parser::ors_approx(bool start) {
  if (!start) orientation_.approx = get_float();
}

void Parser::ors_adj(bool start) {
  if (!start) orientation_.adj = get_float();
}

void Parser::dim(bool start) {
  if (!start) cov_dim_ = get_int();
}

// The stored size of a band, dim (band + 1) - band (band + 1) / 2, must fit
// the index type of the matrix.
void Parser::band(bool start) {
  if (start) return;
  cov_band_ = get_int();
  cov_ready_ = false;
  cov_values_.clear();
  // band must lie between 0 and dim - 1; a dim of 0 allows only band 0.
  if (cov_dim_ < 0) {
    error(ResultsText::bad_cov_dim);
    return;
  }
  const int widest = cov_dim_ > 0 ? cov_dim_ - 1 : 0;
  if (cov_band_ < 0 || cov_band_ > widest) {
    error(ResultsText::bad_cov_band);
    return;
  }
  // Example: dim 4 and band 1 give 4*2 - 1*2/2 = 7 stored values. An empty result means the size
  // overflows and is reported.
  const auto size = band_storage_size(cov_dim_, cov_band_);
  if (!size) {
    error(ResultsText::cov_too_large);
    return;
  }
  cov_size_ = static_cast<std::size_t>(*size);
  cov_ready_ = true;
}

void Parser::flt(bool start) {
  // Values beyond the band are ignored unread.
  if (start || !cov_ready_ || cov_values_.size() >= cov_size_) return;
  cov_values_.push_back(get_float());
}

void Parser::cov_mat(bool start) {
  if (start) {
    cov_ready_ = false;
    cov_values_.clear();
    return;
  }
  // After a refused dim or band, the record's cov is left as it was.
  if (!cov_ready_) return;
  cov_ready_ = false;
  // Too few values is reported and leaves the record's cov untouched, so only a complete band
  // replaces it.
  if (cov_values_.size() < cov_size_) {
    error(ResultsText::bad_cov_count);
    return;
  }
  CovMat<>& cov = results_->cov;
  // The values are copied in document order into the storage that begins at begin().
  cov.reset(cov_dim_, cov_band_);
  double* element = cov.begin();
  for (const double v : cov_values_) *element++ = v;
  cov_values_.clear();
}

void Parser::original_index(bool start) {
  if (!start) return;
  // The list restarts at each original-index element, so a second one replaces the first instead
  // of adding to it.
  results_->original_index.clear();
  results_->original_index.push_back(-1);
}

void Parser::ind(bool start) {
  if (!start) results_->original_index.push_back(get_int());
}

void Parser::observations(bool start) {
  // Clearing at the start makes a second observations element replace the first list.
  if (start) results_->obslist.clear();
}

void Parser::observation(bool start) {
  if (start) {
    observation_.clear();
    // xml_tag keeps the kind, which residual later uses to choose between cc and millimetres.
    observation_.xml_tag = element_;
    return;
  }
  // An observation closed in any other state is reported but still appended.
  if (state != observation_after_f && state != observation_after_std_residual &&
      state != observation_after_err_adj)
    error(ResultsText::observation_incomplete);
  results_->obslist.push_back(observation_);
}

template <auto field>
void Parser::observation_value(bool start) {
  if (start) return;
  auto& target = observation_.*field;
  // String fields are trimmed through get_string; the numeric fields go through get_float.
  if constexpr (std::is_same_v<std::decay_t<decltype(target)>, std::string>)
    target = get_string();
  else
    target = get_float();
}

}  // namespace ZEF_kelo
