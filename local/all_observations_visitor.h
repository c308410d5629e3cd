#pragma once

#include "local/observation_kinds.h"
#include "numerics/model/visitor.h"

namespace ZEF_kelo {
namespace local {

// Base of every visitor over all thirteen local kinds: a BaseVisitor and a
// Visitor of each kind, whose visits a derived visitor must all override.
// An observation reaches the visit of its own kind whatever the order in
// which the derived visitor declares them.
class AllObservationsVisitor : public WithObservationKinds<VisitorOf> {
 public:
  AllObservationsVisitor() = default;
  ~AllObservationsVisitor() override = default;
};

namespace detail {

// One level per kind, each overriding the visit of its kind.
template <class Derived, class... Kinds>
class ForwardEachKind;

template <class Derived>
class ForwardEachKind<Derived> : public AllObservationsVisitor {};

// Each level keeps the visits below it visible beside its own, so that no
// level hides another's overload.
template <class Derived, class Kind, class... Rest>
class ForwardEachKind<Derived, Kind, Rest...> : public ForwardEachKind<Derived, Rest...> {
 public:
  using ForwardEachKind<Derived, Rest...>::visit;
  void visit(Kind* observation) override { static_cast<Derived*>(this)->visit_kind(observation); }
};

}  // namespace detail

// An AllObservationsVisitor whose thirteen visits all call Derived's public
// visit_kind (a template or an overload set), for visitors that treat the
// kinds alike or most of them alike.
template <class Derived>
using AllObservationsForwarder = WithObservationKinds<detail::ForwardEachKind, Derived>;

}  // namespace local
}  // namespace ZEF_kelo
