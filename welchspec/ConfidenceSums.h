// The confidence bounds of a Welch estimate (PWelch.h, "Confidence
// bounds"): each segment's power spectrum S (in DFT order, unscaled) summed,
// with its square, in double precision, and the bounds P -/+ erfinv(c)
// sqrt(2K / (K - 1)) sqrt(sum S^2 - (sum S)^2 / K) / (K W) formed from the
// sums for K segments and the window scale W: those of a normal
// approximation of the mean of K periodograms, as Octave's pwelch forms
// them (one side adds the half-widths of bins k and N - k).
#ifndef KW_WELCHSPEC_CONFIDENCESUMS_H
#define KW_WELCHSPEC_CONFIDENCESUMS_H

#include <cstddef>
#include <vector>

#include "KwExport.h"
#include "WelchState.h"
#include "ipps.h"

namespace KwSigLib {

// Owns its sums; can be copied. The sums keep their length until the next
// SetLength, whether or not the estimator uses them.
class KW_EXPORT CConfidenceSums {
 public:
  // Sums of a_nBins bins (0: none), zeroed, and room for the half-widths.
  void SetLength(int a_nBins);
  // Zeros the sums.
  void Reset();
  // Adds the power spectrum of the segment whose DFT is at a_pDft (one
  // value per bin), formed as the estimator's linear sum forms it.
  void Add(const Ipp32fc* a_pDft);
  // Adds a_Later's sums, of at least as many bins.
  void Merge(const CConfidenceSums& a_Later);

  // The sums in a state's body: the sums of S, then those of S^2, one
  // double per bin each.
  size_t StateBytes() const { return 2 * sizeof(double) * m_vSum.size(); }
  void Save(CStateWriter& a_Body) const;
  // Reads what Save wrote, StateBytes() bytes.
  void Load(CStateReader& a_Body);

  // The bounds at confidence level a_dLevel (0 < c < 1) for a_nCount (K >=
  // 2) segments and the window scale a_fWindowScale, in the order of the
  // SPECTRUM_RANGE a_eRange: a_pLower holds the estimate P on entry and
  // the lower bounds on return, a_pUpper the upper bounds, ResultLength
  // values each.
  void Bounds(double a_dLevel, int a_nCount, float a_fWindowScale, int a_eRange, float* a_pLower,
              float* a_pUpper);

 private:
  std::vector<double> m_vSum;        // N: sum of the segment power spectra S
  std::vector<double> m_vSquares;    // N: sum of S^2
  std::vector<double> m_vHalfWidth;  // 2 N: the bounds' half-widths, then in result order
};

}  // namespace KwSigLib

#endif
