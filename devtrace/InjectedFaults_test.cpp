// Injected failures of every allocation and transform set-up of one whole
// deviation estimate and of the classes it is built from: each raises the
// specified error, leaks nothing and leaves the object ready to be used
// again.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "CplxMixer.h"
#include "EstFrqPhiNda.h"
#include "FaultSweep.h"
#include "InstFreqPhaseEst.h"
#include "Polylin.h"
#include "PolylinCoefficients.h"

using namespace KwSigLib;
using KwPrimitives::FaultPoint;
using KwTest::CallWithFault;
using KwTest::FaultOutcome;

namespace {

// A small OFDM-like set-up: 4 symbols of 64 bins, alternating cyclic
// prefixes, 3 evaluated; a frequency and a sample-rate offset so that the
// mixer and the resampling branch run; a noisy signal long enough for the
// comparison. Or, on a_nThreads, as many symbols as two threads need.
class DeviationCall {
 public:
  static constexpr int kFftLength = 64;

  explicit DeviationCall(int a_nThreads = 1)
      : m_nRows(a_nThreads > 1 ? 1800 : 4),
        m_nThreads(a_nThreads),
        m_vCp{16, 8},
        m_vWeights(kFftLength, Ipp32fc{0.0f, 0.0f}) {
    std::mt19937 random(5);
    std::normal_distribution<float> noise;
    for (int i = 0; i < kFftLength * m_nRows; ++i)
      m_vSymbols.push_back({noise(random), noise(random)});
    for (int k = 20; k <= 44; ++k) m_vWeights[k] = {1.0f, 0.0f};
    const int nSignal = a_nThreads > 1 ? (m_nRows - 1) * (kFftLength + 12) + 100 : 400;
    for (int i = 0; i < nSignal; ++i) m_vSignal.push_back({noise(random), noise(random)});
  }

  // Configure, GetLengthOfDeviationVector and Calc on a_Est; the two traces.
  std::vector<float> Run(CInstFreqPhaseEst& a_Est) const {
    a_Est.SetSettings({FM_SPECIFIED, WM_NONE, m_nThreads});
    a_Est.Configure(m_vSignal.data(), static_cast<int>(m_vSignal.size()), m_vSymbols.data(),
                    m_nRows, kFftLength, m_nRows - 1, kFftLength, m_vCp.data(), 2, 0.3, 1e-4,
                    m_vWeights.data(), kFftLength, 1e-2, 1e-6, 1e-5);
    const int nLength = a_Est.GetLengthOfDeviationVector();
    std::vector<float> vTraces(2 * nLength);
    a_Est.Calc(vTraces.data(), vTraces.data() + nLength);
    return vTraces;
  }

 private:
  int m_nRows;
  int m_nThreads;
  std::vector<int> m_vCp;
  std::vector<Ipp32fc> m_vWeights;
  std::vector<Ipp32fc> m_vSymbols;
  std::vector<Ipp32fc> m_vSignal;
};

FaultOutcome EstimateWith(const DeviationCall& call, FaultPoint a_ePoint, int a_nNth) {
  CInstFreqPhaseEst reference;
  const std::vector<float> vExpected = call.Run(reference);
  CInstFreqPhaseEst est;
  const FaultOutcome outcome = CallWithFault(a_ePoint, a_nNth, [&] { call.Run(est); });
  EXPECT_EQ(call.Run(est), vExpected);
  return outcome;
}

FaultOutcome Estimator(FaultPoint a_ePoint, int a_nNth) {
  static const DeviationCall call;
  return EstimateWith(call, a_ePoint, a_nNth);
}

// The threads' scratch is set up on the calling thread; a failure there
// ends every thread before it is raised.
FaultOutcome ThreadedEstimator(FaultPoint a_ePoint, int a_nNth) {
  static const DeviationCall call(3);
  return EstimateWith(call, a_ePoint, a_nNth);
}

FaultOutcome Mixer(FaultPoint a_ePoint, int a_nNth) {
  CCplxMixer<Ipp32fc> mixer;
  const FaultOutcome outcome =
      CallWithFault(a_ePoint, a_nNth, [&] { mixer.Init(100, 0.1f, 0.0f, 1.0f); });
  mixer.Init(100, 0.1f, 0.0f, 1.0f);
  EXPECT_EQ(mixer.m_vTone.GetLength(), 100);
  EXPECT_EQ(mixer.m_vTone.m_pData[0].re, 1.0f);
  return outcome;
}

std::vector<Ipp32fc> Resample(CPolylin& a_Resampler, const std::vector<Ipp32fc>& a_vIn) {
  a_Resampler.InitCoefMatrix(g_afPolylinCoef, POLYLIN_NUM_TAPS, POLYLIN_NUM_PHASES);
  a_Resampler.Configure(0.999, 0.25, true);
  const int nIn = static_cast<int>(a_vIn.size());
  std::vector<Ipp32fc> vOut(a_Resampler.GetEstimateOfNumberOfOutputSamples(nIn));
  int nOut = 0;
  a_Resampler.Calc(vOut.data(), static_cast<int>(vOut.size()), a_vIn.data(), nIn, &nOut);
  vOut.resize(nOut);
  return vOut;
}

bool SameSamples(const std::vector<Ipp32fc>& a, const std::vector<Ipp32fc>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].re != b[i].re || a[i].im != b[i].im) return false;
  return true;
}

