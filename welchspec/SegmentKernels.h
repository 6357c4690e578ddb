// The Welch estimator's element-wise passes over one segment: the window on
// real samples (complex ones take ippsMul_32f32fc), and the power of a
// segment's DFT added to the compensated sums, also straight from the
// half-length DFT of real samples.
// Each pass is a plain loop the compiler vectorises, built for every clone
// set (CloneSets.h), so that every clone rounds alike.
#ifndef KW_WELCHSPEC_SEGMENTKERNELS_H
#define KW_WELCHSPEC_SEGMENTKERNELS_H

#include "ipps.h"

namespace KwSigLib {

// a_pDst[i] = a_pTaps[i] a_pSrc[i] over a_nCount floats: a real window on
// real samples.
void MultiplyByTaps(const float* a_pTaps, const float* a_pSrc, int a_nCount, float* a_pDst);

// a_pDst[m] = a_pSrc[m].re.
void TakeRealParts(const Ipp32fc* a_pSrc, int a_nCount, float* a_pDst);

// a_pDst[m] = a_pTaps[m] a_pSrc[m].re: the window on the real parts alone.
void MultiplyRealPartsByTaps(const float* a_pTaps, const Ipp32fc* a_pSrc, int a_nCount,
                             float* a_pDst);

// A += |X|^2 in one pass, each element as CompensatedAdd (CompensatedSum.h)
// adds it.
void AccumulatePower(const Ipp32fc* a_pDft, int a_nLength, float* a_pSum, float* a_pCompensation);

// a_pRe[k], a_pIm[k] = the parts of a_pZ[k], k < a_nCount.
void SplitParts(const Ipp32fc* a_pZ, int a_nCount, float* a_pRe, float* a_pIm);

// A += |X[k]|^2 for the bins k = 0 ... M of the DFT X of N = 2M real
// samples, from the parts a_pRe and a_pIm of Z, the M-point DFT of the
// samples packed as z[m] = x[2m] + i x[2m+1] (SplitParts lays them apart),
// and the twiddles W^k = e^(-2 pi i k / N), k <= M/2 (their cosines and
// sines): the separation of the real-input DFT (Transforms.cpp) fused with
// the power's compensated sum, so that X is never stored.
void AccumulateSeparatedPower(const float* a_pRe, const float* a_pIm, int a_nHalf,
                              const float* a_pCosines, const float* a_pSines, float* a_pSum,
                              float* a_pCompensation);

}  // namespace KwSigLib

#endif
