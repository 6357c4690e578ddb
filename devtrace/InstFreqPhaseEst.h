// Instantaneous frequency and phase estimator of a measured OFDM-like signal
// against its ideal reference.
//
// The reference is built from frequency-domain symbols, one row of DFT bins
// each, in centred order (zero frequency at bin floor(Nfft / 2)): every symbol
// is inverse-transformed (scaled by 1/Nfft), preceded by a cyclic prefix (a
// copy of its own last samples) and appended to the previous one. The
// reference is then shifted in frequency and resampled by the configured
// offsets before it is compared with the measured signal.
#ifndef KW_DEVTRACE_INSTFREQPHASEEST_H
#define KW_DEVTRACE_INSTFREQPHASEEST_H

#include <string>

#include "Dft.h"
#include "MatrixIpp.h"
#include "VectorIpp.h"
#include "ipps.h"

namespace KwSigLib {

// Owns copies of all its inputs (Configure copies everything it keeps); not
// copyable. Calls: Configure, GetLengthOfDeviationVector, then the estimation
// when that length is above 0. Configure may be called again and overwrites
// every member.
class KW_EXPORT CInstFreqPhaseEst {
 public:
  // Unconfigured: every number 0, every container empty.
  CInstFreqPhaseEst();
  CInstFreqPhaseEst(const CInstFreqPhaseEst&) = delete;
  CInstFreqPhaseEst& operator=(const CInstFreqPhaseEst&) = delete;

  // The names by which the error texts refer to the inputs of Configure. The
  // defaults are Configure's parameter names, and every text begins with
  // "CInstFreqPhaseEst::<method>: ". A plug-in passes the names its users
  // write, without that prefix (the host already names the plug-in).
  struct CInputNames {
    std::string sSignal = "a_pSignal";
    std::string sSymbols = "a_pSymbols";
    std::string sNumSymbols = "a_nNumSymbols";
    std::string sFftLength = "a_nFftLength";
    std::string sCpLengths = "a_pCpLengths";
    std::string sSampleRateOffset = "a_fSampleRateOffset";
    std::string sBinWeights = "a_pBinWeights";
    std::string sMeasNoiseVar = "a_fMeasNoiseVar";
    std::string sFreqNoiseVar = "a_fFreqNoiseVar";
    std::string sPhaseNoiseVar = "a_fPhaseNoiseVar";
    bool bMethodPrefix = true;
  };
  // Names for the error texts of the calls that follow; kept by Configure.
  void SetInputNames(const CInputNames& a_Names);

  // Copies the inputs and derives the cyclic prefix and length of each of the
  // count = min(a_nNumSymbols + 1, a_nRows) symbols the reference is built
  // from; count - 1 symbols are evaluated, the last one is read into only.
  //   a_pSignal, a_nSignalLength: measured signal (>= 0 samples; an empty
  //     signal leaves the estimator unconfigured).
  //   a_pSymbols, a_nRows, a_nCols: column-major matrix of a_nRows symbols
  //     (>= 0) of a_nCols bins (>= 0, at least a_nFftLength when count > 0);
  //     element (symbol j, bin i) at j + i * a_nRows.
  //   a_nNumSymbols: symbols to evaluate (>= 0).
  //   a_nFftLength: DFT length Nfft.
  //   a_pCpLengths, a_nNumCpLengths: cyclic-prefix lengths in samples, used per
  //     symbol in turn; at least one entry when count > 0, each used entry in
  //     [0, Nfft].
  //   a_fFreqOffset: frequency offset of the reference in DFT bins.
  //   a_fSampleRateOffset: relative sample-rate offset, a number <= 1; the
  //     reference is resampled by 1 - a_fSampleRateOffset.
  //   a_pBinWeights, a_nNumBinWeights: complex weight per bin (>= 0 entries),
  //     centred order.
  //   a_fMeasNoiseVar, a_fFreqNoiseVar, a_fPhaseNoiseVar: noise variances of
  //     the tracking filter (measurement, frequency state, phase state).
  // Invalid values throw std::out_of_range before any member changes; the
  // reference, and its copy resampled by 1 - a_fSampleRateOffset, must also
  // fit an int. Storage failures throw std::bad_alloc.
  void Configure(const Ipp32fc* a_pSignal, int a_nSignalLength, const Ipp32fc* a_pSymbols,
                 int a_nRows, int a_nCols, int a_nNumSymbols, int a_nFftLength,
                 const int* a_pCpLengths, int a_nNumCpLengths, double a_fFreqOffset,
                 double a_fSampleRateOffset, const Ipp32fc* a_pBinWeights, int a_nNumBinWeights,
                 double a_fMeasNoiseVar, double a_fFreqNoiseVar, double a_fPhaseNoiseVar);

  // Length L of both result traces: the summed lengths of all generated
  // symbols but the last (0 for fewer than two). Throws std::runtime_error
  // when unconfigured.
  int GetLengthOfDeviationVector() const;

