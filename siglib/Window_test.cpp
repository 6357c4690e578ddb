#include "Window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "TestTolerances.h"

using namespace KwSigLib;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

// Values quoted to six decimals are off by up to half a unit of the sixth.
constexpr double kSixDecimals = 5e-7;

// A tap generated in single precision (tone recurrence, additions, the
// conversion of a double result) against the double formula: a few roundings
// of the largest term.
constexpr double kTapTolerance = 8.0 * KwTest::kFloatEpsilon;

// Normalisation: the divisor (a reduction over N taps) and the per-tap
// division each round; the test's double sums of the N results add nothing.
double NormalizationTolerance(int a_nNumTaps) {
  return (std::sqrt(static_cast<double>(a_nNumTaps)) + 4.0) * KwTest::kFloatEpsilon;
}

struct CosineSum {
  int eType;
  std::vector<double> aCoefficients;  // the single-precision constants, widened
};

const CosineSum kCosineSums[] = {
    {WT_FLATTOP, {0.209671f, -0.407331f, 0.281225f, -0.092669f, 0.009104f}},
    {WT_HAMMING, {0.54f, -0.46f}},
    {WT_HANN, {0.5f, -0.5f}},
    {WT_BLACKMAN_HARRIS, {0.35875f, -0.48829f, 0.14128f, -0.01168f}},
};

double CosineSumTap(const std::vector<double>& a_aCoefficients, int a_n, int a_nNumTaps) {
  double dTap = 0.0;
  for (size_t k = 0; k < a_aCoefficients.size(); ++k)
    dTap += a_aCoefficients[k] *
            std::cos(2.0 * M_PI * static_cast<double>(k * a_n % a_nNumTaps) / a_nNumTaps);
  return dTap;
}

double GaussianTap(double a_dAlpha, int a_n, int a_nNumTaps) {
  if (a_nNumTaps == 1) return 1.0;
  const double dHalf = (a_nNumTaps - 1) / 2.0;
  const double dX = (a_n - dHalf) * a_dAlpha / dHalf;
  return std::exp(-dX * dX / 2.0);
}

void Configure(CWindow& a_Window, int a_eType, int a_nNumTaps, int a_eNormalization = NM_NONE,
               double a_dParameter = 0.0) {
  a_Window.m_eWindowType = a_eType;
  a_Window.m_nNumTaps = a_nNumTaps;
  a_Window.m_eNormalizationMethod = a_eNormalization;
  a_Window.m_dParameter = a_dParameter;
}

std::vector<float> Taps(const CWindow& a_Window) {
  return std::vector<float>(a_Window.m_vTaps.m_pData,
                            a_Window.m_vTaps.m_pData + a_Window.m_vTaps.GetLength());
}

TEST(Window, NewWindowIsEmptyRectangular) {
  const CWindow window;
  EXPECT_EQ(window.m_eWindowType, WT_RECTANGULAR);
  EXPECT_EQ(window.m_nNumTaps, 0);
  EXPECT_EQ(window.m_eNormalizationMethod, NM_NONE);
  EXPECT_EQ(window.m_dParameter, 0.0);
  EXPECT_EQ(window.m_vTaps.GetLength(), 0);
  EXPECT_EQ(window.m_vTapsCplx.GetLength(), 0);
}

struct TapExample {
  const char* szName;
  int eType;
  double dParameter;
  int eNormalization;
  std::vector<double> aTaps;
};

const TapExample kTapExamples[] = {
    {"Hann8", WT_HANN, 0.0, NM_NONE, {0, 0.146447, 0.5, 0.853553, 1, 0.853553, 0.5, 0.146447}},
    {"Hann8Mean", WT_HANN, 0.0, NM_MEAN, {0, 0.292893, 1, 1.707107, 2, 1.707107, 1, 0.292893}},
    {"Hamming4", WT_HAMMING, 0.0, NM_NONE, {0.08, 0.54, 1, 0.54}},
    {"Gaussian5",
     WT_GAUSSIAN,
     2.5,
     NM_NONE,
     {std::exp(-3.125), std::exp(-0.78125), 1, std::exp(-0.78125), std::exp(-3.125)}},
    {"Gaussian1", WT_GAUSSIAN, 2.5, NM_NONE, {1}},
    {"Chebyshev1", WT_CHEBYSHEV, 50.0, NM_NONE, {1}},
    {"Rectangular1", WT_RECTANGULAR, 0.0, NM_NONE, {1}},
    {"Rectangular3Mean", WT_RECTANGULAR, 0.0, NM_MEAN, {1, 1, 1}},
    {"Rectangular3Rms", WT_RECTANGULAR, 0.0, NM_RMS, {1, 1, 1}},
};

