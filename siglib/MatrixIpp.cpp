#include "MatrixIpp.h"

#include "OwnedStorage.h"

namespace KwSigLib {

template <typename T, int Order>
CMatrixIpp<T, Order>::CMatrixIpp(int a_nSize0, int a_nSize1) {
  const int nCount = MatrixElementCount(a_nSize0, a_nSize1);
  if (nCount > 0) CMatrixIpp::Alloc(nCount);
  this->m_aSize[1] = a_nSize1;
  this->m_aSize[0] = a_nSize0;
}

template <typename T, int Order>
CMatrixIpp<T, Order>::~CMatrixIpp() {
  ippsFree(this->m_pData);
}

template <typename T, int Order>
void CMatrixIpp<T, Order>::Alloc(int a_nCount) {
  AllocOwned(*this, a_nCount);
}

template <typename T, int Order>
void CMatrixIpp<T, Order>::Realloc(int a_nCount) {
  ReallocOwned(*this, a_nCount, MatrixElementCount(this->m_aSize[0], this->m_aSize[1]));
}

template <typename T, int Order>
void CMatrixIpp<T, Order>::Release() {
  ReleaseOwned(*this);
}

template class CMatrixIpp<float, 0>;
template class CMatrixIpp<double, 0>;
template class CMatrixIpp<Ipp32fc, 0>;
template class CMatrixIpp<Ipp32fc, 1>;

}  // namespace KwSigLib
