#pragma once

// Marks a kernel to be compiled three times, for the baseline x86-64, for
// AVX2 with FMA (x86-64-v3) and for AVX-512 (x86-64-v4), the best one for the
// processor chosen when the library is loaded. The clones do not contract
// a * b + c into one rounding (the library builds in ISO mode, where the
// compiler keeps every product and sum apart), so every processor computes
// the same bits; the wider registers do more of them at once. Elsewhere
// (Arm, other compilers, no loader support) the kernel is built once.
#if defined(__x86_64__) && defined(__ELF__) && (defined(__GNUC__) || defined(__clang__))
#define KELO_VECTOR_CLONES \
  __attribute__((target_clones("default", "arch=x86-64-v3", "arch=x86-64-v4")))
#else
#define KELO_VECTOR_CLONES
#endif

// A kernel written with explicit vectors as wide as the registers cannot be
// cloned (a vector wider than the registers is kept in memory): it is
// written once per width instead, its wider builds marked with the
// extension they need, and widest_build picks the build the processor runs.
// Helpers the builds call are forced inline, so that each is compiled for
// the extension of its caller.
#if defined(__GNUC__) || defined(__clang__)
#define KELO_INLINE inline __attribute__((always_inline))
#else
#define KELO_INLINE inline
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KELO_VECTOR_WIDTHS 1
#define KELO_TARGET_AVX2 __attribute__((target("avx2,fma")))
#define KELO_TARGET_AVX512 __attribute__((target("avx512f")))
#else
#define KELO_VECTOR_WIDTHS 0
#define KELO_TARGET_AVX2
#define KELO_TARGET_AVX512
#endif

namespace ZEF_kelo {

// The builds of a kernel written per width, narrowest first.
enum class VectorWidth { baseline, avx2, avx512 };

// The widest build this processor runs.
inline VectorWidth widest_vector_width() {
#if KELO_VECTOR_WIDTHS
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return VectorWidth::avx512;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return VectorWidth::avx2;
#endif
  return VectorWidth::baseline;
}

template <typename Kernel>
Kernel* widest_build(Kernel* baseline, Kernel* avx2, Kernel* avx512) {
  switch (widest_vector_width()) {
    case VectorWidth::avx512:
      return avx512;
    case VectorWidth::avx2:
      return avx2;
    case VectorWidth::baseline:
      break;
  }
  return baseline;
}

}  // namespace ZEF_kelo