class TapExampleTest : public ::testing::TestWithParam<TapExample> {};

INSTANTIATE_TEST_SUITE_P(Window, TapExampleTest, ::testing::ValuesIn(kTapExamples),
                         [](const auto& a_Info) { return std::string(a_Info.param.szName); });

TEST_P(TapExampleTest, GivesListedTaps) {
  const TapExample& example = GetParam();
  CWindow window;
  Configure(window, example.eType, static_cast<int>(example.aTaps.size()), example.eNormalization,
            example.dParameter);
  window.SetTaps();
  ASSERT_EQ(window.m_vTaps.GetLength(), static_cast<int>(example.aTaps.size()));
  for (size_t n = 0; n < example.aTaps.size(); ++n)
    EXPECT_NEAR(window.m_vTaps.m_pData[n], example.aTaps[n],
                kSixDecimals + kTapTolerance * std::fabs(example.aTaps[n]))
        << "tap " << n;
}

// Every length from 1 (including the short ones that the tone primitive
// cannot serve, N <= 2K) up to 70, and a few long ones; a non-zero parameter
// must not change the cosine sums.
TEST(Window, CosineSumsMatchDoubleFormula) {
  std::vector<int> aLengths;
  for (int nNumTaps = 1; nNumTaps <= 70; ++nNumTaps) aLengths.push_back(nNumTaps);
  for (int nNumTaps : {127, 128, 1000, 1024, 4099, 65536}) aLengths.push_back(nNumTaps);
  for (const CosineSum& shape : kCosineSums) {
    for (int nNumTaps : aLengths) {
      CWindow window;
      Configure(window, shape.eType, nNumTaps, NM_NONE, 3.7);
      window.SetTaps();
      ASSERT_EQ(window.m_vTaps.GetLength(), nNumTaps);
      double dWorst = 0.0;
      for (int n = 0; n < nNumTaps; ++n)
        dWorst = std::max(dWorst, std::fabs(window.m_vTaps.m_pData[n] -
                                            CosineSumTap(shape.aCoefficients, n, nNumTaps)));
      EXPECT_LE(dWorst, kTapTolerance) << "type " << shape.eType << ", N = " << nNumTaps;
    }
  }
}

TEST(Window, RectangularIsAllOnesWhateverTheParameter) {
  for (int nNumTaps : {1, 2, 5, 1000}) {
    CWindow window;
    Configure(window, WT_RECTANGULAR, nNumTaps, NM_NONE, -2.0);
    window.SetTaps();
    EXPECT_EQ(Taps(window), std::vector<float>(nNumTaps, 1.0f));
  }
}

TEST(Window, GaussianMatchesDoubleFormula) {
  for (double dAlpha : {0.0, 0.5, 2.5, 5.0}) {
    for (int nNumTaps : {1, 2, 3, 4, 5, 16, 63, 64, 1001}) {
      CWindow window;
      Configure(window, WT_GAUSSIAN, nNumTaps, NM_NONE, dAlpha);
      window.SetTaps();
      for (int n = 0; n < nNumTaps; ++n) {
        const double dExpected = GaussianTap(dAlpha, n, nNumTaps);
        ASSERT_NEAR(window.m_vTaps.m_pData[n], dExpected, KwTest::kFloatEpsilon * dExpected)
            << "alpha " << dAlpha << ", N = " << nNumTaps << ", tap " << n;
      }
    }
  }
}

