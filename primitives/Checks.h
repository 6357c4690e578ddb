// Argument checks shared by the primitives, in the order every primitive
// applies them (null pointers first, then the length), and the element-wise
// loop of the in-place binary primitives.
#ifndef KW_PRIMITIVES_CHECKS_H
#define KW_PRIMITIVES_CHECKS_H

#include "CloneSets.h"
#include "ipps.h"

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
