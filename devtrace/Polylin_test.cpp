#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

#include "Polylin.h"
#include "PolylinCoefficients.h"
#include "TestTolerances.h"

using namespace KwSigLib;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

using Complex = std::complex<double>;
constexpr int kTaps = POLYLIN_NUM_TAPS;
constexpr int kPhases = POLYLIN_NUM_PHASES;
constexpr int kCentreTap = 11;
const double kPi = std::acos(-1.0);

const float* Phase(int a_nPhase) { return g_afPolylinCoef + a_nPhase * kTaps; }

std::vector<Ipp32fc> ToFloat(const std::vector<Complex>& a_v) {
  std::vector<Ipp32fc> v;
  for (const Complex& z : a_v)
    v.push_back({static_cast<float>(z.real()), static_cast<float>(z.imag())});
  return v;
}

Complex ToComplex(Ipp32fc a_z) { return {a_z.re, a_z.im}; }

struct Output {
  std::vector<Ipp32fc> vSamples;
  int nCount;
};

// Runs Calc into a buffer of room for a_nRoom samples, poisoned beyond what is written.
Output Resample(CPolylin& a_Resampler, const std::vector<Ipp32fc>& a_vIn, int a_nMaxOut,
                int a_nRoom) {
  Output out{std::vector<Ipp32fc>(a_nRoom + 1, {NAN, NAN}), -1};
  a_Resampler.Calc(out.vSamples.data(), a_nMaxOut, a_vIn.data(), static_cast<int>(a_vIn.size()),
                   &out.nCount);
  return out;
}

TEST(PolylinCoefficients, MeetTheirDesignProperties) {
  double fPhase0Ripple = 0.0;
  for (int t = 0; t < kTaps; ++t)
    fPhase0Ripple = std::max<double>(fPhase0Ripple, std::abs(Phase(0)[t] - (t == kCentreTap)));
  EXPECT_LE(fPhase0Ripple, 2.4e-6);
  EXPECT_FLOAT_EQ(Phase(0)[kCentreTap], 0.99999762f);

  double fMinSum = 2.0;
  int nMinSumPhase = -1;
  for (int c = 0; c < kPhases; ++c) {
    double fSum = 0.0;
    for (int t = 0; t < kTaps; ++t) fSum += Phase(c)[t];
    EXPECT_NEAR(fSum, 1.0, 6.1e-5) << "phase " << c;
    if (fSum < fMinSum) {
      fMinSum = fSum;
      nMinSumPhase = c;
    }

    const float* pPeak = std::max_element(
        Phase(c), Phase(c) + kTaps, [](float a, float b) { return std::abs(a) < std::abs(b); });
    if (c != 32) {
      EXPECT_EQ(pPeak - Phase(c), c < 32 ? kCentreTap : kCentreTap + 1) << "phase " << c;
    }
    if (c == 0) continue;
    // Away from taps 11 and 12 the taps alternate in sign and decay.
    for (int t = 0; t + 1 < kTaps; ++t) {
      if (t == kCentreTap) continue;
      const float fInner = t < kCentreTap ? Phase(c)[t + 1] : Phase(c)[t];
      const float fOuter = t < kCentreTap ? Phase(c)[t] : Phase(c)[t + 1];
      EXPECT_LT(fInner * fOuter, 0.0f) << "phase " << c << " tap " << t;
      EXPECT_LT(std::abs(fOuter), std::abs(fInner)) << "phase " << c << " tap " << t;
    }
    for (int t = 0; t < kTaps; ++t)
      EXPECT_NEAR(Phase(kPhases - c)[t], Phase(c)[kTaps - 1 - t], 3e-10) << "phase " << c;
  }
  EXPECT_EQ(nMinSumPhase, 32);
  EXPECT_NEAR(Phase(32)[kCentreTap], Phase(32)[kCentreTap + 1], 3e-10);
}

