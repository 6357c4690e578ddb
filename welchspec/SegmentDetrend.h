// What a Welch segment has removed before its window, and the windowing of
// the detrended segment.
//
// Means, fits and the difference are formed in double precision and rounded
// once, after the window, so that a signal on a large offset keeps the noise
// floor of the signal without it.
#ifndef KW_WELCHSPEC_SEGMENTDETREND_H
#define KW_WELCHSPEC_SEGMENTDETREND_H

#include "KwExport.h"
#include "ipps.h"

namespace KwSigLib {

// What each segment has removed before the window.
enum DETREND_MODE {
  DM_NONE = 0,      // nothing
  DM_CONSTANT = 1,  // its own mean
  DM_LINEAR = 2,    // its least-squares line
  DM_OFFSET = 3,    // the caller's offset
};

// a_pDst[m] = w[m] (x[m] - d[m]) for the a_nLength samples x at a_pSegment,
// with d what DETREND_MODE a_eMode removes (a_cOffset for DM_OFFSET) and w
// the a_nTaps taps at a_pTaps (w[m] = 1 from a_nTaps on). The least-squares
// line over m = 0 ... L - 1 is a + b (m - c) with c = (L - 1) / 2: a the
// mean, b = sum (m - c) x[m] / sum (m - c)^2, both sums accumulated in double
// precision. An unknown mode removes nothing.
KW_EXPORT void DetrendAndWindowSegment(int a_eMode, const float* a_pTaps, int a_nTaps,
                                       const Ipp32fc* a_pSegment, int a_nLength,
                                       const Ipp64fc& a_cOffset, Ipp32fc* a_pDst);

// The same for a_nLength real samples at a_pSegment into a_pDst, a_dOffset
// what DM_OFFSET removes, in vectorised passes: the sums in interleaved
// partial sums (apart from the complex form's single sums by some 1e-16 of
// the mean); the line removed in double precision as there, and a level
// alone (DM_CONSTANT, DM_OFFSET) in single precision from its
// single-precision value and the rest, exact for samples within a factor 2
// of it (a dominating offset) and within 2 eps of each difference
// otherwise.
KW_EXPORT void DetrendAndWindowRealSegment(int a_eMode, const float* a_pTaps, int a_nTaps,
                                           const float* a_pSegment, int a_nLength, double a_dOffset,
                                           float* a_pDst);

}  // namespace KwSigLib

#endif
