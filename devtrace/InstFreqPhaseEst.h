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

#include "BandLimitedComparison.h"
#include "BlockThreads.h"
#include "Dft.h"
#include "EstimatorInputChecks.h"
#include "MatrixIpp.h"
#include "PhaseTracker.h"
#include "ReferenceSynthesizer.h"
#include "VectorIpp.h"
#include "ipps.h"

namespace KwSigLib {

// Band-limiting filters of the comparison.
enum FILTER_MODE : int {
  FM_SPECIFIED =
      0,           // reference filter from 2 samples before its origin, measurement filter centred
  FM_MATCHED = 1,  // both centred alike, G samples before their origins: a measurement equal to
                   // its reference times a constant gives a constant phase
};

// How the tracker trusts each sample's phase.
enum WEIGHTING_MODE : int {
  WM_NONE = 0,       // every sample alike, the measurement noise variance as given
  WM_AMPLITUDE = 1,  // sample k with variance R m / |p_k|^2 (m the mean of |p|^2): a sample whose
                     // product vanishes carries no information
};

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

  // The names by which the error texts refer to the inputs of Configure
  // (EstimatorInputChecks.h).
  using CInputNames = CEstimatorInputNames;
  // Names for the error texts of the calls that follow; kept by Configure.
  void SetInputNames(const CInputNames& a_Names);

  // Options of the estimation beyond Configure's inputs; the defaults give
  // the specified estimate bit for bit. Kept by Configure; codes outside the
  // lists select the defaults.
  struct CSettings {
    int eFilters = FM_SPECIFIED;  // FILTER_MODE
    int eWeighting = WM_NONE;     // WEIGHTING_MODE
    int nThreads = 1;             // threads of the estimation, 0: one per core; 1 starts none
  };
  void SetSettings(const CSettings& a_Settings) { m_Settings = a_Settings; }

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
  //
  // With more than one thread (CSettings::nThreads), the synthesis, the
  // mixer, the resampler, both filters and the product run in blocks over
  // them, the tracking recursion in one pass on the calling thread; the
  // blocks depend on the data alone, so every count gives the traces of one
  // thread bit for bit. Every thread has ended when Calc returns or throws.
  void Calc(float* a_pFreqDeviation, float* a_pPhaseDeviation);

  // Rotates a_pData[0 .. a_nLength-1] in place by half its length: to the
  // left by ceil(n / 2) (zero frequency from index 0 to floor(n / 2), the
  // centring shift) or, when a_bInverse, by floor(n / 2) (back to DFT order).
  // Nothing happens for a_nLength < 1 (SpectrumOrder.h).
  void HalfSwap(Ipp32fc* a_pData, int a_nLength, bool a_bInverse);

  // Two-state Kalman filter (phase, phase increment per sample) over the
  // phases of a_pSrc[0 .. a_nLength-1]: starts from (a_fPhase0 rad,
  // a_fFreq0 rad/sample) with zero covariance, process noise variances
  // a_fPhaseNoiseVar (rad^2) and a_fFreqNoiseVar ((rad/sample)^2) and
  // measurement noise variance a_fMeasNoiseVar (rad^2, > 0): the recursion
  // of CPhaseTracker::Track.
  void TrackPhaseAndFrequency(float* a_pPhase, float* a_pFreq, const Ipp32fc* a_pSrc, int a_nLength,
                              float a_fPhase0, float a_fPhaseNoiseVar, float a_fFreq0,
                              float a_fFreqNoiseVar, float a_fMeasNoiseVar);

 private:
  friend class CInstFreqPhaseEstTestPeer;

  // Cyclic prefix and length of each generated symbol.
  void SetupSymbolLengths();
  // The checks of the inputs, in the names the caller set.
  CEstimatorInputChecks InputChecks() const { return CEstimatorInputChecks(m_InputNames); }

  // The stages of the estimation, a_nLength being GetLengthOfDeviationVector().
  CReferenceSynthesizer Synthesizer() const;
  CBandLimitedComparison Comparison() const;
  CPhaseTracker Tracker() const;
  // Whether the resampler is a fixed filter (no sample-rate offset) that the
  // comparison folds into its reference filter.
  bool FoldsResampler(int a_nLength) const;
  // First stage (a_nLength, GetLengthOfDeviationVector(), follows from the
  // configuration and is not read): sets a_vWork to Nfft elements and a_Dft up for length Nfft
  // (both are reused by the comparison), synthesises the reference into
  // a_vReference and resamples it into a_vResampled (zero-filled beyond
  // what the resampler wrote); returns the samples written. With
  // a_bFoldResampler, nothing is resampled: a_vReference gets the folded
  // filter's look-ahead in zeros after the reference, whose length is
  // returned.
  int SynthesizeReference(int a_nLength, bool a_bFoldResampler, CVectorIpp<Ipp32fc>& a_vWork,
                          CDftC<DFTSpec_C_32fc>& a_Dft, CVectorIpp<Ipp32fc>& a_vReference,
                          CVectorIpp<Ipp32fc>& a_vResampled, CBlockThreads* a_pThreads = nullptr);
  // Second and last stages: the a_nProduced samples of a_vCompared (the
  // resampled reference, or with a_bFoldResampler the reference as
  // synthesised) compared with the measured signal, tracked, and both
  // traces of a_nLength entries written.
  void CompareAndTrack(int a_nLength, bool a_bFoldResampler, CVectorIpp<Ipp32fc>& a_vWork,
                       CDftC<DFTSpec_C_32fc>& a_Dft, CVectorIpp<Ipp32fc>& a_vCompared,
                       int a_nProduced, float* a_pFreqDeviation, float* a_pPhaseDeviation,
                       CBlockThreads* a_pThreads = nullptr);
  // Threads for a reference of a_nReferenceLength samples: the settings'
  // count (0: one per core), no more than its blocks; 1 for none.
  int ThreadCount(int a_nReferenceLength) const;
  // The band-limiting filters' taper and taps (CBandLimitedComparison).
  void SetOccupiedBandTaper(CVectorIpp<float>& a_vTaper);
  void SetFilterTaps(const CVectorIpp<float>& a_vTaper, bool a_bWeighted, int a_nBeforeOrigin,
                     CVectorIpp<Ipp32fc>& a_vWork, CDftC<DFTSpec_C_32fc>& a_Dft,
                     CVectorIpp<Ipp32fc>& a_vTaps);
  // Zeros the first a_nHalf entries of both traces of a_nLength entries and
  // removes the mean of the phases after them.
  void FinishTraces(int a_nLength, int a_nHalf, float* a_pFreqDeviation, float* a_pPhaseDeviation,
                    CBlockThreads* a_pThreads = nullptr);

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
  CSettings m_Settings;               // options of the estimation
};

}  // namespace KwSigLib

#endif
