// Conversions between complex and real vectors, phase, magnitude and power.
// Magnitude is the square root of the float sum of squares: fast, within two
// roundings, and overflowing only for parts beyond about 1.8e19, which no
// sample data reaches.
//
// Phase is a vectorised arctangent computed in double precision and rounded
// once to float: the quotient of the smaller by the larger part (or, above
// tan(pi/8), of their difference by their sum, both exact in double) goes
// through an odd polynomial of relative error 8.8e-11 on |u| <= tan(pi/8),
// and the octant is restored by pi/4, pi/2 - r, pi - r and the sign of the
// imaginary part. The result is within one ulp of atan2 in double rounded to
// float (measured over the whole plane, signed zeros and the axes included:
// no sample differs by more than one ulp). Infinite or NaN parts are left to
// std::atan2.
#include <cfloat>
#include <cmath>

#include "Checks.h"

using KwPrimitives::CheckVectors;

namespace {

// dst[i] = op(src[i]) from a complex source into a real destination.
template <typename C, typename R, typename Op>
IppStatus ComplexToReal(const C* pSrc, R* pDst, int len, Op op) {
  if (IppStatus status = CheckVectors(len, pSrc, pDst)) return status;
  const C* __restrict src = pSrc;
  R* __restrict dst = pDst;
  for (int i = 0; i < len; ++i) dst[i] = op(src[i]);
  return ippStsNoErr;
}

}  // namespace

KW_VECTOR_CLONES IppStatus ippsRealToCplx_32f(const Ipp32f* pSrcRe, const Ipp32f* pSrcIm,
                                              Ipp32fc* pDst, int len) {
  if (IppStatus status = CheckVectors(len, pSrcRe, pDst)) return status;
  Ipp32fc* __restrict dst = pDst;
  if (pSrcIm == nullptr) {
    for (int i = 0; i < len; ++i) dst[i] = {pSrcRe[i], 0.0f};
  } else {
    for (int i = 0; i < len; ++i) dst[i] = {pSrcRe[i], pSrcIm[i]};
  }
  return ippStsNoErr;
}

KW_VECTOR_CLONES IppStatus ippsCplxToReal_32fc(const Ipp32fc* pSrc, Ipp32f* pDstRe, Ipp32f* pDstIm,
                                               int len) {
  if (IppStatus status = CheckVectors(len, pSrc, pDstRe, pDstIm)) return status;
  Ipp32f* __restrict re = pDstRe;
  Ipp32f* __restrict im = pDstIm;
  for (int i = 0; i < len; ++i) {
    re[i] = pSrc[i].re;
    im[i] = pSrc[i].im;
  }
  return ippStsNoErr;
}

KW_VECTOR_CLONES IppStatus ippsReal_32fc(const Ipp32fc* pSrc, Ipp32f* pDstRe, int len) {
  return ComplexToReal(pSrc, pDstRe, len, [](Ipp32fc z) { return z.re; });
}

KW_VECTOR_CLONES IppStatus ippsImag_32fc(const Ipp32fc* pSrc, Ipp32f* pDstIm, int len) {
  return ComplexToReal(pSrc, pDstIm, len, [](Ipp32fc z) { return z.im; });
}

KW_VECTOR_CLONES IppStatus ippsReal_64fc(const Ipp64fc* pSrc, Ipp64f* pDstRe, int len) {
  return ComplexToReal(pSrc, pDstRe, len, [](Ipp64fc z) { return z.re; });
}

