#include "SegmentDetrend.h"

#include <algorithm>

#include "CloneSets.h"

namespace KwSigLib {

namespace {

// Partial sums of the real-sample sums: lanes the compiler fills four
// vector registers at a time, so that the additions overlap.
constexpr int kSumLanes = 16;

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

// The sum of the a_nCount reals at a_pSrc and their first moment sum (m -
// a_dCentre) x[m], both in double precision in kSumLanes partial sums; the
// moment only when a_pMoment is not null.
KW_AVX2_CLONES void SumReals(const float* __restrict a_pSrc, int a_nCount, double a_dCentre,
                             double* a_pSum, double* a_pMoment) {
  double aSum[kSumLanes] = {}, aMoment[kSumLanes] = {};
  int m = 0;
  if (a_pMoment == nullptr) {
    for (; m + kSumLanes <= a_nCount; m += kSumLanes)
      for (int j = 0; j < kSumLanes; ++j) aSum[j] += a_pSrc[m + j];
  } else {
    for (; m + kSumLanes <= a_nCount; m += kSumLanes)
      for (int j = 0; j < kSumLanes; ++j) {
        aSum[j] += a_pSrc[m + j];
        aMoment[j] += (m + j - a_dCentre) * a_pSrc[m + j];
      }
  }
  for (int j = 0; m < a_nCount; ++m, ++j) {
    aSum[j] += a_pSrc[m];
    aMoment[j] += (m - a_dCentre) * a_pSrc[m];
  }
  double dSum = 0.0, dMoment = 0.0;
  for (int j = 0; j < kSumLanes; ++j) {
    dSum += aSum[j];
    dMoment += aMoment[j];
  }
  *a_pSum = dSum;
  if (a_pMoment != nullptr) *a_pMoment = dMoment;
}

// a_pDst[m] = w[m] (x[m] - a) for the a_nCount reals at a_pSrc, in single
// precision with the level a split into its single-precision value and the
// rest, a_fLevel + a_fRest: x[m] - a_fLevel is exact where x[m] lies within
// a factor 2 of it (an offset that dominates the signal), so that each
// difference carries at most 2 eps of itself (and 2 eps^2 |a|) against the
// 0.5 eps of the double-precision form, in a quarter of its time; w[m] = 1
// from a_nTaps on.
KW_AVX2_CLONES void WindowLevelledReals(const float* __restrict a_pTaps, int a_nTaps,
                                        const float* __restrict a_pSrc, int a_nCount,
                                        float a_fLevel, float a_fRest, float* __restrict a_pDst) {
  const int nWindowed = std::clamp(a_nTaps, 0, a_nCount);
  for (int m = 0; m < nWindowed; ++m) a_pDst[m] = a_pTaps[m] * ((a_pSrc[m] - a_fLevel) - a_fRest);
  for (int m = nWindowed; m < a_nCount; ++m) a_pDst[m] = (a_pSrc[m] - a_fLevel) - a_fRest;
}

// a_pDst[m] = w[m] (x[m] - a - b (m - c)) for the a_nCount reals at a_pSrc,
// as WindowDetrended forms each part; w[m] = 1 from a_nTaps on.
KW_AVX2_CLONES void WindowDetrendedReals(const float* __restrict a_pTaps, int a_nTaps,
                                         const float* __restrict a_pSrc, int a_nCount,
                                         double a_dLevel, double a_dSlope, double a_dCentre,
                                         float* __restrict a_pDst) {
  const int nWindowed = std::clamp(a_nTaps, 0, a_nCount);
  for (int m = 0; m < nWindowed; ++m)
    a_pDst[m] = static_cast<float>(static_cast<double>(a_pTaps[m]) *
                                   (a_pSrc[m] - a_dLevel - a_dSlope * (m - a_dCentre)));
  for (int m = nWindowed; m < a_nCount; ++m)
    a_pDst[m] = static_cast<float>(a_pSrc[m] - a_dLevel - a_dSlope * (m - a_dCentre));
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

void DetrendAndWindowRealSegment(int a_eMode, const float* a_pTaps, int a_nTaps,
                                 const float* a_pSegment, int a_nLength, double a_dOffset,
                                 float* a_pDst) {
  const double dCentre = 0.5 * (a_nLength - 1);
  double dLevel = 0.0, dSlope = 0.0;
  if (a_eMode == DM_OFFSET) {
    dLevel = a_dOffset;
  } else if (a_eMode == DM_CONSTANT || a_eMode == DM_LINEAR) {
    double dMoment = 0.0;
    SumReals(a_pSegment, a_nLength, dCentre, &dLevel, a_eMode == DM_LINEAR ? &dMoment : nullptr);
    dLevel /= a_nLength;
    const double dSpread = a_nLength * (static_cast<double>(a_nLength) * a_nLength - 1.0) / 12.0;
    if (a_eMode == DM_LINEAR && dSpread > 0.0) dSlope = dMoment / dSpread;
  }
  const float fLevel = static_cast<float>(dLevel);
  if (dSlope == 0.0)
    WindowLevelledReals(a_pTaps, a_nTaps, a_pSegment, a_nLength, fLevel,
                        static_cast<float>(dLevel - fLevel), a_pDst);
  else
    WindowDetrendedReals(a_pTaps, a_nTaps, a_pSegment, a_nLength, dLevel, dSlope, dCentre, a_pDst);
}

}  // namespace KwSigLib
