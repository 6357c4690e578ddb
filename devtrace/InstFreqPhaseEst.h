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

#include "Dft.h"
#include "MatrixIpp.h"
#include "VectorIpp.h"
#include "ipps.h"

namespace KwSigLib {

// Owns copies of all its inputs (Configure copies everything it keeps); not
// copyable. Calls: Configure, GetLengthOfDeviationVector, then the estimation
// when that length is above 0. Configure may be called again and overwrites
// every member.
class CInstFreqPhaseEst {
 public:
  // Unconfigured: every number 0, every container empty.
  CInstFreqPhaseEst();
  CInstFreqPhaseEst(const CInstFreqPhaseEst&) = delete;
  CInstFreqPhaseEst& operator=(const CInstFreqPhaseEst&) = delete;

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
  // reference must also fit an int. Storage failures throw std::bad_alloc.
  void Configure(const Ipp32fc* a_pSignal, int a_nSignalLength, const Ipp32fc* a_pSymbols,
                 int a_nRows, int a_nCols, int a_nNumSymbols, int a_nFftLength,
                 const int* a_pCpLengths, int a_nNumCpLengths, double a_fFreqOffset,
                 double a_fSampleRateOffset, const Ipp32fc* a_pBinWeights, int a_nNumBinWeights,
                 double a_fMeasNoiseVar, double a_fFreqNoiseVar, double a_fPhaseNoiseVar);

  // Length L of both result traces: the summed lengths of all generated
  // symbols but the last (0 for fewer than two). Throws std::runtime_error
  // when unconfigured.
  int GetLengthOfDeviationVector() const;

 private:
  friend class CInstFreqPhaseEstTestPeer;

  // Cyclic prefix and length of each generated symbol.
  void SetupSymbolLengths();

  // First stage of the estimation; a_nLength is GetLengthOfDeviationVector().
  // Sets a_vWork to Nfft elements and a_Dft up for length Nfft (both are
  // reused by the comparison), synthesises the reference, shifts it by the
  // frequency offset, and resamples it by the sample-rate offset into
  // a_vResampled, which gets the estimated output count, zero-filled beyond
  // what the resampler wrote. Returns that number of samples written.
  int SynthesizeReference(int a_nLength, CVectorIpp<Ipp32fc>& a_vWork, CDftC<DFTSpec_C_32fc>& a_Dft,
                          CVectorIpp<Ipp32fc>& a_vResampled);
  // Places every generated symbol with its cyclic prefix in a_pReference.
  void PlaceSymbols(CVectorIpp<Ipp32fc>& a_vWork, CDftC<DFTSpec_C_32fc>& a_Dft,
                    Ipp32fc* a_pReference);
  // Resamples a_vReference into a_vResampled; returns the samples written.
  int Resample(const CVectorIpp<Ipp32fc>& a_vReference, CVectorIpp<Ipp32fc>& a_vResampled);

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
};

}  // namespace KwSigLib

#endif