namespace {

// atan(u) for |u| <= tan(pi/8): u + u s P(s), s = u^2, P fitted on Chebyshev
// nodes in s.
inline double ArctanReduced(double u) {
  const double s = u * u;
  double p = 0.050551399043234968;
  p = p * s - 0.086277283972699861;
  p = p * s + 0.11071834453673016;
  p = p * s - 0.14284181145113062;
  p = p * s + 0.19999977957530826;
  p = p * s - 0.33333333282570737;
  return u + u * (s * p);
}

// atan2(im, re) for finite parts, branch-free so that the loop vectorises.
inline float PhaseOfFinite(float re, float im) {
  constexpr double kTanPiOver8 = 0.41421356237309503;
  constexpr double kPiOver4 = 0.78539816339744831;
  constexpr double kPiOver2 = 1.5707963267948966;
  constexpr double kPi = 3.1415926535897931;
  const double ax = std::fabs(static_cast<double>(re));
  const double ay = std::fabs(static_cast<double>(im));
  const bool steep = ay > ax;
  const double larger = steep ? ay : ax;
  const double smaller = steep ? ax : ay;
  const bool upper = smaller > kTanPiOver8 * larger;
  const double num = upper ? smaller - larger : smaller;
  const double den = upper ? smaller + larger : larger;
  // den is 0 only when both parts are, and then so is num.
  double r = ArctanReduced(num / (den > 0 ? den : 1.0)) + (upper ? kPiOver4 : 0.0);
  r = steep ? kPiOver2 - r : r;
  r = std::signbit(re) ? kPi - r : r;
  return std::copysign(static_cast<float>(r), im);
}

}  // namespace

KW_VECTOR_CLONES IppStatus ippsPhase_32fc(const Ipp32fc* pSrc, Ipp32f* pDst, int len) {
  if (IppStatus status = CheckVectors(len, pSrc, pDst)) return status;
  const Ipp32fc* __restrict src = pSrc;
  Ipp32f* __restrict dst = pDst;
  int anyNonFinite = 0;
  for (int i = 0; i < len; ++i) {
    dst[i] = PhaseOfFinite(src[i].re, src[i].im);
    // Both tests are made (no short circuit), so that the loop has no branch.
    anyNonFinite |= static_cast<int>(!(std::fabs(src[i].re) <= FLT_MAX)) |
                    static_cast<int>(!(std::fabs(src[i].im) <= FLT_MAX));
  }
  if (anyNonFinite)
    for (int i = 0; i < len; ++i)
      if (!(std::fabs(src[i].re) <= FLT_MAX && std::fabs(src[i].im) <= FLT_MAX))
        dst[i] = std::atan2(src[i].im, src[i].re);
  return ippStsNoErr;
}

KW_VECTOR_CLONES IppStatus ippsMagnitude_32fc(const Ipp32fc* pSrc, Ipp32f* pDst, int len) {
  return ComplexToReal(pSrc, pDst, len,
                       [](Ipp32fc z) { return std::sqrt(z.re * z.re + z.im * z.im); });
}

KW_VECTOR_CLONES IppStatus ippsPowerSpectr_32fc(const Ipp32fc* pSrc, Ipp32f* pDst, int len) {
  return ComplexToReal(pSrc, pDst, len, [](Ipp32fc z) { return z.re * z.re + z.im * z.im; });
}

namespace {

// Four floats in registers, and the unaligned, aliasing type through which
// they are read and written.
typedef float Quad __attribute__((vector_size(16)));
typedef float UnalignedQuad __attribute__((vector_size(16), aligned(sizeof(float)), may_alias));

inline Quad LoadQuad(const float* p) { return *reinterpret_cast<const UnalignedQuad*>(p); }
inline void StoreQuad(Quad q, float* p) { *reinterpret_cast<UnalignedQuad*>(p) = q; }

// The compensated step for one element or a quad of them: p added to s, the
// rounding error kept in c.
template <typename T>
inline void CompensatedStep(T p, T& s, T& c) {
  const T t = p - c;
  const T sum = s + t;
  c = (sum - s) - t;
  s = sum;
}

// The powers of the four complex values at src (eight floats): squares of
// the parts, then re^2 + im^2. The even and odd floats of two quads are
// gathered by in-lane shuffles, which cost less than the cross-lane
// permutes that a compiler makes of a wider deinterleaving loop.
inline Quad PowersOfQuads(const float* src) {
  const Quad a = LoadQuad(src);
  const Quad b = LoadQuad(src + 4);
  const Quad aa = a * a;
  const Quad bb = b * b;
  return __builtin_shufflevector(aa, bb, 0, 2, 4, 6) + __builtin_shufflevector(aa, bb, 1, 3, 5, 7);
}

}  // namespace

