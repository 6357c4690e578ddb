// First stage of the deviation estimate: the ideal reference synthesised
// from the frequency-domain symbols, shifted by the frequency offset and
// resampled by the sample-rate offset.
#ifndef KW_DEVTRACE_REFERENCESYNTHESIZER_H
#define KW_DEVTRACE_REFERENCESYNTHESIZER_H

#include "Dft.h"
#include "VectorIpp.h"
#include "ipps.h"

namespace KwSigLib {

class CBlockThreads;

// The symbols as the estimator holds them; the arrays are read, not copied.
struct SSymbolPlan {
  const Ipp32fc* pSymbols;    // symbol s: nNumBins bins from s * nNumBins on, centred order
  int nNumBins;               // bins per symbol, >= nFftLength
  int nFftLength;             // Nfft >= 1
  const int* pCpPerSymbol;    // cyclic prefix of each generated symbol, in [0, Nfft]
  const int* pSymbolLengths;  // its prefix + Nfft; the sum fits an int
  int nNumSymbols;            // symbols generated, >= 1
};

// Symbol s is the inverse DFT (scaled by 1/Nfft) of its centred bins,
// preceded by its own last c_s samples; the symbols follow one another
// without gap. Refers to the plan's arrays, which must outlive it; not
// copyable.
class KW_EXPORT CReferenceSynthesizer {
 public:
  // a_fFreqOffset: in DFT bins; a_fSampleRateOffset: the reference is
  // resampled by 1 - a_fSampleRateOffset (>= 0).
  CReferenceSynthesizer(const SSymbolPlan& a_Plan, double a_fFreqOffset,
                        double a_fSampleRateOffset);
  CReferenceSynthesizer(const CReferenceSynthesizer&) = delete;
  CReferenceSynthesizer& operator=(const CReferenceSynthesizer&) = delete;

  // Samples of the reference: every symbol with its prefix.
  int Length() const { return m_nLength; }
  // Whether the resampling is a fixed filter (no sample-rate offset), with
  // room for a_nPadding samples after the reference.
  bool IsFixedDelay(int a_nPadding) const;

  // Sets a_vWork to Nfft elements and a_Dft up for length Nfft (the
  // comparison reuses both), and writes the reference shifted by the
  // frequency offset into a_vReference, followed by a_nPadding zeros. With
  // a_pThreads, the symbols and then the mixer's blocks are shared out over
  // them, each thread with a transform and scratch of its own set up first
  // on the calling thread: the same reference bit for bit.
  void Synthesize(int a_nPadding, CVectorIpp<Ipp32fc>& a_vWork, CDftC<DFTSpec_C_32fc>& a_Dft,
                  CVectorIpp<Ipp32fc>& a_vReference, CBlockThreads* a_pThreads = nullptr);
  // Resamples the first Length() samples of a_vReference into a_vResampled,
  // which gets the estimated output count, zero beyond what the resampler
  // wrote; returns the number of samples written. The resampler's errors
  // and std::bad_alloc. With a_pThreads, the resampler's blocks are shared
  // out over them (CPolylin::Calc).
  int Resample(const CVectorIpp<Ipp32fc>& a_vReference, CVectorIpp<Ipp32fc>& a_vResampled,
               CBlockThreads* a_pThreads = nullptr);

 private:
  // Symbols a_nFirst .. a_nEnd - 1, each with its cyclic prefix, at their
  // places in a_pReference.
  void PlaceSymbols(int a_nFirst, int a_nEnd, CVectorIpp<Ipp32fc>& a_vWork,
                    CDftC<DFTSpec_C_32fc>& a_Dft, Ipp32fc* a_pReference) const;
  // Where symbol a_nSymbol starts in the reference.
  int SymbolStart(int a_nSymbol) const;
  // PlaceSymbols and the mixer, shared out over a_Threads.
  void PlaceAndMixOnThreads(CDftC<DFTSpec_C_32fc>& a_Dft, Ipp32fc* a_pReference, float a_fShift,
                            CBlockThreads& a_Threads) const;

  SSymbolPlan m_Plan;
  double m_fFreqOffset;        // in DFT bins
  double m_fSampleRateOffset;  // resampling ratio 1 - this
  int m_nLength;               // samples of the reference
  int m_nIppStatus;            // latest primitive status; not examined
};

}  // namespace KwSigLib

#endif
