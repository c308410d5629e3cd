#pragma once

#include <typeinfo>

namespace ZEF_kelo {

// Acyclic visitor. A visitor derives from BaseVisitor and from Visitor<T> for
// each kind T it handles; an observation kind derives from Accept<T, Base>.
// Because accept() finds the visitor's Visitor<T> base at run time, a visitor
// may handle any subset of the kinds and passes over the others silently.
template <class T>
class Visitor;

class BaseVisitor {
 public:
  BaseVisitor() = default;
  // A copy is another object: what the original remembered of its own bases
  // does not hold for it.
  BaseVisitor(const BaseVisitor&) {}
  BaseVisitor& operator=(const BaseVisitor&) { return *this; }
  virtual ~BaseVisitor() = default;

  // This visitor's Visitor<T> base, or none. The cross-cast that finds it
  // costs more than most visits (it walks every base of a visitor of
  // thirteen kinds, comparing their names), and a network visits each
  // observation several times with few kinds: the answer for the last few
  // kinds is remembered (the visitor's type never changes). A visitor made
  // for one observation remembers nothing: the kinds its base lists are
  // found by their type_info first.
  template <class T>
  Visitor<T>* visitor_of() {
    const std::type_info* kind = &typeid(T);
    for (const KindBase& known : known_)
      if (known.kind == kind) return static_cast<Visitor<T>*>(known.base);
    void* listed = listed_base(kind);
    Visitor<T>* base =
        listed != nullptr ? static_cast<Visitor<T>*>(listed) : dynamic_cast<Visitor<T>*>(this);
    known_[next_] = {kind, base};
    next_ = (next_ + 1) % remembered;
    return base;
  }

 protected:
  // The Visitor base, as void*, for the kind whose type_info lies at
  // `kind` where the visitor's base lists that kind; nullptr leaves the
  // answer to the cross-cast (a kind not listed, which a derived visitor may
  // add, or a type_info that another library holds a copy of). A visitor
  // has one Visitor<T> base per kind, so both find the same one.
  virtual void* listed_base(const std::type_info* kind) {
    static_cast<void>(kind);
    return nullptr;
  }

  // listed_base for a visitor whose bases list Kinds.
  template <class... Kinds, class Listing>
  static void* base_among(Listing* visitor, const std::type_info* kind) {
    void* base = nullptr;
    static_cast<void>(
        ((kind == &typeid(Kinds) && (base = static_cast<Visitor<Kinds>*>(visitor))) || ...));
    return base;
  }

 private:
  struct KindBase {
    const std::type_info* kind = nullptr;
    void* base = nullptr;
  };
  static constexpr int remembered = 4;
  KindBase known_[remembered];
  int next_ = 0;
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

 protected:
  void* listed_base(const std::type_info* kind) override {
    return base_among<Kinds...>(this, kind);
  }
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
class ForwardingVisitor : public BaseVisitor, public ForwardVisit<Derived, Kinds>... {
 protected:
  void* listed_base(const std::type_info* kind) override {
    return base_among<Kinds...>(this, kind);
  }
};

// Base of each observation kind T: implements Base's accept() for T.
template <class T, class Base>
class Accept : public Base {
 public:
  using Base::Base;

  void accept(BaseVisitor* visitor) override {
    if (visitor == nullptr) return;  // nobody to visit
    if (auto* v = visitor->template visitor_of<T>()) v->visit(static_cast<T*>(this));
  }
};

// A visitor of type ReadingVisitor, made anew, after visiting an observation
// that its visits only read: the visitor interface takes a modifiable
// observation, so that other visitors may change it.
template <class ReadingVisitor, class Obs>
ReadingVisitor visit_reading(const Obs& observation) {
  ReadingVisitor visitor;
  const_cast<Obs&>(observation).accept(&visitor);
  return visitor;
}

}  // namespace ZEF_kelo
