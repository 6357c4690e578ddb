#include "SpectrumOrder.h"

#include <algorithm>

#include "ipps.h"

namespace KwSigLib {

namespace {

// a_pTo[i] = a_pFrom[(i + a_nShift) mod n], 0 <= a_nShift <= n.
template <typename T>
void CopyRotatedLeft(const T* a_pFrom, T* a_pTo, int a_nLength, int a_nShift) {
  std::copy(a_pFrom + a_nShift, a_pFrom + a_nLength, a_pTo);
  std::copy(a_pFrom, a_pFrom + a_nShift, a_pTo + (a_nLength - a_nShift));
}

}  // namespace

template <typename T>
void CentredToDftOrder(const T* a_pCentred, T* a_pDft, int a_nLength) {
  if (a_nLength < 1) return;
  CopyRotatedLeft(a_pCentred, a_pDft, a_nLength, a_nLength / 2);
}

template <typename T>
void DftToCentredOrder(const T* a_pDft, T* a_pCentred, int a_nLength) {
  if (a_nLength < 1) return;
  CopyRotatedLeft(a_pDft, a_pCentred, a_nLength, a_nLength - a_nLength / 2);
}

template <typename T>
void RotateToDftOrder(T* a_pData, int a_nLength) {
  if (a_nLength < 1) return;
  std::rotate(a_pData, a_pData + a_nLength / 2, a_pData + a_nLength);
}

template <typename T>
void RotateToCentredOrder(T* a_pData, int a_nLength) {
  if (a_nLength < 1) return;
  std::rotate(a_pData, a_pData + (a_nLength - a_nLength / 2), a_pData + a_nLength);
}

#define KW_SPECTRUM_ORDER_INSTANTIATE(T)                 \
  template void CentredToDftOrder<T>(const T*, T*, int); \
  template void DftToCentredOrder<T>(const T*, T*, int); \
  template void RotateToDftOrder<T>(T*, int);            \
  template void RotateToCentredOrder<T>(T*, int);

KW_SPECTRUM_ORDER_INSTANTIATE(float)
KW_SPECTRUM_ORDER_INSTANTIATE(double)
KW_SPECTRUM_ORDER_INSTANTIATE(Ipp32fc)
KW_SPECTRUM_ORDER_INSTANTIATE(Ipp64fc)

#undef KW_SPECTRUM_ORDER_INSTANTIATE

}  // namespace KwSigLib
