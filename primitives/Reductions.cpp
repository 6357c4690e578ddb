// Sums, means, norms, extrema and dot products. Sums, means and norms
// accumulate in double precision (several lanes, so that the loop
// vectorises), which keeps the result within a rounding of the exact value
// for any length the system meets. The dot product sums short float runs and
// adds those in double (see AddDotBlock). MaxIndx compares in order and keeps
// the first of equal maxima.
#include <cmath>

#include "Checks.h"

using KwPrimitives::BinaryInPlace;
using KwPrimitives::CheckVectors;
using KwPrimitives::IsValidHint;

namespace {

// Independent accumulators, so that the additions need not wait for each
// other and the loop vectorises without reassociating a single sum.
constexpr int kLanes = 8;

template <typename Op>
double SumOf(const Ipp32f* __restrict pSrc, int len, Op op) {
  double lanes[kLanes] = {};
  int i = 0;
  for (; i + kLanes <= len; i += kLanes)
    for (int j = 0; j < kLanes; ++j) lanes[j] += static_cast<double>(op(pSrc[i + j]));
  double sum = 0.0;
  for (double lane : lanes) sum += lane;
  for (; i < len; ++i) sum += static_cast<double>(op(pSrc[i]));
  return sum;
}

const auto kIdentity = [](Ipp32f x) { return x; };

// The dot product runs over blocks of kDotBlock elements: within a block in
// float, over kDotLanes complex lanes, so that the loop needs neither
// conversions nor deinterleaving; the lanes' sums are then added in double.
// Each float partial sum thus holds at most kDotBlock / kDotLanes products.
constexpr int kDotLanes = 8;
constexpr int kDotBlock = 256;

// (re, im) += sum_{i < count} weights[i] (parts[2 i], parts[2 i + 1]), with
// parts the complex source read as interleaved floats.
inline void AddDotBlock(const Ipp32f* __restrict weights, const Ipp32f* __restrict parts, int count,
                        double& re, double& im) {
  Ipp32f lanes[2 * kDotLanes] = {};
  int i = 0;
  for (; i + kDotLanes <= count; i += kDotLanes)
    for (int j = 0; j < 2 * kDotLanes; ++j) lanes[j] += weights[i + j / 2] * parts[2 * i + j];
  for (int j = 0; j < kDotLanes; ++j) {
    re += lanes[2 * j];
    im += lanes[2 * j + 1];
  }
  for (; i < count; ++i) {
    re += static_cast<double>(weights[i]) * parts[2 * i];
    im += static_cast<double>(weights[i]) * parts[2 * i + 1];
  }
}

}  // namespace

KW_VECTOR_CLONES IppStatus ippsSum_32f(const Ipp32f* pSrc, int len, Ipp32f* pSum,
                                       IppHintAlgorithm hint) {
  if (IppStatus status = CheckVectors(len, pSrc, pSum)) return status;
  if (!IsValidHint(hint)) return ippStsHintErr;
  *pSum = static_cast<Ipp32f>(SumOf(pSrc, len, kIdentity));
  return ippStsNoErr;
}

KW_VECTOR_CLONES IppStatus ippsSum_32fc(const Ipp32fc* pSrc, int len, Ipp32fc* pSum,
                                        IppHintAlgorithm hint) {
  if (IppStatus status = CheckVectors(len, pSrc, pSum)) return status;
  if (!IsValidHint(hint)) return ippStsHintErr;
  double re[kLanes] = {};
  double im[kLanes] = {};
  int i = 0;
  for (; i + kLanes <= len; i += kLanes) {
    for (int j = 0; j < kLanes; ++j) {
      re[j] += pSrc[i + j].re;
      im[j] += pSrc[i + j].im;
    }
  }
  double sumRe = 0.0;
  double sumIm = 0.0;
  for (int j = 0; j < kLanes; ++j) {
    sumRe += re[j];
    sumIm += im[j];
  }
  for (; i < len; ++i) {
    sumRe += pSrc[i].re;
    sumIm += pSrc[i].im;
  }
  *pSum = {static_cast<Ipp32f>(sumRe), static_cast<Ipp32f>(sumIm)};
  return ippStsNoErr;
}

KW_VECTOR_CLONES IppStatus ippsMean_32f(const Ipp32f* pSrc, int len, Ipp32f* pMean,
                                        IppHintAlgorithm hint) {
  if (IppStatus status = CheckVectors(len, pSrc, pMean)) return status;
  if (!IsValidHint(hint)) return ippStsHintErr;
  *pMean = static_cast<Ipp32f>(SumOf(pSrc, len, kIdentity) / len);
  return ippStsNoErr;
}

KW_VECTOR_CLONES IppStatus ippsNorm_L2_32f(const Ipp32f* pSrc, int len, Ipp32f* pNorm) {
  if (IppStatus status = CheckVectors(len, pSrc, pNorm)) return status;
  const double sumOfSquares = SumOf(pSrc, len, [](Ipp32f x) { return double(x) * x; });
  *pNorm = static_cast<Ipp32f>(std::sqrt(sumOfSquares));
  return ippStsNoErr;
}

IppStatus ippsMaxIndx_32f(const Ipp32f* pSrc, int len, Ipp32f* pMax, int* pIndx) {
  if (IppStatus status = CheckVectors(len, pSrc, pMax, pIndx)) return status;
  int best = 0;
  for (int i = 1; i < len; ++i)
    if (pSrc[i] > pSrc[best]) best = i;
  *pMax = pSrc[best];
  *pIndx = best;
  return ippStsNoErr;
}

KW_VECTOR_CLONES IppStatus ippsMaxEvery_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len) {
  return BinaryInPlace(pSrc, pSrcDst, len, [](Ipp32f d, Ipp32f s) { return d < s ? s : d; });
}

KW_VECTOR_CLONES IppStatus ippsMinEvery_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len) {
  return BinaryInPlace(pSrc, pSrcDst, len, [](Ipp32f d, Ipp32f s) { return s < d ? s : d; });
}

KW_VECTOR_CLONES IppStatus ippsDotProd_32f32fc(const Ipp32f* pSrc1, const Ipp32fc* pSrc2, int len,
                                               Ipp32fc* pDp) {
  if (IppStatus status = CheckVectors(len, pSrc1, pSrc2, pDp)) return status;
  double re = 0.0;
  double im = 0.0;
  for (int start = 0; start < len; start += kDotBlock) {
    const int count = len - start < kDotBlock ? len - start : kDotBlock;
    AddDotBlock(pSrc1 + start, &pSrc2[start].re, count, re, im);
  }
  *pDp = {static_cast<Ipp32f>(re), static_cast<Ipp32f>(im)};
  return ippStsNoErr;
}
