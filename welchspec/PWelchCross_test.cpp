// The Welch estimator's cross spectra of two streams and its confidence
// bounds, against direct double-precision computations.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <stdexcept>
#include <vector>

#include "PWelch.h"
#include "TestTolerances.h"

using namespace KwSigLib;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

constexpr double kPi = 3.14159265358979323846;
typedef std::complex<double> Complex;
typedef std::vector<Ipp32fc> Signal;

Signal Noise(int a_nLength, unsigned a_nSeed, bool a_bReal) {
  std::mt19937 gen(a_nSeed);
  std::normal_distribution<float> dist;
  Signal v(a_nLength);
  for (Ipp32fc& c : v) c = {dist(gen), a_bReal ? 0.0f : dist(gen)};
  return v;
}

// One estimator configuration of the tests.
struct SCase {
  int nLength, nFftLength, eRange, eNormalization, eAverage, eDetrend;
  bool bReal;
};

// The reference spectra of one case, in result order, unscaled by nothing:
// Pxy, Pxx, Pyy as the estimator defines them.
struct SReference {
  std::vector<Complex> vCross;
  std::vector<double> vX, vY;
  std::vector<double> vHalfWidth;  // of Pxx at confidence 0.9 (mean only)
};

std::vector<double> Taps(const SCase& a_Case) {
  CWindow window;
  window.m_eWindowType = WT_HANN;
  window.m_nNumTaps = a_Case.nLength;
  window.m_eNormalizationMethod = a_Case.eNormalization == SN_NOISE ? NM_RMS : NM_NONE;
  window.SetTaps();
  return std::vector<double>(window.m_vTaps.m_pData, window.m_vTaps.m_pData + a_Case.nLength);
}

// The DFT of the windowed (and, DM_CONSTANT, mean-free) segment from a_nStart.
std::vector<Complex> SegmentDft(const Signal& a_v, int a_nStart, const std::vector<double>& a_vTaps,
                                int N, int a_eDetrend) {
  const int L = static_cast<int>(a_vTaps.size());
  Complex cMean = 0.0;
  if (a_eDetrend == DM_CONSTANT)
    for (int m = 0; m < L; ++m)
      cMean += Complex(a_v[a_nStart + m].re, a_v[a_nStart + m].im) / double(L);
  std::vector<Complex> vX(N);
  for (int k = 0; k < N; ++k)
    for (int m = 0; m < L; ++m)
      vX[k] += a_vTaps[m] * (Complex(a_v[a_nStart + m].re, a_v[a_nStart + m].im) - cMean) *
               std::polar(1.0, -2.0 * kPi * ((static_cast<long long>(k) * m) % N) / N);
  return vX;
}

