#include "SegmentDetrend.h"

namespace KwSigLib {

namespace {

// a_pDst[m] = w[m] (x[m] - a - b (m - c)) for m = 0 ... a_nCount - 1, formed
// in double precision and rounded once: the segment minus the line a + b
// (m - c) under the window; w[m] = 1 from a_nTaps on.
void WindowDetrended(const float* a_pTaps, int a_nTaps, const Ipp32fc* a_pSrc, int a_nCount,
                     const Ipp64fc& a_cLevel, const Ipp64fc& a_cSlope, double a_dCentre,
                     Ipp32fc* a_pDst) {
  for (int m = 0; m < a_nCount; ++m) {
    const double dTap = m < a_nTaps ? a_pTaps[m] : 1.0;
    const double dAt = m - a_dCentre;
    a_pDst[m].re = static_cast<float>(dTap * (a_pSrc[m].re - a_cLevel.re - a_cSlope.re * dAt));
    a_pDst[m].im = static_cast<float>(dTap * (a_pSrc[m].im - a_cLevel.im - a_cSlope.im * dAt));
  }
}

}  // namespace

void DetrendAndWindowSegment(int a_eMode, const float* a_pTaps, int a_nTaps,
                             const Ipp32fc* a_pSegment, int a_nLength, const Ipp64fc& a_cOffset,
                             Ipp32fc* a_pDst) {
  const int nLength = a_nLength;
  const Ipp32fc* pSegment = a_pSegment;
  const double dCentre = 0.5 * (nLength - 1);
  Ipp64fc cLevel = {0.0, 0.0}, cSlope = {0.0, 0.0};
  if (a_eMode == DM_OFFSET) {
    cLevel = a_cOffset;
  } else if (a_eMode == DM_CONSTANT || a_eMode == DM_LINEAR) {
    Ipp64fc cMoment = {0.0, 0.0};
    for (int m = 0; m < nLength; ++m) {
      cLevel.re += pSegment[m].re;
      cLevel.im += pSegment[m].im;
      cMoment.re += (m - dCentre) * pSegment[m].re;
      cMoment.im += (m - dCentre) * pSegment[m].im;
    }
    cLevel = {cLevel.re / nLength, cLevel.im / nLength};
    // sum (m - c)^2 = L (L^2 - 1) / 12, 0 for a segment of one sample.
    const double dSpread = nLength * (static_cast<double>(nLength) * nLength - 1.0) / 12.0;
    if (a_eMode == DM_LINEAR && dSpread > 0.0)
      cSlope = {cMoment.re / dSpread, cMoment.im / dSpread};
  }
  WindowDetrended(a_pTaps, a_nTaps, pSegment, nLength, cLevel, cSlope, dCentre, a_pDst);
}

}  // namespace KwSigLib
