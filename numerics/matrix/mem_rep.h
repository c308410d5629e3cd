#pragma once

#include <memory>
#include <type_traits>
#include <utility>

#include "numerics/core/exception.h"
#include "numerics/core/huge_page_allocator.h"
#include "numerics/core/matvec_texts.h"

namespace ZEF_kelo {

// The owned element array under every vector and matrix. A size of 0 holds no
// array. New arrays are left unset: callers fill them (set_zero) themselves.
// They come from the huge-page allocator: the dense solvers' work matrices
// and design matrices run to a hundred megabytes, written all at once.
template <typename Float = double, typename Index = int, typename Exc = Exception::matvec>
class MemRep {
  static_assert(std::is_trivial<Float>::value, "elements are left unset, as plain numbers");

 public:
  MemRep() = default;
  explicit MemRep(Index size) : size_(size) {
    if (size < 0) throw Exc(Exception::matvec::BadDimension, MatvecText::memrep_size);
    allocate();
  }
  MemRep(const MemRep& other) : size_(other.size_) {
    allocate();
    copy_elements(other);
  }
  MemRep(MemRep&& other) noexcept
      : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)) {}

  MemRep& operator=(const MemRep& other) {
    if (this == &other) return *this;
    if (size_ != other.size_) {
      data_.reset();
      size_ = other.size_;
      allocate();
    }
    copy_elements(other);
    return *this;
  }
  MemRep& operator=(MemRep&& other) noexcept {
    if (this == &other) return *this;
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }
  ~MemRep() = default;

  Float* begin() { return data_.get(); }
  Float* end() { return data_.get() + size_; }
  const Float* begin() const { return data_.get(); }
  const Float* end() const { return data_.get() + size_; }
  Index size() const { return size_; }

  // A new size frees the old elements; the new ones are unset. A negative
  // size is refused: it would leave a size that no array matches.
  void resize(Index size) {
    if (size == size_) return;
    if (size < 0) throw Exc(Exception::matvec::BadDimension, MatvecText::memrep_resize);
    data_.reset();
    size_ = size;
    allocate();
  }

 private:
  void copy_elements(const MemRep& other) {
    Float* to = data_.get();
    const Float* from = other.data_.get();
    for (Index i = 0; i < size_; ++i) to[i] = from[i];
  }
  // The elements are left unset, as intended.
  void allocate() {
    if (size_ <= 0) return;
    const auto n = static_cast<std::size_t>(size_);
    data_ = Owner(HugePageAllocator<Float>().allocate(n), Free{n});
  }

  struct Free {
    std::size_t size;
    void operator()(Float* p) const { HugePageAllocator<Float>().deallocate(p, size); }
  };
  using Owner = std::unique_ptr<Float, Free>;
  Owner data_{nullptr, Free{0}};
  Index size_ = 0;
};

}  // namespace ZEF_kelo