// Normalised taps are the generated taps times one factor, and that factor
// gives them the defining property: squares summing to N (RMS) or taps
// summing to N (mean).
TEST(Window, NormalizationsScaleToTheirProperty) {
  const struct {
    int eType;
    double dParameter;
  } aShapes[] = {{WT_RECTANGULAR, 0.0},    {WT_GAUSSIAN, 2.5}, {WT_CHEBYSHEV, 60.0},
                 {WT_FLATTOP, 0.0},        {WT_HAMMING, 0.0},  {WT_HANN, 0.0},
                 {WT_BLACKMAN_HARRIS, 0.0}};
  for (const auto& shape : aShapes) {
    for (int nNumTaps : {2, 3, 8, 31, 256, 1000}) {
      CWindow raw;
      Configure(raw, shape.eType, nNumTaps, NM_NONE, shape.dParameter);
      raw.SetTaps();
      double dSum = 0.0;
      double dSumOfSquares = 0.0;
      for (float fTap : Taps(raw)) {
        dSum += fTap;
        dSumOfSquares += static_cast<double>(fTap) * fTap;
      }
      for (int eNormalization : {NM_RMS, NM_MEAN}) {
        CWindow window;
        Configure(window, shape.eType, nNumTaps, eNormalization, shape.dParameter);
        window.SetTaps();
        const double dFactor =
            eNormalization == NM_RMS ? std::sqrt(nNumTaps / dSumOfSquares) : nNumTaps / dSum;
        for (int n = 0; n < nNumTaps; ++n)
          ASSERT_NEAR(window.m_vTaps.m_pData[n], raw.m_vTaps.m_pData[n] * dFactor,
                      NormalizationTolerance(nNumTaps) * dFactor)
              << "type " << shape.eType << ", N = " << nNumTaps << ", method " << eNormalization
              << ", tap " << n;
      }
    }
  }
}

TEST(Window, ComplexTapsAreRealTapsWithZeroImaginaryPart) {
  for (int eType = WT_RECTANGULAR; eType <= WT_BLACKMAN_HARRIS; ++eType) {
    CWindow window;
    Configure(window, eType, 33, NM_RMS, eType == WT_CHEBYSHEV ? 80.0 : 2.5);
    window.SetTaps();
    ASSERT_EQ(window.m_vTapsCplx.GetLength(), 33);
    for (int n = 0; n < 33; ++n) {
      EXPECT_EQ(window.m_vTapsCplx.m_pData[n].re, window.m_vTaps.m_pData[n]);
      EXPECT_EQ(window.m_vTapsCplx.m_pData[n].im, 0.0f);
    }
  }
}

// Caller taps take the place of the shape, whatever the type, and are
// normalised like generated ones: the same as the generated window whose
// taps they copy, complex taps included.
TEST(Window, CallerTapsAreNormalisedLikeGeneratedOnes) {
  for (int eNormalization : {NM_NONE, NM_RMS, NM_MEAN}) {
    CWindow raw;
    Configure(raw, WT_HANN, 31, NM_NONE, 0.0);
    raw.SetTaps();
    CWindow generated;
    Configure(generated, WT_HANN, 31, eNormalization, 0.0);
    generated.SetTaps();
    CWindow window;
    Configure(window, WT_CHEBYSHEV, 31, eNormalization, -1.0);
    window.SetTaps(raw.m_vTaps.m_pData);
    EXPECT_EQ(Taps(window), Taps(generated)) << "method " << eNormalization;
    ASSERT_EQ(window.m_vTapsCplx.GetLength(), 31);
    for (int n = 0; n < 31; ++n) {
      EXPECT_EQ(window.m_vTapsCplx.m_pData[n].re, window.m_vTaps.m_pData[n]);
      EXPECT_EQ(window.m_vTapsCplx.m_pData[n].im, 0.0f);
    }
  }
}

// Regeneration reuses the storage: shrinking to 0 keeps both blocks, and an
// invalid normalisation is not looked at when there are no taps.
TEST(Window, ZeroTapsEmptiesBothVectorsAndKeepsStorage) {
  for (int eType = WT_RECTANGULAR; eType <= WT_BLACKMAN_HARRIS; ++eType) {
    CWindow window;
    Configure(window, eType, 8, NM_NONE, 50.0);
    window.SetTaps();
    const float* pTaps = window.m_vTaps.m_pData;
    window.m_nNumTaps = 0;
    window.m_eNormalizationMethod = 3;
    window.SetTaps();
    EXPECT_EQ(window.m_vTaps.GetLength(), 0);
    EXPECT_EQ(window.m_vTapsCplx.GetLength(), 0);
    EXPECT_EQ(window.m_vTaps.m_nCapacity, 8);
    EXPECT_EQ(window.m_vTapsCplx.m_nCapacity, 8);
    EXPECT_EQ(window.m_vTaps.m_pData, pTaps);
  }
}

