#pragma once

#include <cstddef>
#include <vector>

#include "numerics/sparse/envelope.h"

namespace ZEF_kelo {

// Whole columns of (L D L')^+ of a decomposed envelope, solved a panel at a
// time and kept by envelope position until cleared or pushed out by newer
// ones (the oldest first). Each column k is to the bit what the envelope's
// solves give for the unit vector e(k), the lower and the diagonal solve
// from row k on (the rows above stay zero), the upper solve over all rows.
class InverseColumns {
 public:
  void clear();

  // Solves the positions not held yet, in the order given.
  void solve(const Envelope<double, int>& factor, const std::vector<int>& positions);

  // The column at an envelope position (values for rows 1..dim), or none.
  const double* find(int position) const;

 private:
  void solve_panel(const Envelope<double, int>& factor, const int* positions, int count);
  double* take_slot(int position);

  int dim_ = 0;
  std::size_t capacity_ = 0;                  // columns held at most
  std::vector<std::vector<double>> columns_;  // per slot, dim_ values once used
  std::vector<int> slot_of_;                  // per position (from 1): its slot, or -1
  std::vector<int> position_of_;              // per slot: its position, or 0
  std::size_t next_slot_ = 0;                 // the oldest slot, taken next
  std::vector<double> panel_work_;            // a panel's columns side by side
};

}  // namespace ZEF_kelo
