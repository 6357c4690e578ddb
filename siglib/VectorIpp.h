#ifndef KW_SIGLIB_VECTORIPP_H
#define KW_SIGLIB_VECTORIPP_H

#include "VectorBase.h"

namespace KwSigLib {

class CElementwiseExpression;

// A vector that owns its storage (T = int, float, Ipp32fc, Ipp64fc). Not
// copy-constructible; assignment copies the elements (see operator=).
template <typename T>
class KW_EXPORT CVectorIpp : public CVectorBase<T> {
 public:
  typedef T ElementType;

  CVectorIpp() = default;
  // a_nLength elements (undefined values); no storage when a_nLength < 1.
  explicit CVectorIpp(int a_nLength);
  ~CVectorIpp() override;

  // Sets this vector's length to the source's (growing without keeping the
  // old content) and copies the source's elements. Self-assignment does
  // nothing.
  CVectorIpp& operator=(const CVectorIpp& a_Source);
  // Evaluates an element-wise expression into this vector (float only).
  CVectorIpp& operator=(const CElementwiseExpression& a_Expression);

  void Alloc(int a_nCount) override;
  void Realloc(int a_nCount) override;
  void Release() override;
};

}  // namespace KwSigLib

#endif