struct InvalidSetting {
  const char* szName;
  int eType;
  int nNumTaps;
  int eNormalization;
  double dParameter;
  const char* szMessage;
};

const char kInvalidType[] = "CWindow::SetTaps() INVALID WINDOW_TYPE\n";
const char kInvalidNormalization[] = "CWindow::SetTaps() INVALID NORMALIZATION METHOD\n";
const char kInvalidAttenuation[] = "CWindow::SetTaps() INVALID CHEBYSHEV ATTENUATION\n";
const char kInvalidNumTaps[] = "CWindow::SetTaps() INVALID NUMBER OF TAPS\n";

const InvalidSetting kInvalidSettings[] = {
    {"TypeSeven", 7, 8, NM_NONE, 0.0, kInvalidType},
    {"TypeNegative", -1, 8, NM_NONE, 0.0, kInvalidType},
    {"TypeSevenNoTaps", 7, 0, NM_NONE, 0.0, kInvalidType},
    {"NormalizationThree", WT_HANN, 8, 3, 0.0, kInvalidNormalization},
    {"NormalizationNegative", WT_RECTANGULAR, 1, -1, 0.0, kInvalidNormalization},
    {"AttenuationZero", WT_CHEBYSHEV, 8, NM_NONE, 0.0, kInvalidAttenuation},
    {"AttenuationNegative", WT_CHEBYSHEV, 9, NM_NONE, -20.0, kInvalidAttenuation},
    {"AttenuationNan", WT_CHEBYSHEV, 8, NM_NONE, std::nan(""), kInvalidAttenuation},
    {"AttenuationInfinite", WT_CHEBYSHEV, 8, NM_NONE, HUGE_VAL, kInvalidAttenuation},
    {"AttenuationZeroOneTap", WT_CHEBYSHEV, 1, NM_NONE, 0.0, kInvalidAttenuation},
    {"NumTapsNegative", WT_HANN, -1, NM_NONE, 0.0, kInvalidNumTaps},
};

class InvalidSettingTest : public ::testing::TestWithParam<InvalidSetting> {};

INSTANTIATE_TEST_SUITE_P(Window, InvalidSettingTest, ::testing::ValuesIn(kInvalidSettings),
                         [](const auto& a_Info) { return std::string(a_Info.param.szName); });

TEST_P(InvalidSettingTest, ThrowsOutOfRange) {
  const InvalidSetting& setting = GetParam();
  CWindow window;
  Configure(window, setting.eType, setting.nNumTaps, setting.eNormalization, setting.dParameter);
  EXPECT_THAT([&] { window.SetTaps(); },
              ThrowsMessage<std::out_of_range>(StrEq(setting.szMessage)));
}

// What an error leaves behind: an invalid type after m_vTaps was sized (the
// complex taps keep the previous length), an invalid normalisation after both
// were sized, a negative length before anything.
TEST(Window, ErrorsLeaveVectorsSizedAsDocumented) {
  CWindow window;
  Configure(window, WT_HANN, 4);
  window.SetTaps();
  Configure(window, 9, 6);
  EXPECT_THROW(window.SetTaps(), std::out_of_range);
  EXPECT_EQ(window.m_vTaps.GetLength(), 6);
  EXPECT_EQ(window.m_vTapsCplx.GetLength(), 4);
  Configure(window, WT_HANN, 10, 5);
  EXPECT_THROW(window.SetTaps(), std::out_of_range);
  EXPECT_EQ(window.m_vTaps.GetLength(), 10);
  EXPECT_EQ(window.m_vTapsCplx.GetLength(), 10);
  Configure(window, WT_HANN, -3);
  EXPECT_THROW(window.SetTaps(), std::out_of_range);
  EXPECT_EQ(window.m_vTaps.GetLength(), 10);
  EXPECT_EQ(window.m_vTapsCplx.GetLength(), 10);
}

}  // namespace
