#pragma once

// How a kernel is built for the processor it runs on: once for the baseline
// processor and once for each width of vector registers that newer x86-64
// processors add (AVX2 with FMA, AVX-512), the widest build that the
// processor runs chosen on first use. The builds do not contract a * b + c
// into one rounding (the library builds in ISO mode, where the compiler keeps
// every product and sum apart), so every processor computes the same bits;
// the wider registers do more of them at once. Elsewhere (Arm, other
// compilers) there is the baseline build alone.
//
// A kernel is written once as a body forced inline (KELO_INLINE), so that it
// is compiled for the extension of each build that calls it; a body that
// holds explicit vectors as wide as the registers is given per width.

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
namespace kernels {

// The builds of a kernel, narrowest first.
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

// Builds<body> holds the builds of a kernel whose body serves every width;
// Builds<baseline_body, avx2_body, avx512_body> those of a kernel written per
// width. `widest` runs the widest build the processor runs; the others are
// there for the tests to compare.
template <auto baseline_body, auto avx2_body = baseline_body, auto avx512_body = avx2_body>
struct Builds;

template <typename Result, typename... Args, Result (*baseline_body)(Args...),
          Result (*avx2_body)(Args...), Result (*avx512_body)(Args...)>
struct Builds<baseline_body, avx2_body, avx512_body> {
  using Kernel = Result(Args...);

  static Result baseline(Args... args) { return baseline_body(args...); }
  KELO_TARGET_AVX2 static Result avx2(Args... args) { return avx2_body(args...); }
  KELO_TARGET_AVX512 static Result avx512(Args... args) { return avx512_body(args...); }

  static Kernel* build(VectorWidth width) {
    switch (width) {
      case VectorWidth::avx512:
        return avx512;
      case VectorWidth::avx2:
        return avx2;
      case VectorWidth::baseline:
        break;
    }
    return baseline;
  }

  static Result widest(Args... args) {
    static Kernel* const chosen = build(widest_vector_width());
    return chosen(args...);
  }
};

}  // namespace kernels
}  // namespace ZEF_kelo
