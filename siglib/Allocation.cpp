#include "Allocation.h"

#include <climits>

namespace KwSigLib {

const char* CBadAllocation::what() const noexcept { return "bad allocation"; }

template <typename T>
T* AllocateElements(int a_nCount) {
  if (a_nCount < 1) return nullptr;
  if (static_cast<unsigned long long>(a_nCount) > INT_MAX / sizeof(T)) throw CBadAllocation();
  Ipp8u* pBlock = ippsMalloc_8u(a_nCount * static_cast<int>(sizeof(T)));
  if (pBlock == nullptr) throw CBadAllocation();
  return reinterpret_cast<T*>(pBlock);
}

void ReplaceWorkBuffer(Ipp8u*& a_pBuffer, int a_nBytes) {
  ippsFree(a_pBuffer);
  a_pBuffer = nullptr;
  if (a_nBytes == 0) return;
  a_pBuffer = ippsMalloc_8u(a_nBytes);
  if (a_pBuffer == nullptr) throw CBadAllocation();
}

int MatrixElementCount(int a_nSize0, int a_nSize1) {
  if (a_nSize0 <= 0 || a_nSize1 <= 0) return 0;
  const long long nCount = static_cast<long long>(a_nSize0) * a_nSize1;
  if (nCount > INT_MAX) throw CBadAllocation();
  return static_cast<int>(nCount);
}

void CopyElements(const int* a_pSrc, int* a_pDst, int a_nCount) {
  ippsCopy_8u(reinterpret_cast<const Ipp8u*>(a_pSrc), reinterpret_cast<Ipp8u*>(a_pDst),
              a_nCount * static_cast<int>(sizeof(int)));
}

void CopyElements(const float* a_pSrc, float* a_pDst, int a_nCount) {
  ippsCopy_32f(a_pSrc, a_pDst, a_nCount);
}

void CopyElements(const double* a_pSrc, double* a_pDst, int a_nCount) {
  ippsCopy_64f(a_pSrc, a_pDst, a_nCount);
}

void CopyElements(const Ipp32fc* a_pSrc, Ipp32fc* a_pDst, int a_nCount) {
  ippsCopy_32fc(a_pSrc, a_pDst, a_nCount);
}

void CopyElements(const Ipp64fc* a_pSrc, Ipp64fc* a_pDst, int a_nCount) {
  ippsCopy_64fc(a_pSrc, a_pDst, a_nCount);
}

template int* AllocateElements<int>(int);
template float* AllocateElements<float>(int);
template double* AllocateElements<double>(int);
template Ipp32fc* AllocateElements<Ipp32fc>(int);
template Ipp64fc* AllocateElements<Ipp64fc>(int);

}  // namespace KwSigLib