TEST(PolylinCoefficients, ReproduceTheTellingPhases) {
  const std::vector<double> vPhase16 = {
      -0.00017171007, 0.00062024093, -0.0015917869, 0.0034173017,  -0.0065427637, 0.011572189,
      -0.019381244,   0.031434089,   -0.050751057,  0.085543871,   -0.17040178,   0.89603269,
      0.29879743,     -0.12186264,   0.070132382,   -0.044110462,  0.02823052,    -0.017778432,
      0.010775487,    -0.0061617722, 0.0032475493,  -0.0015242393, 0.00059794786, -0.00016665408};
  const std::vector<double> vPhase32Half = {
      -0.00023878612, 0.00085958967, -0.0021984628, 0.0047014393, -0.0089596342, 0.015754415,
      -0.026180951,   0.041993804,   -0.066631392,  0.10880964,   -0.20060928,   0.63266939};
  // The listed digits are 8 significant; float rounding of the taps adds less.
  constexpr double kDigits = 1e-8;
  for (int t = 0; t < kTaps; ++t) {
    EXPECT_NEAR(Phase(16)[t], vPhase16[t], kDigits) << "tap " << t;
    EXPECT_NEAR(Phase(48)[t], vPhase16[kTaps - 1 - t], kDigits) << "tap " << t;
    EXPECT_NEAR(Phase(32)[t], vPhase32Half[std::min(t, kTaps - 1 - t)], kDigits) << "tap " << t;
  }
}

TEST(Polylin, EstimatesTheOutputCount) {
  struct Case {
    double fRatio, fOffset;
    bool bZeroExtend;
    int nInLength, nExpected;
  };
  for (const Case& c : std::vector<Case>{{1.5, 0.0, true, 100, 150},
                                         {1.5, 0.0, false, 100, 150 - 34},
                                         {1.0, 0.5, false, 100, 100 - 23},
                                         {0.5, 0.0, true, 101, 50},
                                         {-0.5, 0.0, true, 100, -50},
                                         {1.0 - 1e-4, 0.0, true, 20000, 19998}}) {
    CPolylin resampler;
    resampler.InitCoefMatrix(g_afPolylinCoef, kTaps, kPhases);
    resampler.Configure(c.fRatio, c.fOffset, c.bZeroExtend);
    EXPECT_EQ(resampler.GetEstimateOfNumberOfOutputSamples(c.nInLength), c.nExpected)
        << "ratio " << c.fRatio << " offset " << c.fOffset << " zero extension " << c.bZeroExtend;
  }
}