double MedianBias(int n) {
  double d = 1.0;
  for (int k = 1; k <= (n - 1) / 2; ++k) d += 1.0 / (2 * k + 1) - 1.0 / (2 * k);
  return d;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Bin j of the range from the DFT-order values A; one side folds with
// a_Fold(A[j], A[N - j]).
template <typename T, typename Fold>
std::vector<T> Ordered(const std::vector<T>& A, int a_eRange, Fold a_Fold) {
  const int N = static_cast<int>(A.size());
  std::vector<T> v;
  if (a_eRange == SR_ONESIDED)
    for (int j = 0; j <= N / 2; ++j)
      v.push_back(j > 0 && 2 * j < N ? a_Fold(A[j], A[N - j]) : A[j]);
  else
    for (int j = 0; j < N; ++j)
      v.push_back(A[(j + (a_eRange == SR_TWOSIDED ? 0 : (N + 1) / 2)) % N]);
  return v;
}

SReference Reference(const Signal& x, const Signal& y, const SCase& c, int H) {
  const std::vector<double> vTaps = Taps(c);
  const int L = c.nLength, N = c.nFftLength;
  std::vector<std::vector<Complex>> vCross;
  std::vector<std::vector<double>> vX, vY;
  for (int s = 0; s * H + L <= static_cast<int>(x.size()); ++s) {
    const std::vector<Complex> X = SegmentDft(x, s * H, vTaps, N, c.eDetrend);
    const std::vector<Complex> Y = SegmentDft(y, s * H, vTaps, N, c.eDetrend);
    vCross.emplace_back(N);
    vX.emplace_back(N);
    vY.emplace_back(N);
    for (int k = 0; k < N; ++k) {
      vCross.back()[k] = std::conj(X[k]) * Y[k];
      vX.back()[k] = std::norm(X[k]);
      vY.back()[k] = std::norm(Y[k]);
    }
  }
  const int S = static_cast<int>(vX.size());
  double dTapSum = 0.0;
  for (double d : vTaps) dTapSum += d;
  const double W = c.eNormalization == SN_NOISE ? L : dTapSum * dTapSum;
  const bool bMedian = c.eAverage == AM_MEDIAN;
  std::vector<Complex> A(N);
  std::vector<double> AX(N), AY(N), V(N);
  for (int k = 0; k < N; ++k) {
    std::vector<double> re, im, px, py;
    for (int s = 0; s < S; ++s) {
      re.push_back(vCross[s][k].real());
      im.push_back(vCross[s][k].imag());
      px.push_back(vX[s][k]);
      py.push_back(vY[s][k]);
    }
    auto Combine = [&](const std::vector<double>& v) {
      if (bMedian) return Median(v) / MedianBias(S) / W;
      double d = 0.0;
      for (double e : v) d += e;
      return d / S / W;
    };
    A[k] = {Combine(re), Combine(im)};
    AX[k] = Combine(px);
    AY[k] = Combine(py);
    double dSquares = 0.0;
    for (double e : px) dSquares += e * e / (W * W);
    // s^2 = (sum S^2 - S mean^2) / (S - 1); half-width sqrt(2) erfinv(c) s / sqrt(S).
    const double dSpread = std::sqrt(std::max(dSquares - S * AX[k] * AX[k], 0.0) / (S - 1));
    V[k] = std::sqrt(2.0) * 1.1630871536766743 * dSpread / std::sqrt(double(S));  // erfinv(0.9)
  }
  auto Add = [](double a, double b) { return a + b; };
  return {Ordered(A, c.eRange, [](Complex a, Complex b) { return a + std::conj(b); }),
          Ordered(AX, c.eRange, Add), Ordered(AY, c.eRange, Add), Ordered(V, c.eRange, Add)};
}

template <typename T, typename R>
double ErrorOfPeak(const std::vector<T>& a_vResult, const std::vector<R>& a_vReference) {
  double dError = 0.0, dPeak = 0.0;
  for (size_t j = 0; j < a_vReference.size(); ++j) {
    dError = std::max(dError, std::abs(Complex(a_vResult[j]) - Complex(a_vReference[j])));
    dPeak = std::max(dPeak, std::abs(Complex(a_vReference[j])));
  }
  return dError / dPeak;
}

Complex AsComplex(const Ipp32fc& c) { return {c.re, c.im}; }

void Configure(CPWelch& a_Welch, const SCase& c, int a_nSegments) {
  a_Welch.Init(c.nLength, 0.5, c.nFftLength);
  a_Welch.SetAverageMode(c.eAverage, 0.0, 0);
  a_Welch.SetDetrend(c.eDetrend, {0.0, 0.0});
  a_Welch.SetRange(c.eRange);
  a_Welch.m_nNormalization = c.eNormalization;
  a_Welch.SetCross(true);
  if (c.eAverage == AM_MEDIAN) a_Welch.ReserveSegmentSpectra(a_nSegments);
  a_Welch.SetConfidence(c.eAverage == AM_LINEAR);
  a_Welch.SetWindow(WT_HANN, 0.0);
}

// Both streams in chunks of a_nChunk samples (at most the free space).
void StreamPair(CPWelch& a_Welch, const Signal& x, const Signal& y, int a_nChunk) {
  const int n = static_cast<int>(x.size());
  for (int nDone = 0; nDone < n;) {
    const int nCount = std::min({a_nChunk, a_Welch.GetFreeSpace(), n - nDone});
    a_Welch.ProcessPair(x.data() + nDone, y.data() + nDone, nCount);
    nDone += nCount;
  }
  a_Welch.Flush();
}

// Every range, both normalisations, mean and median, with and without
// detrending, odd and even N: Pxy and Pyy within the spectrum tolerance of
// the peak, the transfer function and coherence within 1e-4 of their own
// values where Pxx is not tiny, and (mean) the confidence half-widths.
TEST(PWelchCrossTest, CrossTransferCoherenceAndBoundsMatchDirectComputation) {
  const SCase aCases[] = {
      {24, 27, SR_CENTERED, SN_NOISE, AM_LINEAR, DM_NONE, false},
      {24, 32, SR_TWOSIDED, SN_PEAK, AM_LINEAR, DM_CONSTANT, false},
      {24, 32, SR_ONESIDED, SN_NOISE, AM_LINEAR, DM_NONE, true},
      {25, 25, SR_ONESIDED, SN_PEAK, AM_MEDIAN, DM_CONSTANT, true},
      {24, 30, SR_CENTERED, SN_NOISE, AM_MEDIAN, DM_NONE, false},
  };
  for (const SCase& c : aCases) {
    const Signal x = Noise(400, 3, c.bReal);
    Signal y = Noise(400, 4, c.bReal);
    for (size_t i = 1; i < y.size(); ++i)  // y correlated with x
      y[i] = {y[i].re * 0.5f + x[i].re - 0.7f * x[i - 1].im, y[i].im * 0.5f + x[i].im};
    const int H = CPWelch::SegmentShift(c.nLength, 0.5);
    const SReference ref = Reference(x, y, c, H);
    CPWelch welch;
    Configure(welch, c, 64);
    StreamPair(welch, x, y, 37);
    const int n = welch.GetResultLength();
    std::vector<Ipp32fc> vCross(n), vTransfer(n);
    std::vector<float> vX(n), vY(n), vCoherence(n), vLower(n), vUpper(n);
    welch.GetCrossResult(vCross.data());
    welch.GetResult(vX.data());
    welch.GetCrossPowerResult(vY.data());
    welch.GetTransferResult(vTransfer.data());
    welch.GetCoherenceResult(vCoherence.data());
    std::vector<Complex> vCrossC;
    for (const Ipp32fc& e : vCross) vCrossC.push_back(AsComplex(e));
    const double dTolerance = KwTest::SpectrumTolerance(c.nFftLength);
    EXPECT_LT(ErrorOfPeak(vCrossC, ref.vCross), dTolerance) << c.nFftLength << " " << c.eRange;
    EXPECT_LT(ErrorOfPeak(vX, ref.vX), dTolerance);
    EXPECT_LT(ErrorOfPeak(vY, ref.vY), dTolerance);
    const double dPeakX = *std::max_element(ref.vX.begin(), ref.vX.end());
    for (int j = 0; j < n; ++j) {
      if (ref.vX[j] < 1e-3 * dPeakX) continue;
      const Complex cH = ref.vCross[j] / ref.vX[j];
      EXPECT_LT(std::abs(AsComplex(vTransfer[j]) - cH), 1e-4 * std::abs(cH)) << j;
      const double dC = std::norm(ref.vCross[j]) / (ref.vX[j] * ref.vY[j]);
      EXPECT_NEAR(vCoherence[j], dC, 1e-4 * dC) << j;
    }
    if (c.eAverage != AM_LINEAR) continue;
    welch.GetConfidenceResult(0.9, vLower.data(), vUpper.data());
    std::vector<double> vLow, vHigh;
    for (int j = 0; j < n; ++j) {
      vLow.push_back(ref.vX[j] - ref.vHalfWidth[j]);
      vHigh.push_back(ref.vX[j] + ref.vHalfWidth[j]);
    }
    EXPECT_LT(ErrorOfPeak(vLower, vLow), dTolerance);
    EXPECT_LT(ErrorOfPeak(vUpper, vHigh), dTolerance);
  }
}

// y = x: the cross spectrum is x's power spectrum bit for bit with a zero
// imaginary part, and Pxx is the one-stream result bit for bit, under every
// range, mean and median and a detrend mode; the coherence is 1.
TEST(PWelchCrossTest, CrossOfASignalWithItselfIsItsPowerSpectrum) {
  const Signal x = Noise(700, 9, true);
  for (int eRange : {SR_CENTERED, SR_TWOSIDED, SR_ONESIDED})
    for (int eAverage : {AM_LINEAR, AM_MEDIAN})
      for (int eDetrend : {DM_NONE, DM_LINEAR}) {
        const SCase c = {40, 50, eRange, SN_NOISE, eAverage, eDetrend, true};
        CPWelch cross, single;
        Configure(cross, c, 64);
        StreamPair(cross, x, x, 1000);
        single.Init(40, 0.5, 50);
        single.SetAverageMode(eAverage, 0.0, 0);
        single.SetDetrend(eDetrend, {0.0, 0.0});
        single.SetRange(eRange);
        if (eAverage == AM_MEDIAN) single.ReserveSegmentSpectra(64);
        single.SetWindow(WT_HANN, 0.0);
        single.Process(x.data(), static_cast<int>(x.size()));
        single.Flush();
        const int n = single.GetResultLength();
        std::vector<float> vP(n), vX(n), vCoherence(n);
        std::vector<Ipp32fc> vCross(n);
        single.GetResult(vP.data());
        cross.GetResult(vX.data());
        cross.GetCrossResult(vCross.data());
        cross.GetCoherenceResult(vCoherence.data());
        for (int j = 0; j < n; ++j) {
          ASSERT_EQ(vX[j], vP[j]) << eRange << " " << eAverage << " " << j;
          ASSERT_EQ(vCross[j].re, vP[j]) << j;
          ASSERT_EQ(vCross[j].im, 0.0f) << j;
          ASSERT_NEAR(vCoherence[j], 1.0f, 1e-6f) << j;
        }
      }
}

// Chunks of any size, the lastsegment end and a Reset between two streams
// give the result of one call on the whole of both streams.
TEST(PWelchCrossTest, ChunkingLastSegmentAndResetKeepTheResult) {
  const Signal x = Noise(1003, 11, false), y = Noise(1003, 12, false);
  const SCase c = {64, 64, SR_CENTERED, SN_NOISE, AM_LINEAR, DM_CONSTANT, false};
  std::vector<Ipp32fc> vWhole(64), vChunked(64);
  CPWelch welch;
  Configure(welch, c, 0);
  welch.SetEndMode(EM_LAST_SEGMENT);
  StreamPair(welch, x, y, 1003);
  const int nSegments = welch.m_nNumAverages;
  welch.GetCrossResult(vWhole.data());
  for (int nChunk : {1, 7, 64, 65, 500}) {
    welch.Reset();
    StreamPair(welch, x, y, nChunk);
    EXPECT_EQ(welch.m_nNumAverages, nSegments);
    welch.GetCrossResult(vChunked.data());
    for (int j = 0; j < 64; ++j) {
      ASSERT_EQ(vChunked[j].re, vWhole[j].re) << nChunk;
      ASSERT_EQ(vChunked[j].im, vWhole[j].im) << nChunk;
    }
  }
  EXPECT_EQ(nSegments, (1003 - 64) / 32 + 2);
}

TEST(PWelchCrossTest, ModesWithoutCrossSpectraAndMissingSettingsThrowTheirTexts) {
  const Signal x = Noise(100, 1, false);
  CPWelch welch;
  welch.Init(32, 0.5, 32);
  welch.SetWindow(WT_HANN, 0.0);
  EXPECT_THAT([&] { welch.ProcessPair(x.data(), x.data(), 100); },
              ThrowsMessage<std::logic_error>(
                  StrEq("CPWelch::ProcessPair() No second stream: SetCross(true) first\n")));
  std::vector<float> vLower(32), vUpper(32);
  EXPECT_THAT([&] { welch.GetConfidenceResult(0.9, vLower.data(), vUpper.data()); },
              ThrowsMessage<std::logic_error>(
                  StrEq("CPWelch::GetConfidenceResult() No confidence sums: SetConfidence(true), "
                        "AM_LINEAR and ST_POWER output first\n")));
  welch.SetCross(true);
  welch.SetAverageMode(AM_MAX_HOLD, 0.0, 0);
  EXPECT_THAT([&] { welch.ProcessPair(x.data(), x.data(), 100); },
              ThrowsMessage<std::invalid_argument>(
                  StrEq("CPWelch::ProcessPair() Cross spectra need power spectra averaged by "
                        "AM_LINEAR or AM_MEDIAN\n")));
  welch.SetAverageMode(AM_LINEAR, 0.0, 0);
  welch.SetConfidence(true);
  welch.ProcessPair(x.data(), x.data(), 40);  // one segment
  EXPECT_THAT([&] { welch.GetConfidenceResult(0.9, vLower.data(), vUpper.data()); },
              ThrowsMessage<std::length_error>(StrEq(
                  "CPWelch::GetConfidenceResult() Confidence bounds need 2 segments or more\n")));
}

}  // namespace
