#pragma once

#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace ZEF_kelo {

// An allocator for the solvers' large arrays (the envelope of a grid of
// 10,000 points holds about 100 MB). The first touch of every 4 KiB page of
// a fresh block costs a page fault, and on a virtual machine those faults
// can take as long as the decomposition that fills the block. Blocks of
// 2 MiB and more are therefore aligned to 2 MiB and the kernel is advised to
// back them with huge pages, 512 times fewer faults where transparent huge
// pages are enabled; where they are not, the advice changes nothing. Smaller
// blocks come from operator new, aligned to a cache line so that vector
// kernels can keep a panel's values on whole lines.
template <typename T>
class HugePageAllocator {
 public:
  using value_type = T;

  HugePageAllocator() noexcept = default;
  template <typename U>
  HugePageAllocator(const HugePageAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T) - huge_page)
      throw std::bad_array_new_length();
    const std::size_t bytes = n * sizeof(T);
    if (bytes < huge_page) return static_cast<T*>(::operator new(bytes, cache_line));
    const std::size_t rounded = (bytes + huge_page - 1) / huge_page * huge_page;
    void* block = std::aligned_alloc(huge_page, rounded);
    if (block == nullptr) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    madvise(block, rounded, MADV_HUGEPAGE);  // advice only: 4 KiB pages if refused
#endif
    return static_cast<T*>(block);
  }

  void deallocate(T* block, std::size_t n) noexcept {
    if (n * sizeof(T) < huge_page)
      ::operator delete(block, cache_line);
    else
      std::free(block);
  }

 private:
  static constexpr std::size_t huge_page = std::size_t(2) << 20;
  static constexpr std::align_val_t cache_line{64};
};

template <typename T, typename U>
bool operator==(const HugePageAllocator<T>&, const HugePageAllocator<U>&) noexcept {
  return true;
}
template <typename T, typename U>
bool operator!=(const HugePageAllocator<T>&, const HugePageAllocator<U>&) noexcept {
  return false;
}

}  // namespace ZEF_kelo
