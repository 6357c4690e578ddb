#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "CplxMixer.h"
#include "TestTolerances.h"

using namespace KwSigLib;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

using Complex = std::complex<double>;
constexpr float kTwoPiFloat = 6.2831855f;
const double kTwoPi = 2 * std::acos(-1.0);
const char* kToneError = "CCplxMixer::Init(): Tone init not possible.";

// A tone sample against the double-precision tone of the same float
// arguments: the phase mapping rounds the start phase to float up to twice
// (half an ulp of 2 pi each) and its single-precision turn differs from 2 pi
// by 1.7e-7 (about 1.5 eps); the sample itself is rounded once more.
constexpr double kToneTolerance = 8 * KwTest::kFloatEpsilon;

Complex ToComplex(Ipp32fc a_z) { return {a_z.re, a_z.im}; }

// magn * exp(j (2 pi freq n + phase)) in double, from the float arguments.
Complex Tone(double a_fFreq, double a_fPhase, double a_fMagn, int a_n) {
  return std::polar(a_fMagn, kTwoPi * a_fFreq * a_n + a_fPhase);
}

void ExpectTone(const CVectorIpp<Ipp32fc>& a_vTone, float a_fFreq, float a_fPhase, float a_fMagn,
                int a_nFirst = 0) {
  for (int n = 0; n < a_vTone.GetLength(); ++n)
    EXPECT_LT(
        std::abs(ToComplex(a_vTone.m_pData[n]) - Tone(a_fFreq, a_fPhase, a_fMagn, n + a_nFirst)),
        kToneTolerance * a_fMagn)
        << "freq " << a_fFreq << " phase " << a_fPhase << " sample " << n;
}

TEST(CplxMixer, QuarterRateTonesInBothDirections) {
  struct Case {
    float fFreq;
    std::vector<Complex> vExpected;
  };
  const std::vector<Complex> vUp = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  const std::vector<Complex> vDown = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}};
  for (const Case& c : std::vector<Case>{{0.25f, vUp},
                                         {1.25f, vUp},
                                         {-0.75f, vUp},
                                         {-0.25f, vDown},
                                         {0.75f, vDown},
                                         {-1.0f, {{1, 0}, {1, 0}, {1, 0}, {1, 0}}}}) {
    CCplxMixer<Ipp32fc> mixer;
    mixer.Init(4, c.fFreq, 0.0f, 1.0f);
    ASSERT_EQ(mixer.m_vTone.GetLength(), 4);
    for (int n = 0; n < 4; ++n)
      EXPECT_LT(std::abs(ToComplex(mixer.m_vTone.m_pData[n]) - c.vExpected[n]), kToneTolerance)
          << "freq " << c.fFreq << " sample " << n;
  }
}

TEST(CplxMixer, AnyFrequencyAndPhaseGiveTheirTone) {
  struct Case {
    float fFreq, fPhase, fMagn;
  };
  for (const Case& c : std::vector<Case>{{0.1234f, 0.0f, 1.0f},
                                         {0.61f, 1.0f, 2.5f},
                                         {-0.1234f, 0.3f, 1.0f},
                                         {-0.4999f, -2.0f, 1.0f},
                                         {-0.5f, 0.0f, 1.0f},
                                         {-3.7f, 0.5f, 0.5f},
                                         {1000.3f, 0.0f, 1.0f},
                                         {-1000.3f, 0.0f, 1.0f},
                                         {0.2f, -1.5707964f, 1.0f}}) {
    CCplxMixer<Ipp32fc> mixer;
    const float fEndPhase = mixer.Init(200, c.fFreq, c.fPhase, c.fMagn);
    ExpectTone(mixer.m_vTone, c.fFreq, c.fPhase, c.fMagn);
    EXPECT_GE(fEndPhase, 0.0f);
    EXPECT_LE(fEndPhase, kTwoPiFloat);
    EXPECT_LT(
        std::abs(std::polar(1.0, static_cast<double>(fEndPhase)) - Tone(c.fFreq, c.fPhase, 1, 200)),
        kToneTolerance)
        << "the returned phase belongs to sample 200 (freq " << c.fFreq << ")";
  }
}

