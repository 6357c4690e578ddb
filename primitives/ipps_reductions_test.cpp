// Contract tests of the reduction primitives, written against ipps.h alone:
// sums and means against long-double sums on data where plain single-
// precision accumulation is far off, norms, the first index of the maximum,
// element-wise extrema, the real-by-complex dot product, hints and errors.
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
using KwTest::RandomReal;
using KwTest::SInvalidCall;

// An accurate sum is the exact sum rounded once to float: within one unit of
// roundoff of the sum of the magnitudes.
constexpr double kAccurateSum = FLT_EPSILON;
// A norm adds one rounding of the square root.
constexpr double kAccurateNorm = 2.0 * FLT_EPSILON;
// Any single-precision dot product of n terms: at most n roundings.
double DotProductTolerance(int a_nLength) { return a_nLength * FLT_EPSILON; }

const IppHintAlgorithm kHints[] = {ippAlgHintNone, ippAlgHintFast, ippAlgHintAccurate};
// The one value outside the enumerators that the enumeration can hold.
const IppHintAlgorithm kInvalidHint = static_cast<IppHintAlgorithm>(3);

const int kLengths[] = {1, 7, 9, 1000, 1000003};

struct SExactSum {
  long double m_Sum = 0;
  long double m_Magnitudes = 0;
};

template <typename T, typename Part>
SExactSum ExactSum(const std::vector<T>& a_v, Part a_Part) {
  SExactSum sum;
  for (const T& x : a_v) {
    sum.m_Sum += a_Part(x);
    sum.m_Magnitudes += std::fabs(static_cast<long double>(a_Part(x)));
  }
  return sum;
}

// Positive values with a large mean: a running float sum loses most digits.
TEST(IppsReductions, SumAndMeanAreAccurate) {
  for (int nLength : kLengths) {
    const std::vector<Ipp32f> vData = RandomReal(nLength, 1, 0.5f, 1.5f);
    const SExactSum exact = ExactSum(vData, [](Ipp32f x) { return x; });
    for (IppHintAlgorithm eHint : kHints) {
      Ipp32f fSum = 0, fMean = 0;
      ASSERT_EQ(ippsSum_32f(vData.data(), nLength, &fSum, eHint), ippStsNoErr);
      ASSERT_EQ(ippsMean_32f(vData.data(), nLength, &fMean, eHint), ippStsNoErr);
      const double dSum = static_cast<double>(exact.m_Sum);
      const double dMagnitudes = static_cast<double>(exact.m_Magnitudes);
      EXPECT_NEAR(fSum, dSum, kAccurateSum * dMagnitudes) << nLength << " " << eHint;
      EXPECT_NEAR(fMean, dSum / nLength, kAccurateSum * dMagnitudes / nLength) << nLength;
    }
  }
}

// Small integers sum exactly in any order: a missed or repeated element shows.
TEST(IppsReductions, IntegerSumsAreExact) {
  for (int nLength : {1, 2, 8, 15, 16, 17, 100, 4095}) {
    std::vector<Ipp32f> vData(nLength);
    std::vector<Ipp32fc> vComplex(nLength);
    for (int i = 0; i < nLength; ++i) {
      vData[i] = static_cast<Ipp32f>(i + 1);
      vComplex[i] = {static_cast<Ipp32f>(i + 1), -2.0f * (i + 1)};
    }
    const float fExpected = 0.5f * nLength * (nLength + 1);
    Ipp32f fSum = 0, fMean = 0;
    Ipp32fc sum = {0, 0};
    ASSERT_EQ(ippsSum_32f(vData.data(), nLength, &fSum, ippAlgHintNone), ippStsNoErr);
    ASSERT_EQ(ippsMean_32f(vData.data(), nLength, &fMean, ippAlgHintNone), ippStsNoErr);
    ASSERT_EQ(ippsSum_32fc(vComplex.data(), nLength, &sum, ippAlgHintNone), ippStsNoErr);
    EXPECT_EQ(fSum, fExpected) << nLength;
    EXPECT_EQ(fMean, 0.5f * (nLength + 1)) << nLength;
    EXPECT_EQ(sum.re, fExpected) << nLength;
    EXPECT_EQ(sum.im, -2.0f * fExpected) << nLength;
  }
}

