#ifndef KW_SIGLIB_MATRIXBASE_H
#define KW_SIGLIB_MATRIXBASE_H

#include "Allocation.h"
#include "KwArrayBase.h"

namespace KwSigLib {

// A matrix of m_aSize[1] contiguous runs of m_aSize[0] elements each.
// Order 0 is column-major as in MATLAB (m_aSize[0] = rows, element (r, c) at
// r + c * rows); order 1 is row-major (m_aSize[0] = columns, element (r, c) at
// r * columns + c).
template <typename T, int Order>
class KW_EXPORT CMatrixBase : public CKwArrayBase<T, 2> {
  static_assert(Order == 0 || Order == 1, "storage order is 0 (column-major) or 1 (row-major)");

 public:
  // Grows the storage (without keeping the old content) when the capacity is
  // below a_nSize0 * a_nSize1, then sets both extents.
  void SetSize(int a_nSize0, int a_nSize1) {
    const int nCount = MatrixElementCount(a_nSize0, a_nSize1);
    if (this->m_nCapacity < nCount) this->Alloc(nCount);
    this->m_aSize[1] = a_nSize1;
    this->m_aSize[0] = a_nSize0;
  }
};

}  // namespace KwSigLib

#endif
