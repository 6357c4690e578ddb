#ifndef KW_SIGLIB_KWARRAY_H
#define KW_SIGLIB_KWARRAY_H

#include "Allocation.h"
#include "KwArrayBase.h"

namespace KwSigLib {

// Generic array whose storage comes from its allocator argument; the
// evaluation target of reductions (a temporary copy of their operand).
template <typename T, int Dims, typename Allocator>
class KW_EXPORT CKwArray : public CKwArrayBase<T, Dims> {
  static_assert(Dims == 1, "only one-dimensional arrays are provided");

 public:
  typedef T ElementType;

  CKwArray() = default;
  // A copy of the a_nCount elements at a_pSource.
  CKwArray(const T* a_pSource, int a_nCount);
  ~CKwArray() override;

  CKwArray& operator=(const CKwArray&) = delete;

  void Alloc(int a_nCount) override;
  void Realloc(int a_nCount) override;
  void Release() override;
};

}  // namespace KwSigLib

#endif
