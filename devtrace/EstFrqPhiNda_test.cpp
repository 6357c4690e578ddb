#include "EstFrqPhiNda.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <stdexcept>
#include <vector>

#include "TestTolerances.h"

namespace {

using KwSigLib::CEstFrqPhiNda;
using testing::StrEq;
using testing::ThrowsMessage;

constexpr double kPi = 3.14159265358979323846;
constexpr int kBlockLength = 32;
constexpr int kFftLength = 128;
constexpr int kPasses = 3;

// The refined frequency carries the error of the phase-slope fit, a few
// single-precision roundings of a phase per radian of lag (about
// 2 eps / (2 pi) measured); the bound leaves a factor 4. The phase is the
// angle of a sum derotated by that frequency over L - 1 samples, so its error
// grows by pi (L - 1) times the frequency error, plus the roundings of the sum.
const double kFreqTolerance = 8.0 * KwTest::kFloatEpsilon / (2.0 * kPi);
const double kPhaseTolerance =
    kPi * (kBlockLength - 1) * kFreqTolerance + 8.0 * KwTest::kFloatEpsilon;

// a_dMagnitude exp(j (2 pi a_dFreq n + a_dPhase)), rounded to single precision.
std::vector<Ipp32fc> Tone(int a_nLength, double a_dFreq, double a_dPhase,
                          double a_dMagnitude = 1.0) {
  std::vector<Ipp32fc> vSamples(a_nLength);
  for (int n = 0; n < a_nLength; ++n) {
    const double dAngle = 2.0 * kPi * a_dFreq * n + a_dPhase;
    vSamples[n] = {static_cast<float>(a_dMagnitude * std::cos(dAngle)),
                   static_cast<float>(a_dMagnitude * std::sin(dAngle))};
  }
  return vSamples;
}

struct EstimateCase {
  const char* szName;
  double dMagnitude;
  double dFreq;
  double dPhase;
  int nPasses;
  double dExpectedFreq;
  double dExpectedPhase;
};

// Without refinement the block is derotated by the coarse bin frequency fc; the
// sum of e^(j(2 pi (f - fc) n + phi)) over n < L has the angle
// phi + pi (f - fc) (L - 1).
double PhaseAfterCoarseDerotation(double a_dFreq, double a_dPhase, double a_dCoarse) {
  return a_dPhase + kPi * (a_dFreq - a_dCoarse) * (kBlockLength - 1);
}

class EstimateTable : public testing::TestWithParam<EstimateCase> {};

// Every block is followed by large samples of another tone, which the
// estimator must not read.
TEST_P(EstimateTable, GivesFrequencyAndPhaseOfTheTone) {
  const EstimateCase& c = GetParam();
  CEstFrqPhiNda estimator(kBlockLength, kFftLength);
  std::vector<Ipp32fc> vTone = Tone(kBlockLength, c.dFreq, c.dPhase, c.dMagnitude);
  const std::vector<Ipp32fc> vBeyond = Tone(2 * kBlockLength, 0.3, 0.0, 1e4);
  vTone.insert(vTone.end(), vBeyond.begin(), vBeyond.end());
  float fFreq = -1;
  float fPhase = -1;
  estimator.Estimate(vTone.data(), c.nPasses, &fFreq, &fPhase);
  EXPECT_NEAR(fFreq, c.dExpectedFreq, kFreqTolerance);
  EXPECT_NEAR(fPhase, c.dExpectedPhase, kPhaseTolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EstimateTable,
    testing::Values(
        // Peak bin 13 of 128; the passes refine 13/128 to 0.1.
        EstimateCase{"ToneAtPositiveFrequency", 1.0, 0.1, 0.5, kPasses, 0.1, 0.5},
        // Peak bin 102, signed bin -26; the passes refine -26/128 to -0.2.
        EstimateCase{"ToneAtNegativeFrequency", 1.0, -0.2, -1.0, kPasses, -0.2, -1.0},
        // No passes: the coarse frequency itself.
        EstimateCase{"NoPassesPositive", 1.0, 0.1, 0.5, 0, 13.0 / 128,
                     PhaseAfterCoarseDerotation(0.1, 0.5, 13.0 / 128)},
        EstimateCase{"NoPassesNegative", 1.0, -0.2, -1.0, 0, -26.0 / 128,
                     PhaseAfterCoarseDerotation(-0.2, -1.0, -26.0 / 128)},
        // Peak at N/2 = 64 counts as the signed bin -64.
        EstimateCase{"PeakAtHalfTheLength", 1.0, 0.5, 0.25, 0, -0.5, 0.25},
        EstimateCase{"PeakAtHalfTheLengthRefined", 1.0, 0.5, 0.25, kPasses, -0.5, 0.25},
        // No peak and a zero denominator: frequency 0, phase of a zero sum 0.
        EstimateCase{"AllZero", 0.0, 0.1, 0.0, kPasses, 0.0, 0.0}),
    [](const testing::TestParamInfo<EstimateCase>& a_Info) { return a_Info.param.szName; });

TEST(EstFrqPhiNda, RefinementConvergesFromAnyOffsetWithinHalfABin) {
  // Tones between two bins are the hardest start for the correction.
  CEstFrqPhiNda estimator(kBlockLength, kFftLength);
  for (double dFreq = -0.45; dFreq < 0.45; dFreq += 0.0371) {
    const std::vector<Ipp32fc> vTone = Tone(kBlockLength, dFreq, 2.0);
    float fFreq = 0, fPhase = 0;
    estimator.Estimate(vTone.data(), kPasses, &fFreq, &fPhase);
    EXPECT_NEAR(fFreq, dFreq, kFreqTolerance) << "tone " << dFreq;
    EXPECT_NEAR(fPhase, 2.0, kPhaseTolerance) << "tone " << dFreq;
  }
}

TEST(EstFrqPhiNda, ReadsOnlyTheBlockOfAShorterEstimator) {
  // L = 8 with N rounded up from 100 to 128: samples 8 on are not read.
  CEstFrqPhiNda estimator(8, 100);
  std::vector<Ipp32fc> vTone = Tone(8, 0.2, 0.0);
  vTone.resize(64, Ipp32fc{5, 5});
  float fFreq = 0, fPhase = 0;
  estimator.Estimate(vTone.data(), kPasses, &fFreq, &fPhase);
  EXPECT_NEAR(fFreq, 0.2, kFreqTolerance);
  EXPECT_NEAR(fPhase, 0.0, kPhaseTolerance);
}

TEST(EstFrqPhiNda, RejectsBlockLongerThanTransformOrNegative) {
  const char* szText =
      "CEstFrqPhiNda::CEstFrqPhiNda: a_nLength must lie between 0 and the transform length";
  EXPECT_THAT([] { CEstFrqPhiNda estimator(129, 128); },
              ThrowsMessage<std::out_of_range>(StrEq(szText)));
  EXPECT_THAT([] { CEstFrqPhiNda estimator(-1, 128); },
              ThrowsMessage<std::out_of_range>(StrEq(szText)));
}

TEST(EstFrqPhiNda, EmptyBlockFailsInTheMixerAndWritesNothing) {
  CEstFrqPhiNda estimator(0, 128);
  const Ipp32fc sample = {1, 0};
  float fFreq = 7, fPhase = 7;
  for (int nPasses : {0, kPasses}) {
    EXPECT_THAT(
        [&] { estimator.Estimate(&sample, nPasses, &fFreq, &fPhase); },
        ThrowsMessage<std::runtime_error>(StrEq("CCplxMixer::Init(): Tone init not possible.")));
    EXPECT_EQ(fFreq, 7.0f);
    EXPECT_EQ(fPhase, 7.0f);
  }
}

}  // namespace
