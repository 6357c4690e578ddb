#include "VectorExpressions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <new>
#include <random>
#include <vector>

#include "TestTolerances.h"

using namespace KwSigLib;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

// One rounding of the product sum, one of the square root.
constexpr double kElementwiseTolerance = 2.0 * KwTest::kFloatEpsilon;

// A reduction of n floats rounds at most n times; relative to the sum of the
// magnitudes.
double ReductionTolerance(int a_nLength) { return a_nLength * KwTest::kFloatEpsilon; }

template <typename T>
void Assign(CVectorIpp<T>& a_vTarget, const std::vector<T>& a_Values) {
  a_vTarget.SetLength(static_cast<int>(a_Values.size()));
  for (int i = 0; i < a_vTarget.GetLength(); ++i) a_vTarget.m_pData[i] = a_Values[i];
}

std::vector<Ipp32fc> RandomComplex(int a_nLength) {
  std::mt19937 engine(7);
  std::uniform_real_distribution<float> value(-100.0f, 100.0f);
  std::vector<Ipp32fc> values(a_nLength);
  for (Ipp32fc& c : values) c = {value(engine), value(engine)};
  return values;
}

struct ElementwiseCase {
  const char* szName;
  CElementwiseExpression (*pExpression)(const CVectorIpp<Ipp32fc>&);
  double (*pReference)(double a_dRe, double a_dIm);
};

const ElementwiseCase kElementwiseCases[] = {
    {"PowerSpectr", PowerSpectr,
     [](double a_dRe, double a_dIm) { return a_dRe * a_dRe + a_dIm * a_dIm; }},
    {"Magnitude", Magnitude, [](double a_dRe, double a_dIm) { return std::hypot(a_dRe, a_dIm); }},
};

class ElementwiseTest : public ::testing::TestWithParam<ElementwiseCase> {};

INSTANTIATE_TEST_SUITE_P(Expressions, ElementwiseTest, ::testing::ValuesIn(kElementwiseCases),
                         [](const auto& a_Info) { return std::string(a_Info.param.szName); });

// The target is assigned once while unread (direct evaluation) and once while
// a live expression reads it (through a temporary block); both must match the
// closed form, and no view count may stay raised.
TEST_P(ElementwiseTest, MatchesClosedFormWhetherOrNotTargetIsRead) {
  std::vector<Ipp32fc> values = RandomComplex(1000);
  values[0] = {3.0f, 4.0f};
  values[1] = {0.0f, 0.0f};
  values[2] = {-3.0f, -4.0f};
  CVectorIpp<Ipp32fc> vSource;
  Assign(vSource, values);
  for (int nTargetViews : {0, 1}) {
    CVectorIpp<float> vTarget(5);
    vTarget.m_nViews = nTargetViews;
    vTarget = GetParam().pExpression(vSource);
    EXPECT_EQ(vSource.m_nViews, 0);
    EXPECT_EQ(vTarget.m_nViews, nTargetViews);
    ASSERT_EQ(vTarget.GetLength(), vSource.GetLength());
    for (int i = 0; i < vSource.GetLength(); ++i) {
      const double dExpected = GetParam().pReference(values[i].re, values[i].im);
      EXPECT_NEAR(vTarget.m_pData[i], dExpected, kElementwiseTolerance * dExpected)
          << "index " << i;
    }
    vTarget.m_nViews = 0;
  }
}

TEST(ElementwiseExpression, ThreeFourGivesTwentyFiveAndFive) {
  CVectorIpp<Ipp32fc> vSource;
  Assign(vSource, {{3.0f, 4.0f}});
  CVectorIpp<float> vPower;
  CVectorIpp<float> vMagnitude;
  vPower = PowerSpectr(vSource);
  vMagnitude = Magnitude(vSource);
  EXPECT_EQ(vPower.m_pData[0], 25.0f);
  EXPECT_EQ(vMagnitude.m_pData[0], 5.0f);
}

TEST_P(ElementwiseTest, EmptyOperandEmptiesTarget) {
  const CVectorIpp<Ipp32fc> vEmpty;
  for (int nTargetViews : {0, 1}) {
    CVectorIpp<float> vTarget(4);
    vTarget.m_nViews = nTargetViews;
    vTarget = GetParam().pExpression(vEmpty);
    EXPECT_EQ(vTarget.GetLength(), 0);
    EXPECT_EQ(vTarget.m_nCapacity, 4);
    vTarget.m_nViews = 0;
  }
}

