#include "VectorExt.h"

namespace KwSigLib {

template <typename T>
CVectorExt<T>::CVectorExt(T* a_pData, int a_nLength) {
  this->m_aSize[0] = a_nLength;
  this->m_pData = a_pData;
  this->m_nCapacity = a_nLength;
}

template <typename T>
void CVectorExt<T>::Alloc(int) {}

template <typename T>
void CVectorExt<T>::Realloc(int) {}

template <typename T>
void CVectorExt<T>::Release() {
  this->m_aSize[0] = 0;
  this->m_pData = nullptr;
  this->m_nCapacity = 0;
}

template class CVectorExt<float>;

}  // namespace KwSigLib