TEST(IppsReductions, ComplexSumIsAccurate) {
  for (int nLength : kLengths) {
    const std::vector<Ipp32f> vRe = RandomReal(nLength, 2, 0.5f, 1.5f);
    const std::vector<Ipp32f> vIm = RandomReal(nLength, 3, -1.5f, -0.5f);
    std::vector<Ipp32fc> vData(nLength);
    for (int i = 0; i < nLength; ++i) vData[i] = {vRe[i], vIm[i]};
    const SExactSum re = ExactSum(vRe, [](Ipp32f x) { return x; });
    const SExactSum im = ExactSum(vIm, [](Ipp32f x) { return x; });
    Ipp32fc sum = {0, 0};
    ASSERT_EQ(ippsSum_32fc(vData.data(), nLength, &sum, ippAlgHintNone), ippStsNoErr);
    EXPECT_NEAR(sum.re, static_cast<double>(re.m_Sum),
                kAccurateSum * static_cast<double>(re.m_Magnitudes))
        << nLength;
    EXPECT_NEAR(sum.im, static_cast<double>(im.m_Sum),
                kAccurateSum * static_cast<double>(im.m_Magnitudes))
        << nLength;
  }
}

TEST(IppsReductions, NormIsAccurate) {
  for (int nLength : kLengths) {
    const std::vector<Ipp32f> vData = RandomReal(nLength, 4, -2.0f, 2.0f);
    const SExactSum squares = ExactSum(vData, [](Ipp32f x) { return (long double)x * x; });
    const double dNorm = std::sqrt(static_cast<double>(squares.m_Sum));
    Ipp32f fNorm = 0;
    ASSERT_EQ(ippsNorm_L2_32f(vData.data(), nLength, &fNorm), ippStsNoErr);
    EXPECT_NEAR(fNorm, dNorm, kAccurateNorm * dNorm) << nLength;
  }
}

// Values and the index that must be reported: the first of equal maxima.
TEST(IppsReductions, MaxIndexIsTheFirstOfTheLargest) {
  struct SCase {
    std::vector<Ipp32f> m_vData;
    int m_nIndex;
  };
  const SCase aCases[] = {
      {{5.0f}, 0},
      {{3.0f, 1.0f, 2.0f}, 0},
      {{1.0f, 2.0f, 3.0f}, 2},
      {{-4.0f, -1.0f, -3.0f, -1.0f}, 1},
      {{0.0f, 7.0f, 7.0f, 2.0f, 7.0f}, 1},
      {{-0.5f, -0.5f, -0.5f}, 0},
  };
  for (const SCase& c : aCases) {
    Ipp32f fMax = 0;
    int nIndex = -1;
    const int nLength = static_cast<int>(c.m_vData.size());
    ASSERT_EQ(ippsMaxIndx_32f(c.m_vData.data(), nLength, &fMax, &nIndex), ippStsNoErr);
    EXPECT_EQ(nIndex, c.m_nIndex) << nLength;
    EXPECT_EQ(fMax, c.m_vData[c.m_nIndex]) << nLength;
  }
  // A long vector with its peak late, behind many near-peaks.
  std::vector<Ipp32f> vLong = RandomReal(100003, 5, -1.0f, 1.0f);
  vLong[77777] = 2.0f;
  vLong[99999] = 2.0f;
  Ipp32f fMax = 0;
  int nIndex = -1;
  ASSERT_EQ(ippsMaxIndx_32f(vLong.data(), 100003, &fMax, &nIndex), ippStsNoErr);
  EXPECT_EQ(nIndex, 77777);
  EXPECT_EQ(fMax, 2.0f);
}

TEST(IppsReductions, MaxEveryAndMinEvery) {
  for (int nLength : {1, 7, 1000}) {
    const std::vector<Ipp32f> vSrc = RandomReal(nLength, 6, -1.0f, 1.0f);
    const std::vector<Ipp32f> vDst = RandomReal(nLength, 7, -1.0f, 1.0f);
    std::vector<Ipp32f> vMax = vDst, vMin = vDst;
    ASSERT_EQ(ippsMaxEvery_32f_I(vSrc.data(), vMax.data(), nLength), ippStsNoErr);
    ASSERT_EQ(ippsMinEvery_32f_I(vSrc.data(), vMin.data(), nLength), ippStsNoErr);
    for (int i = 0; i < nLength; ++i) {
      EXPECT_EQ(vMax[i], std::max(vSrc[i], vDst[i])) << nLength << " " << i;
      EXPECT_EQ(vMin[i], std::min(vSrc[i], vDst[i])) << nLength << " " << i;
    }
  }
}

