#ifndef KW_SIGLIB_VECTORBASE_H
#define KW_SIGLIB_VECTORBASE_H

#include "KwArrayBase.h"

namespace KwSigLib {

// A vector: one extent, its length (m_aSize[0]).
template <typename T>
class KW_EXPORT CVectorBase : public CKwArrayBase<T, 1> {
 public:
  int GetLength() const { return this->m_aSize[0]; }

  // The only way the system resizes vectors: grows the storage (without
  // keeping the old content) when the capacity is below a_nLength, then sets
  // the length. Shrinking keeps the block and its content.
  void SetLength(int a_nLength) {
    if (this->m_nCapacity < a_nLength) this->Alloc(a_nLength);
    this->m_aSize[0] = a_nLength;
  }
};

}  // namespace KwSigLib

#endif
