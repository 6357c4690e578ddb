// Array containers: the common root of every vector and matrix.
//
// Element storage always comes from ippsMalloc_8u and goes back through
// ippsFree, so that any block can be handed straight to the vector
// primitives. Sizing grows the storage only when the capacity is too small,
// and then to exactly the requested count; it never shrinks (only Release and
// destruction give storage back).
#ifndef KW_SIGLIB_KWARRAYBASE_H
#define KW_SIGLIB_KWARRAYBASE_H

#include "ipps.h"

namespace KwSigLib {

// Common root of all arrays; carries nothing.
class KW_EXPORT CKwArrayBaseBase {};

// Fields of every array with Dims extents (1 for vectors, 2 for matrices).
// Users read the extents, the data pointer and the capacity directly and
// access elements through m_pData. m_nViews counts the live expression
// objects that read the array (mutable: reading a const array counts too); no
// storage operation touches it.
template <typename T, int Dims>
class KW_EXPORT CKwArrayBase : public CKwArrayBaseBase {
 public:
  int m_aSize[Dims];
  T* m_pData;
  int m_nCapacity;
  mutable int m_nViews;

  virtual ~CKwArrayBase() = default;

  // Make room for at least a_nCount elements; old content is discarded.
  virtual void Alloc(int a_nCount) = 0;
  // Make room for at least a_nCount elements, carrying the elements over.
  virtual void Realloc(int a_nCount) = 0;
  // Give the storage back (owning arrays) and become empty.
  virtual void Release() = 0;

  CKwArrayBase(const CKwArrayBase&) = delete;
  CKwArrayBase& operator=(const CKwArrayBase&) = delete;

 protected:
  CKwArrayBase() : m_aSize{}, m_pData(nullptr), m_nCapacity(0), m_nViews(0) {}
};

}  // namespace KwSigLib

#endif
