// Feeds arbitrary bytes to the data-document reader, writes every item it
// yields and reads what was written again: it must read back to the same
// item (a text with the one blank more that the reader puts ahead of every
// text). Every failure must come out as one of the library's exceptions: a
// crash, a leak, a hang, any other exception or an item that does not read
// back as it was is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <string>
#include <tuple>

#include "g3/adjustment_results.h"
#include "g3/data_object_adj_input.h"
#include "g3/data_object_g3_adj_results.h"
#include "g3/data_object_g3_model.h"
#include "g3/data_object_list.h"
#include "g3/data_parser.h"
#include "numerics/core/exception.h"

namespace {

using namespace ZEF_kelo;
using Results = g3::AdjustmentResults;

[[noreturn]] void finding(const char* what, const std::string& written) {
  std::fprintf(stderr, "%s; the written document:\n%s\n", what, written.c_str());
  std::abort();
}

// Reads a whole document into `items`; false after an error, with the
// items finished before it kept.
bool read(const std::string& document, DataObject::List& items) {
  try {
    DataParser parser(items.list);
    parser.xml_parse(document.data(), static_cast<int>(document.size()), 1);
    return true;
  } catch (const Exception::base&) {
    return false;
  }
}

// The whole document of one item: the results record writes its own
// envelope, the other items are fragments within one.
std::string document_of(const DataObject::Base& item) {
  if (dynamic_cast<const DataObject::g3_adj_results*>(&item) != nullptr) return item.xml();
  return DataObject::Base::xml_begin() + item.xml() + DataObject::Base::xml_end();
}

auto fields(const Results::Point& p) {
  return std::tie(p.id, p.n_state, p.dn, p.n_ind, p.e_state, p.de, p.e_ind, p.u_state, p.du,
                  p.u_ind, p.cnn, p.cne, p.cnu, p.cee, p.ceu, p.cuu, p.x_given, p.x_correction,
                  p.x_adjusted, p.y_given, p.y_correction, p.y_adjusted, p.z_given, p.z_correction,
                  p.z_adjusted, p.cxx, p.cxy, p.cxz, p.cyy, p.cyz, p.czz, p.b_given, p.b_correction,
                  p.b_adjusted, p.l_given, p.l_correction, p.l_adjusted, p.h_given, p.h_correction,
                  p.h_adjusted, p.height_given, p.height_correction, p.height_adjusted, p.geoid,
                  p.db, p.dl);
}

auto fields(const Results::Observation& o) {
  return std::tie(o.name, o.ind, o.id1, o.id2, o.id3, o.obs1, o.obs2, o.obs3, o.res1, o.res2,
                  o.res3, o.adj1, o.adj2, o.adj3, o.stdev_obs1, o.stdev_obs2, o.stdev_obs3,
                  o.stdev_adj1, o.stdev_adj2, o.stdev_adj3, o.c11, o.c12, o.c13, o.c22, o.c23,
                  o.c33);
}

template <class Record>
bool same(const std::list<Record>& a, const std::list<Record>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const Record& x, const Record& y) { return fields(x) == fields(y); });
}

// The document image, without the reader's working records.
bool same(const Results& a, const Results& b) {
  const auto statistics = [](const Results& r) {
    return std::tie(r.algorithm, r.ell_caption, r.ell_id, r.ell_a, r.ell_b, r.parameters,
                    r.equations, r.defect, r.redundancy, r.sum_of_squares, r.apriori_var,
                    r.aposteriori_var, r.variance_factor, r.design_m_graph);
  };
  return statistics(a) == statistics(b) && same(a.points, b.points) &&
         same(a.observations, b.observations) && same(a.rejected, b.rejected);
}

// The one item that reading `written` gave back, of the kind of `item`.
template <class Kind>
const Kind& single(const DataObject::List& again, const std::string& written) {
  const auto* kind =
      again.list.size() == 1 ? dynamic_cast<const Kind*>(again.list.front()) : nullptr;
  if (kind == nullptr) finding("a written item reads back as other items", written);
  return *kind;
}

void check_reads_back(const DataObject::Base& item) {
  // Input data without a right-hand side is written without its vector,
  // which the reader requires: such a document is not meant to read back.
  if (const auto* input = dynamic_cast<const DataObject::AdjInput*>(&item))
    if (input->data == nullptr || input->data->rhs().dim() == 0) return;
  const std::string written = document_of(item);
  DataObject::List again;
  if (!read(written, again)) finding("a written item does not read", written);

  if (const auto* text = dynamic_cast<const DataObject::Text*>(&item)) {
    if (text->text.empty()) {
      if (!again.list.empty()) finding("an empty text reads back as an item", written);
    } else if (single<DataObject::Text>(again, written).text != " " + text->text) {
      finding("a text reads back changed", written);
    }
  } else if (const auto* results = dynamic_cast<const DataObject::g3_adj_results*>(&item)) {
    if (!same(*results->results, *single<DataObject::g3_adj_results>(again, written).results))
      finding("adjustment results read back changed", written);
  } else if (dynamic_cast<const DataObject::g3_model*>(&item) != nullptr) {
    if (single<DataObject::g3_model>(again, written).xml() != item.xml())
      finding("a model reads back changed", written);
  } else if (dynamic_cast<const DataObject::AdjInput*>(&item) != nullptr) {
    if (single<DataObject::AdjInput>(again, written).xml() != item.xml())
      finding("input data read back changed", written);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DataObject::List items;
  read(std::string(reinterpret_cast<const char*>(data), size), items);
  // The items finished before an error are the caller's and as valid as any.
  for (const DataObject::Base* item : items.list) {
    try {
      check_reads_back(*item);
    } catch (const Exception::base&) {
    }
  }
  return 0;
}
