// What a Welch estimator has accumulated, as its merges and saved states
// carry it, and how two accumulations of consecutive stretches of one
// stream become the one a single pass over both gives (PWelch.h,
// "Merging partial estimates").
#ifndef KW_WELCHSPEC_WELCHACCUMULATION_H
#define KW_WELCHSPEC_WELCHACCUMULATION_H

#include <cstddef>

#include "KwExport.h"
#include "WelchState.h"
#include "ipps.h"

namespace KwSigLib {

// A view of an estimator's accumulation: its count and the spectra it holds,
// N floats each in DFT order, by pointers into its storage. Owns nothing;
// valid while the estimator's buffers stay where they are (growing the store
// of kept spectra moves it). The merges take a_Later, the accumulation of the
// segments that follow this one's, of the same configuration, and leave the
// count to the estimator.
class KW_EXPORT CWelchAccumulation {
 public:
  int m_nFftLength;        // N
  int m_nCount;            // C, segment spectra combined
  int m_nRows;             // R, segment spectra kept, at most C
  float* m_pSpectrum;      // A, the combination of the segment spectra
  float* m_pCompensation;  // the rounding error the compensated linear sum carries in A
  float* m_pFirst;         // the first segment's spectrum; nullptr where the mode keeps none
  float* m_pKept;          // R x N kept spectra (the store may have room for more)
  IppStatus m_nIppStatus;  // latest primitive status; not examined

  // a_Later's R rows after this one's, in a store with room for them.
  void AppendKept(const CWelchAccumulation& a_Later);
  // Compensated linear sums added.
  void MergeLinearSums(const CWelchAccumulation& a_Later);
  // Exponential averages of factor a_dFactor: A = f^C2 A1 + A2' with A2' the
  // later average run from zero.
  void MergeExponential(const CWelchAccumulation& a_Later, double a_dFactor);
  // The element-wise maximum (a_bMaximum) or minimum of the holds.
  void MergeHold(const CWelchAccumulation& a_Later, bool a_bMaximum);

  // The spectra in a state's body: A, the compensation and the first
  // spectrum (zeros where none is kept), then the R kept spectra.
  void Save(CStateWriter& a_Body) const;
  // Whether a_nBytes bytes hold exactly the spectra of N bins and R rows
  // that Save writes.
  static bool FitsState(size_t a_nBytes, int a_nFftLength, int a_nRows);
  // Reads what Save wrote, into a store with room for R rows; the first
  // spectrum only where this accumulation keeps one.
  void Load(CStateReader& a_Body);
};

}  // namespace KwSigLib

#endif
