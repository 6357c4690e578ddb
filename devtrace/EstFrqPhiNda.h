// Non-data-aided estimate of the frequency and phase of the dominant complex
// tone in a short block of samples.
//
// Three stages: the peak bin of the zero-extended block's power spectrum gives
// a coarse frequency; the autocorrelation, obtained as the inverse transform of
// that power spectrum rotated to put the peak at bin 0 (which demodulates it by
// the coarse frequency), gives a correction from the least-squares slope of its
// phase over the block's lags, applied and measured again a given number of
// times; the block derotated by the final frequency gives the phase at sample 0
// as the angle of its sum.
//
// Frequencies are in cycles per sample, phases in radians.
#ifndef KW_DEVTRACE_ESTFRQPHINDA_H
#define KW_DEVTRACE_ESTFRQPHINDA_H

#include "Fft.h"
#include "ipps.h"

namespace KwSigLib {

// Owns its FFT (description and work buffer); not copyable. Estimate allocates
// its work vectors on every call and keeps nothing between calls.
class KW_EXPORT CEstFrqPhiNda {
 public:
  // a_nLength: L, the samples read by each estimate, 0 <= L (an estimate with
  // L = 0 fails in the mixer). a_nFftLength: the least transform length; the
  // transform length N is the smallest power of two 2^m >= a_nFftLength with
  // m >= 1, and must be at least L. With N >= 2L - 1 the autocorrelation has
  // no wrapped-around lags. Throws std::out_of_range when L < 0 or L > N, and
  // the FFT's std::runtime_error for N above 2^27.
  CEstFrqPhiNda(int a_nLength, int a_nFftLength);
  CEstFrqPhiNda(const CEstFrqPhiNda&) = delete;
  CEstFrqPhiNda& operator=(const CEstFrqPhiNda&) = delete;
  virtual ~CEstFrqPhiNda();

  // Reads a_pIn[0 .. L-1] only and runs a_nIterations refinement passes
  // (none when 0 or less). Writes the frequency (cycles per sample, in
  // [-0.5, 0.5) plus the corrections) to *a_pfFreq and the phase at sample 0
  // (radians, in [-pi, pi]) to *a_pfPhase. An all-zero block gives frequency
  // 0. Throws the FFT's and the mixer's std::runtime_error and
  // std::bad_alloc; nothing is written then.
  void Estimate(const Ipp32fc* a_pIn, int a_nIterations, float* a_pfFreq, float* a_pfPhase);

 private:
  // Smallest m >= 1 with 2^m >= a_nFftLength, found by doubling from 2.
  static int OrderForLength(int a_nFftLength);

  int m_nLength;                // L
  int m_nFftLength;             // N = 2^order
  CFftC<FFTSpec_C_32fc> m_Fft;  // length N, inverse scaled by 1/N
};

}  // namespace KwSigLib

#endif
