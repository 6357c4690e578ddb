// The cross spectra's sums, medians and results against double-precision
// sums and closed forms.
#include "CrossSpectra.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "ResultOrder.h"
#include "TestTolerances.h"

using namespace KwSigLib;

namespace {

typedef std::complex<double> Complex;

constexpr int kBins = 8;

Complex AsComplex(const Ipp32fc& a_c) { return Complex(a_c.re, a_c.im); }

std::vector<Ipp32fc> RandomDft(std::mt19937& a_Gen) {
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<Ipp32fc> v(kBins);
  for (Ipp32fc& c : v) c = {dist(a_Gen), dist(a_Gen)};
  return v;
}

}  // namespace

// Over many segments the compensated sums of conj(X) Y and |Y|^2 stay
// within a few roundings of the double-precision sums of the same float
// products, where a plain float sum drifts by many; with the divisor 1 and
// both ranges the cross result is that sum, folded on one side as Pxy[k] +
// conj(Pxy[N - k]).
TEST(CrossSpectraTest, SumsStayExactToSinglePrecisionOverManySegments) {
  const int nSegments = 20000;
  std::mt19937 gen(11);
  CCrossSpectra cross;
  cross.SetLength(kBins);
  cross.Reset();
  std::vector<Complex> vCross(kBins);
  std::vector<double> vPowerY(kBins);
  for (int s = 0; s < nSegments; ++s) {
    const std::vector<Ipp32fc> x = RandomDft(gen), y = RandomDft(gen);
    cross.Accumulate(x.data(), y.data());
    for (int k = 0; k < kBins; ++k) {
      vCross[k] += Complex(float(x[k].re * y[k].re + x[k].im * y[k].im),
                           float(x[k].re * y[k].im - x[k].im * y[k].re));
      vPowerY[k] += float(y[k].re * y[k].re + y[k].im * y[k].im);
    }
  }
  cross.Combine(false, 0, nullptr);
  const double dBound = 2.0 * KwTest::kFloatEpsilon;
  for (int k = 0; k < kBins; ++k)
    EXPECT_NEAR(cross.CombinedPowerY()[k], vPowerY[k], dBound * vPowerY[k]) << k;
  for (int eRange : {SR_TWOSIDED, SR_ONESIDED}) {
    const int n = ResultLength(eRange, kBins);
    std::vector<Ipp32fc> vOut(n);
    cross.CrossResult(eRange, 1.0f, vOut.data());
    for (int j = 0; j < n; ++j) {
      const bool bFolded = eRange == SR_ONESIDED && j > 0 && 2 * j < kBins;
      const Complex cExpected = vCross[j] + (bFolded ? std::conj(vCross[kBins - j]) : 0.0);
      const double dScale = std::abs(vCross[j]) + (bFolded ? std::abs(vCross[kBins - j]) : 0.0);
      EXPECT_LT(std::abs(AsComplex(vOut[j]) - cExpected), 2.0 * dBound * dScale) << j;
    }
  }
}

// Y = a X in every segment: the transfer function is a and the coherence 1,
// from the sums and from the medians of an odd count of kept rows alike
// (each part of conj(X) Y = a |X|^2 is a monotone map of |X|^2, so that its
// median is a times that of |X|^2); the median of |Y|^2 over the median
// bias of the count.
TEST(CrossSpectraTest, ProportionalStreamsGiveTheirRatioAndFullCoherence) {
  const int nRows = 7;
  const Complex cRatio(0.75, -1.5);
  std::mt19937 gen(5);
  CCrossSpectra cross;
  cross.SetLength(kBins);
  cross.ReserveRows(nRows);
  cross.Reset();
  std::vector<float> vPowerX(kBins, 0.0f), vKeptX(nRows * kBins);
  std::vector<std::vector<double>> vPowersY(kBins);
  for (int s = 0; s < nRows; ++s) {
    const std::vector<Ipp32fc> x = RandomDft(gen);
    std::vector<Ipp32fc> y(kBins);
    for (int k = 0; k < kBins; ++k) {
      const Complex c = cRatio * AsComplex(x[k]);
      y[k] = {float(c.real()), float(c.imag())};
      vPowerX[k] += x[k].re * x[k].re + x[k].im * x[k].im;
      vPowersY[k].push_back(std::norm(AsComplex(y[k])));
    }
    cross.Accumulate(x.data(), y.data());
    cross.KeepRow(s, x.data(), y.data(), vKeptX.data() + s * kBins);
    for (int k = 0; k < kBins; ++k)
      EXPECT_EQ(vKeptX[s * kBins + k], x[k].re * x[k].re + x[k].im * x[k].im);
  }
  // The median bias of 7 exponentially distributed values.
  const double dBias = 1.0 + (1.0 / 3 - 1.0 / 2) + (1.0 / 5 - 1.0 / 4) + (1.0 / 7 - 1.0 / 6);
  std::vector<float> vMedianX(kBins), vWork(nRows);
  for (bool bMedian : {false, true}) {
    const float* pPowerX = vPowerX.data();
    if (bMedian) {
      for (int k = 0; k < kBins; ++k) {
        std::vector<float> v;
        for (int s = 0; s < nRows; ++s) v.push_back(vKeptX[s * kBins + k]);
        std::nth_element(v.begin(), v.begin() + nRows / 2, v.end());
        vMedianX[k] = float(v[nRows / 2] / dBias);
      }
      pPowerX = vMedianX.data();
    }
    cross.Combine(bMedian, nRows, vWork.data());
    if (bMedian)
      for (int k = 0; k < kBins; ++k) {
        std::vector<double> v = vPowersY[k];
        std::nth_element(v.begin(), v.begin() + nRows / 2, v.end());
        EXPECT_NEAR(cross.CombinedPowerY()[k], v[nRows / 2] / dBias,
                    4.0 * KwTest::kFloatEpsilon * v[nRows / 2]);
      }
    for (int eRange : {SR_CENTERED, SR_TWOSIDED}) {
      std::vector<Ipp32fc> vTransfer(kBins);
      std::vector<float> vCoherence(kBins);
      cross.TransferResult(eRange, pPowerX, vTransfer.data());
      cross.CoherenceResult(eRange, pPowerX, vCoherence.data());
      for (int j = 0; j < kBins; ++j) {
        EXPECT_LT(std::abs(AsComplex(vTransfer[j]) - cRatio), 1e-5 * std::abs(cRatio)) << j;
        EXPECT_NEAR(vCoherence[j], 1.0, 1e-5) << j;
      }
    }
  }
}
