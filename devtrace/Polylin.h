// Interpolating resampler for complex single-precision signals.
#ifndef KW_DEVTRACE_POLYLIN_H
#define KW_DEVTRACE_POLYLIN_H

#include "MatrixIpp.h"
#include "ipps.h"

namespace KwSigLib {

class CBlockThreads;

// Resamples by any ratio of output rate to input rate, starting at a
// fractional input position, with a bank of P fractional-delay FIR phases of
// T taps each. Phase c produces the input's value c/P sample past its
// reference tap; between two neighbouring phases the taps are blended
// linearly, so every position gets its own filter. Output j lies at
// m_fOffset + j / m_fRatio input samples past the reference tap; with zero
// extension and a set whose phase 0 peaks at tap T/2 - 1, that is time
// m_fOffset + j / m_fRatio of the input itself.
//
// Owns its coefficient matrix; not copyable. Calls: InitCoefMatrix and
// Configure (either order), GetEstimateOfNumberOfOutputSamples to size the
// output, then Calc, which keeps nothing between calls.
class KW_EXPORT CPolylin {
 public:
  CPolylin();
  CPolylin(const CPolylin&) = delete;
  CPolylin& operator=(const CPolylin&) = delete;

  // Loads a_nPhases phases of a_nTaps taps (phase after phase) and adds
  // phase 0 reversed as the filter for fractional position 1, which is right
  // for sets whose phase P - c is phase c reversed. Nothing is validated;
  // a_nTaps = 0 leaves the resampler without coefficients.
  void InitCoefMatrix(const float* a_pCoef, int a_nTaps, int a_nPhases);

  // a_fRatio: output samples per input sample, stored unchecked (0.0 counts
  // as not configured). a_fOffset: start position in input samples,
  // 0 <= a_fOffset < 1, else std::out_of_range after the ratio is stored.
  // a_bZeroExtend: pad the input with T/2 - 1 zeros before and T/2 after.
  void Configure(double a_fRatio, double a_fOffset, bool a_bZeroExtend);

  // Output count for a_nInLength input samples: floor(a_nInLength * ratio),
  // less floor((T - 1 + offset) * ratio) without zero extension. Throws
  // std::runtime_error before InitCoefMatrix or Configure, std::out_of_range
  // when the count does not fit an int.
  int GetEstimateOfNumberOfOutputSamples(int a_nInLength);

  // Resamples a_nInLength samples of a_pIn into a_pOut, at most a_nMaxOut
  // (no limit when a_nMaxOut is 0 and the ratio is exactly 1), and stores the
  // number written, never negative, at a_pnOut. Throws std::runtime_error
  // before InitCoefMatrix or Configure, std::out_of_range for an input length
  // below 0 or too large to extend, and for a ratio that is negative or not a
  // number while a_nMaxOut > 0. Nothing is written when it throws. With
  // a_pThreads, the outputs of a resampling (a ratio other than 1) are
  // computed in blocks over them, each block from the position one pass
  // reaches at its start: the same outputs bit for bit.
  void Calc(Ipp32fc* a_pOut, int a_nMaxOut, const Ipp32fc* a_pIn, int a_nInLength, int* a_pnOut,
            CBlockThreads* a_pThreads = nullptr);

 private:
  // Throws the missing-coefficients error (a_pNoCoefMatrixText), then the
  // missing-configuration error.
  void CheckReady(const char* a_pNoCoefMatrixText) const;
  // The working input: the input with its zero extension, read in place
  // where a window lies inside the input.
  struct SWorkInput;
  // Filter for position a_fPosition in phase units (0 <= position < P) into
  // a_pFilter: column k, or columns k and k + 1 blended by the fraction.
  void InterpolateFilter(double a_fPosition, float* a_pFilter) const;
  // Fixed delay (ratio exactly 1): one filter over blocks of outputs.
  int CalcFixedDelay(Ipp32fc* a_pOut, int a_nMaxOut, const SWorkInput& a_Work);
  // Any other ratio: runs of outputs on one phase a run at a time, any
  // other output by one blended filter and one dot product.
  int CalcResampled(Ipp32fc* a_pOut, int a_nMaxOut, const SWorkInput& a_Work,
                    CBlockThreads* a_pThreads);
  // The loops of the two branches over storage their callers provide: the
  // filter a_pFilter and a_nOut outputs; the coefficients with every tap
  // twice (a_pPairCoef), each phase's differences to the next one
  // (a_pDiffCoef), room for one filter in pairs (a_pPairs) and for the
  // windows that reach into the zero extension (a_pScratch).
  void FixedDelayOutputs(const float* a_pFilter, const SWorkInput& a_Work, Ipp32fc* a_pScratch,
                         Ipp32fc* a_pOut, int a_nOut) const;
  // The resampling branch's outputs from the position a_fPosition (phase
  // units) past window a_nBase on, up to a_nMaxOut of them.
  int ResampledOutputs(const float* a_pPairCoef, const float* a_pDiffCoef, const SWorkInput& a_Work,
                       float* a_pPairs, Ipp32fc* a_pScratch, Ipp32fc* a_pOut, double a_fPosition,
                       int a_nBase, int a_nMaxOut) const;

  CMatrixIpp<float, 0> m_mCoef;  // m_nTaps rows, m_nPhases + 1 columns, a phase per column
  int m_nTaps;                   // T; 0 means no coefficient matrix yet
  int m_nPhases;                 // P
  double m_fRatio;               // output samples per input sample; 0.0 = not configured
  double m_fOffset;              // start position in input samples, [0, 1)
  bool m_bZeroExtend;            // pad the input with zeros on both sides
  int m_nIppStatus;              // status of the latest primitive call; not examined
};

}  // namespace KwSigLib

#endif
