#pragma once

#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <type_traits>

#include "numerics/core/exception.h"

namespace ZEF_kelo {

// A table of named points, ordered by name, that owns its points and gives
// each of them one common-data pointer (for the global model, the model).
//
// What PointBase needs of Point: a text member `name` (the key), a pointer
// member `common`, an assignment operator that copies the point's data, and
// a destructor that is virtual when derived points are put in.
template <class Point>
class PointBase {
  using Table = std::map<std::string, std::unique_ptr<Point>>;

  template <bool Const>
  class Iterator;

 public:
  using Common = decltype(Point::common);
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  PointBase() = default;
  PointBase(const PointBase&) = delete;
  PointBase& operator=(const PointBase&) = delete;
  ~PointBase() = default;

  // Takes p into the table under its name. When a point of that name is
  // held already, that point takes p's data, p is deleted and the reference
  // is left on the held point. Either way the table owns what p designates
  // afterwards; should the call throw, the caller still owns p.
  void put(Point*& p);

  // The point of that name, or null; the table keeps owning it.
  Point* find(const std::string& name) {
    const auto found = table_.find(name);
    return found == table_.end() ? nullptr : found->second.get();
  }
  const Point* find(const std::string& name) const {
    const auto found = table_.find(name);
    return found == table_.end() ? nullptr : found->second.get();
  }

  // Deletes every point.
  void erase() { table_.clear(); }

  void set_common_data(Common common) {
    common_ = common;
    for (auto& entry : table_) entry.second->common = common;
  }
  Common common_data() const { return common_; }

  iterator begin() { return iterator(table_.begin()); }
  iterator end() { return iterator(table_.end()); }
  const_iterator begin() const { return const_iterator(table_.begin()); }
  const_iterator end() const { return const_iterator(table_.end()); }

 private:
  template <bool Const>
  class Iterator {
    using Base =
        std::conditional_t<Const, typename Table::const_iterator, typename Table::iterator>;

   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::conditional_t<Const, const Point*, Point*>;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = value_type;

    Iterator() = default;
    template <bool C = Const, class = std::enable_if_t<C>>
    Iterator(const Iterator<false>& other) : it_(other.it_) {}

    value_type operator*() const { return it_->second.get(); }
    Iterator& operator++() {
      ++it_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++it_;
      return old;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.it_ == b.it_; }
    friend bool operator!=(const Iterator& a, const Iterator& b) { return a.it_ != b.it_; }

   private:
    friend class PointBase;
    friend class Iterator<!Const>;
    explicit Iterator(Base it) : it_(it) {}

    Base it_{};
  };

  Table table_;
  Common common_ = nullptr;
};

template <class Point>
void PointBase<Point>::put(Point*& p) {
  if (p == nullptr) throw Exception::string("PointBase::put: no point given");
  const auto found = table_.find(p->name);
  if (found == table_.end()) {
    // The slot is made first, so a failed allocation leaves p to the caller.
    table_.emplace(p->name, nullptr).first->second.reset(p);
  } else if (Point* held = found->second.get(); held != p) {
    *held = *p;  // may throw: p is deleted only once its data are kept
    delete p;
    p = held;
  }
  p->common = common_;
}

}  // namespace ZEF_kelo
