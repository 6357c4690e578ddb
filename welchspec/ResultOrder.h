// The order and extent of a Welch result: the N bins of a spectrum in DFT
// order rearranged as the range asks.
#ifndef KW_WELCHSPEC_RESULTORDER_H
#define KW_WELCHSPEC_RESULTORDER_H

#include <algorithm>

#include "SpectrumOrder.h"

namespace KwSigLib {

// Order and extent of the result.
enum SPECTRUM_RANGE {
  SR_CENTERED = 0,  // N values, zero frequency at floor(N/2)
  SR_TWOSIDED = 1,  // N values in DFT order, zero frequency first
  SR_ONESIDED = 2,  // floor(N/2) + 1 values, bins k and N - k folded
};

// Values a result of SPECTRUM_RANGE a_eRange holds: N, or floor(N/2) + 1 for
// SR_ONESIDED.
inline int ResultLength(int a_eRange, int a_nFftLength) {
  return a_eRange == SR_ONESIDED ? a_nFftLength / 2 + 1 : a_nFftLength;
}

// a_pOut[j] = the DFT-order bin a_pBins[k] that result j of the range holds
// (k = (j + ceil(N/2)) mod N when centred, j otherwise); one side takes
// a_Fold(A[j], A[N - j]) for 0 < j < N/2, and A[0] and (even N) A[N/2]
// alone. An unknown range counts as centred.
template <typename T, typename Fold>
void OrderBins(int a_eRange, int a_nFftLength, const T* a_pBins, T* a_pOut, Fold a_Fold) {
  if (a_eRange == SR_TWOSIDED) {
    std::copy(a_pBins, a_pBins + a_nFftLength, a_pOut);
  } else if (a_eRange == SR_ONESIDED) {
    for (int j = 0; j <= a_nFftLength / 2; ++j)
      a_pOut[j] = j > 0 && 2 * j < a_nFftLength ? a_Fold(a_pBins[j], a_pBins[a_nFftLength - j])
                                                : a_pBins[j];
  } else {
    DftToCentredOrder(a_pBins, a_pOut, a_nFftLength);
  }
}

}  // namespace KwSigLib

#endif
