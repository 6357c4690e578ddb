// Element-wise arithmetic. The loops are plain indexed loops over restrict
// pointers so that the compiler vectorises them.
#include <cmath>

#include "Checks.h"

using KwPrimitives::BinaryInPlace;
using KwPrimitives::CheckVectors;

namespace {

// dst[i] = op(dst[i])
template <typename T, typename Op>
IppStatus UnaryInPlace(T* pSrcDst, int len, Op op) {
  if (IppStatus status = CheckVectors(len, pSrcDst)) return status;
  for (int i = 0; i < len; ++i) pSrcDst[i] = op(pSrcDst[i]);
  return ippStsNoErr;
}

template <typename C>
inline C ComplexProduct(C a, C b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

}  // namespace

KW_VECTOR_CLONES IppStatus ippsAdd_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len) {
  return BinaryInPlace(pSrc, pSrcDst, len, [](Ipp32f d, Ipp32f s) { return d + s; });
}

KW_VECTOR_CLONES IppStatus ippsSub_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len) {
  return BinaryInPlace(pSrc, pSrcDst, len, [](Ipp32f d, Ipp32f s) { return d - s; });
}

KW_VECTOR_CLONES IppStatus ippsMul_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len) {
  return BinaryInPlace(pSrc, pSrcDst, len, [](Ipp32f d, Ipp32f s) { return d * s; });
}

KW_COMPLEX_PRODUCT_CLONES IppStatus ippsMul_32fc(const Ipp32fc* pSrc1, const Ipp32fc* pSrc2,
                                                 Ipp32fc* pDst, int len) {
  if (IppStatus status = CheckVectors(len, pSrc1, pSrc2, pDst)) return status;
  const Ipp32fc* __restrict a = pSrc1;
  const Ipp32fc* __restrict b = pSrc2;
  Ipp32fc* __restrict d = pDst;
  for (int i = 0; i < len; ++i) d[i] = ComplexProduct(a[i], b[i]);
  return ippStsNoErr;
}

KW_COMPLEX_PRODUCT_CLONES IppStatus ippsMul_32fc_I(const Ipp32fc* pSrc, Ipp32fc* pSrcDst, int len) {
  return BinaryInPlace(pSrc, pSrcDst, len, ComplexProduct<Ipp32fc>);
}

KW_COMPLEX_PRODUCT_CLONES IppStatus ippsMul_64fc_I(const Ipp64fc* pSrc, Ipp64fc* pSrcDst, int len) {
  return BinaryInPlace(pSrc, pSrcDst, len, ComplexProduct<Ipp64fc>);
}

KW_VECTOR_CLONES IppStatus ippsMulC_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len) {
  return UnaryInPlace(pSrcDst, len, [val](Ipp32f d) { return d * val; });
}

KW_VECTOR_CLONES IppStatus ippsSubC_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len) {
  return UnaryInPlace(pSrcDst, len, [val](Ipp32f d) { return d - val; });
}

KW_VECTOR_CLONES IppStatus ippsDivC_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len) {
  if (IppStatus status = CheckVectors(len, pSrc, pDst)) return status;
  if (val == 0.0f) return ippStsDivByZeroErr;
  for (int i = 0; i < len; ++i) pDst[i] = pSrc[i] / val;
  return ippStsNoErr;
}

KW_VECTOR_CLONES IppStatus ippsDivC_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len) {
  if (IppStatus status = CheckVectors(len, pSrcDst)) return status;
  if (val == 0.0f) return ippStsDivByZeroErr;
  return UnaryInPlace(pSrcDst, len, [val](Ipp32f d) { return d / val; });
}

KW_VECTOR_CLONES IppStatus ippsDivC_64f_I(Ipp64f val, Ipp64f* pSrcDst, int len) {
  if (IppStatus status = CheckVectors(len, pSrcDst)) return status;
  if (val == 0.0) return ippStsDivByZeroErr;
  return UnaryInPlace(pSrcDst, len, [val](Ipp64f d) { return d / val; });
}

KW_VECTOR_CLONES IppStatus ippsSqr_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len) {
  if (IppStatus status = CheckVectors(len, pSrc, pDst)) return status;
  for (int i = 0; i < len; ++i) pDst[i] = pSrc[i] * pSrc[i];
  return ippStsNoErr;
}

KW_VECTOR_CLONES IppStatus ippsSqr_32f_I(Ipp32f* pSrcDst, int len) {
  return UnaryInPlace(pSrcDst, len, [](Ipp32f d) { return d * d; });
}

KW_VECTOR_CLONES IppStatus ippsSqrt_32f_I(Ipp32f* pSrcDst, int len) {
  return UnaryInPlace(pSrcDst, len, [](Ipp32f d) { return std::sqrt(d); });
}

KW_VECTOR_CLONES IppStatus ippsConj_32fc_I(Ipp32fc* pSrcDst, int len) {
  return UnaryInPlace(pSrcDst, len, [](Ipp32fc d) { return Ipp32fc{d.re, -d.im}; });
}
