// Argument checks shared by the primitives, in the order every primitive
// applies them (null pointers first, then the length), and the element-wise
// loop of the in-place binary primitives.
#ifndef KW_PRIMITIVES_CHECKS_H
#define KW_PRIMITIVES_CHECKS_H

#include "ipps.h"

// The public functions with vectorisable loops are compiled three times, for
// AVX-512, AVX2 and the x86-64 baseline; the loader binds each symbol to the
// best clone the processor can run. Each clone inlines all its helpers
// (flatten), so that their loops too are compiled for its processor. Complex
// products take no AVX-512 clone: there GCC 12 fuses them into multiply-adds
// despite -ffp-contract=off, and every clone must round alike. Clang (the
// fuzzing build) cannot combine clones with flatten and builds the baseline.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define KW_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default"), flatten))
#define KW_COMPLEX_PRODUCT_CLONES __attribute__((target_clones("avx2", "default"), flatten))
#else
#define KW_VECTOR_CLONES
#define KW_COMPLEX_PRODUCT_CLONES
#endif

namespace KwPrimitives {

template <typename... Pointers>
inline bool AnyNull(const Pointers*... pointers) {
  return ((pointers == nullptr) || ...);
}

// ippStsNoErr when every pointer is set and len is positive.
template <typename... Pointers>
inline IppStatus CheckVectors(int len, const Pointers*... pointers) {
  if (AnyNull(pointers...)) return ippStsNullPtrErr;
  if (len <= 0) return ippStsSizeErr;
  return ippStsNoErr;
}

inline bool IsValidHint(IppHintAlgorithm hint) {
  return hint == ippAlgHintNone || hint == ippAlgHintFast || hint == ippAlgHintAccurate;
}

// dst[i] = op(dst[i], src[i]), over restrict pointers so that the loop
// vectorises.
template <typename T, typename Op>
inline IppStatus BinaryInPlace(const T* pSrc, T* pSrcDst, int len, Op op) {
  if (IppStatus status = CheckVectors(len, pSrc, pSrcDst)) return status;
  const T* __restrict src = pSrc;
  T* __restrict dst = pSrcDst;
  for (int i = 0; i < len; ++i) dst[i] = op(dst[i], src[i]);
  return ippStsNoErr;
}

}  // namespace KwPrimitives

#endif
