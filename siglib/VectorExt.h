#ifndef KW_SIGLIB_VECTOREXT_H
#define KW_SIGLIB_VECTOREXT_H

#include "VectorBase.h"

namespace KwSigLib {

// A vector laid over a block that someone else owns: it never allocates and
// never frees, and cannot grow (callers must not ask it for more elements than
// it was built over). The lender keeps the block alive while the vector lives.
// Not copyable.
template <typename T>
class KW_EXPORT CVectorExt : public CVectorBase<T> {
 public:
  typedef T ElementType;

  // Laid over a_nLength elements at a_pData.
  CVectorExt(T* a_pData, int a_nLength);
  ~CVectorExt() override = default;

  // No effect: the block is not ours to replace.
  void Alloc(int a_nCount) override;
  void Realloc(int a_nCount) override;
  // Forgets the borrowed block without freeing it.
  void Release() override;
};

}  // namespace KwSigLib

#endif
