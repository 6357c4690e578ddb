#include "PhaseTracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace KwSigLib;

namespace {

// The amplitude-weighted recursion in double precision: sample k measured
// with variance R m / |p_k|^2 (m the mean power), a sample of zero power a
// pure prediction; phases of the single-precision samples, the innovation
// reduced to [-pi, pi).
void WeightedReference(const std::vector<Ipp32fc>& a_vSamples, double a_dPhase0, double a_dFreq0,
                       double a_dQ00, double a_dQ11, double a_dR, std::vector<double>& a_vPhase,
                       std::vector<double>& a_vFreq) {
  const double kPi = std::acos(-1.0);
  double dMean = 0;
  for (const Ipp32fc& z : a_vSamples) dMean += double(z.re) * z.re + double(z.im) * z.im;
  dMean /= a_vSamples.size();
  double x0 = a_dPhase0, x1 = a_dFreq0, p00 = 0, p01 = 0, p10 = 0, p11 = 0;
  for (const Ipp32fc& z : a_vSamples) {
    const double dPower = double(z.re) * z.re + double(z.im) * z.im;
    double k0 = 0, k1 = 0;
    if (dPower > 0) {
      const double dS = p00 + a_dR * dMean / dPower;
      k0 = p00 / dS;
      k1 = p10 / dS;
    }
    double y = std::atan2(double(z.im), double(z.re)) - x0;
    y -= 2 * kPi * std::floor((y + kPi) / (2 * kPi));
    const double u0 = x0 + k0 * y, u1 = x1 + k1 * y;
    const double q00 = (1 - k0) * p00, q01 = (1 - k0) * p01, q10 = p10 - k1 * p00,
                 q11 = p11 - k1 * p01;
    x0 = u0 + u1;
    x1 = u1;
    a_vPhase.push_back(x0);
    a_vFreq.push_back(x1);
    p00 = q00 + q10 + q01 + q11 + a_dQ00;
    p01 = q01 + q11;
    p10 = q10 + q11;
    p11 = q11 + a_dQ11;
  }
}

// A slowly turning product whose amplitude swings over four decades, with
// samples of exactly zero among them.
std::vector<Ipp32fc> SwingingProduct(int a_nLength) {
  std::mt19937 engine(5);
  std::normal_distribution<double> noise(0.0, 0.02);
  std::vector<Ipp32fc> vSamples(a_nLength);
  for (int i = 0; i < a_nLength; ++i) {
    const double dAmplitude = i % 97 == 0 ? 0.0 : std::pow(10.0, 2.0 * std::sin(0.013 * i));
    const double dPhase = 0.4 + 0.002 * i + 0.3 * std::sin(0.01 * i) + noise(engine);
    vSamples[i] = {static_cast<float>(dAmplitude * std::cos(dPhase)),
                   static_cast<float>(dAmplitude * std::sin(dPhase))};
  }
  return vSamples;
}

// The swinging product against the recursion in double: the
// single-precision phases and outputs leave differences of a few float
// roundings of the phase.
TEST(PhaseTracker, AmplitudeWeightingFollowsTheWeightedRecursionInDouble) {
  constexpr int kLength = 3000;
  const std::vector<Ipp32fc> vSamples = SwingingProduct(kLength);
  const float fQ00 = 1e-5f, fQ11 = 1e-6f, fR = 1e-2f;
  std::vector<float> vPhase(kLength), vFreq(kLength);
  CPhaseTracker(fQ00, fQ11, fR, true)
      .Track(vSamples.data(), kLength, 0.4f, 0.002f, vPhase.data(), vFreq.data());
  std::vector<double> vExpectedPhase, vExpectedFreq;
  WeightedReference(vSamples, 0.4f, 0.002f, fQ00, fQ11, fR, vExpectedPhase, vExpectedFreq);
  for (int i = 0; i < kLength; ++i) {
    ASSERT_NEAR(vPhase[i], vExpectedPhase[i], 2e-5) << "sample " << i;
    ASSERT_NEAR(vFreq[i], vExpectedFreq[i], 2e-6) << "sample " << i;
  }
}

// Variances far from the usual: a measurement noise so small against the
// process noise that the covariance shrinks by many decades at each strong
// sample (and the information carried from sample to sample grows beyond
// the range of a double within a few samples), no process noise at all,
// and lengths that end inside a block. The same bounds hold.
TEST(PhaseTracker, AmplitudeWeightingFollowsTheRecursionForExtremeVariances) {
  struct SCase {
    float fQ00, fQ11, fR;
    int nLength;
  };
  const SCase aCases[] = {
      {1e-2f, 1e-4f, 1e-30f, 2500}, {1e-3f, 1e-5f, 1e-9f, 1100}, {0.0f, 0.0f, 1e-2f, 2049},
      {1e-5f, 1e-6f, 1e-2f, 33},    {1e-5f, 1e-6f, 1e-2f, 1},
  };
  for (const SCase& c : aCases) {
    const std::vector<Ipp32fc> vSamples = SwingingProduct(c.nLength);
    std::vector<float> vPhase(c.nLength), vFreq(c.nLength);
    CPhaseTracker(c.fQ00, c.fQ11, c.fR, true)
        .Track(vSamples.data(), c.nLength, 0.4f, 0.002f, vPhase.data(), vFreq.data());
    std::vector<double> vExpectedPhase, vExpectedFreq;
    WeightedReference(vSamples, 0.4f, 0.002f, c.fQ00, c.fQ11, c.fR, vExpectedPhase, vExpectedFreq);
    for (int i = 0; i < c.nLength; ++i) {
      ASSERT_NEAR(vPhase[i], vExpectedPhase[i], 2e-5) << "R " << c.fR << ", sample " << i;
      ASSERT_NEAR(vFreq[i], vExpectedFreq[i], 2e-6) << "R " << c.fR << ", sample " << i;
    }
  }
}

// Without weighting a zero sample still pulls the phase towards 0; weighted,
// the samples of zero power leave a pure prediction.
TEST(PhaseTracker, AWeightedSampleOfZeroPowerOnlyPredicts) {
  std::vector<Ipp32fc> vSamples(600, Ipp32fc{std::cos(1.0f), std::sin(1.0f)});
  for (int i = 400; i < 600; ++i) vSamples[i] = {0.0f, 0.0f};
  std::vector<float> vPhase(600), vFreq(600);
  CPhaseTracker(1e-5f, 1e-6f, 1e-2f, true)
      .Track(vSamples.data(), 600, 1.0f, 0.0f, vPhase.data(), vFreq.data());
  for (int i = 400; i < 600; ++i) {
    EXPECT_EQ(vFreq[i], vFreq[399]) << i;
    EXPECT_FLOAT_EQ(vPhase[i], vPhase[i - 1] + vFreq[i]) << i;
  }
  CPhaseTracker(1e-5f, 1e-6f, 1e-2f, false)
      .Track(vSamples.data(), 600, 1.0f, 0.0f, vPhase.data(), vFreq.data());
  EXPECT_LT(vPhase[599], 0.5f);
}

}  // namespace
