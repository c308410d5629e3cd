#pragma once

#include <sstream>

#include "local/all_observations_visitor.h"
#include "local/observation_kinds.h"

namespace ZEF_kelo {
namespace local {

// Writes one observation as the element of the local network input document
// that would give it ("<distance from=... />"); coordinates and coordinate
// differences, which have no element of their own, as a comment-like text.
// Numbers use the stream's floating-point notation with the precisions of
// Format, set on the stream just before each number and left there; angles
// follow the process-wide unit Observation::gons. Point identifiers are
// written as their text: a caller that embeds the result in markup escapes
// it.
template <class OutStream>
class WriteVisitor : public AllObservationsForwarder<WriteVisitor<OutStream>> {
 public:
  // The stream is borrowed. with_from: write the from attribute (a height
  // difference always has it). y_sign: the network's, for an observed y or
  // dy that an adjusted network holds mirrored (1 for a value as read).
  WriteVisitor(OutStream& out, bool with_from, double y_sign = 1.0)
      : out_(out), with_from_(with_from), y_sign_(y_sign) {}

  template <class Kind>
  void visit_kind(Kind* observation) {
    write(*observation, out_, with_from_);
  }

  OutStream& write(const Distance& obs, OutStream& out, bool with_from) const;
  OutStream& write(const S_Distance& obs, OutStream& out, bool with_from) const;
  OutStream& write(const H_Diff& obs, OutStream& out, bool with_from) const;
  OutStream& write(const Direction& obs, OutStream& out, bool with_from) const;
  OutStream& write(const Azimuth& obs, OutStream& out, bool with_from) const;
  OutStream& write(const Z_Angle& obs, OutStream& out, bool with_from) const;
  OutStream& write(const Angle& obs, OutStream& out, bool with_from) const;
  OutStream& write(const X& obs, OutStream& out, bool with_from) const;
  OutStream& write(const Y& obs, OutStream& out, bool with_from) const;
  OutStream& write(const Z& obs, OutStream& out, bool with_from) const;
  OutStream& write(const Xdiff& obs, OutStream& out, bool with_from) const;
  OutStream& write(const Ydiff& obs, OutStream& out, bool with_from) const;
  OutStream& write(const Zdiff& obs, OutStream& out, bool with_from) const;

 private:
  OutStream& out_;
  const bool with_from_;
  const double y_sign_;
};

extern template class WriteVisitor<std::ostringstream>;

}  // namespace local
}  // namespace ZEF_kelo
