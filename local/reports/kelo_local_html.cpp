/*
 * Builds the report's frame and its linearisation section, and runs the eight part builders in
 * document order. exec() only fills each part's text. write() runs the same builders, but after
 * each one it sends the part to the stream and frees it. While write() runs, sink_ points at its
 * stream, so builders that call spill() can hand large pieces over mid-build. html() and str()
 * join the active parts as they stand. The linearisation table runs a test visitor over each
 * observation except observed coordinates, and lists those whose position error reaches
 * listed_pol_mm.
 */
#include "local/reports/kelo_local_html.h"

#include <cmath>
#include <ios>
#include <sstream>

#include "local/kelo_language.h"
#include "local/reports/html_cells.h"
#include "local/reports/test_linearization_write_visitor.h"
#include "local/test_linearization.h"
#include "numerics/geodesy/angle_units.h"
#include "numerics/geodesy/angles.h"

namespace ZEF_kelo {
namespace local {

using namespace html;

namespace {

constexpr const char* default_title = "ZEF Kelo";
constexpr const char* default_style =
    "<style type='text/css'>\n"
    "  table { border:0; margin:0.2em 0; }\n"
    "  th    { white-space:nowrap; }\n"
    "</style>\n";

// Observations whose linearised and exact positions differ by this much
// (millimetres) or more are listed.
constexpr double listed_pol_mm = 5e-4;

// A piece of a part that write() hands to its stream.
constexpr std::size_t spilled_piece = std::size_t{1} << 16;

// For every observation but observed coordinates, the differences between
// its linearised and its exact adjusted value: mer the angular one, pol the
// position (millimetres).
void linearization_errors(LocalNetwork& net, Vec<>& mer, Vec<>& pol) {
  const int n = net.sum_observations();
  mer.set_zero();
  pol.set_zero();
  const Vec<>& r = net.residuals();
  const Vec<>& x = net.solve();
  // The visitor reads the residuals and the solution. The index must be set before accept() so
  // that getMer() and getPol() afterwards belong to observation i.
  TestLinearizationVisitor test(&net, r, x);
  for (int i = 1; i <= n; ++i) {
    Observation* obs = net.ptr_obs(i);
    // Observed coordinates are skipped. Their mer and pol stay at the zero from set_zero(), so the
    // row listing never reaches its threshold for them.
    if (dynamic_cast<const Coordinates*>(obs->ptr_cluster()) != nullptr) continue;
    test.setObservationIndex(i);
    obs->accept(&test);
    mer(i) = test.getMer();
    pol(i) = test.getPol();
  }
}

// One row for each observation whose position error is listed.
void linearization_error_rows(std::string& out, LocalNetwork& net, const Vec<>& mer,
                              const Vec<>& pol) {
  const int n = net.sum_observations();
  const Vec<>& r = net.residuals();
  std::ostringstream s;
  s.imbue(std::locale::classic());
  TestLinearizationWriteVisitor<std::ostringstream> words(s, &net);
  // Returns what the stream holds and empties it, so each cell gets only its own text. The
  // stream's flags and precision carry over from cell to cell and row to row.
  const auto take = [&s]() {
    std::string text = s.str();
    s.str("");
    return text;
  };
  std::string last;
  for (int j = 1; j <= n; ++j) {
    // The negated test also skips a pol that is not a number. For example, 0.0004 mm is skipped
    // and 0.0005 mm is listed.
    if (!(std::abs(pol(j)) >= listed_pol_mm)) continue;
    Observation* obs = net.ptr_obs(j);
    out += "<tr>" + tdRight(intText(j), 0, 0);
    const std::string from = obs->from().str();
    // The stand point is printed only when it differs from the previous listed row: rows from A,
    // A, B show A, an empty cell, then B.
    out += tdRight(from == last ? std::string() : from, 0, 0);
    last = from;
    out += tdRight(obs->to().str(), 0, 0);

    s.setf(std::ios::fixed, std::ios::floatfield);
    obs->accept(&words);
    out += tdLeft(take(), 0, 0);

    // After accept(), the write visitor tells whether the observation is in degrees. If so, its
    // value is turned from gon into degree text.
    const bool dms = words.getDms() != 0;
    if (dms)
      s << gon2deg(words.getMer(), 1, 1);
    else
      s << words.getMer();
    out += tdRight(take(), 0, 0);

    // In a degree network the residual and the angular error are held in cc and are shown in arc
    // seconds. Otherwise they are shown as held.
    const double scale = dms ? units::arc_seconds_per_cc : 1.0;
    s.precision(3);
    s << r(j) * scale;
    out += tdRight(take(), 0, 0);
    // Nothing is written for a non-angular observation, so take() yields an empty cell.
    if (obs->angular()) s << mer(j) * scale;
    out += tdRight(take(), 0, 0);
    s << pol(j);
    out += tdRight(take(), 0, 0);
    out += "</tr>\n";
  }
}

}  // namespace

// Only the pointer is kept; nothing is built until a builder runs.
KeloLocalHTML::KeloLocalHTML(LocalNetwork* network) : network_(network) {
  set_title(default_title);
  set_style(default_style);
}

void KeloLocalHTML::set_local_network(LocalNetwork* network) {
  network_ = network;
  // Only the six sections describe the network, so the frame parts begin and end keep their text.
  for (Part p : {terms, info, unknowns, observations, residuals, rejected}) part(p).text_.clear();
  set_all_parts_active();
}

void KeloLocalHTML::set_all_parts_active() {
  for (Part p : {terms, info, unknowns, observations, residuals, rejected}) part(p).active = true;
}

// Each builder starts from an empty part, so building it again replaces its text rather than
// appending to it.
std::string& KeloLocalHTML::restart(Part p) {
  std::string& text = part(p).text_;
  text.clear();
  return text;
}

void KeloLocalHTML::exec() {
  htmlBegin();
  htmlTerms();
  htmlInfo();
  htmlUnknowns();
  htmlObservations();
  htmlResiduals();
  htmlRejected();
  htmlEnd();
}

void KeloLocalHTML::write(std::ostream& out) {
  sink_ = &out;
  // Clears sink_ on every way out of write(), exceptions included. A later exec() then spills
  // nothing.
  struct Reset {
    std::ostream*& sink;
    ~Reset() { sink = nullptr; }
  } reset{sink_};
  // Whatever spill() has already sent is gone from the text, so this writes only the rest. An
  // inactive part's text is dropped unwritten, and shrink_to_fit gives its memory back before the
  // next part is built.
  const auto written = [&](Part p) {
    HtmlPart& built = part(p);
    if (built.active) out << built.text_;
    built.text_.clear();
    built.text_.shrink_to_fit();
  };
  htmlBegin();
  written(begin);
  htmlTerms();
  written(terms);
  htmlInfo();
  written(info);
  htmlUnknowns();
  written(unknowns);
  htmlObservations();
  written(observations);
  htmlResiduals();
  written(residuals);
  htmlRejected();
  written(rejected);
  htmlEnd();
  written(end);
}

void KeloLocalHTML::spill(Part p) {
  HtmlPart& part = this->part(p);
  // Spills only inside write(), only for an active part, and only once it holds at least 65536
  // bytes (1 << 16).
  if (sink_ == nullptr || !part.active || part.text_.size() < spilled_piece) return;
  *sink_ << part.text_;
  part.text_.clear();
}

// The parts are read in place: a report of a large network is a hundred
// megabytes, which a copy of each part would double.
void KeloLocalHTML::html(std::ostream& out) const {
  for (const HtmlPart& p : parts_)
    if (p.active) out << p.text_;
}

std::string KeloLocalHTML::str() const {
  // The sizes are summed first so that the result is allocated once.
  std::size_t size = 0;
  for (const HtmlPart& p : parts_)
    if (p.active) size += p.text_.size();
  std::string s;
  s.reserve(size);
  for (const HtmlPart& p : parts_)
    if (p.active) s += p.text_;
  return s;
}

void KeloLocalHTML::htmlBegin() {
  std::string& out = restart(begin);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\"\n";
  out += "  \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n";
  out += "<html xmlns='http://www.w3.org/1999/xhtml' xml:lang='en' lang='en'>\n";
  out += "<head>\n";
  out += style_;
  out += "<meta content=\"text/html; charset=UTF-8\" http-equiv=\"Content-Type\" />\n";
  out += "<title>" + title_ + "</title></head>\n<body>\n<h1>";
  // An empty heading falls back to the title.
  out += heading_.empty() ? title_ : heading_;
  out += "</h1>\n";
}

void KeloLocalHTML::htmlEnd() { restart(end) = "</body>\n</html>\n"; }

void KeloLocalHTML::htmlTerms() {
  std::string& out = restart(terms);
  LocalNetwork& net = *network_;
  // A network that is not adjusted leaves this part empty.
  if (!net.is_adjusted()) return;

  const int iterations = net.linearization_iterations();
  const bool failed = TestLinearization(network_, 0.15, listed_pol_mm);
  // The iteration count is shown when there were iterations or when the test found errors. The
  // error table follows only in the second case.
  if (iterations > 0 || failed) {
    out += std::string("<h2>") + T_KeLo_linearization + "</h2>\n";
    out += "<table id='linearization_iterations'>\n";
    out += std::string("<tr><td>") + T_KeLo_Number_of_linearization_iterations + "</td><td>" +
           intText(iterations) + "</td></tr></table>\n";
  }
  if (!failed) return;

  out += "<table id='linearization_errors'>";
  out += std::string("<tr><th colspan='4'>") + T_KeLo_tstlin_Test_of_linearization_error +
         "</th><th>observed</th><th>r</th><th colspan='2'>difference</th></tr>\n";
  out += std::string("<tr><th>i</th><th>") + T_KeLo_standpoint + "</th><th>" + T_KeLo_target +
         "</th><th></th><th>value</th>";
  // The unit headers follow the network's angle unit: cc for gons, arc seconds otherwise.
  out += net.gons() ? "<th>[mm|cc]</th><th>[cc]</th><th>[mm]</th>"
                    : "<th>[mm|ss]</th><th>[ss]</th><th>[mm]</th>";
  out += "</tr>\n";

  const int n = net.sum_observations();
  // Both vectors have one entry per observation and are indexed from 1, as the loops use them.
  Vec<> mer(n), pol(n);
  linearization_errors(net, mer, pol);
  linearization_error_rows(out, net, mer, pol);
  out += "</table>\n";
}

}  // namespace local
}  // namespace ZEF_kelo