TEST(Polylin, RejectsCallsOutOfOrderAndInvalidArguments) {
  const std::vector<Ipp32fc> vIn(30, {1.0f, 0.0f});
  std::vector<Ipp32fc> vOut(40);
  int nCount = -7;
  const auto calc = [&](CPolylin& r, int nMaxOut, int nInLength) {
    return [&r, &vIn, &vOut, &nCount, nMaxOut, nInLength] {
      r.Calc(vOut.data(), nMaxOut, vIn.data(), nInLength, &nCount);
    };
  };
  const char* kNoCoefEstimate =
      "CPolylin::GetEstimateOfNumberOfOutputSamples: CoefMatrix not set yet. Use InitCoefMatrix";
  const char* kNoCoefCalc = "CPolylin::Calc: CoefMatrix not set yet. Use InitCoefMatrix";
  const char* kNotConfigured =
      "CPolylin::GetEstimateOfNumberOfOutputSamples: Configure not yet called";

  CPolylin empty;
  EXPECT_THAT([&] { empty.GetEstimateOfNumberOfOutputSamples(10); },
              ThrowsMessage<std::runtime_error>(StrEq(kNoCoefEstimate)));
  EXPECT_THAT(calc(empty, 10, 30), ThrowsMessage<std::runtime_error>(StrEq(kNoCoefCalc)));
  CPolylin configuredOnly;
  configuredOnly.Configure(1.0, 0.0, true);
  EXPECT_THAT(calc(configuredOnly, 10, 30), ThrowsMessage<std::runtime_error>(StrEq(kNoCoefCalc)));

  CPolylin r;
  r.InitCoefMatrix(g_afPolylinCoef, kTaps, kPhases);
  EXPECT_THAT([&] { r.GetEstimateOfNumberOfOutputSamples(10); },
              ThrowsMessage<std::runtime_error>(StrEq(kNotConfigured)));
  EXPECT_THAT(calc(r, 10, 30), ThrowsMessage<std::runtime_error>(StrEq(kNotConfigured)));

  const char* kOffset = "CPolylin::Configure: a_fOffset out of range, must be 0<=a_fOffset<1";
  for (double fOffset : {1.0, -1e-300, std::nan("")})
    EXPECT_THAT([&] { r.Configure(2.0, fOffset, true); },
                ThrowsMessage<std::out_of_range>(StrEq(kOffset)));
  // A ratio stored by a failing Configure is already in force, with the
  // initial start position 0 and no zero extension.
  EXPECT_EQ(r.GetEstimateOfNumberOfOutputSamples(10), 20 - 46);
  r.Configure(2.0, 0.5, false);
  EXPECT_THAT([&] { r.Configure(3.0, 1.0, true); },
              ThrowsMessage<std::out_of_range>(StrEq(kOffset)));
  EXPECT_EQ(r.GetEstimateOfNumberOfOutputSamples(10), 30 - 70)
      << "the start position and the zero extension of before stay";

  const char* kCountRange =
      "CPolylin::GetEstimateOfNumberOfOutputSamples: the output count for a_nInLength does not fit "
      "an int";
  for (double fRatio : {4.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
    r.Configure(fRatio, 0.0, true);
    EXPECT_THAT([&] { r.GetEstimateOfNumberOfOutputSamples(INT_MAX / 2 + 1); },
                ThrowsMessage<std::out_of_range>(StrEq(kCountRange)));
  }

  r.Configure(1.0, 0.0, true);
  for (int nInLength : {-1, INT_MAX - 45})
    EXPECT_THAT(calc(r, 10, nInLength), ThrowsMessage<std::out_of_range>(
                                            StrEq("CPolylin::Calc: a_nInLength out of range")));
  for (double fRatio : {-0.5, std::nan("")}) {
    r.Configure(fRatio, 0.0, true);
    EXPECT_THAT(calc(r, 1, 30), ThrowsMessage<std::out_of_range>(StrEq(
                                    "CPolylin::Calc: the ratio must be > 0 when a_nMaxOut > 0")));
  }
  EXPECT_EQ(nCount, -7) << "a failing Calc reports nothing";
}

// A linear interpolator set: phase c of 4 taps is [0, 1 - c/P, c/P, 0], so
// that every blended filter interpolates linearly between taps 1 and 2 and a
// ramp input is reproduced exactly at every position. Output j must therefore
// hold the ramp's value at offset + j / ratio (past tap 1 without zero
// extension).
class PolylinPositionTest : public ::testing::Test {
 protected:
  static constexpr int kLinearTaps = 4;
  static constexpr int kLinearPhases = 8;
  static constexpr int kInLength = 50;

  void SetUp() override {
    for (int c = 0; c < kLinearPhases; ++c) {
      const float fFraction = static_cast<float>(c) / kLinearPhases;
      m_vCoef.insert(m_vCoef.end(), {0.0f, 1.0f - fFraction, fFraction, 0.0f});
    }
    for (int n = 0; n < kInLength; ++n) m_vRamp.push_back({n + 1.0f, -0.5f * n});
  }
  static Complex RampAt(double a_fTime) { return {a_fTime + 1.0, -0.5 * a_fTime}; }

  std::vector<float> m_vCoef;
  std::vector<Ipp32fc> m_vRamp;
};

TEST_F(PolylinPositionTest, OutputFollowsOffsetPlusIndexOverRatio) {
  struct Case {
    double fRatio, fOffset;
    bool bZeroExtend;
    int nMaxOut, nExpectedCount;
  };
  // Counts: the resampling branch stops when the base reaches n - T + 1 (n
  // the working length, kInLength + 3 with zero extension), the fixed-delay
  // branch writes n - T + 1 samples unless a_nMaxOut limits it.
  const std::vector<Case> vCases = {
      {2.0, 0.0, true, 1000, 100},       {0.5, 0.0, true, 1000, 25},
      {1.5, 0.3, true, 1000, 75},        {1.0 + 1e-4, 0.0, true, 1000, 51},
      {1.0 - 1e-4, 0.0, true, 1000, 50}, {0.7, 0.9, true, 1000, 35},
      {0.7, 0.9, true, 12, 12},          {2.0, 0.0, false, 1000, 94},
      {1.0, 0.0, true, 0, 50},           {1.0, 0.3, true, 1000, 50},
      {1.0, 0.9, false, 0, 47},          {1.0, 0.5, true, 20, 20},
      {1.0, 0.5, false, 5, 5},           {2.0, 0.0, true, 0, 0},
  };
  for (const Case& c : vCases) {
    CPolylin r;
    r.InitCoefMatrix(m_vCoef.data(), kLinearTaps, kLinearPhases);
    r.Configure(c.fRatio, c.fOffset, c.bZeroExtend);
    const Output out = Resample(r, m_vRamp, c.nMaxOut, 1000);
    SCOPED_TRACE(::testing::Message() << "ratio " << c.fRatio << " offset " << c.fOffset
                                      << " zero extension " << c.bZeroExtend);
    ASSERT_EQ(out.nCount, c.nExpectedCount);
    const double fShift = c.bZeroExtend ? 0.0 : kLinearTaps / 2 - 1;
    for (int j = 0; j < out.nCount; ++j) {
      const double fTime = fShift + c.fOffset + j / c.fRatio;
      if (fTime > kInLength - 1) break;  // past the end the ramp meets the padding
      const Complex expected = RampAt(fTime);
      EXPECT_NEAR(std::abs(ToComplex(out.vSamples[j]) - expected), 0.0,
                  8 * KwTest::kFloatEpsilon * std::abs(expected))
          << "output " << j;
    }
    EXPECT_TRUE(std::isnan(out.vSamples[out.nCount].re)) << "nothing beyond the count";
  }
}

TEST_F(PolylinPositionTest, WritesNothingWithoutEnoughInput) {
  struct Case {
    double fRatio;
    bool bZeroExtend;
    int nInLength, nMaxOut;
  };
  for (const Case& c : std::vector<Case>{{1.0, false, kLinearTaps - 1, 0},
                                         {1.5, false, kLinearTaps - 1, 10},
                                         {1.0, true, 0, 0},
                                         {1.0, true, kInLength, -3},
                                         {-0.5, true, kInLength, -25}}) {
    CPolylin r;
    r.InitCoefMatrix(m_vCoef.data(), kLinearTaps, kLinearPhases);
    r.Configure(c.fRatio, 0.0, c.bZeroExtend);
    const std::vector<Ipp32fc> vIn(m_vRamp.begin(), m_vRamp.begin() + c.nInLength);
    const Output out = Resample(r, vIn, c.nMaxOut, 100);
    EXPECT_EQ(out.nCount, 0) << "ratio " << c.fRatio << " input " << c.nInLength;
    EXPECT_TRUE(std::isnan(out.vSamples[0].re));
  }
}

TEST(Polylin, FixedDelayOfZeroReturnsTheInputWithinThePhase0Ripple) {
  double fRipple = 0.0;
  for (int t = 0; t < kTaps; ++t) fRipple += std::abs(Phase(0)[t] - (t == kCentreTap ? 1.0 : 0.0));
  std::vector<Ipp32fc> vIn;
  for (int n = 0; n < 300; ++n)
    vIn.push_back(
        {static_cast<float>(std::sin(0.9 * n * n)), static_cast<float>(std::cos(2.3 * n))});
  CPolylin r;
  r.InitCoefMatrix(g_afPolylinCoef, kTaps, kPhases);
  r.Configure(1.0, 0.0, true);
  const int nEstimate = r.GetEstimateOfNumberOfOutputSamples(300);
  const Output out = Resample(r, vIn, nEstimate, nEstimate);
  ASSERT_EQ(out.nCount, 300);
  // |x| <= sqrt(2); each output carries the ripple of the taps and about one
  // rounding per tap.
  const double fBound = std::sqrt(2.0) * (fRipple + kTaps * KwTest::kFloatEpsilon);
  for (int n = 0; n < 300; ++n)
    EXPECT_NEAR(std::abs(ToComplex(out.vSamples[n]) - ToComplex(vIn[n])), 0.0, fBound) << n;
}

// Band-limited multitone, tones within |f| <= 0.331 cycles per sample: the
// estimator's phases interpolate it to -87 dB or better (RMS error over RMS
// signal, blending included; peak error -79 dB or better); the bounds leave
// about 7 dB of margin.
class PolylinBandLimitedTest : public ::testing::Test {
 protected:
  static constexpr int kInLength = 2000;
  static constexpr double kRmsErrorDb = -80.0;
  static constexpr double kPeakErrorDb = -72.0;

  static Complex Signal(double a_fTime) {
    static const double afFreq[] = {0.013, -0.071, 0.137, -0.219, 0.283, -0.331};
    static const double afAmpl[] = {0.9, 0.6, 0.75, 0.5, 0.8, 0.55};
    Complex z = 0.0;
    for (int i = 0; i < 6; ++i) z += afAmpl[i] * std::polar(1.0, 2 * kPi * afFreq[i] * a_fTime + i);
    return z;
  }

  // Resamples the signal and checks every output whose 24-tap window lies
  // inside the input against the signal at offset + j / ratio.
  static void ExpectBandLimited(double a_fRatio, double a_fOffset) {
    std::vector<Complex> vIn;
    for (int n = 0; n < kInLength; ++n) vIn.push_back(Signal(n));
    CPolylin r;
    r.InitCoefMatrix(g_afPolylinCoef, kTaps, kPhases);
    r.Configure(a_fRatio, a_fOffset, true);
    const int nEstimate = r.GetEstimateOfNumberOfOutputSamples(kInLength);
    const Output out = Resample(r, ToFloat(vIn), nEstimate, nEstimate);
    EXPECT_EQ(out.nCount, nEstimate);
    double fErrorEnergy = 0.0, fSignalEnergy = 0.0, fPeakError = 0.0;
    int nChecked = 0;
    for (int j = 0; j < out.nCount; ++j) {
      const double fTime = a_fOffset + j / a_fRatio;
      if (fTime < kCentreTap || fTime > kInLength - 1 - (kTaps - 1 - kCentreTap)) continue;
      const double fError = std::abs(ToComplex(out.vSamples[j]) - Signal(fTime));
      fErrorEnergy += fError * fError;
      fSignalEnergy += std::norm(Signal(fTime));
      fPeakError = std::max(fPeakError, fError);
      ++nChecked;
    }
    ASSERT_GT(nChecked, kInLength - 2 * kTaps);
    const double fRms = std::sqrt(fSignalEnergy / nChecked);
    EXPECT_LT(10 * std::log10(fErrorEnergy / fSignalEnergy), kRmsErrorDb);
    EXPECT_LT(20 * std::log10(fPeakError / fRms), kPeakErrorDb);
  }
};

TEST_F(PolylinBandLimitedTest, HalfSampleOffsetDelaysThroughPhase32) {
  ExpectBandLimited(1.0, 0.5);
}

TEST_F(PolylinBandLimitedTest, FractionalOffsetBlendsNeighbouringPhases) {
  ExpectBandLimited(1.0, 0.3);
}

TEST_F(PolylinBandLimitedTest, SlightRatiosStretchTheSignal) {
  ExpectBandLimited(1.0 + 1e-4, 0.0);
  ExpectBandLimited(1.0 - 1e-4, 0.0);
}

TEST_F(PolylinBandLimitedTest, RatioTwoAlternatesPhases0And32) { ExpectBandLimited(2.0, 0.0); }

// Every output against the blended filter of its position summed in double:
// ratios near 1, whose outputs come in long runs on one phase (advances of 0
// and 2 samples included), and ratios whose outputs change phase every time.
// Each output may carry about one float rounding per term, two sums and the
// blend.
TEST(Polylin, ResampledOutputsEqualTheBlendedFilterSummedInDouble) {
  struct Case {
    double fRatio, fOffset;
    bool bZeroExtend;
    int nInLength, nMaxOut;
  };
  const std::vector<Case> vCases = {
      {1.0 - 2e-5, 0.0, true, 60000, 0},  {1.0 + 1e-3, 0.7, true, 5000, 0},
      {1.0 - 3e-3, 0.25, false, 5000, 0}, {1.0 + 2e-4, 0.5, true, 3000, 1001},
      {0.7, 0.9, true, 3000, 0},          {1.5, 0.3, false, 3000, 0},
  };
  std::mt19937 engine(7);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  for (const Case& c : vCases) {
    SCOPED_TRACE(::testing::Message() << "ratio " << c.fRatio << " offset " << c.fOffset);
    std::vector<Ipp32fc> vIn(c.nInLength);
    for (Ipp32fc& z : vIn) z = {uniform(engine), uniform(engine)};
    CPolylin r;
    r.InitCoefMatrix(g_afPolylinCoef, kTaps, kPhases);
    r.Configure(c.fRatio, c.fOffset, c.bZeroExtend);
    const int nEstimate = r.GetEstimateOfNumberOfOutputSamples(c.nInLength);
    const int nMaxOut = c.nMaxOut > 0 ? c.nMaxOut : nEstimate;
    const Output out = Resample(r, vIn, nMaxOut, nEstimate);
    ASSERT_GE(out.nCount, std::min(nMaxOut, nEstimate - 1));
    const int nLead = c.bZeroExtend ? kTaps / 2 - 1 : 0;
    auto work = [&](long long a_nIndex) {
      const long long k = a_nIndex - nLead;
      return k >= 0 && k < c.nInLength ? ToComplex(vIn[k]) : Complex(0.0);
    };
    for (int j = 0; j < out.nCount; ++j) {
      const double fUnits = (c.fOffset + j / c.fRatio) * kPhases;
      const long long nBase = static_cast<long long>(std::floor(fUnits / kPhases));
      const double fPosition = fUnits - nBase * kPhases;
      const int nPhase = std::min(static_cast<int>(fPosition), kPhases - 1);
      const double fFraction = fPosition - nPhase;
      Complex expected = 0.0;
      double fMagnitudes = 0.0;
      for (int t = 0; t < kTaps; ++t) {
        const double fUpper = nPhase + 1 < kPhases ? Phase(nPhase + 1)[t] : Phase(0)[kTaps - 1 - t];
        const double fTap = Phase(nPhase)[t] + fFraction * (fUpper - Phase(nPhase)[t]);
        expected += fTap * work(nBase + t);
        fMagnitudes += std::abs(fTap) * std::abs(work(nBase + t));
      }
      const double fBound = (kTaps + 3) * KwTest::kFloatEpsilon * fMagnitudes;
      ASSERT_LE(std::abs(ToComplex(out.vSamples[j]) - expected), fBound) << "output " << j;
    }
  }
}

// An output that is not part of a run on one phase is the plain computation
// of the resampling branch bit for bit: the filter blended by the layer's
// element-wise primitives, then the layer's dot product over the window of
// the zero-extended input, at positions stepped as the branch steps them.
// Ratios far from 1 keep every output alone.
TEST(Polylin, OutputsAloneEqualTheLayersBlendAndDotProductBitForBit) {
  struct Case {
    double fRatio, fOffset;
    bool bZeroExtend;
  };
  const Case aCases[] = {
      {0.7, 0.3, true}, {1.37, 0.9, false}, {2.5, 0.0, true}, {0.45, 0.6, false}};
  constexpr int kInLength = 2000;
  std::mt19937 engine(11);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<Ipp32fc> vIn(kInLength);
  for (Ipp32fc& z : vIn) z = {uniform(engine), uniform(engine)};
  for (const Case& c : aCases) {
    SCOPED_TRACE(::testing::Message() << "ratio " << c.fRatio << " offset " << c.fOffset);
    CPolylin r;
    r.InitCoefMatrix(g_afPolylinCoef, kTaps, kPhases);
    r.Configure(c.fRatio, c.fOffset, c.bZeroExtend);
    const int nEstimate = r.GetEstimateOfNumberOfOutputSamples(kInLength);
    const Output out = Resample(r, vIn, nEstimate, nEstimate);
    const int nLead = c.bZeroExtend ? kTaps / 2 - 1 : 0;
    std::vector<Ipp32fc> vWork(kInLength + (c.bZeroExtend ? kTaps - 1 : 0), Ipp32fc{0, 0});
    std::copy(vIn.begin(), vIn.end(), vWork.begin() + nLead);
    const int nLimit = static_cast<int>(vWork.size()) - kTaps + 1;
    std::vector<float> vUpper(kTaps), vFilter(kTaps);
    double fPosition = c.fOffset * kPhases;
    int nBase = 0, j = 0;
    for (; j < nEstimate && nBase < nLimit; ++j) {
      const int nPhase = std::min(static_cast<int>(fPosition), kPhases - 1);
      const float* pLower = Phase(nPhase);
      for (int t = 0; t < kTaps; ++t)
        vUpper[t] = nPhase + 1 < kPhases ? Phase(nPhase + 1)[t] : Phase(0)[kTaps - 1 - t];
      std::copy(vUpper.begin(), vUpper.end(), vFilter.begin());
      ippsSub_32f_I(pLower, vFilter.data(), kTaps);
      ippsMulC_32f_I(static_cast<float>(fPosition - nPhase), vFilter.data(), kTaps);
      ippsAdd_32f_I(pLower, vFilter.data(), kTaps);
      Ipp32fc expected;
      ippsDotProd_32f32fc(vFilter.data(), vWork.data() + nBase, kTaps, &expected);
      ASSERT_EQ(out.vSamples[j].re, expected.re) << "output " << j;
      ASSERT_EQ(out.vSamples[j].im, expected.im) << "output " << j;
      fPosition += kPhases / c.fRatio;
      const double fAdvance = std::trunc(fPosition / kPhases);
      fPosition -= kPhases * fAdvance;
      nBase += static_cast<int>(fAdvance);
    }
    EXPECT_EQ(out.nCount, j);
  }
}
}  // namespace