  // Deviation traces of the measured signal against the reference, L =
  // GetLengthOfDeviationVector() floats each (nothing is written when L is
  // 0): a_pFreqDeviation in radians per sample, a_pPhaseDeviation in radians,
  // continuous across +-pi and with its mean over entries G to L - 1 removed.
  // Entry m belongs to measured sample m, which meets the reference sample
  // after the first cyclic prefix c0; the first G = (c0 + k + 2) / 2 entries
  // (k = 3 for odd c0, else 2) are 0. Throws std::runtime_error when
  // unconfigured; std::out_of_range when the bin weights are not one per DFT
  // bin, when c0 + k exceeds the DFT length, when a variance is not a finite
  // number >= 0 (the measurement variance > 0), and, after the reference is
  // built, when the signal or the resampled reference is shorter than L - G
  // or 32 samples; the errors of the transforms, the mixer and the resampler,
  // and std::bad_alloc.
  void Calc(float* a_pFreqDeviation, float* a_pPhaseDeviation);

  // Rotates a_pData[0 .. a_nLength-1] in place by half its length: to the
  // left by ceil(n / 2) (zero frequency from index 0 to floor(n / 2), the
  // centring shift) or, when a_bInverse, by floor(n / 2) (back to DFT order).
  // Nothing happens for a_nLength < 1. Throws std::bad_alloc with the data
  // unchanged.
  void HalfSwap(Ipp32fc* a_pData, int a_nLength, bool a_bInverse);

  // Two-state Kalman filter (phase, phase increment per sample) over the
  // phases of a_pSrc[0 .. a_nLength-1]: starts from (a_fPhase0 rad,
  // a_fFreq0 rad/sample) with zero covariance, process noise variances
  // a_fPhaseNoiseVar (rad^2) and a_fFreqNoiseVar ((rad/sample)^2) and
  // measurement noise variance a_fMeasNoiseVar (rad^2, > 0). Writes the
  // prediction for sample i + 1 after sample i to a_pPhase[i] (rad) and
  // a_pFreq[i] (rad/sample). The innovation is reduced to [-pi, pi), so the
  // phase stays continuous where the measured phase wraps. Nothing is written
  // for a_nLength < 1.
  void TrackPhaseAndFrequency(float* a_pPhase, float* a_pFreq, const Ipp32fc* a_pSrc, int a_nLength,
                              float a_fPhase0, float a_fPhaseNoiseVar, float a_fFreq0,
                              float a_fFreqNoiseVar, float a_fMeasNoiseVar);

 private:
  friend class CInstFreqPhaseEstTestPeer;

  // Cyclic prefix and length of each generated symbol.
  void SetupSymbolLengths();

  // Samples of the reference: a_nLength (GetLengthOfDeviationVector()) and
  // the last symbol's.
  int ReferenceLength(int a_nLength) const;
  // Whether the resampler is a fixed filter (no sample-rate offset) that the
  // comparison folds into its reference filter: when the reference it reads
  // lies inside the compared samples, and with room for the resampler's
  // zero extension.
  bool FoldsResampler(int a_nLength) const;
  // First stage of the estimation; a_nLength is GetLengthOfDeviationVector().
  // Sets a_vWork to Nfft elements and a_Dft up for length Nfft (both are
  // reused by the comparison), synthesises the reference into a_vReference,
  // shifts it by the frequency offset, and resamples it by the sample-rate
  // offset into a_vResampled, which gets the estimated output count,
  // zero-filled beyond what the resampler wrote. Returns that number of
  // samples written; a_vReference is then no longer needed.
  // With a_bFoldResampler, nothing is resampled: a_vReference gets the
  // resampler's zero extension after the reference, and the length of the
  // reference is returned.
  int SynthesizeReference(int a_nLength, bool a_bFoldResampler, CVectorIpp<Ipp32fc>& a_vWork,
                          CDftC<DFTSpec_C_32fc>& a_Dft, CVectorIpp<Ipp32fc>& a_vReference,
                          CVectorIpp<Ipp32fc>& a_vResampled);
  // Places every generated symbol with its cyclic prefix in a_pReference.
  void PlaceSymbols(CVectorIpp<Ipp32fc>& a_vWork, CDftC<DFTSpec_C_32fc>& a_Dft,
                    Ipp32fc* a_pReference);
  // Resamples a_vReference into a_vResampled; returns the samples written.
  int Resample(const CVectorIpp<Ipp32fc>& a_vReference, CVectorIpp<Ipp32fc>& a_vResampled);

