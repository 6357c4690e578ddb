#include "KwArray.h"

#include "OwnedStorage.h"

namespace KwSigLib {

template <typename T, int Dims, typename Allocator>
CKwArray<T, Dims, Allocator>::CKwArray(const T* a_pSource, int a_nCount) {
  if (a_nCount > 0) CKwArray::Alloc(a_nCount);
  this->m_aSize[0] = a_nCount;
  if (a_nCount > 0) CopyElements(a_pSource, this->m_pData, a_nCount);
}

template <typename T, int Dims, typename Allocator>
CKwArray<T, Dims, Allocator>::~CKwArray() {
  Allocator::Free(this->m_pData);
}

template <typename T, int Dims, typename Allocator>
void CKwArray<T, Dims, Allocator>::Alloc(int a_nCount) {
  AllocOwned<CKwArray, Allocator>(*this, a_nCount);
}

template <typename T, int Dims, typename Allocator>
void CKwArray<T, Dims, Allocator>::Realloc(int a_nCount) {
  ReallocOwned<CKwArray, Allocator>(*this, a_nCount, this->m_aSize[0]);
}

template <typename T, int Dims, typename Allocator>
void CKwArray<T, Dims, Allocator>::Release() {
  ReleaseOwned<CKwArray, Allocator>(*this);
}

template class CKwArray<float, 1, DefaultAllocator<float>>;

}  // namespace KwSigLib