// A source whose length claims more elements than can be allocated makes the
// target's allocation (direct) or the temporary block (target read) fail; the
// exception must leave every view count as it was.
TEST_P(ElementwiseTest, ViewCountsRestoredWhenAllocationFails) {
  CVectorIpp<Ipp32fc> vHuge;
  vHuge.m_aSize[0] = INT_MAX;
  for (int nTargetViews : {0, 1}) {
    CVectorIpp<float> vTarget;
    vTarget.m_nViews = nTargetViews;
    EXPECT_THAT([&] { vTarget = GetParam().pExpression(vHuge); },
                ThrowsMessage<std::bad_alloc>(StrEq("bad allocation")));
    EXPECT_EQ(vHuge.m_nViews, 0);
    EXPECT_EQ(vTarget.m_nViews, nTargetViews);
    vTarget.m_nViews = 0;
  }
  vHuge.m_aSize[0] = 0;
}

TEST(ElementwiseExpression, EveryLiveExpressionCountsAsAView) {
  CVectorIpp<Ipp32fc> vSource;
  Assign(vSource, {{1.0f, 2.0f}});
  {
    const CElementwiseExpression expression = PowerSpectr(vSource);
    EXPECT_EQ(vSource.m_nViews, 1);
    {
      const CElementwiseExpression copy(expression);
      EXPECT_EQ(vSource.m_nViews, 2);
    }
    EXPECT_EQ(vSource.m_nViews, 1);
    CVectorIpp<float> vTarget;
    vTarget = expression;
    EXPECT_EQ(vTarget.m_pData[0], 5.0f);
  }
  EXPECT_EQ(vSource.m_nViews, 0);
}

// Small integers sum exactly in any order while the partial sums stay below
// 2^24, so every element must be counted exactly once; the mean rounds once
// more (at most one unit in the last place).
TEST(Reduction, MeanAndSumExactOnIntegerValues) {
  for (int nLength : {1, 2, 7, 1000, 100003}) {
    std::mt19937 engine(nLength);
    std::uniform_int_distribution<int> value(-8, 9);
    std::vector<float> values(nLength);
    double dSum = 0.0;
    for (float& f : values) {
      f = static_cast<float>(value(engine));
      dSum += f;
    }
    CVectorIpp<float> vSource;
    Assign(vSource, values);
    EXPECT_EQ(Sum(vSource), dSum) << "length " << nLength;
    const double dMean = dSum / nLength;
    EXPECT_NEAR(Mean(vSource), dMean, KwTest::kFloatEpsilon * std::fabs(dMean))
        << "length " << nLength;
    EXPECT_EQ(vSource.m_nViews, 0);
    for (int i = 0; i < nLength; ++i) ASSERT_EQ(vSource.m_pData[i], values[i]);
  }
}

// Fractional values: the error bound of any summation order, n roundings of
// the sum of magnitudes (one more for the mean's division).
TEST(Reduction, MeanAndSumOfFractionsWithinRoundingBound) {
  const int nLength = 4097;
  std::mt19937 engine(3);
  std::uniform_real_distribution<float> value(-1.0f, 3.0f);
  std::vector<float> values(nLength);
  double dSum = 0.0;
  double dAbsSum = 0.0;
  for (float& f : values) {
    f = value(engine);
    dSum += f;
    dAbsSum += std::fabs(f);
  }
  CVectorIpp<float> vSource;
  Assign(vSource, values);
  EXPECT_NEAR(Sum(vSource), dSum, ReductionTolerance(nLength) * dAbsSum);
  EXPECT_NEAR(Mean(vSource), dSum / nLength, ReductionTolerance(nLength + 1) * dAbsSum / nLength);
}

TEST(Reduction, EmptyVectorGivesZero) {
  const CVectorIpp<float> vEmpty;
  EXPECT_EQ(Sum(vEmpty), 0.0f);
  EXPECT_EQ(Mean(vEmpty), 0.0f);
}

TEST(Reduction, ViewCountRestoredWhenCopyFails) {
  CVectorIpp<float> vHuge;
  vHuge.m_aSize[0] = INT_MAX;
  vHuge.m_nViews = 2;
  EXPECT_THAT([&] { Sum(vHuge); }, ThrowsMessage<std::bad_alloc>(StrEq("bad allocation")));
  EXPECT_THAT([&] { Mean(vHuge); }, ThrowsMessage<std::bad_alloc>(StrEq("bad allocation")));
  EXPECT_EQ(vHuge.m_nViews, 2);
  vHuge.m_aSize[0] = 0;
}

}  // namespace