TEST(CplxMixer, PhasesAreMappedIntoOneTurnBeforeGeneration) {
  CCplxMixer<Ipp32fc> reference, mixer;
  reference.Init(16, 0.1f, 0.0f, 1.0f);
  mixer.Init(16, 0.1f, kTwoPiFloat, 1.0f);
  for (int n = 0; n < 16; ++n) {
    EXPECT_EQ(mixer.m_vTone.m_pData[n].re, reference.m_vTone.m_pData[n].re) << n;
    EXPECT_EQ(mixer.m_vTone.m_pData[n].im, reference.m_vTone.m_pData[n].im) << n;
  }
  reference.Init(16, 0.1f, 4.712389f, 1.0f);
  mixer.Init(16, 0.1f, -1.5707964f, 1.0f);
  for (int n = 0; n < 16; ++n)
    EXPECT_LT(
        std::abs(ToComplex(mixer.m_vTone.m_pData[n]) - ToComplex(reference.m_vTone.m_pData[n])),
        kToneTolerance)
        << n;
}

TEST(CplxMixer, ConjugatedToneReturnsTheMirroredPhase) {
  Ipp32fc aTone[4];
  float fPositive = 0.0f;
  ASSERT_EQ(GenerateTone(aTone, 4, 1.0f, 0.3f, &fPositive, ippAlgHintAccurate), ippStsNoErr);
  float fNegative = 0.0f;
  ASSERT_EQ(GenerateTone(aTone, 4, 1.0f, -0.3f, &fNegative, ippAlgHintAccurate), ippStsNoErr);
  EXPECT_EQ(fNegative, kTwoPiFloat - fPositive);
}

TEST(CplxMixer, ConsecutiveInitsContinueTheOscillator) {
  for (float fFreq : {0.0123f, 0.37f, -0.21f, -0.83f, 7.31f}) {
    CCplxMixer<Ipp32fc> mixer;
    const float fPhase = mixer.Init(100, fFreq, 0.4f, 1.0f);
    mixer.Init(300, fFreq, fPhase, 1.0f);
    EXPECT_EQ(mixer.m_vTone.GetLength(), 300);
    // The handed-over phase is one more float rounding below 2 pi.
    for (int n = 0; n < 300; ++n)
      EXPECT_LT(std::abs(ToComplex(mixer.m_vTone.m_pData[n]) - Tone(fFreq, 0.4f, 1, n + 100)),
                kToneTolerance + 4 * KwTest::kFloatEpsilon)
          << "freq " << fFreq << " sample " << n;
  }
}

TEST(CplxMixer, InitRejectsWhatTheToneCannotGenerate) {
  struct Case {
    int nLength;
    float fFreq, fPhase, fMagn;
  };
  for (const Case& c : std::vector<Case>{{0, 0.1f, 0.0f, 1.0f},
                                         {-4, 0.1f, 0.0f, 1.0f},
                                         {8, 0.1f, 0.0f, 0.0f},
                                         {8, 0.1f, 0.0f, -1.0f},
                                         {8, NAN, 0.0f, 1.0f},
                                         {8, 0.1f, NAN, 1.0f},
                                         {8, INFINITY, 0.0f, 1.0f}}) {
    CCplxMixer<Ipp32fc> mixer;
    EXPECT_THAT([&] { mixer.Init(c.nLength, c.fFreq, c.fPhase, c.fMagn); },
                ThrowsMessage<std::runtime_error>(StrEq(kToneError)))
        << "length " << c.nLength << " freq " << c.fFreq << " magn " << c.fMagn;
  }
}

std::vector<Ipp32fc> Signal(int a_nLength) {
  std::vector<Ipp32fc> v;
  for (int n = 0; n < a_nLength; ++n)
    v.push_back({static_cast<float>(std::cos(1.7 * n)), static_cast<float>(0.5 - 0.1 * n)});
  return v;
}

