// The two orders of the n bins of a spectrum, and the rotations between
// them.
//
// DFT order: zero frequency at index 0, the positive frequencies after it
// and the negative ones at the end, as the transforms give and take them.
// Centred order: zero frequency at index floor(n / 2), the negative
// frequencies before it, as welchspec returns its spectrum and devtrace
// takes its symbols and bin weights.
//
// Elements are moved, never computed, so every rotation is exact. Nothing
// happens for a_nLength < 1. The out-of-place forms need source and
// destination apart.
#ifndef KW_SIGLIB_SPECTRUMORDER_H
#define KW_SIGLIB_SPECTRUMORDER_H

#include "KwExport.h"

namespace KwSigLib {

// a_pDft[k] = a_pCentred[(k + floor(n / 2)) mod n].
template <typename T>
KW_EXPORT void CentredToDftOrder(const T* a_pCentred, T* a_pDft, int a_nLength);

// a_pCentred[i] = a_pDft[(i + ceil(n / 2)) mod n].
template <typename T>
KW_EXPORT void DftToCentredOrder(const T* a_pDft, T* a_pCentred, int a_nLength);

// In place: the data rotated left by floor(n / 2) (centred to DFT order)
// or by ceil(n / 2) (DFT to centred order). For even n both are the same.
template <typename T>
KW_EXPORT void RotateToDftOrder(T* a_pData, int a_nLength);
template <typename T>
KW_EXPORT void RotateToCentredOrder(T* a_pData, int a_nLength);

}  // namespace KwSigLib

#endif
