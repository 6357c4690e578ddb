// Contract tests of the element-wise arithmetic and complex-part primitives,
// written against ipps.h alone. Single IEEE operations are compared exactly
// with the double-precision result rounded to float (double has enough bits
// for that rounding to be the correct one); composite operations against
// double precision within a bound of a few roundings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "ipps.h"
#include "ipps_test_support.h"

namespace {

using KwTest::CScratch;
using KwTest::NullIf;
using KwTest::PointerAndLengthCalls;
using KwTest::RandomComplex;
using KwTest::RandomReal;
using KwTest::SInvalidCall;

// A complex product or a sum of two squares rounds each product and the sum:
// at most about two units of roundoff relative to the magnitudes involved.
constexpr double kTwoRoundings = 2.0 * FLT_EPSILON;
// atan2 in single precision: a few units of roundoff of the angle's range.
constexpr double kPhaseTolerance = 4.0 * FLT_EPSILON * M_PI;

// Odd lengths and one above a vector width exercise the loop tails.
const int kLengths[] = {1, 3, 17, 1000};

// Operands lie in [-kRange, kRange) (square roots take [0, kRange)).
constexpr float kRange = 100.0f;

float Rounded(double a_d) { return static_cast<float>(a_d); }

TEST(IppsArithmetic, RealInPlaceOperationsAreCorrectlyRounded) {
  for (int nLength : kLengths) {
    const std::vector<Ipp32f> vSrc = RandomReal(nLength, 1, -kRange, kRange);
    const std::vector<Ipp32f> vDst = RandomReal(nLength, 2, -kRange, kRange);
    std::vector<Ipp32f> vAdd = vDst, vSub = vDst, vMul = vDst;
    ASSERT_EQ(ippsAdd_32f_I(vSrc.data(), vAdd.data(), nLength), ippStsNoErr);
    ASSERT_EQ(ippsSub_32f_I(vSrc.data(), vSub.data(), nLength), ippStsNoErr);
    ASSERT_EQ(ippsMul_32f_I(vSrc.data(), vMul.data(), nLength), ippStsNoErr);
    for (int i = 0; i < nLength; ++i) {
      const double s = vSrc[i], d = vDst[i];
      EXPECT_EQ(vAdd[i], Rounded(d + s)) << nLength << " " << i;
      EXPECT_EQ(vSub[i], Rounded(d - s)) << nLength << " " << i;
      EXPECT_EQ(vMul[i], Rounded(d * s)) << nLength << " " << i;
    }
  }
}

TEST(IppsArithmetic, ConstantOperationsAreCorrectlyRounded) {
  const float fConstant = -0.3f;
  for (int nLength : kLengths) {
    const std::vector<Ipp32f> vData = RandomReal(nLength, 3, -kRange, kRange);
    std::vector<Ipp32f> vMulC = vData, vSubC = vData, vDivC = vData, vDivCOut(nLength);
    std::vector<Ipp64f> vDivC64(vData.begin(), vData.end());
    ASSERT_EQ(ippsDivC_32f(vData.data(), fConstant, vDivCOut.data(), nLength), ippStsNoErr);
    ASSERT_EQ(ippsMulC_32f_I(fConstant, vMulC.data(), nLength), ippStsNoErr);
    ASSERT_EQ(ippsSubC_32f_I(fConstant, vSubC.data(), nLength), ippStsNoErr);
    ASSERT_EQ(ippsDivC_32f_I(fConstant, vDivC.data(), nLength), ippStsNoErr);
    ASSERT_EQ(ippsDivC_64f_I(0.1, vDivC64.data(), nLength), ippStsNoErr);
    for (int i = 0; i < nLength; ++i) {
      const double d = vData[i], c = fConstant;
      EXPECT_EQ(vMulC[i], Rounded(d * c)) << nLength << " " << i;
      EXPECT_EQ(vSubC[i], Rounded(d - c)) << nLength << " " << i;
      EXPECT_EQ(vDivC[i], Rounded(d / c)) << nLength << " " << i;
      EXPECT_EQ(vDivCOut[i], vDivC[i]) << nLength << " " << i;
      EXPECT_EQ(vDivC64[i], d / 0.1) << nLength << " " << i;
    }
  }
}

TEST(IppsArithmetic, SquaresAndRootsAreCorrectlyRounded) {
  for (int nLength : kLengths) {
    const std::vector<Ipp32f> vData = RandomReal(nLength, 4, 0.0f, kRange);
    std::vector<Ipp32f> vSqr(nLength), vSqrI = vData, vSqrt = vData;
    ASSERT_EQ(ippsSqr_32f(vData.data(), vSqr.data(), nLength), ippStsNoErr);
    ASSERT_EQ(ippsSqr_32f_I(vSqrI.data(), nLength), ippStsNoErr);
    ASSERT_EQ(ippsSqrt_32f_I(vSqrt.data(), nLength), ippStsNoErr);
    for (int i = 0; i < nLength; ++i) {
      const double d = vData[i];
      EXPECT_EQ(vSqr[i], Rounded(d * d)) << nLength << " " << i;
      EXPECT_EQ(vSqrI[i], Rounded(d * d)) << nLength << " " << i;
      EXPECT_EQ(vSqrt[i], Rounded(std::sqrt(d))) << nLength << " " << i;
    }
  }
}

TEST(IppsArithmetic, ComplexProductsAgainstDouble) {
  for (int nLength : kLengths) {
    const std::vector<Ipp32fc> vA = RandomComplex(nLength, 5, -kRange, kRange);
    const std::vector<Ipp32fc> vB = RandomComplex(nLength, 6, -kRange, kRange);
    std::vector<Ipp32fc> vProduct(nLength), vInPlace = vB;
    std::vector<Ipp64fc> vA64(nLength), vInPlace64(nLength);
    for (int i = 0; i < nLength; ++i) {
      vA64[i] = {vA[i].re / 3.0, vA[i].im / 7.0};
      vInPlace64[i] = {vB[i].re / 11.0, vB[i].im / 13.0};
    }
    const std::vector<Ipp64fc> vB64 = vInPlace64;
    ASSERT_EQ(ippsMul_32fc(vA.data(), vB.data(), vProduct.data(), nLength), ippStsNoErr);
    ASSERT_EQ(ippsMul_32fc_I(vA.data(), vInPlace.data(), nLength), ippStsNoErr);
    ASSERT_EQ(ippsMul_64fc_I(vA64.data(), vInPlace64.data(), nLength), ippStsNoErr);
    for (int i = 0; i < nLength; ++i) {
      const double ar = vA[i].re, ai = vA[i].im, br = vB[i].re, bi = vB[i].im;
      const double dBound = kTwoRoundings * std::hypot(ar, ai) * std::hypot(br, bi);
      for (const Ipp32fc& z : {vProduct[i], vInPlace[i]}) {
        EXPECT_NEAR(z.re, ar * br - ai * bi, dBound) << nLength << " " << i;
        EXPECT_NEAR(z.im, ar * bi + ai * br, dBound) << nLength << " " << i;
      }
      const Ipp64fc a = vA64[i], b = vB64[i];
      const long double re = (long double)a.re * b.re - (long double)a.im * b.im;
      const long double im = (long double)a.re * b.im + (long double)a.im * b.re;
      const double dBound64 = 2.0 * DBL_EPSILON * std::hypot(a.re, a.im) * std::hypot(b.re, b.im);
      EXPECT_NEAR(vInPlace64[i].re, static_cast<double>(re), dBound64) << nLength << " " << i;
      EXPECT_NEAR(vInPlace64[i].im, static_cast<double>(im), dBound64) << nLength << " " << i;
    }
  }
}

// A real factor times both parts of a complex value is one rounding each:
// exactly the float products, over lengths around the eight-value step and
// its tail, at pointers one element past the allocator's alignment too.
TEST(IppsArithmetic, RealTimesComplexRoundsEachPart) {
  for (int nOffset : {0, 1}) {
    for (int nLength : {1, 7, 8, 9, 15, 16, 17, 1000, 1024}) {
      const int nStored = nLength + nOffset;
      const std::vector<Ipp32f> vFactors = RandomReal(nStored, 11, -kRange, kRange);
      const std::vector<Ipp32fc> vSrc = RandomComplex(nStored, 12, -kRange, kRange);
      std::vector<Ipp32fc> vDst(nStored);
      ASSERT_EQ(ippsMul_32f32fc(vFactors.data() + nOffset, vSrc.data() + nOffset,
                                vDst.data() + nOffset, nLength),
                ippStsNoErr);
      for (int i = nOffset; i < nStored; ++i) {
        EXPECT_EQ(vDst[i].re, Rounded(static_cast<double>(vFactors[i]) * vSrc[i].re))
            << nOffset << " " << nLength << " " << i;
        EXPECT_EQ(vDst[i].im, Rounded(static_cast<double>(vFactors[i]) * vSrc[i].im))
            << nOffset << " " << nLength << " " << i;
      }
    }
  }
}

TEST(IppsArithmetic, ConjugateNegatesImaginaryParts) {
  for (int nLength : kLengths) {
    const std::vector<Ipp32fc> vData = RandomComplex(nLength, 7, -kRange, kRange);
    std::vector<Ipp32fc> vConj = vData;
    ASSERT_EQ(ippsConj_32fc_I(vConj.data(), nLength), ippStsNoErr);
    for (int i = 0; i < nLength; ++i) {
      EXPECT_EQ(vConj[i].re, vData[i].re);
      EXPECT_EQ(vConj[i].im, -vData[i].im);
    }
  }
}

TEST(IppsComplexParts, SplitAndJoinExactly) {
  for (int nLength : kLengths) {
    const std::vector<Ipp32fc> vData = RandomComplex(nLength, 8, -kRange, kRange);
    std::vector<Ipp32f> vRe(nLength), vIm(nLength), vReOnly(nLength), vImOnly(nLength);
    ASSERT_EQ(ippsCplxToReal_32fc(vData.data(), vRe.data(), vIm.data(), nLength), ippStsNoErr);
    ASSERT_EQ(ippsReal_32fc(vData.data(), vReOnly.data(), nLength), ippStsNoErr);
    ASSERT_EQ(ippsImag_32fc(vData.data(), vImOnly.data(), nLength), ippStsNoErr);
    std::vector<Ipp32fc> vJoined(nLength), vRealOnly(nLength, Ipp32fc{5.0f, 5.0f});
    ASSERT_EQ(ippsRealToCplx_32f(vRe.data(), vIm.data(), vJoined.data(), nLength), ippStsNoErr);
    ASSERT_EQ(ippsRealToCplx_32f(vRe.data(), nullptr, vRealOnly.data(), nLength), ippStsNoErr);
    std::vector<Ipp64fc> vData64(nLength);
    for (int i = 0; i < nLength; ++i) vData64[i] = {vData[i].re / 3.0, vData[i].im / 3.0};
    std::vector<Ipp64f> vRe64(nLength);
    ASSERT_EQ(ippsReal_64fc(vData64.data(), vRe64.data(), nLength), ippStsNoErr);
    for (int i = 0; i < nLength; ++i) {
      EXPECT_EQ(vRe[i], vData[i].re);
      EXPECT_EQ(vIm[i], vData[i].im);
      EXPECT_EQ(vReOnly[i], vData[i].re);
      EXPECT_EQ(vImOnly[i], vData[i].im);
      EXPECT_EQ(vJoined[i].re, vData[i].re);
      EXPECT_EQ(vJoined[i].im, vData[i].im);
      EXPECT_EQ(vRealOnly[i].re, vData[i].re);
      EXPECT_EQ(vRealOnly[i].im, 0.0f);
      EXPECT_EQ(vRe64[i], vData64[i].re);
    }
  }
}

TEST(IppsComplexParts, PhaseMagnitudeAndPowerAgainstDouble) {
  for (int nLength : kLengths) {
    const std::vector<Ipp32fc> vData = RandomComplex(nLength, 9, -kRange, kRange);
    std::vector<Ipp32f> vPhase(nLength), vMagnitude(nLength), vPower(nLength);
    ASSERT_EQ(ippsPhase_32fc(vData.data(), vPhase.data(), nLength), ippStsNoErr);
    ASSERT_EQ(ippsMagnitude_32fc(vData.data(), vMagnitude.data(), nLength), ippStsNoErr);
    ASSERT_EQ(ippsPowerSpectr_32fc(vData.data(), vPower.data(), nLength), ippStsNoErr);
    for (int i = 0; i < nLength; ++i) {
      const double re = vData[i].re, im = vData[i].im;
      EXPECT_NEAR(vPhase[i], std::atan2(im, re), kPhaseTolerance) << nLength << " " << i;
      const double dMagnitude = std::hypot(re, im);
      EXPECT_NEAR(vMagnitude[i], dMagnitude, kTwoRoundings * dMagnitude) << nLength << " " << i;
      const double dPower = re * re + im * im;
      EXPECT_NEAR(vPower[i], dPower, kTwoRoundings * dPower) << nLength << " " << i;
    }
  }
}

// The angle on the axes and at the branch cut: atan2's signed results.
TEST(IppsComplexParts, PhaseOnTheAxes) {
  const Ipp32fc aPoints[] = {{1, 0}, {0, 1}, {-1, 0}, {-1, -0.0f}, {0, -1}, {0, 0}};
  const double aExpected[] = {0.0, M_PI / 2, M_PI, -M_PI, -M_PI / 2, 0.0};
  Ipp32f aPhase[6];
  ASSERT_EQ(ippsPhase_32fc(aPoints, aPhase, 6), ippStsNoErr);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(aPhase[i], aExpected[i], kPhaseTolerance) << i;
}

// Distance in floats between a and the float nearest to b.
int UlpsFrom(float a_fValue, double a_dExact) {
  const float fExact = static_cast<float>(a_dExact);
  int nUlps = 0;
  for (float f = std::min(a_fValue, fExact); f < std::max(a_fValue, fExact); ++nUlps)
    f = std::nextafter(f, INFINITY);
  return nUlps;
}

// The phase over the whole plane: parts of every sign and of magnitudes from
// the subnormals to the largest floats, ratios near tan(pi/8) and 1 (where
// the argument reduction switches), signed zeros on both axes, infinities
// and NaN; one ulp at most from atan2 in double, the signed zeros and the
// axes exactly.
TEST(IppsComplexParts, PhaseWithinOneUlpOverThePlane) {
  std::vector<float> vParts = {0.0f,    1e-45f,      1.2e-38f,    1e-30f,     1e-7f,
                               0.5f,    1.0f,        3.0f,        1e10f,      3e38f,
                               FLT_MAX, 0.41421356f, 0.41421354f, 0.41421360f};
  const std::vector<Ipp32f> vRandom = RandomReal(200, 21, 0.0f, 2.0f);
  vParts.insert(vParts.end(), vRandom.begin(), vRandom.end());
  const std::vector<Ipp32f> vExponents = RandomReal(200, 22, -40.0f, 40.0f);
  for (float e : vExponents) vParts.push_back(std::pow(10.0f, e));
  std::vector<Ipp32fc> vPoints;
  for (float a : vParts)
    for (float b : vParts)
      for (float sa : {1.0f, -1.0f})
        for (float sb : {1.0f, -1.0f}) vPoints.push_back({sa * a, sb * b});
  const int nPoints = static_cast<int>(vPoints.size());
  std::vector<Ipp32f> vPhase(nPoints);
  ASSERT_EQ(ippsPhase_32fc(vPoints.data(), vPhase.data(), nPoints), ippStsNoErr);
  for (int i = 0; i < nPoints; ++i) {
    const double dExact = std::atan2(double(vPoints[i].im), double(vPoints[i].re));
    ASSERT_LE(UlpsFrom(vPhase[i], dExact), 1) << vPoints[i].re << " " << vPoints[i].im;
    ASSERT_EQ(std::signbit(vPhase[i]), std::signbit(dExact))
        << vPoints[i].re << " " << vPoints[i].im;
  }

  const float kInf = INFINITY, kNan = NAN;
  const Ipp32fc aSpecial[] = {{0.0f, 0.0f}, {-0.0f, 0.0f}, {0.0f, -0.0f}, {-0.0f, -0.0f},
                              {0.0f, 2.0f}, {-0.0f, 2.0f}, {0.0f, -2.0f}, {-0.0f, -2.0f},
                              {kInf, kInf}, {-kInf, 1.0f}, {1.0f, -kInf}, {kNan, 1.0f},
                              {1.0f, kNan}, {3.0f, 0.0f},  {-3.0f, 0.0f}, {-3.0f, -0.0f}};
  Ipp32f aPhase[16];
  ASSERT_EQ(ippsPhase_32fc(aSpecial, aPhase, 16), ippStsNoErr);
  for (int i = 0; i < 16; ++i) {
    const float fExpected = std::atan2(aSpecial[i].im, aSpecial[i].re);
    if (std::isnan(fExpected)) {
      EXPECT_TRUE(std::isnan(aPhase[i])) << i;
    } else {
      EXPECT_EQ(aPhase[i], fExpected) << i;
      EXPECT_EQ(std::signbit(aPhase[i]), std::signbit(fExpected)) << i;
    }
  }
}

// The compensated sum of powers, element by element as the scalar loop it
// replaces in the estimators forms it, bit for bit: over lengths around the
// sixteen-element step and its tail, at pointers one element past the
// allocator's alignment as well as on it, and calls whose powers span six
// decades, so that the compensation carries real rounding errors.
TEST(IppsComplexParts, CompensatedPowerSumRoundsAsThePlainLoop) {
  for (int nOffset : {0, 1}) {
    for (int nLength : {1, 7, 8, 9, 15, 16, 17, 31, 33, 1000, 1023, 1024}) {
      const int nStored = nLength + nOffset;
      std::vector<Ipp32f> vSumStore(nStored, 0.0f), vCompensationStore(nStored, 0.0f);
      Ipp32f* pSum = vSumStore.data() + nOffset;
      Ipp32f* pCompensation = vCompensationStore.data() + nOffset;
      std::vector<Ipp32f> vPlainSum(nLength, 0.0f), vPlainCompensation(nLength, 0.0f);
      for (int nCall = 0; nCall < 20; ++nCall) {
        std::vector<Ipp32fc> vSrc = RandomComplex(nStored, 100 + nCall);
        const float fScale = std::pow(10.0f, static_cast<float>(nCall % 7) - 3.0f);
        for (Ipp32fc& z : vSrc) z = {z.re * fScale, z.im * fScale};
        const Ipp32fc* pSrc = vSrc.data() + nOffset;
        ASSERT_EQ(ippsAddPowerSpectrCompensated_32fc_I(pSrc, pSum, pCompensation, nLength),
                  ippStsNoErr);
        for (int i = 0; i < nLength; ++i) {
          const float t =
              (pSrc[i].re * pSrc[i].re + pSrc[i].im * pSrc[i].im) - vPlainCompensation[i];
          const float fNewSum = vPlainSum[i] + t;
          vPlainCompensation[i] = (fNewSum - vPlainSum[i]) - t;
          vPlainSum[i] = fNewSum;
        }
      }
      for (int i = 0; i < nLength; ++i) {
        ASSERT_EQ(pSum[i], vPlainSum[i]) << nOffset << " " << nLength << " " << i;
        ASSERT_EQ(pCompensation[i], vPlainCompensation[i]) << nOffset << " " << nLength << " " << i;
      }
    }
  }
}

// What the compensation is for: 2^16 additions of powers stay within two
// roundings of their double-precision sum, where a plain float sum drifts by
// up to 2^16 roundings.
TEST(IppsComplexParts, CompensatedPowerSumStaysExactToSinglePrecision) {
  constexpr int kLength = 20, kCalls = 1 << 16;
  std::vector<Ipp32f> vSum(kLength, 0.0f), vCompensation(kLength, 0.0f);
  std::vector<double> vExact(kLength, 0.0);
  std::vector<Ipp32fc> vSrc = RandomComplex(kLength, 7);
  for (int nCall = 0; nCall < kCalls; ++nCall) {
    // A new value in each place each call, cheaply: the parts rotate.
    std::rotate(vSrc.begin(), vSrc.begin() + 1, vSrc.end());
    vSrc[0] = {vSrc[0].im, vSrc[0].re * 0.999f};
    ASSERT_EQ(ippsAddPowerSpectrCompensated_32fc_I(vSrc.data(), vSum.data(), vCompensation.data(),
                                                   kLength),
              ippStsNoErr);
    for (int i = 0; i < kLength; ++i)
      vExact[i] += static_cast<double>(vSrc[i].re * vSrc[i].re + vSrc[i].im * vSrc[i].im);
  }
  for (int i = 0; i < kLength; ++i) EXPECT_NEAR(vSum[i], vExact[i], kTwoRoundings * vExact[i]) << i;
}

TEST(IppsArithmetic, InvalidArguments) {
  std::vector<SInvalidCall> vCalls;
  const auto add = [&](const char* a_szName, int a_nPointers, KwTest::TPointerCall a_Call) {
    KwTest::Append(vCalls, PointerAndLengthCalls(a_szName, a_nPointers, a_Call));
  };
  // Two-vector primitives: source, then destination.
  const auto twoVectors = [&](const char* a_szName, auto a_Function, auto a_pSrc, auto a_pDst) {
    typedef std::remove_pointer_t<decltype(a_pSrc)> S;
    typedef std::remove_pointer_t<decltype(a_pDst)> D;
    add(a_szName, 2, [=](CScratch& s, int nul, int len) {
      return a_Function(NullIf(nul, 0, s.Src<S>()), NullIf(nul, 1, s.Dst<D>()), len);
    });
  };
  Ipp32f* f = nullptr;
  Ipp32fc* c = nullptr;
  Ipp64fc* z = nullptr;
  Ipp64f* d = nullptr;
  twoVectors("ippsAdd_32f_I", ippsAdd_32f_I, f, f);
  twoVectors("ippsSub_32f_I", ippsSub_32f_I, f, f);
  twoVectors("ippsMul_32f_I", ippsMul_32f_I, f, f);
  twoVectors("ippsMul_32fc_I", ippsMul_32fc_I, c, c);
  twoVectors("ippsMul_64fc_I", ippsMul_64fc_I, z, z);
  twoVectors("ippsSqr_32f", ippsSqr_32f, f, f);
  twoVectors("ippsReal_32fc", ippsReal_32fc, c, f);
  twoVectors("ippsImag_32fc", ippsImag_32fc, c, f);
  twoVectors("ippsReal_64fc", ippsReal_64fc, z, d);
  twoVectors("ippsPhase_32fc", ippsPhase_32fc, c, f);
  twoVectors("ippsMagnitude_32fc", ippsMagnitude_32fc, c, f);
  twoVectors("ippsPowerSpectr_32fc", ippsPowerSpectr_32fc, c, f);
  const auto oneVector = [&](const char* a_szName, auto a_Function, auto a_pDst) {
    typedef std::remove_pointer_t<decltype(a_pDst)> D;
    add(a_szName, 1,
        [=](CScratch& s, int nul, int len) { return a_Function(NullIf(nul, 0, s.Dst<D>()), len); });
  };
  oneVector("ippsSqr_32f_I", ippsSqr_32f_I, f);
  oneVector("ippsSqrt_32f_I", ippsSqrt_32f_I, f);
  oneVector("ippsConj_32fc_I", ippsConj_32fc_I, c);
  oneVector(
      "ippsMulC_32f_I", [](Ipp32f* p, int n) { return ippsMulC_32f_I(2.0f, p, n); }, f);
  oneVector(
      "ippsSubC_32f_I", [](Ipp32f* p, int n) { return ippsSubC_32f_I(2.0f, p, n); }, f);
  oneVector(
      "ippsDivC_32f_I", [](Ipp32f* p, int n) { return ippsDivC_32f_I(2.0f, p, n); }, f);
  oneVector(
      "ippsDivC_64f_I", [](Ipp64f* p, int n) { return ippsDivC_64f_I(2.0, p, n); }, d);
  add("ippsMul_32fc", 3, [](CScratch& s, int nul, int len) {
    return ippsMul_32fc(NullIf(nul, 0, s.Src<Ipp32fc>()), NullIf(nul, 1, s.Src<Ipp32fc>() + 4),
                        NullIf(nul, 2, s.Dst<Ipp32fc>()), len);
  });
  add("ippsMul_32f32fc", 3, [](CScratch& s, int nul, int len) {
    return ippsMul_32f32fc(NullIf(nul, 0, s.Src<Ipp32f>()), NullIf(nul, 1, s.Src<Ipp32fc>() + 4),
                           NullIf(nul, 2, s.Dst<Ipp32fc>()), len);
  });
  add("ippsAddPowerSpectrCompensated_32fc_I", 3, [](CScratch& s, int nul, int len) {
    return ippsAddPowerSpectrCompensated_32fc_I(NullIf(nul, 0, s.Src<Ipp32fc>()),
                                                NullIf(nul, 1, s.Dst<Ipp32f>()),
                                                NullIf(nul, 2, s.Dst<Ipp32f>() + 4), len);
  });
  add("ippsCplxToReal_32fc", 3, [](CScratch& s, int nul, int len) {
    return ippsCplxToReal_32fc(NullIf(nul, 0, s.Src<Ipp32fc>()), NullIf(nul, 1, s.Dst<Ipp32f>()),
                               NullIf(nul, 2, s.Dst<Ipp32f>() + 4), len);
  });
  // The imaginary source may be null; only the real source and the
  // destination are required.
  add("ippsRealToCplx_32f", 2, [](CScratch& s, int nul, int len) {
    return ippsRealToCplx_32f(NullIf(nul, 0, s.Src<Ipp32f>()), s.Src<Ipp32f>() + 4,
                              NullIf(nul, 1, s.Dst<Ipp32fc>()), len);
  });
  add("ippsDivC_32f", 2, [](CScratch& s, int nul, int len) {
    return ippsDivC_32f(NullIf(nul, 0, s.Src<Ipp32f>()), 2.0f, NullIf(nul, 1, s.Dst<Ipp32f>()),
                        len);
  });
  vCalls.push_back({"ippsDivC_32f by zero", ippStsDivByZeroErr, [](CScratch& s) {
                      return ippsDivC_32f(s.Src<Ipp32f>(), 0.0f, s.Dst<Ipp32f>(), 4);
                    }});
  vCalls.push_back({"ippsDivC_32f_I by zero", ippStsDivByZeroErr,
                    [](CScratch& s) { return ippsDivC_32f_I(0.0f, s.Dst<Ipp32f>(), 4); }});
  vCalls.push_back({"ippsDivC_32f_I by minus zero", ippStsDivByZeroErr,
                    [](CScratch& s) { return ippsDivC_32f_I(-0.0f, s.Dst<Ipp32f>(), 4); }});
  vCalls.push_back({"ippsDivC_32f_I by zero, length 0: the length first", ippStsSizeErr,
                    [](CScratch& s) { return ippsDivC_32f_I(0.0f, s.Dst<Ipp32f>(), 0); }});
  vCalls.push_back({"ippsDivC_64f_I by zero", ippStsDivByZeroErr,
                    [](CScratch& s) { return ippsDivC_64f_I(0.0, s.Dst<Ipp64f>(), 4); }});
  KwTest::ExpectAllFail(vCalls);
}

}  // namespace
