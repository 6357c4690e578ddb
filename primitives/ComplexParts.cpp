// Conversions between complex and real vectors, phase, magnitude and power.
// Magnitude is the square root of the float sum of squares: fast, within two
// roundings, and overflowing only for parts beyond about 1.8e19, which no
// sample data reaches.
#include <cmath>

#include "Checks.h"

using KwPrimitives::CheckVectors;

namespace {

// dst[i] = op(src[i]) from a complex source into a real destination.
template <typename C, typename R, typename Op>
IppStatus ComplexToReal(const C* pSrc, R* pDst, int len, Op op) {
  if (IppStatus status = CheckVectors(len, pSrc, pDst)) return status;
  const C* __restrict src = pSrc;
  R* __restrict dst = pDst;
  for (int i = 0; i < len; ++i) dst[i] = op(src[i]);
  return ippStsNoErr;
}

}  // namespace

KW_VECTOR_CLONES IppStatus ippsRealToCplx_32f(const Ipp32f* pSrcRe, const Ipp32f* pSrcIm,
                                              Ipp32fc* pDst, int len) {
  if (IppStatus status = CheckVectors(len, pSrcRe, pDst)) return status;
  Ipp32fc* __restrict dst = pDst;
  if (pSrcIm == nullptr) {
    for (int i = 0; i < len; ++i) dst[i] = {pSrcRe[i], 0.0f};
  } else {
    for (int i = 0; i < len; ++i) dst[i] = {pSrcRe[i], pSrcIm[i]};
  }
  return ippStsNoErr;
}

KW_VECTOR_CLONES IppStatus ippsCplxToReal_32fc(const Ipp32fc* pSrc, Ipp32f* pDstRe, Ipp32f* pDstIm,
                                               int len) {
  if (IppStatus status = CheckVectors(len, pSrc, pDstRe, pDstIm)) return status;
  Ipp32f* __restrict re = pDstRe;
  Ipp32f* __restrict im = pDstIm;
  for (int i = 0; i < len; ++i) {
    re[i] = pSrc[i].re;
    im[i] = pSrc[i].im;
  }
  return ippStsNoErr;
}

KW_VECTOR_CLONES IppStatus ippsReal_32fc(const Ipp32fc* pSrc, Ipp32f* pDstRe, int len) {
  return ComplexToReal(pSrc, pDstRe, len, [](Ipp32fc z) { return z.re; });
}

KW_VECTOR_CLONES IppStatus ippsImag_32fc(const Ipp32fc* pSrc, Ipp32f* pDstIm, int len) {
  return ComplexToReal(pSrc, pDstIm, len, [](Ipp32fc z) { return z.im; });
}

KW_VECTOR_CLONES IppStatus ippsReal_64fc(const Ipp64fc* pSrc, Ipp64f* pDstRe, int len) {
  return ComplexToReal(pSrc, pDstRe, len, [](Ipp64fc z) { return z.re; });
}

IppStatus ippsPhase_32fc(const Ipp32fc* pSrc, Ipp32f* pDst, int len) {
  return ComplexToReal(pSrc, pDst, len, [](Ipp32fc z) { return std::atan2(z.im, z.re); });
}

KW_VECTOR_CLONES IppStatus ippsMagnitude_32fc(const Ipp32fc* pSrc, Ipp32f* pDst, int len) {
  return ComplexToReal(pSrc, pDst, len,
                       [](Ipp32fc z) { return std::sqrt(z.re * z.re + z.im * z.im); });
}

KW_VECTOR_CLONES IppStatus ippsPowerSpectr_32fc(const Ipp32fc* pSrc, Ipp32f* pDst, int len) {
  return ComplexToReal(pSrc, pDst, len, [](Ipp32fc z) { return z.re * z.re + z.im * z.im; });
}