FaultOutcome Resampler(FaultPoint a_ePoint, int a_nNth) {
  std::vector<Ipp32fc> vIn(200);
  for (int i = 0; i < 200; ++i) vIn[i] = {std::cos(0.1f * i), std::sin(0.1f * i)};
  CPolylin reference;
  const std::vector<Ipp32fc> vExpected = Resample(reference, vIn);
  CPolylin resampler;
  const FaultOutcome outcome = CallWithFault(a_ePoint, a_nNth, [&] { Resample(resampler, vIn); });
  EXPECT_TRUE(SameSamples(Resample(resampler, vIn), vExpected));
  return outcome;
}

// Construction sets the transform up; Estimate allocates its work vectors.
FaultOutcome InitialEstimator(FaultPoint a_ePoint, int a_nNth) {
  std::vector<Ipp32fc> vBlock(32);
  for (int i = 0; i < 32; ++i) vBlock[i] = {std::cos(0.7f * i + 0.2f), std::sin(0.7f * i + 0.2f)};
  float fFreq = 0, fPhase = 0;
  const FaultOutcome outcome = CallWithFault(a_ePoint, a_nNth, [&] {
    CEstFrqPhiNda estimator(32, 128);
    estimator.Estimate(vBlock.data(), 2, &fFreq, &fPhase);
  });
  CEstFrqPhiNda estimator(32, 128);
  estimator.Estimate(vBlock.data(), 2, &fFreq, &fPhase);
  EXPECT_NEAR(fFreq, 0.7 / (2 * std::acos(-1.0)), 1e-4);
  return outcome;
}

struct SweepCase {
  const char* szName;
  std::function<FaultOutcome(FaultPoint, int)> fnStep;
};

const SweepCase kCases[] = {
    {"Estimator", Estimator}, {"ThreadedEstimator", ThreadedEstimator}, {"Mixer", Mixer},
    {"Resampler", Resampler}, {"InitialEstimator", InitialEstimator},
};

class DeviationFaultTest : public ::testing::TestWithParam<std::tuple<SweepCase, FaultPoint>> {};

TEST_P(DeviationFaultTest, RaisesSpecifiedErrorLeaksNothingAndStaysUsable) {
  const SweepCase& sweepCase = std::get<0>(GetParam());
  const FaultPoint ePoint = std::get<1>(GetParam());
  KwTest::SweepFaults(ePoint, [&](int a_nNth) { return sweepCase.fnStep(ePoint, a_nNth); });
}

INSTANTIATE_TEST_SUITE_P(Classes, DeviationFaultTest,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(KwPrimitives::FP_ALLOCATION,
                                                              KwPrimitives::FP_TRANSFORM_SETUP)),
                         [](const ::testing::TestParamInfo<DeviationFaultTest::ParamType>& a_Info) {
                           return std::string(std::get<0>(a_Info.param).szName) +
                                  KwTest::FaultPointName(std::get<1>(a_Info.param));
                         });

}  // namespace