TEST(IppsReductions, RealByComplexDotProduct) {
  for (int nLength : {1, 7, 24, 1000, 100003}) {
    const std::vector<Ipp32f> vReal = RandomReal(nLength, 8, -1.0f, 1.0f);
    const std::vector<Ipp32f> vRe = RandomReal(nLength, 9, -1.0f, 1.0f);
    const std::vector<Ipp32f> vIm = RandomReal(nLength, 10, -1.0f, 1.0f);
    std::vector<Ipp32fc> vComplex(nLength);
    long double re = 0, im = 0, magnitudes = 0;
    for (int i = 0; i < nLength; ++i) {
      vComplex[i] = {vRe[i], vIm[i]};
      re += (long double)vReal[i] * vRe[i];
      im += (long double)vReal[i] * vIm[i];
      magnitudes += std::fabs((long double)vReal[i]) * std::hypot(vRe[i], vIm[i]);
    }
    Ipp32fc dot = {0, 0};
    ASSERT_EQ(ippsDotProd_32f32fc(vReal.data(), vComplex.data(), nLength, &dot), ippStsNoErr);
    const double dBound = DotProductTolerance(nLength) * static_cast<double>(magnitudes);
    EXPECT_NEAR(dot.re, static_cast<double>(re), dBound) << nLength;
    EXPECT_NEAR(dot.im, static_cast<double>(im), dBound) << nLength;
  }
}

TEST(IppsReductions, InvalidArguments) {
  std::vector<SInvalidCall> vCalls;
  const auto add = [&](const char* a_szName, int a_nPointers, KwTest::TPointerCall a_Call) {
    KwTest::Append(vCalls, PointerAndLengthCalls(a_szName, a_nPointers, a_Call));
  };
  add("ippsSum_32f", 2, [](CScratch& s, int nul, int len) {
    return ippsSum_32f(NullIf(nul, 0, s.Src<Ipp32f>()), len, NullIf(nul, 1, s.Dst<Ipp32f>()),
                       ippAlgHintNone);
  });
  add("ippsSum_32fc", 2, [](CScratch& s, int nul, int len) {
    return ippsSum_32fc(NullIf(nul, 0, s.Src<Ipp32fc>()), len, NullIf(nul, 1, s.Dst<Ipp32fc>()),
                        ippAlgHintNone);
  });
  add("ippsMean_32f", 2, [](CScratch& s, int nul, int len) {
    return ippsMean_32f(NullIf(nul, 0, s.Src<Ipp32f>()), len, NullIf(nul, 1, s.Dst<Ipp32f>()),
                        ippAlgHintNone);
  });
  add("ippsNorm_L2_32f", 2, [](CScratch& s, int nul, int len) {
    return ippsNorm_L2_32f(NullIf(nul, 0, s.Src<Ipp32f>()), len, NullIf(nul, 1, s.Dst<Ipp32f>()));
  });
  add("ippsMaxIndx_32f", 3, [](CScratch& s, int nul, int len) {
    return ippsMaxIndx_32f(NullIf(nul, 0, s.Src<Ipp32f>()), len, NullIf(nul, 1, s.Dst<Ipp32f>()),
                           NullIf(nul, 2, s.Dst<int>() + 1));
  });
  add("ippsMaxEvery_32f_I", 2, [](CScratch& s, int nul, int len) {
    return ippsMaxEvery_32f_I(NullIf(nul, 0, s.Src<Ipp32f>()), NullIf(nul, 1, s.Dst<Ipp32f>()),
                              len);
  });
  add("ippsMinEvery_32f_I", 2, [](CScratch& s, int nul, int len) {
    return ippsMinEvery_32f_I(NullIf(nul, 0, s.Src<Ipp32f>()), NullIf(nul, 1, s.Dst<Ipp32f>()),
                              len);
  });
  add("ippsDotProd_32f32fc", 3, [](CScratch& s, int nul, int len) {
    return ippsDotProd_32f32fc(NullIf(nul, 0, s.Src<Ipp32f>()),
                               NullIf(nul, 1, s.Src<Ipp32fc>() + 4), len,
                               NullIf(nul, 2, s.Dst<Ipp32fc>()));
  });
  vCalls.push_back({"ippsSum_32f with an invalid hint", ippStsHintErr, [](CScratch& s) {
                      return ippsSum_32f(s.Src<Ipp32f>(), 4, s.Dst<Ipp32f>(), kInvalidHint);
                    }});
  vCalls.push_back({"ippsSum_32fc with an invalid hint", ippStsHintErr, [](CScratch& s) {
                      return ippsSum_32fc(s.Src<Ipp32fc>(), 4, s.Dst<Ipp32fc>(), kInvalidHint);
                    }});
  vCalls.push_back({"ippsMean_32f with an invalid hint", ippStsHintErr, [](CScratch& s) {
                      return ippsMean_32f(s.Src<Ipp32f>(), 4, s.Dst<Ipp32f>(), kInvalidHint);
                    }});
  vCalls.push_back(
      {"ippsSum_32f with an invalid hint and length 0: the length first", ippStsSizeErr,
       [](CScratch& s) { return ippsSum_32f(s.Src<Ipp32f>(), 0, s.Dst<Ipp32f>(), kInvalidHint); }});
  KwTest::ExpectAllFail(vCalls);
}

}  // namespace