// Each product is one complex multiplication of a tone sample and a signal
// sample: a few roundings relative to their magnitudes.
void ExpectMixed(const std::vector<Ipp32fc>& a_vMixed, const std::vector<Ipp32fc>& a_vSignal,
                 float a_fFreq, float a_fPhase, float a_fMagn) {
  ASSERT_EQ(a_vMixed.size(), a_vSignal.size());
  for (size_t n = 0; n < a_vMixed.size(); ++n) {
    const Complex expected =
        ToComplex(a_vSignal[n]) * Tone(a_fFreq, a_fPhase, a_fMagn, static_cast<int>(n));
    EXPECT_LT(std::abs(ToComplex(a_vMixed[n]) - expected),
              (kToneTolerance + 4 * KwTest::kFloatEpsilon) * std::abs(expected) + 1e-30)
        << "sample " << n;
  }
}

TEST(CplxMixer, MixInPlaceShiftsEveryLength) {
  for (int nLength : {1, 2, 3, 64}) {
    const std::vector<Ipp32fc> vSignal = Signal(nLength);
    std::vector<Ipp32fc> v = vSignal;
    MixInPlace(v.data(), nLength, -0.17f, 0.6f, 2.0f);
    ExpectMixed(v, vSignal, -0.17f, 0.6f, 2.0f);
  }
}

TEST(CplxMixer, MixWritesTheProductOutOfPlaceOrInPlace) {
  const std::vector<Ipp32fc> vSignal = Signal(33);
  std::vector<Ipp32fc> vSource = vSignal, vOut(33);
  Mix(vSource.data(), vOut.data(), 33, 0.29f, 0.0f, 1.0f);
  ExpectMixed(vOut, vSignal, 0.29f, 0.0f, 1.0f);
  EXPECT_EQ(vSource[5].re, vSignal[5].re) << "the source is left alone";
  Mix(vSource.data(), vSource.data(), 33, 0.29f, 0.0f, 1.0f);
  ExpectMixed(vSource, vSignal, 0.29f, 0.0f, 1.0f);
}

TEST(CplxMixer, FailingToneLeavesTheSignalUntouched) {
  const std::vector<Ipp32fc> vSignal = Signal(4);
  std::vector<Ipp32fc> v = vSignal, vOut = vSignal;
  EXPECT_THAT([&] { MixInPlace(v.data(), 0, 0.1f, 0.0f, 1.0f); },
              ThrowsMessage<std::runtime_error>(StrEq(kToneError)));
  EXPECT_THAT([&] { Mix(vSignal.data(), vOut.data(), 4, 0.1f, 0.0f, 0.0f); },
              ThrowsMessage<std::runtime_error>(StrEq(kToneError)));
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(v[n].re, vSignal[n].re);
    EXPECT_EQ(vOut[n].im, vSignal[n].im);
  }
}

TEST(CplxMixer, MulCplxInPlaceOfTwoRefusesNullPointers) {
  const Ipp32fc aFactor[2] = {{0.0f, 1.0f}, {2.0f, 0.0f}};
  Ipp32fc aData[2] = {{1.0f, 2.0f}, {3.0f, -1.0f}};
  EXPECT_EQ(MulCplxInPlace(nullptr, aData, 2), ippStsNullPtrErr);
  EXPECT_EQ(MulCplxInPlace(aFactor, nullptr, 2), ippStsNullPtrErr);
  EXPECT_EQ(aData[0].re, 1.0f);
  EXPECT_EQ(MulCplxInPlace(aFactor, aData, 2), ippStsNoErr);
  EXPECT_EQ(aData[0].re, -2.0f);
  EXPECT_EQ(aData[0].im, 1.0f);
  EXPECT_EQ(aData[1].re, 6.0f);
  EXPECT_EQ(aData[1].im, -2.0f);
  EXPECT_EQ(MulCplxInPlace(nullptr, aData, 3), ippStsNullPtrErr);
}

}  // namespace
