#include "SegmentKernels.h"

#include "CloneSets.h"
#include "CompensatedSum.h"

namespace KwSigLib {

// a_pDst[i] = a_pTaps[i] a_pSrc[i] over a_nCount floats: a real window on
// real samples.
KW_AVX2_CLONES void MultiplyByTaps(const float* __restrict a_pTaps, const float* __restrict a_pSrc,
                                   int a_nCount, float* __restrict a_pDst) {
  for (int i = 0; i < a_nCount; ++i) a_pDst[i] = a_pTaps[i] * a_pSrc[i];
}

// a_pDst[m] = a_pSrc[m].re.
KW_AVX2_CLONES void TakeRealParts(const Ipp32fc* __restrict a_pSrc, int a_nCount,
                                  float* __restrict a_pDst) {
  for (int m = 0; m < a_nCount; ++m) a_pDst[m] = a_pSrc[m].re;
}

// a_pDst[m] = a_pTaps[m] a_pSrc[m].re: the window on the real parts alone.
KW_AVX2_CLONES void MultiplyRealPartsByTaps(const float* __restrict a_pTaps,
                                            const Ipp32fc* __restrict a_pSrc, int a_nCount,
                                            float* __restrict a_pDst) {
  for (int m = 0; m < a_nCount; ++m) a_pDst[m] = a_pTaps[m] * a_pSrc[m].re;
}

// A += |X|^2 in one pass, each element as CompensatedAdd adds it.
void AccumulatePower(const Ipp32fc* a_pDft, int a_nLength, float* a_pSum, float* a_pCompensation) {
  ippsAddPowerSpectrCompensated_32fc_I(a_pDft, a_pSum, a_pCompensation, a_nLength);
}

// a_pRe[k], a_pIm[k] = the parts of a_pZ[k], k < a_nCount. Built for the
// baseline alone, and never inlined into a clone: its 128-bit shuffles stay
// within a register lane, where the AVX2 form permutes across lanes, four
// times slower on this project's machines (0.41 against 0.11 us for 512
// values) and no faster elsewhere.
__attribute__((noinline)) void SplitParts(const Ipp32fc* __restrict a_pZ, int a_nCount,
                                          float* __restrict a_pRe, float* __restrict a_pIm) {
  for (int k = 0; k < a_nCount; ++k) {
    a_pRe[k] = a_pZ[k].re;
    a_pIm[k] = a_pZ[k].im;
  }
}

// A += |X[k]|^2 for the bins k = 0 ... M of the DFT X of N = 2M real
// samples, from the parts a_pRe and a_pIm of Z, the M-point DFT of the
// samples packed as z[m] = x[2m] + i x[2m+1] (SplitParts lays them apart,
// so that the compiler vectorises this pass, whose second operand runs
// backwards), and the twiddles W^k = e^(-2 pi i k / N), k <= M/2 (their
// cosines and sines): the separation of the real-input DFT (Transforms.cpp)
// fused with the power's compensated sum, so that X is never stored. With
// S = Z[k] + conj Z[M-k] and P = -i (Z[k] - conj Z[M-k]), X[k] = (S + W^k
// P) / 2 and X[M-k] = conj(S - W^k P) / 2; X[0] and X[M] are Z[0]'s parts
// added and subtracted; for even M, X[M/2] = conj Z[M/2].
KW_AVX2_CLONES void AccumulateSeparatedPower(const float* __restrict a_pRe,
                                             const float* __restrict a_pIm, int a_nHalf,
                                             const float* __restrict a_pCosines,
                                             const float* __restrict a_pSines,
                                             float* __restrict a_pSum,
                                             float* __restrict a_pCompensation) {
  const int M = a_nHalf;
  const int nPairs = (M - 1) / 2;
  for (int k = 1; k <= nPairs; ++k) {
    const float sRe = a_pRe[k] + a_pRe[M - k], sIm = a_pIm[k] - a_pIm[M - k];
    const float pRe = a_pIm[k] + a_pIm[M - k], pIm = a_pRe[M - k] - a_pRe[k];
    const float tRe = a_pCosines[k] * pRe - a_pSines[k] * pIm;
    const float tIm = a_pCosines[k] * pIm + a_pSines[k] * pRe;
    const float uRe = sRe + tRe, uIm = sIm + tIm, vRe = sRe - tRe, vIm = sIm - tIm;
    CompensatedAdd(0.25f * (uRe * uRe + uIm * uIm), a_pSum[k], a_pCompensation[k]);
    CompensatedAdd(0.25f * (vRe * vRe + vIm * vIm), a_pSum[M - k], a_pCompensation[M - k]);
  }
  const float fFirst = a_pRe[0] + a_pIm[0], fLast = a_pRe[0] - a_pIm[0];
  CompensatedAdd(fFirst * fFirst, a_pSum[0], a_pCompensation[0]);
  CompensatedAdd(fLast * fLast, a_pSum[M], a_pCompensation[M]);
  if (M % 2 == 0) {
    const float fRe = a_pRe[M / 2], fIm = a_pIm[M / 2];
    CompensatedAdd(fRe * fRe + fIm * fIm, a_pSum[M / 2], a_pCompensation[M / 2]);
  }
}

}  // namespace KwSigLib
