// The observation elements of the results document: the visitor writes the
// head and the values of each element into texts or into streams, and the
// two ways must give the same text, with the same numbers reaching a facet
// that watches them.
#include "local/reports/write_xml_visitor.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

#include "local/clusters.h"
#include "local/kelo_language.h"
#include "local/local_network.h"
#include "local/reports/local_network_xml.h"
#include "tests/local/qdf_test_support.h"
#include "tests/local/reports/results_fixtures.h"

namespace ZEF_kelo {
namespace {

using local::LocalNetwork;

struct CommaDecimals : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};
// Writes as the classic locale does, but is not classic to the writers.
struct UngroupedDigits : std::numpunct<char> {
  std::string do_grouping() const override { return std::string(1, CHAR_MAX); }
};

// Counts the numbers that reach the stream's facet, and those not finite.
class CountedNumbers : public std::num_put<char> {
 public:
  CountedNumbers(int& all, int& non_finite) : all_(all), non_finite_(non_finite) {}

 protected:
  iter_type do_put(iter_type out, std::ios_base& str, char_type fill, double v) const override {
    ++all_;
    if (!std::isfinite(v)) ++non_finite_;
    return std::num_put<char>::do_put(out, str, fill, v);
  }

 private:
  int& all_;
  int& non_finite_;
};

struct Counts {
  int all = 0, non_finite = 0;
};

// A locale of the punctuation given (or the classic) that counts numbers.
std::locale counting(std::numpunct<char>* punctuation, Counts& counts) {
  const std::locale base = punctuation != nullptr ? std::locale(std::locale::classic(), punctuation)
                                                  : std::locale::classic();
  return std::locale(base, new CountedNumbers(counts.all, counts.non_finite));
}

TEST(WriteXMLVisitor, TextsAsTheStreamsWriteThem) {
  local::set_kelo_language(local::en);
  // Every kind, with identifiers and labels that need escaping.
  results_fixtures::Names names;
  names.a = "A&amp;1";
  names.b = "B &lt;2&gt;";
  names.p = "P&quot;4&quot;";
  LocalNetwork net;
  qdf_test::read(net, results_fixtures::plane_document({}, names));

  std::vector<local::Observation*> observations;
  for (const auto& cluster : net.observations.clusters)
    for (const auto& obs : cluster->observation_list) observations.push_back(obs.get());
  const int m = static_cast<int>(observations.size());
  ASSERT_GE(m, 15);
  // Residuals with two that are not finite: their adjusted values are not
  // either (the observed ones stay finite).
  Vec<> residuals(m);
  for (int i = 1; i <= m; ++i) residuals(i) = 0.37 * i - 2;
  residuals(3) = std::numeric_limits<double>::quiet_NaN();
  residuals(5) = -std::numeric_limits<double>::infinity();

  struct Case {
    const char* name;
    std::numpunct<char>* (*punctuation)();
  };
  const Case cases[] = {
      {"classic", [] { return static_cast<std::numpunct<char>*>(nullptr); }},
      {"comma decimals", [] { return static_cast<std::numpunct<char>*>(new CommaDecimals); }},
      {"ungrouped digits", [] { return static_cast<std::numpunct<char>*>(new UngroupedDigits); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Counts by_streams, by_texts;
    std::ostringstream head_stream, values_stream;
    head_stream.imbue(counting(c.punctuation(), by_streams));
    values_stream.imbue(head_stream.getloc());
    WriteXMLVisitor streams(head_stream, 16, 12, residuals, -1);
    streams.setSecondaryOutStream(values_stream);

    std::string head_text, values_text;
    WriteXMLVisitor texts(head_text, values_text, counting(c.punctuation(), by_texts), 16, 12,
                          residuals, -1);
    for (int i = 1; i <= m; ++i) {
      SCOPED_TRACE(i);
      head_stream.str(std::string());
      values_stream.str(std::string());
      head_text.clear();
      values_text.clear();
      streams.setObservationIndex(i);
      texts.setObservationIndex(i);
      observations[static_cast<std::size_t>(i - 1)]->accept(&streams);
      observations[static_cast<std::size_t>(i - 1)]->accept(&texts);
      EXPECT_EQ(head_text, head_stream.str());
      EXPECT_EQ(values_text, values_stream.str());
      EXPECT_EQ(texts.lastTagName(), streams.lastTag());
    }
    EXPECT_EQ(by_texts.all, by_streams.all);
    EXPECT_EQ(by_texts.non_finite, 2);
    EXPECT_EQ(by_streams.non_finite, 2);
  }
}

// The observed and adjusted values are written as a stream with the default
// flags and the document stream's locale writes them; the other numbers of
// an element take the document stream's own flags.
TEST(ResultsObservations, ValuesTakeTheLocaleAndTheRestTheStreamsFlags) {
  local::set_kelo_language(local::en);
  LocalNetwork net;
  qdf_test::read(net, results_fixtures::levelling_document());
  net.set_algorithm("envelope");
  std::ostringstream out;
  out.imbue(std::locale(std::locale::classic(), new CommaDecimals));
  out.setf(std::ios::showpos);
  LocalNetworkXML(&net).observations(out);
  const std::string text = out.str();
  // The loop misses by -4 mm over three equal height differences: each
  // takes 4/3 mm (the closing one -4/3). a priori m0 = 1 and each q_bb =
  // 2/3 (as three equal sides of a loop with two unknowns): the deviation
  // of the first is sqrt(2/3) = 0.81649658092772603, its qrr 1/3 and its
  // check 100 (1 - sqrt(2/3)) = 18.350.
  const std::string first =
      "<height-diff> <from>100</from> <to>101</to>\n"
      "   <obs>1,0000000000000000</obs> <adj>1,00133333333333";
  ASSERT_NE(text.find(first), std::string::npos) << text;
  const std::string rest = text.substr(text.find(first));
  EXPECT_NE(rest.find("</adj> <stdev>+0,81649658092772"), std::string::npos) << rest;
  EXPECT_NE(rest.find("<qrr>+0,333</qrr> <f>+18,350</f>"), std::string::npos) << rest;
}

}  // namespace
}  // namespace ZEF_kelo
