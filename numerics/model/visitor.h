#pragma once

namespace ZEF_kelo {

// Acyclic visitor. A visitor derives from BaseVisitor and from Visitor<T> for
// each kind T it handles; an observation kind derives from Accept<T, Base>.
// Because accept() finds the visitor's Visitor<T> base at run time, a visitor
// may handle any subset of the kinds and passes over the others silently.
class BaseVisitor {
 public:
  BaseVisitor() = default;
  BaseVisitor(const BaseVisitor&) = default;
  BaseVisitor& operator=(const BaseVisitor&) = default;
  virtual ~BaseVisitor() = default;
};

template <class T>
class Visitor {
 public:
  Visitor() = default;
  Visitor(const Visitor&) = default;
  Visitor& operator=(const Visitor&) = default;
  virtual ~Visitor() = default;

  virtual void visit(T* observation) = 0;
};

// A visitor base handling all the kinds listed, in the order listed.
template <class... Kinds>
class VisitorOf : public BaseVisitor, public Visitor<Kinds>... {
 public:
  // One overload set of all the visits, so that a derived visitor that
  // overrides some of them hides none of the others.
  using Visitor<Kinds>::visit...;
};

// The visit for kind T of a ForwardingVisitor.
template <class Derived, class T>
class ForwardVisit : public Visitor<T> {
 public:
  void visit(T* observation) override { static_cast<Derived*>(this)->visit_kind(observation); }
};

// A visitor of all the kinds listed whose visits all go to Derived's
// visit_kind (a template or an overload set), so that code that is alike
// for every kind is written once.
template <class Derived, class... Kinds>
class ForwardingVisitor : public BaseVisitor, public ForwardVisit<Derived, Kinds>... {};

// Base of each observation kind T: implements Base's accept() for T.
template <class T, class Base>
class Accept : public Base {
 public:
  using Base::Base;

  void accept(BaseVisitor* visitor) override {
    if (auto* v = dynamic_cast<Visitor<T>*>(visitor)) v->visit(static_cast<T*>(this));
  }
};

}  // namespace ZEF_kelo
