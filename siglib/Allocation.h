// The allocation and bulk-copy routines shared by all owning containers.
#ifndef KW_SIGLIB_ALLOCATION_H
#define KW_SIGLIB_ALLOCATION_H

#include <new>

#include "ipps.h"

namespace KwSigLib {

// Thrown when element storage cannot be obtained or its size cannot be
// represented; what() is "bad allocation".
class KW_EXPORT CBadAllocation : public std::bad_alloc {
 public:
  const char* what() const noexcept override;
};

// Storage for a_nCount elements of T from ippsMalloc_8u: null (without asking
// the allocator) when a_nCount is below 1; throws CBadAllocation when the byte
// count exceeds what the allocator takes or the allocator fails.
template <typename T>
KW_EXPORT T* AllocateElements(int a_nCount);

// Storage exactly as the owning containers obtain it; the allocator argument
// of CKwArray and of the shared storage operations.
template <typename T>
struct KW_EXPORT DefaultAllocator {
  static T* Allocate(int a_nCount) { return AllocateElements<T>(a_nCount); }
  static void Free(T* a_pData) { ippsFree(a_pData); }
};

// Gives a_pBuffer back and replaces it by a block of a_nBytes from
// ippsMalloc_8u, or by null when a_nBytes is 0: the work buffer of a
// transform description. Throws CBadAllocation (a_pBuffer then null) when the
// block cannot be obtained.
KW_EXPORT void ReplaceWorkBuffer(Ipp8u*& a_pBuffer, int a_nBytes);

// The element count a_nSize0 * a_nSize1 of a matrix; throws CBadAllocation
// when the product does not fit an int.
KW_EXPORT int MatrixElementCount(int a_nSize0, int a_nSize1);

// Bulk copy of a_nCount elements through the copy primitive of the type.
KW_EXPORT void CopyElements(const int* a_pSrc, int* a_pDst, int a_nCount);
KW_EXPORT void CopyElements(const float* a_pSrc, float* a_pDst, int a_nCount);
KW_EXPORT void CopyElements(const double* a_pSrc, double* a_pDst, int a_nCount);
KW_EXPORT void CopyElements(const Ipp32fc* a_pSrc, Ipp32fc* a_pDst, int a_nCount);
KW_EXPORT void CopyElements(const Ipp64fc* a_pSrc, Ipp64fc* a_pDst, int a_nCount);

}  // namespace KwSigLib

#endif
