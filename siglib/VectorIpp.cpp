#include "VectorIpp.h"

#include "OwnedStorage.h"

namespace KwSigLib {

template <typename T>
CVectorIpp<T>::CVectorIpp(int a_nLength) {
  if (a_nLength > 0) CVectorIpp::Alloc(a_nLength);
  this->m_aSize[0] = a_nLength;
}

template <typename T>
CVectorIpp<T>::~CVectorIpp() {
  ippsFree(this->m_pData);
}

template <typename T>
CVectorIpp<T>& CVectorIpp<T>::operator=(const CVectorIpp& a_Source) {
  if (this == &a_Source) return *this;
  this->SetLength(a_Source.GetLength());
  if (a_Source.GetLength() > 0) CopyElements(a_Source.m_pData, this->m_pData, a_Source.GetLength());
  return *this;
}

template <typename T>
void CVectorIpp<T>::Alloc(int a_nCount) {
  AllocOwned(*this, a_nCount);
}

template <typename T>
void CVectorIpp<T>::Realloc(int a_nCount) {
  ReallocOwned(*this, a_nCount, this->GetLength());
}

template <typename T>
void CVectorIpp<T>::Release() {
  ReleaseOwned(*this);
}

template class CVectorIpp<int>;
template class CVectorIpp<float>;
template class CVectorIpp<Ipp32fc>;
template class CVectorIpp<Ipp64fc>;

}  // namespace KwSigLib
