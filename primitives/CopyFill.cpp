// Copy, move, fill and reversal. Copies are memmoves: as fast as memcpy, and
// still right should a caller's ranges overlap.
#include <algorithm>
#include <cstring>

#include "Checks.h"

using KwPrimitives::CheckVectors;

namespace {

template <typename T>
IppStatus CopyBlock(const T* pSrc, T* pDst, int len) {
  if (IppStatus status = CheckVectors(len, pSrc, pDst)) return status;
  std::memmove(pDst, pSrc, static_cast<std::size_t>(len) * sizeof(T));
  return ippStsNoErr;
}

template <typename T>
IppStatus FillBlock(T val, T* pDst, int len) {
  if (IppStatus status = CheckVectors(len, pDst)) return status;
  std::fill(pDst, pDst + len, val);
  return ippStsNoErr;
}

}  // namespace

IppStatus ippsCopy_8u(const Ipp8u* pSrc, Ipp8u* pDst, int len) {
  return CopyBlock(pSrc, pDst, len);
}
IppStatus ippsCopy_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len) {
  return CopyBlock(pSrc, pDst, len);
}
IppStatus ippsCopy_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, int len) {
  return CopyBlock(pSrc, pDst, len);
}
IppStatus ippsCopy_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len) {
  return CopyBlock(pSrc, pDst, len);
}
IppStatus ippsCopy_64fc(const Ipp64fc* pSrc, Ipp64fc* pDst, int len) {
  return CopyBlock(pSrc, pDst, len);
}

IppStatus ippsMove_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, int len) {
  return CopyBlock(pSrc, pDst, len);
}

IppStatus ippsSet_32s(Ipp32s val, Ipp32s* pDst, int len) { return FillBlock(val, pDst, len); }
IppStatus ippsSet_32f(Ipp32f val, Ipp32f* pDst, int len) { return FillBlock(val, pDst, len); }
IppStatus ippsSet_64f(Ipp64f val, Ipp64f* pDst, int len) { return FillBlock(val, pDst, len); }
IppStatus ippsZero_32f(Ipp32f* pDst, int len) { return FillBlock(0.0f, pDst, len); }
// Zero bits are the complex zero: one memset, where the compiler fills the
// pairs one at a time.
IppStatus ippsZero_32fc(Ipp32fc* pDst, int len) {
  if (IppStatus status = CheckVectors(len, pDst)) return status;
  std::memset(pDst, 0, sizeof(Ipp32fc) * static_cast<size_t>(len));
  return ippStsNoErr;
}
IppStatus ippsZero_64f(Ipp64f* pDst, int len) { return FillBlock(0.0, pDst, len); }

IppStatus ippsFlip_32f_I(Ipp32f* pSrcDst, int len) {
  if (IppStatus status = CheckVectors(len, pSrcDst)) return status;
  std::reverse(pSrcDst, pSrcDst + len);
  return ippStsNoErr;
}

IppStatus ippsFlip_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len) {
  if (IppStatus status = CheckVectors(len, pSrc, pDst)) return status;
  if (pSrc == pDst) {
    std::reverse(pDst, pDst + len);
  } else {
    std::reverse_copy(pSrc, pSrc + len, pDst);
  }
  return ippStsNoErr;
}
