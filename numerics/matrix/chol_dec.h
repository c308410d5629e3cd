#pragma once

#include "numerics/matrix/vec.h"

namespace ZEF_kelo {

// A symmetric matrix that decomposes itself in place as L L' and then solves
// systems with the decomposition.
template <typename Float = double, typename Index = int, typename Exc = Exception::matvec>
class CholDec {
 public:
  explicit CholDec(Float tolerance) : tolerance_(tolerance) {}
  virtual ~CholDec() = default;

  virtual void cholDec() = 0;
  virtual void solve(Vec<Float, Index, Exc>& rhs) const = 0;  // in place
  Float cholTol() const { return tolerance_; }

 protected:
  CholDec(const CholDec&) = default;
  CholDec& operator=(const CholDec&) = default;

 private:
  Float tolerance_;
};

// The same for L D L' of a symmetric band matrix.
template <typename Float = double, typename Index = int, typename Exc = Exception::matvec>
class CholDecLD {
 public:
  explicit CholDecLD(Float tolerance) : tolerance_(tolerance) {}
  virtual ~CholDecLD() = default;

  virtual void cholDec() = 0;
  virtual void solve(Vec<Float, Index, Exc>& rhs) const = 0;  // in place
  Float cholTol() const { return tolerance_; }

 protected:
  CholDecLD(const CholDecLD&) = default;
  CholDecLD& operator=(const CholDecLD&) = default;

 private:
  Float tolerance_;
};

}  // namespace ZEF_kelo
