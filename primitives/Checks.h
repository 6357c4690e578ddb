// Argument checks shared by the primitives, in the order every primitive
// applies them: null pointers first, then the length.
#ifndef KW_PRIMITIVES_CHECKS_H
#define KW_PRIMITIVES_CHECKS_H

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

}  // namespace KwPrimitives

#endif
