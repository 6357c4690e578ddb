// The cross spectra of a Welch estimator's second stream y, fed beside its
// stream x, cut into the same segments and windowed and transformed alike
// (PWelch.h, "Cross spectra"). For each segment, with the DFTs X and Y, the
// estimator adds conj(X[k]) Y[k] and |Y[k]|^2 to the compensated sums here
// (its own sum holds |X[k]|^2), or keeps the three in rows of their stores
// for the per-bin medians. The results are formed from the combined spectra
// in the result order of the range: the cross spectrum Pxy, scaled as the
// estimator scales the power of x, the transfer function Pxy / Pxx and the
// coherence |Pxy|^2 / (Pxx Pyy), in which the counts and window scales
// cancel.
#ifndef KW_WELCHSPEC_CROSSSPECTRA_H
#define KW_WELCHSPEC_CROSSSPECTRA_H

#include "KwExport.h"
#include "VectorIpp.h"
#include "ipps.h"

namespace KwSigLib {

// Owns its sums, stores and result buffers; cannot be copied. Calling order:
// SetLength; ReserveRows (before streaming); Reset before each stream;
// Accumulate or KeepRow for each segment; Combine, then the results (any
// number of times).
class KW_EXPORT CCrossSpectra {
 public:
  CCrossSpectra() = default;
  CCrossSpectra(const CCrossSpectra&) = delete;
  CCrossSpectra& operator=(const CCrossSpectra&) = delete;

  // N bins (a_nFftLength >= 1): obtains the sums and the result buffers.
  void SetLength(int a_nFftLength);
  // Stores of a_nRows kept rows (below 0 counts as 0) of N values each, and
  // the medians' buffers; std::bad_alloc when the stores cannot be had or
  // their values do not fit an int.
  void ReserveRows(int a_nRows);
  // Zeros the sums.
  void Reset();
  // Adds conj(a_pX[k]) a_pY[k] and |a_pY[k]|^2 (N bins each) to the sums.
  // With Y = X the real part is formed as the estimator forms the power of x
  // and the imaginary part is exactly 0, so that the cross sum of x with
  // itself is its power sum bit for bit.
  void Accumulate(const Ipp32fc* a_pX, const Ipp32fc* a_pY);
  // Row a_nRow (below the reserved rows) of the stores: |Y|^2 and conj(X) Y,
  // and |X|^2 into a_pPowerX (N floats: that row of x's own store).
  void KeepRow(int a_nRow, const Ipp32fc* a_pX, const Ipp32fc* a_pY, float* a_pPowerX);
  // What the results read from now on: the sums, or with a_bMedian the
  // per-bin medians (over the median bias) of the first a_nRows kept rows,
  // of the real and imaginary parts of the cross spectra apart; a_pWork
  // holds a_nRows floats.
  void Combine(bool a_bMedian, int a_nRows, float* a_pWork);
  // The combined power of y, N values in DFT order.
  const float* CombinedPowerY() const { return m_pCombinedY; }

  // The results write ResultLength(a_eRange, N) values in the order of the
  // SPECTRUM_RANGE a_eRange (one side folds Pxy[k] + conj(Pxy[N - k])).
  // The combined cross spectrum divided by a_fDivisor, the estimator's
  // divisor of its power result.
  void CrossResult(int a_eRange, float a_fDivisor, Ipp32fc* a_pOut) const;
  // Pxy / Pxx and |Pxy|^2 / (Pxx Pyy), formed in double precision, a_pPowerX
  // being the combined power of x (N values in DFT order); 0 / 0 gives NaN.
  void TransferResult(int a_eRange, const float* a_pPowerX, Ipp32fc* a_pOut);
  void CoherenceResult(int a_eRange, const float* a_pPowerX, float* a_pOut);

 private:
  void OrderCross(int a_eRange, const Ipp32fc* a_pCross, Ipp32fc* a_pOut) const;
  void OrderPower(int a_eRange, const float* a_pPower, float* a_pOut) const;

  int m_nFftLength = 0;                       // N
  CVectorIpp<Ipp32fc> m_vCrossSpectrum;       // N: sum of conj(X) Y
  CVectorIpp<Ipp32fc> m_vCrossCompensation;   // N: rounding error carried by that sum
  CVectorIpp<float> m_vSpectrumY;             // N: sum of |Y|^2
  CVectorIpp<float> m_vCompensationY;         // N: rounding error carried by that sum
  CVectorIpp<float> m_vSegmentSpectraY;       // rows x N: kept |Y|^2
  CVectorIpp<Ipp32fc> m_vSegmentCross;        // rows x N: kept conj(X) Y
  CVectorIpp<float> m_vMedianY;               // N: per-bin medians of |Y|^2
  CVectorIpp<Ipp32fc> m_vMedianCross;         // N: per-bin medians of the parts of conj(X) Y
  CVectorIpp<Ipp32fc> m_vOrderedCross;        // N: the cross spectrum in result order
  CVectorIpp<float> m_vOrderedX;              // N: the power of x in result order
  CVectorIpp<float> m_vOrderedY;              // N: the power of y in result order
  const Ipp32fc* m_pCombinedCross = nullptr;  // the sum or the medians of conj(X) Y
  const float* m_pCombinedY = nullptr;        // the sum or the medians of |Y|^2
  IppStatus m_nIppStatus = ippStsNoErr;       // latest primitive status; not examined
};

}  // namespace KwSigLib

#endif