  // Second stage of the estimation: the inputs that the comparison relies on,
  // and the samples it needs (a_nLength is GetLengthOfDeviationVector(),
  // a_nProduced the resampled reference samples).
  void CheckComparisonSettings() const;
  void CheckComparedLengths(int a_nLength, int a_nProduced) const;
  // Band-limits the reference (a_nProduced samples of a_vResampled, changed
  // in place, then replaced by the product) and the measured signal, aligns
  // them, tracks the phase of their conjugate product and writes both traces
  // of a_nLength entries. With a_bFoldResampler, a_vResampled holds the
  // reference as synthesised and is resampled by its band-limiting filter.
  void CompareWithReference(int a_nLength, bool a_bFoldResampler, CVectorIpp<Ipp32fc>& a_vWork,
                            CDftC<DFTSpec_C_32fc>& a_Dft, CVectorIpp<Ipp32fc>& a_vResampled,
                            int a_nProduced, float* a_pFreqDeviation, float* a_pPhaseDeviation);
  // Nfft zeros with a Hann window over the bins from the first to the last
  // non-zero weight (over all bins when every weight is zero).
  void SetOccupiedBandTaper(CVectorIpp<float>& a_vTaper);
  // Impulse response of the taper (times the bin weights when a_bWeighted),
  // from a_nBeforeOrigin samples before its origin on, into a_vTaps.
  void SetFilterTaps(const CVectorIpp<float>& a_vTaper, bool a_bWeighted, int a_nBeforeOrigin,
                     CVectorIpp<Ipp32fc>& a_vWork, CDftC<DFTSpec_C_32fc>& a_Dft,
                     CVectorIpp<Ipp32fc>& a_vTaps);
  // Filters a_nLength + a_nLookAhead samples of a_pData in place from a
  // zeroed history, filtered sample n then lying at a_pData + n +
  // a_nLookAhead (a filter whose outputs come a_nLookAhead samples late),
  // and returns where filtered sample a_nShift lies: there when the
  // a_nNeeded samples from it lie among the first a_nLength, otherwise at
  // a_pData, samples a_nShift on being moved to the front (the entries from
  // a_nLength - a_nShift on then hold filtered samples a_nLength - a_nShift
  // on).
  const Ipp32fc* FilterAndAlign(const CVectorIpp<Ipp32fc>& a_vTaps, int a_nShift, int a_nLookAhead,
                                Ipp32fc* a_pData, int a_nLength, int a_nNeeded);
  // The first a_nProduct entries of the product at a_pProduct, from the
  // aligned reference a_pReference and the measured signal filtered by
  // a_vTaps a block at a time, straight from its copy: entry i takes
  // filtered sample i + a_nShift, or, from entry a_nCompared - a_nShift on,
  // filtered sample i (as an alignment by FilterAndAlign leaves them).
  void MultiplyFilteredMeasurement(const CVectorIpp<Ipp32fc>& a_vTaps, int a_nShift,
                                   int a_nCompared, int a_nProduct, const Ipp32fc* a_pReference,
                                   Ipp32fc* a_pProduct);
  // a_pProduct[i] = conj(a_pReference[i]) * a_pMeasured[i] for i < a_nLength,
  // rounded as the conjugation followed by the layer's product; a_pProduct
  // may lie at or before a_pReference in the same array.
  static void ConjugateProduct(const Ipp32fc* a_pReference, const Ipp32fc* a_pMeasured,
                               Ipp32fc* a_pProduct, int a_nLength);
  // Initial estimate from the first 32 samples of the product, then tracking
  // of its first a_nTraceLength samples into a_pPhase and a_pFreq.
  void TrackProduct(const Ipp32fc* a_pProduct, int a_nTraceLength, float* a_pPhase, float* a_pFreq);
  // Zeros the first a_nHalf entries of both traces of a_nLength entries and
  // removes the mean of the phases after them.
  void FinishTraces(int a_nLength, int a_nHalf, float* a_pFreqDeviation, float* a_pPhaseDeviation);

  CVectorIpp<Ipp32fc> m_vSignal;      // measured signal
  int m_nSignalLength;                // its length; 0 = not configured
  int m_nNumSymbolRows;               // M: symbols supplied
  int m_nNumBins;                     // N: bins per supplied symbol
  CMatrixIpp<Ipp32fc, 1> m_mSymbols;  // symbol j = the N bins from j * N on
  int m_nNumSymbols;                  // symbols to evaluate
  int m_nFftLength;                   // Nfft
  CVectorIpp<int> m_vCpLengths;       // cyclic prefixes as supplied
  double m_fFreqOffset;               // in DFT bins
  double m_fSampleRateOffset;         // resampling ratio 1 - this
  int m_nNumBinWeights;               // entries of m_vBinWeights
  CVectorIpp<Ipp32fc> m_vBinWeights;  // weight per bin, centred order
  double m_fMeasNoiseVar;             // tracking filter: measurement noise
  double m_fFreqNoiseVar;             // tracking filter: frequency state noise
  double m_fPhaseNoiseVar;            // tracking filter: phase state noise
  bool m_bConstCp;                    // exactly one cyclic-prefix entry
  CVectorIpp<int> m_vCpPerSymbol;     // cyclic prefix of each generated symbol
  CVectorIpp<int> m_vSymbolLengths;   // cyclic prefix + Nfft of each
  int m_nIppStatus;                   // latest primitive status; not examined
  CInputNames m_InputNames;           // how the error texts name the inputs
};

}  // namespace KwSigLib

#endif
