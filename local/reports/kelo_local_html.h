#pragma once

#include <array>
#include <ostream>
#include <string>

#include "local/local_network.h"

namespace ZEF_kelo {
namespace local {

// The XHTML 1.0 Strict report (UTF-8) of an adjusted local network, built
// from eight parts: the frame at both ends and six result sections. A host
// builds the parts with exec() and takes the document with html() or str().
// The report is read back by LocalNetworkAdjustmentResults::read_html, which
// finds its tables by their ids and its values by the position of their
// cells: ids, cell order and number formats are part of the format.
//
// The sections are written only for a network that is already adjusted
// (is_adjusted()); no builder starts the adjustment. Texts that come from
// the input (identifiers, descriptions, extern labels) are escaped; the
// title, the heading and the style are markup of the host and are written
// as they are.
class KeloLocalHTML {
 public:
  class HtmlPart {
   public:
    std::string text() const { return active ? text_ : std::string(); }

    bool active = true;
    std::string text_;
  };

  enum Part : int { begin, terms, info, unknowns, observations, residuals, rejected, end };

  // The network is borrowed and must outlive every builder call.
  explicit KeloLocalHTML(LocalNetwork* network);

  // Empties the six sections (the frame stays) and makes them active.
  void set_local_network(LocalNetwork* network);
  void set_all_parts_active();
  // Switches one part off or on; its text stays.
  void set_active(Part p, bool active) { part(p).active = active; }
  // The texts take effect at the next htmlBegin.
  void set_title(std::string title) { title_ = std::move(title); }
  void set_style(std::string style) { style_ = std::move(style); }
  // Shown in the h1 element instead of the title when not empty.
  void set_heading(std::string heading) { heading_ = std::move(heading); }

  // Builds all eight parts in document order.
  void exec();
  void htmlBegin();
  void htmlTerms();
  void htmlInfo();
  void htmlUnknowns();
  void htmlObservations();
  void htmlResiduals();
  void htmlRejected();
  void htmlEnd();

  // The parts built so far, in document order; nothing is built here.
  void html(std::ostream& out) const;
  // Builds the parts as exec() does and writes the active ones as html()
  // does, the same text, each part reaching the stream in pieces while it is
  // built: the report of a large network is over a hundred megabytes, which
  // the parts would otherwise hold whole. The parts' texts are empty
  // afterwards.
  void write(std::ostream& out);
  std::string str() const;

  std::string html_begin() const { return part(begin).text(); }
  std::string html_terms() const { return part(terms).text(); }
  std::string html_info() const { return part(info).text(); }
  std::string html_unknowns() const { return part(unknowns).text(); }
  std::string html_observations() const { return part(observations).text(); }
  std::string html_residuals() const { return part(residuals).text(); }
  std::string html_rejected() const { return part(rejected).text(); }
  std::string html_end() const { return part(end).text(); }

 private:
  HtmlPart& part(Part p) { return parts_[static_cast<std::size_t>(p)]; }
  const HtmlPart& part(Part p) const { return parts_[static_cast<std::size_t>(p)]; }
  // Empties the part's text and gives it for appending.
  std::string& restart(Part p);
  // While write() runs: hands what an active part holds so far to its
  // stream once it is a large piece.
  void spill(Part p);

  // The free network text in place of the statistics of htmlInfo.
  void singular_network(std::string& out, int defect);
  // The paragraphs on the maximal studentized residual.
  void max_residual(std::string& out, int dof, double vwv, double alpha);

  LocalNetwork* network_;  // borrowed
  std::array<HtmlPart, 8> parts_;
  std::ostream* sink_ = nullptr;  // the stream of write(), borrowed while it runs
  std::string style_;
  std::string title_;
  std::string heading_;
};

}  // namespace local
}  // namespace ZEF_kelo