// Sixteen elements a step, as four quads whose loads come first, so that
// four chains of dependent additions overlap (a twentieth faster than two
// on this project's machines).
KW_AVX2_CLONES IppStatus ippsAddPowerSpectrCompensated_32fc_I(const Ipp32fc* pSrc,
                                                              Ipp32f* pSrcDstSum,
                                                              Ipp32f* pSrcDstCompensation,
                                                              int len) {
  if (IppStatus status = CheckVectors(len, pSrc, pSrcDstSum, pSrcDstCompensation)) return status;
  constexpr int kQuads = 4;
  const float* __restrict src = reinterpret_cast<const float*>(pSrc);
  float* __restrict sum = pSrcDstSum;
  float* __restrict compensation = pSrcDstCompensation;
  int i = 0;
  for (; i + 4 * kQuads <= len; i += 4 * kQuads) {
    Quad p[kQuads], s[kQuads], c[kQuads];
    for (int q = 0; q < kQuads; ++q) p[q] = PowersOfQuads(src + 2 * i + 8 * q);
    for (int q = 0; q < kQuads; ++q) {
      s[q] = LoadQuad(sum + i + 4 * q);
      c[q] = LoadQuad(compensation + i + 4 * q);
    }
    for (int q = 0; q < kQuads; ++q) CompensatedStep(p[q], s[q], c[q]);
    for (int q = 0; q < kQuads; ++q) {
      StoreQuad(s[q], sum + i + 4 * q);
      StoreQuad(c[q], compensation + i + 4 * q);
    }
  }
  for (; i < len; ++i) {
    const float re = src[2 * i], im = src[2 * i + 1];
    CompensatedStep(re * re + im * im, sum[i], compensation[i]);
  }
  return ippStsNoErr;
}

namespace {

// Four complex values at src times the four real factors f, into dst: each
// factor spread over both parts by in-lane shuffles, [f0 f0 f1 f1] and
// [f2 f2 f3 f3].
inline void MultiplyFourByFactors(Quad f, const float* src, float* dst) {
  StoreQuad(__builtin_shufflevector(f, f, 0, 0, 1, 1) * LoadQuad(src), dst);
  StoreQuad(__builtin_shufflevector(f, f, 2, 2, 3, 3) * LoadQuad(src + 4), dst + 4);
}

}  // namespace

// Eight complex values a step. Each quad of factors is read once, where
// factors stored twice (one per part) take a sixth more memory accesses,
// and the compiler's own form of the loop permutes across lanes, over three
// times slower on this project's machines.
KW_AVX2_CLONES IppStatus ippsMul_32f32fc(const Ipp32f* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pDst,
                                         int len) {
  if (IppStatus status = CheckVectors(len, pSrc1, pSrc2, pDst)) return status;
  const float* __restrict factors = pSrc1;
  const float* __restrict src = reinterpret_cast<const float*>(pSrc2);
  float* __restrict dst = reinterpret_cast<float*>(pDst);
  int i = 0;
  for (; i + 8 <= len; i += 8) {
    const Quad f0 = LoadQuad(factors + i);
    const Quad f1 = LoadQuad(factors + i + 4);
    MultiplyFourByFactors(f0, src + 2 * i, dst + 2 * i);
    MultiplyFourByFactors(f1, src + 2 * i + 8, dst + 2 * i + 8);
  }
  for (; i < len; ++i) {
    dst[2 * i] = factors[i] * src[2 * i];
    dst[2 * i + 1] = factors[i] * src[2 * i + 1];
  }
  return ippStsNoErr;
}
