// Storage operations shared by the owning containers (CVectorIpp, CMatrixIpp,
// CKwArray): each owns one block from its allocator and gives it back exactly
// once.
#ifndef KW_SIGLIB_OWNEDSTORAGE_H
#define KW_SIGLIB_OWNEDSTORAGE_H

#include <new>

#include "Allocation.h"

namespace KwSigLib {

// Room for at least a_nCount elements, old content discarded. The old block is
// given back first; if the new request fails the array is left empty, its
// extents included, so that destroying it is still safe and no later sizing
// can leave it claiming more elements than its storage holds.
template <typename Array, typename Allocator = DefaultAllocator<typename Array::ElementType>>
void AllocOwned(Array& a_Array, int a_nCount) {
  if (a_Array.m_nCapacity >= a_nCount) return;
  Allocator::Free(a_Array.m_pData);
  a_Array.m_pData = nullptr;
  a_Array.m_nCapacity = 0;
  try {
    a_Array.m_pData = Allocator::Allocate(a_nCount);
  } catch (const std::bad_alloc&) {
    for (int& nExtent : a_Array.m_aSize) nExtent = 0;
    throw;
  }
  a_Array.m_nCapacity = a_nCount;
}

// Room for at least a_nCount elements, the first a_nKeep elements carried
// over. The new block is obtained first; if that fails the array is unchanged.
template <typename Array, typename Allocator = DefaultAllocator<typename Array::ElementType>>
void ReallocOwned(Array& a_Array, int a_nCount, int a_nKeep) {
  if (a_Array.m_nCapacity >= a_nCount) return;
  auto* pNew = Allocator::Allocate(a_nCount);
  if (a_Array.m_pData != nullptr && a_nKeep > 0) CopyElements(a_Array.m_pData, pNew, a_nKeep);
  Allocator::Free(a_Array.m_pData);
  a_Array.m_pData = pNew;
  a_Array.m_nCapacity = a_nCount;
}

// Gives the block back; extents, data pointer and capacity become 0.
template <typename Array, typename Allocator = DefaultAllocator<typename Array::ElementType>>
void ReleaseOwned(Array& a_Array) {
  Allocator::Free(a_Array.m_pData);
  a_Array.m_pData = nullptr;
  a_Array.m_nCapacity = 0;
  for (int& nExtent : a_Array.m_aSize) nExtent = 0;
}

}  // namespace KwSigLib

#endif
