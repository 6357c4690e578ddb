#ifndef KW_SIGLIB_MATRIXIPP_H
#define KW_SIGLIB_MATRIXIPP_H

#include "MatrixBase.h"

namespace KwSigLib {

// A matrix that owns its storage (float, double and Ipp32fc in order 0,
// Ipp32fc in order 1). Not copyable.
template <typename T, int Order>
class KW_EXPORT CMatrixIpp : public CMatrixBase<T, Order> {
 public:
  typedef T ElementType;

  CMatrixIpp() = default;
  // Extents (a_nSize0, a_nSize1), for order 0 (rows, columns); storage only
  // when their product is above 0, but both extents are stored either way.
  CMatrixIpp(int a_nSize0, int a_nSize1);
  ~CMatrixIpp() override;

  CMatrixIpp& operator=(const CMatrixIpp&) = delete;

  void Alloc(int a_nCount) override;
  // Carries over all m_aSize[0] * m_aSize[1] elements.
  void Realloc(int a_nCount) override;
  void Release() override;
};

}  // namespace KwSigLib

#endif
