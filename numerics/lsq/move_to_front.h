#pragma once

#include <cstddef>
#include <utility>

namespace ZEF_kelo {

// A small cache index: maps up to N keys to the cache slots start ..
// start + N - 1, most recently used first. A key not held takes a free slot,
// or else the slot of the least recently used key.
template <std::size_t N = 3, typename Key = int, typename Slot = int>
class MoveToFront {
 public:
  explicit MoveToFront(Slot start = 0) {
    for (std::size_t k = 0; k < N; ++k) slots_[k] = start + static_cast<Slot>(k);
  }

  // (slot, found); either way the key moves to the front.
  std::pair<Slot, bool> get(Key key) {
    std::size_t p = 0;
    while (p < used_ && keys_[p] != key) ++p;
    const bool found = p < used_;
    if (!found) {
      if (used_ < N) ++used_;
      p = used_ - 1;  // a fresh entry, or the least recently used one
      keys_[p] = key;
    }
    const Slot slot = slots_[p];
    for (; p > 0; --p) {
      keys_[p] = keys_[p - 1];
      slots_[p] = slots_[p - 1];
    }
    keys_[0] = key;
    slots_[0] = slot;
    return {slot, found};
  }

  // Whether the key is held; the order stays as it is.
  bool contains(Key key) const {
    for (std::size_t p = 0; p < used_; ++p)
      if (keys_[p] == key) return true;
    return false;
  }

  void erase() { used_ = 0; }
  std::size_t size() const { return N; }

 private:
  Key keys_[N] = {};
  Slot slots_[N] = {};
  std::size_t used_ = 0;
};

}  // namespace ZEF_kelo
