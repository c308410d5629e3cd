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
