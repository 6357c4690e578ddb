// The per-bin median of kept segment spectra, over the median's bias, for
// the median averaging of Welch estimates.
#ifndef KW_WELCHSPEC_KEPTSPECTRAMEDIAN_H
#define KW_WELCHSPEC_KEPTSPECTRAMEDIAN_H

#include "KwExport.h"

namespace KwSigLib {

// scipy's bias of the median of n exponentially distributed values against
// their mean: 1 + sum over k = 1 ... floor((n - 1) / 2) of 1/(2k + 1) - 1/(2k).
KW_EXPORT double MedianBias(int a_nCount);

// a_pOut[k a_nStep] for k < a_nLength: the median over the a_nRows rows of
// the values a_pStore[(s a_nLength + k) a_nStep] (the mean of the two middle
// ones for an even count), divided by the median bias of a_nRows values; 0
// without rows. A step of 2 reads and writes one part of complex values.
// a_pWork holds a_nRows values.
KW_EXPORT void MedianOfRows(const float* a_pStore, int a_nRows, int a_nLength, int a_nStep,
                            float* a_pWork, float* a_pOut);

}  // namespace KwSigLib

#endif
