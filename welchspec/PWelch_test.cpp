#include "PWelch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestTolerances.h"

using namespace KwSigLib;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Every storage request of the primitive allocator is counted where it
// reaches the C library: the test links with --wrap on aligned_alloc. The
// primitive allocator itself is no place for the wrap, since link-time
// optimisation inlines it into its callers.
namespace {
int g_nAllocations = 0;
}  // namespace
extern "C" void* __real_aligned_alloc(size_t a_nAlignment, size_t a_nSize);
extern "C" void* __wrap_aligned_alloc(size_t a_nAlignment, size_t a_nSize) {
  ++g_nAllocations;
  return __real_aligned_alloc(a_nAlignment, a_nSize);
}

namespace {

constexpr double kPi = 3.14159265358979323846;
const char kOverlapError[] = "CPWelch::Init() Overlap out of range (0 <= Overlap < 1)\n";
const char kLengthError[] = "CPWelch::Init() Window length exceeds FFT length\n";

typedef std::vector<Ipp32fc> Signal;
typedef std::vector<std::complex<double>> Segment;

Signal Noise(int a_nLength, unsigned a_nSeed) {
  std::mt19937 gen(a_nSeed);
  std::normal_distribution<float> dist;
  Signal v(a_nLength);
  for (Ipp32fc& c : v) c = {dist(gen), dist(gen)};
  return v;
}

// a exp(2 pi i k n / N), n = 0 ... a_nLength - 1: a tone on bin k.
Signal BinTone(int a_nLength, double a_dAmplitude, int a_nBin, int a_nFftLength) {
  Signal v(a_nLength);
  for (int n = 0; n < a_nLength; ++n) {
    const double dPhase = 2.0 * kPi * ((a_nBin * n) % a_nFftLength) / a_nFftLength;
    v[n] = {static_cast<float>(a_dAmplitude * std::cos(dPhase)),
            static_cast<float>(a_dAmplitude * std::sin(dPhase))};
  }
  return v;
}

// The L samples of a_vSignal from a_nStart on; zeros before sample 0.
Segment SegmentAt(const Signal& a_vSignal, int a_nStart, int a_nLength) {
  Segment v(a_nLength);
  for (int m = 0; m < a_nLength; ++m) {
    const int i = a_nStart + m;
    if (i >= 0) v[m] = {a_vSignal[i].re, a_vSignal[i].im};
  }
  return v;
}

// Segments s * H, s = 0 ... floor((n - L) / H).
std::vector<Segment> RegularSegments(const Signal& a_vSignal, int a_nLength, int a_nShift) {
  std::vector<Segment> v;
  for (int s = 0; s * a_nShift + a_nLength <= static_cast<int>(a_vSignal.size()); ++s)
    v.push_back(SegmentAt(a_vSignal, s * a_nShift, a_nLength));
  return v;
}

struct SSettings {
  int eAverageMode = AM_LINEAR;
  double dFactor = 0.0;
  int nLinearAverages = 0;
  int eSpectrumType = ST_POWER;
  int eOutputType = ST_POWER;
  int eNormalization = SN_NOISE;
};

// The taps a CWindow generates for L taps of the given type, normalised as
// the estimator's normalisation asks.
std::vector<double> WindowTaps(int a_eType, double a_dParameter, int a_nLength,
                               int a_eNormalization) {
  CWindow window;
  window.m_eWindowType = a_eType;
  window.m_dParameter = a_dParameter;
  window.m_nNumTaps = a_nLength;
  window.m_eNormalizationMethod = a_eNormalization == SN_NOISE ? NM_RMS : NM_NONE;
  window.SetTaps();
  return std::vector<double>(window.m_vTaps.m_pData, window.m_vTaps.m_pData + a_nLength);
}

// Direct Welch estimate in double precision: each windowed segment's DFT of
// length N (zero padded), its power or magnitude, the combination by mode,
// the window scale, the output conversion and the centring.
std::vector<double> ReferenceWelch(const std::vector<Segment>& a_vSegments,
                                   const std::vector<double>& a_vTaps, int a_nFftLength,
                                   const SSettings& a_Settings) {
  const int L = static_cast<int>(a_vTaps.size()), N = a_nFftLength;
  const bool bPower = a_Settings.eSpectrumType == ST_POWER;
  std::vector<std::vector<double>> vSpectra;
  for (const Segment& vSegment : a_vSegments) {
    std::vector<double> vSpectrum(N);
    for (int k = 0; k < N; ++k) {
      std::complex<double> x = 0.0;
      for (int m = 0; m < L; ++m)
        x += a_vTaps[m] * vSegment[m] * std::polar(1.0, -2.0 * kPi * ((k * m) % N) / N);
      vSpectrum[k] = bPower ? std::norm(x) : std::abs(x);
    }
    vSpectra.push_back(vSpectrum);
  }
  const int C = static_cast<int>(vSpectra.size());
  const double f = a_Settings.dFactor;
  const int K = std::max(a_Settings.nLinearAverages, 1);
  std::vector<double> A(N);
  for (int k = 0; k < N; ++k) {
    auto Mean = [&](int nCount) {
      double d = 0.0;
      for (int s = 0; s < nCount; ++s) d += vSpectra[s][k];
      return d / nCount;
    };
    switch (a_Settings.eAverageMode) {
      case AM_LINEAR:
        A[k] = Mean(C);
        break;
      case AM_EXPONENTIAL:
      case AM_LINEAR_THEN_EXPONENTIAL: {
        const int nLinear = a_Settings.eAverageMode == AM_EXPONENTIAL ? 1 : std::min(K, C);
        A[k] = Mean(nLinear);
        for (int s = nLinear; s < C; ++s) A[k] = f * A[k] + (1.0 - f) * vSpectra[s][k];
        break;
      }
      case AM_MAX_HOLD:
      case AM_MIN_HOLD:
        A[k] = vSpectra[0][k];
        for (int s = 1; s < C; ++s)
          A[k] = a_Settings.eAverageMode == AM_MAX_HOLD ? std::max(A[k], vSpectra[s][k])
                                                        : std::min(A[k], vSpectra[s][k]);
        break;
    }
  }
  double dTapSum = 0.0;
  for (double d : a_vTaps) dTapSum += d;
  const double dScale = a_Settings.eNormalization == SN_NOISE
                            ? (bPower ? L : std::sqrt(L))
                            : (bPower ? dTapSum * dTapSum : dTapSum);
  std::vector<double> vResult(N);
  for (int j = 0; j < N; ++j) {
    double d = A[(j + (N + 1) / 2) % N] / dScale;
    if (a_Settings.eOutputType != a_Settings.eSpectrumType) d = bPower ? std::sqrt(d) : d * d;
    vResult[j] = d;
  }
  return vResult;
}

// Largest deviation, relative to the largest reference value.
double RelativeError(const std::vector<float>& a_vResult, const std::vector<double>& a_vReference) {
  double dError = 0.0, dPeak = 0.0;
  for (size_t j = 0; j < a_vReference.size(); ++j) {
    dError = std::max(dError, std::fabs(a_vResult[j] - a_vReference[j]));
    dPeak = std::max(dPeak, std::fabs(a_vReference[j]));
  }
  return dError / dPeak;
}

// An estimator after Init, the settings and SetWindow.
void Configure(CPWelch& a_Welch, int a_nLength, double a_dOverlap, int a_nFftLength,
               int a_eWindowType, const SSettings& a_Settings = SSettings(),
               int a_eEndMode = EM_DISCARD) {
  a_Welch.Init(a_nLength, a_dOverlap, a_nFftLength);
  a_Welch.SetAverageMode(a_Settings.eAverageMode, a_Settings.dFactor, a_Settings.nLinearAverages);
  a_Welch.SetEndMode(a_eEndMode);
  a_Welch.m_nSpectrumType = a_Settings.eSpectrumType;
  a_Welch.m_nOutputType = a_Settings.eOutputType;
  a_Welch.m_nNormalization = a_Settings.eNormalization;
  a_Welch.SetWindow(a_eWindowType, 0.0);
}

// Streams the whole signal in chunks of the free space, then flushes.
void StreamAll(CPWelch& a_Welch, const Signal& a_vSignal) {
  const int n = static_cast<int>(a_vSignal.size());
  for (int nDone = 0; nDone < n;) {
    const int nChunk = std::min(a_Welch.GetFreeSpace(), n - nDone);
    a_Welch.Process(a_vSignal.data() + nDone, nChunk);
    nDone += nChunk;
  }
  a_Welch.Flush();
}

// The segments of the real parts of a_vSignal as Process cuts them, each
// given to ProcessRealSegment where it lies, and the end mode's last one.
void StreamRealSegments(CPWelch& a_Welch, const Signal& a_vSignal) {
  std::vector<float> vReal(a_vSignal.size());
  for (size_t n = 0; n < a_vSignal.size(); ++n) vReal[n] = a_vSignal[n].re;
  const int n = static_cast<int>(vReal.size()), L = a_Welch.m_nWindowLength;
  const int H = a_Welch.m_nShift;
  for (int nStart = 0; nStart + L <= n; nStart += H) a_Welch.ProcessRealSegment(&vReal[nStart]);
  if (a_Welch.m_nEndMode == EM_LAST_SEGMENT && n >= L && (n - L) % H != 0)
    a_Welch.ProcessRealSegment(&vReal[n - L]);
}

std::vector<float> Result(CPWelch& a_Welch) {
  std::vector<float> v(a_Welch.m_nFftLength);
  a_Welch.GetResult(v.data());
  return v;
}

TEST(PWelchSegmentShiftTest, DecimalOverlapsGiveTheIntendedShift) {
  EXPECT_EQ(CPWelch::SegmentShift(10, 0.7), 3);
  EXPECT_EQ(CPWelch::SegmentShift(5, 0.5), 3);
  EXPECT_EQ(CPWelch::SegmentShift(10, 0.0), 10);
  EXPECT_EQ(CPWelch::SegmentShift(10, 0.999), 1);
  EXPECT_EQ(CPWelch::SegmentShift(1, std::nextafter(1.0, 0.0)), 1);
}

// overlap = p / 100 as a decimal text becomes the double nearest p / 100; the
// intended shift is ceil((100 - p) L / 100) in integers.
TEST(PWelchSegmentShiftTest, SweepMatchesRationalArithmetic) {
  int nMismatches = 0;
  for (int L = 1; L <= 4096; ++L) {
    for (int p = 0; p <= 99; ++p) {
      char szOverlap[16];
      std::snprintf(szOverlap, sizeof szOverlap, "0.%02d", p);
      const int nIntended = ((100 - p) * L + 99) / 100;
      if (CPWelch::SegmentShift(L, std::strtod(szOverlap, nullptr)) != nIntended) {
        ++nMismatches;
        ADD_FAILURE() << "L = " << L << ", overlap " << szOverlap;
      }
      if (nMismatches > 10) return;
    }
  }
}

TEST(PWelchInitTest, InitConfiguresShiftPastSizeAndBuffers) {
  struct SCase {
    int L;
    double dOverlap;
    int N, nShift;
  };
  for (const SCase& c : {SCase{10, 0.0, 16, 10}, SCase{5, 0.5, 5, 3}, SCase{10, 0.999, 12, 1},
                         SCase{10, 0.7, 10, 3}, SCase{20000, 0.5, 20000, 10000}}) {
    CPWelch welch;
    welch.SetAverageMode(AM_MAX_HOLD, 0.5, 3);
    welch.m_nOutputType = ST_MAGNITUDE;
    welch.Init(c.L, c.dOverlap, c.N);
    EXPECT_EQ(welch.m_nWindowLength, c.L);
    EXPECT_EQ(welch.m_nFftLength, c.N);
    EXPECT_EQ(welch.m_nShift, c.nShift);
    EXPECT_EQ(welch.GetFreeSpace(), 10000 - (c.nShift - 1));  // PastSize H - 1
    EXPECT_EQ(welch.m_nAverageMode, AM_LINEAR);
    EXPECT_EQ(welch.m_dAverageFactor, 0.0);
    EXPECT_EQ(welch.m_nNumLinearAverages, 0);
    EXPECT_EQ(welch.m_nSpectrumType, ST_POWER);
    EXPECT_EQ(welch.m_nOutputType, ST_POWER);
    EXPECT_EQ(welch.m_nNormalization, SN_NOISE);
    EXPECT_EQ(welch.m_nNumAverages, 0);
    EXPECT_EQ(welch.m_vSegment.GetLength(), c.L);
    for (const CVectorIpp<Ipp32fc>* pVector : {&welch.m_vDftInput, &welch.m_vDftOutput})
      EXPECT_EQ(pVector->GetLength(), c.N);
    EXPECT_EQ(welch.m_vSpectrum.GetLength(), c.N);
    EXPECT_EQ(welch.m_vSegmentSpectrum.GetLength(), c.N);
    EXPECT_TRUE(std::all_of(welch.m_vSpectrum.m_pData, welch.m_vSpectrum.m_pData + c.N,
                            [](float d) { return d == 0.0f; }));
  }
}

TEST(PWelchInitTest, InvalidConfigurationsThrowTheirTexts) {
  const char kNegativePast[] = "CRingBuffer::SetPastSize() PastSize must be >=0\n";
  const char kPastTooLarge[] =
      "CRingBuffer::SetPastSize() PastSize can't be greater than RingBufferSize-1\n";
  struct SCase {
    int L;
    double dOverlap;
    int N;
    bool bRingError;  // std::length_error from the ring, else std::out_of_range
    const char* szText;
  };
  const double dNaN = std::numeric_limits<double>::quiet_NaN();
  const double dInf = std::numeric_limits<double>::infinity();
  for (const SCase& c : {
           SCase{8, -0.1, 8, false, kOverlapError},
           SCase{8, 1.0, 8, false, kOverlapError},
           SCase{8, dNaN, 8, false, kOverlapError},
           SCase{8, -dNaN, 8, false, kOverlapError},
           SCase{8, dInf, 8, false, kOverlapError},
           SCase{8, -dInf, 8, false, kOverlapError},
           SCase{9, 1.0, 8, false, kOverlapError},  // overlap tested first
           SCase{9, 0.5, 8, false, kLengthError},
           SCase{0, 0.5, 0, true, kNegativePast},
           SCase{-3, 0.5, 8, true, kNegativePast},
           SCase{INT_MIN, 0.0, 0, true, kNegativePast},  // H = INT_MIN: H - 1 would overflow
           SCase{20002, 0.5, 20002, true, kPastTooLarge},
       }) {
    CPWelch welch;
    auto fInit = [&] { welch.Init(c.L, c.dOverlap, c.N); };
    if (c.bRingError)
      EXPECT_THAT(fInit, ThrowsMessage<std::length_error>(StrEq(c.szText))) << c.L;
    else
      EXPECT_THAT(fInit, ThrowsMessage<std::out_of_range>(StrEq(c.szText))) << c.dOverlap;
  }
}

TEST(PWelchInitTest, RingSizeAndFeedLimits) {
  CPWelch welch;
  Configure(welch, 8, 0.0, 8, WT_RECTANGULAR);  // PastSize 7
  EXPECT_THAT(
      [&] { welch.SetRingBufferSize(7); },
      ThrowsMessage<std::length_error>(StrEq(
          "CRingBuffer::SetRingBufferSize() PastSize can't be greater than RingBufferSize-1\n")));
  EXPECT_EQ(welch.m_nRingBufferSize, 10000);  // a rejected size is not kept
  welch.SetRingBufferSize(8);
  EXPECT_EQ(welch.m_nRingBufferSize, 8);
  EXPECT_EQ(welch.GetFreeSpace(), 1);
  const Signal x = Noise(2, 1);
  EXPECT_THAT(
      [&] { welch.Process(x.data(), 2); },
      ThrowsMessage<std::length_error>(StrEq("CRingBuffer::Feed() Input Vector too long\n")));
  welch.Init(8, 0.0, 8);  // the accepted size is what Init applies
  EXPECT_EQ(welch.GetFreeSpace(), 1);
}

// floor((n - L) / H) + 1 segments for n >= L, none below.
TEST(PWelchSegmentLoopTest, SegmentCountFollowsLengthShiftAndStream) {
  struct SCase {
    int L;
    double dOverlap;
    int H, n;
  };
  for (const SCase& c : {SCase{4, 0.5, 2, 3}, SCase{4, 0.5, 2, 4}, SCase{4, 0.5, 2, 5},
                         SCase{4, 0.5, 2, 6}, SCase{5, 0.5, 3, 100}, SCase{10, 0.0, 10, 95},
                         SCase{10, 0.999, 1, 50}, SCase{16, 0.75, 4, 1000}}) {
    CPWelch welch;
    Configure(welch, c.L, c.dOverlap, c.L, WT_HANN);
    StreamAll(welch, Noise(c.n, 2));
    ASSERT_EQ(welch.m_nShift, c.H);
    EXPECT_EQ(welch.m_nNumAverages, c.n < c.L ? 0 : (c.n - c.L) / c.H + 1) << c.L << " " << c.n;
  }
}

// One call, calls of one sample, chunks of the free space of a small ring and
// random chunks: the same segments, the same count, the same spectrum.
TEST(PWelchSegmentLoopTest, ChunkingDoesNotMoveSegments) {
  const Signal x = Noise(500, 3);
  const int L = 12, N = 16;
  SSettings settings;
  settings.eAverageMode = AM_EXPONENTIAL;  // sensitive to the order of the segments
  settings.dFactor = 0.5;
  auto Run = [&](int a_nRingSize, auto a_fChunk) {
    CPWelch welch;
    Configure(welch, L, 0.75, N, WT_HANN, settings);
    welch.SetRingBufferSize(a_nRingSize);
    for (int nDone = 0; nDone < static_cast<int>(x.size());) {
      const int nChunk = std::min(a_fChunk(welch), static_cast<int>(x.size()) - nDone);
      welch.Process(x.data() + nDone, nChunk);
      nDone += nChunk;
    }
    welch.Flush();
    EXPECT_EQ(welch.m_nNumAverages, (500 - L) / 3 + 1);
    return Result(welch);
  };
  std::mt19937 gen(4);
  const std::vector<float> vWhole = Run(1000, [](CPWelch&) { return 500; });
  EXPECT_EQ(Run(1000, [](CPWelch&) { return 1; }), vWhole);
  EXPECT_EQ(Run(L + 3, [](CPWelch& w) { return w.GetFreeSpace(); }), vWhole);
  EXPECT_EQ(
      Run(20,
          [&](CPWelch& w) { return std::uniform_int_distribution<int>(0, w.GetFreeSpace())(gen); }),
      vWhole);
  EXPECT_LT(
      RelativeError(vWhole, ReferenceWelch(RegularSegments(x, L, 3),
                                           WindowTaps(WT_HANN, 0.0, L, SN_NOISE), N, settings)),
      KwTest::SpectrumTolerance(N));
}

TEST(PWelchSegmentLoopTest, ProcessObtainsNoMemoryAndZeroCountChangesNothing) {
  const Signal x = Noise(3000, 5);
  CPWelch welch;
  Configure(welch, 64, 0.5, 100, WT_BLACKMAN_HARRIS);
  welch.Process(x.data(), 0);
  EXPECT_EQ(welch.GetFreeSpace(), 10000 - 31);
  EXPECT_EQ(welch.m_nNumAverages, 0);
  const int nBefore = g_nAllocations;
  for (int nDone = 0; nDone < 3000; nDone += 300) welch.Process(x.data() + nDone, 300);
  EXPECT_EQ(g_nAllocations, nBefore);
  EXPECT_EQ(welch.m_nNumAverages, (3000 - 64) / 32 + 1);
  // The count does see the library's requests: one larger than the blocks
  // the layer keeps for reuse always reaches the C library.
  const CVectorIpp<float> vProbe(1 << 16);
  EXPECT_EQ(g_nAllocations, nBefore + 1);
}

// The plug-in's case, linear averaging of power spectra, takes a fused path:
// segments windowed straight from the caller's block (or from the ring and
// then the block), power and compensated sum in one pass. It must give
// exactly what the separate steps give: linear-then-exponential averaging
// before its K-th spectrum sums the same spectra through PowerSpectr and the
// separate accumulation, here fed sample by sample so that every segment is
// read from the ring, across its wrap.
TEST(PWelchSegmentLoopTest, FusedLinearPowerPathMatchesSeparateSteps) {
  const Signal x = Noise(6000, 11);
  const int L = 100, N = 128;
  auto Run = [&](int a_eMode, int a_nMaxChunk) {
    SSettings settings;
    settings.eAverageMode = a_eMode;
    settings.nLinearAverages = 1 << 30;
    CPWelch welch;
    Configure(welch, L, 0.4, N, WT_HANN, settings);
    welch.SetRingBufferSize(257);
    std::mt19937 gen(12);
    for (int nDone = 0; nDone < static_cast<int>(x.size());) {
      const int nMost = std::min({welch.GetFreeSpace(), a_nMaxChunk, 6000 - nDone});
      const int nChunk = std::uniform_int_distribution<int>(1, nMost)(gen);
      welch.Process(x.data() + nDone, nChunk);
      nDone += nChunk;
    }
    welch.Flush();
    EXPECT_EQ(welch.m_nNumAverages, (6000 - L) / 60 + 1);
    return Result(welch);
  };
  const std::vector<float> vSeparate = Run(AM_LINEAR_THEN_EXPONENTIAL, 1);
  EXPECT_EQ(Run(AM_LINEAR, 1), vSeparate);
  EXPECT_EQ(Run(AM_LINEAR, 1 << 30), vSeparate);
  EXPECT_EQ(Run(AM_LINEAR, 150), vSeparate);
}

// Every averaging mode, spectrum and output type and normalisation against the
// direct double-precision estimate; N > L pads the segments with zeros.
TEST(PWelchAveragingTest, ModesMatchDirectComputation) {
  struct SCase {
    const char* szName;
    SSettings settings;
    int N;
  };
  auto Make = [](int eMode, double dFactor, int nLinear, int eSpectrum, int eOutput, int eNorm) {
    SSettings s;
    s.eAverageMode = eMode;
    s.dFactor = dFactor;
    s.nLinearAverages = nLinear;
    s.eSpectrumType = eSpectrum;
    s.eOutputType = eOutput;
    s.eNormalization = eNorm;
    return s;
  };
  const std::vector<SCase> vCases = {
      {"linear", Make(AM_LINEAR, 0.0, 0, ST_POWER, ST_POWER, SN_NOISE), 40},
      {"linear odd N", Make(AM_LINEAR, 0.0, 0, ST_POWER, ST_POWER, SN_NOISE), 41},
      {"exponential", Make(AM_EXPONENTIAL, 0.3, 0, ST_POWER, ST_POWER, SN_NOISE), 40},
      {"linear then exponential",
       Make(AM_LINEAR_THEN_EXPONENTIAL, 0.6, 5, ST_POWER, ST_POWER, SN_NOISE), 40},
      {"linear then exponential, K = 1",
       Make(AM_LINEAR_THEN_EXPONENTIAL, 0.6, 1, ST_POWER, ST_POWER, SN_NOISE), 40},
      {"linear then exponential, K = 0",
       Make(AM_LINEAR_THEN_EXPONENTIAL, 0.6, 0, ST_POWER, ST_POWER, SN_NOISE), 40},
      {"linear then exponential, K > C",
       Make(AM_LINEAR_THEN_EXPONENTIAL, 0.6, 100, ST_POWER, ST_POWER, SN_NOISE), 40},
      {"max hold", Make(AM_MAX_HOLD, 0.0, 0, ST_POWER, ST_POWER, SN_NOISE), 40},
      {"min hold", Make(AM_MIN_HOLD, 0.0, 0, ST_POWER, ST_POWER, SN_NOISE), 40},
      {"magnitude", Make(AM_LINEAR, 0.0, 0, ST_MAGNITUDE, ST_MAGNITUDE, SN_NOISE), 40},
      {"power as magnitude", Make(AM_LINEAR, 0.0, 0, ST_POWER, ST_MAGNITUDE, SN_NOISE), 40},
      {"magnitude as power", Make(AM_EXPONENTIAL, 0.2, 0, ST_MAGNITUDE, ST_POWER, SN_NOISE), 40},
      {"peak, power", Make(AM_LINEAR, 0.0, 0, ST_POWER, ST_POWER, SN_PEAK), 40},
      {"peak, magnitude", Make(AM_MAX_HOLD, 0.0, 0, ST_MAGNITUDE, ST_MAGNITUDE, SN_PEAK), 40},
      {"peak, linear then exponential",
       Make(AM_LINEAR_THEN_EXPONENTIAL, 0.9, 3, ST_POWER, ST_MAGNITUDE, SN_PEAK), 16},
  };
  const int L = 16, H = 8, n = 203;  // 24 segments
  const Signal x = Noise(n, 6);
  for (const SCase& c : vCases) {
    CPWelch welch;
    Configure(welch, L, 0.5, c.N, WT_HANN, c.settings);
    StreamAll(welch, x);
    ASSERT_EQ(welch.m_nNumAverages, 24) << c.szName;
    const std::vector<double> vTaps = WindowTaps(WT_HANN, 0.0, L, c.settings.eNormalization);
    const std::vector<double> vReference =
        ReferenceWelch(RegularSegments(x, L, H), vTaps, c.N, c.settings);
    EXPECT_LT(RelativeError(Result(welch), vReference), KwTest::SpectrumTolerance(c.N)) << c.szName;
  }
}

// For AM_LINEAR_THEN_EXPONENTIAL the result is the running mean until the
// K-th spectrum, then the exponential average continuing from that mean.
TEST(PWelchAveragingTest, LinearThenExponentialAtEveryCount) {
  const int L = 8, N = 8, K = 3;
  SSettings settings;
  settings.eAverageMode = AM_LINEAR_THEN_EXPONENTIAL;
  settings.dFactor = 0.7;
  settings.nLinearAverages = K;
  const Signal x = Noise(L * 7, 7);
  const std::vector<Segment> vAll = RegularSegments(x, L, L);
  CPWelch welch;
  Configure(welch, L, 0.0, N, WT_HAMMING, settings);
  for (int nCount = 1; nCount <= 7; ++nCount) {
    welch.Process(x.data() + (nCount - 1) * L, L);
    const std::vector<Segment> vSoFar(vAll.begin(), vAll.begin() + nCount);
    EXPECT_LT(RelativeError(
                  Result(welch),
                  ReferenceWelch(vSoFar, WindowTaps(WT_HAMMING, 0.0, L, SN_NOISE), N, settings)),
              KwTest::SpectrumTolerance(N))
        << nCount;
  }
}

TEST(PWelchAveragingTest, UnknownModeCombinesNothing) {
  SSettings settings;
  settings.eAverageMode = 5;
  CPWelch welch;
  Configure(welch, 8, 0.5, 8, WT_HANN, settings);
  StreamAll(welch, Noise(100, 8));
  EXPECT_EQ(welch.m_nNumAverages, 0);
  EXPECT_THAT(Result(welch), ::testing::Each(0.0f));
  EXPECT_TRUE(std::all_of(welch.m_vSpectrum.m_pData, welch.m_vSpectrum.m_pData + 8,
                          [](float d) { return d == 0.0f; }));
}

// L = 4, H = 2 (and H = L): which segments EM_LAST_SEGMENT adds at the end.
TEST(PWelchEndModeTest, LastSegmentEndsAtTheNewestSample) {
  struct SCase {
    double dOverlap;
    int n;
    std::vector<int> vStarts;
  };
  for (const SCase& c : {SCase{0.5, 5, {0, 1}}, SCase{0.5, 6, {0, 2}}, SCase{0.5, 4, {0}},
                         SCase{0.5, 7, {0, 2, 3}}, SCase{0.5, 3, {-1}}, SCase{0.0, 4, {0}},
                         SCase{0.0, 5, {0, 1}}, SCase{0.0, 11, {0, 4, 7}}}) {
    const Signal x = Noise(c.n, 9);
    CPWelch welch;
    Configure(welch, 4, c.dOverlap, 4, WT_RECTANGULAR, SSettings(), EM_LAST_SEGMENT);
    StreamAll(welch, x);
    std::vector<Segment> vSegments;
    for (int nStart : c.vStarts) vSegments.push_back(SegmentAt(x, nStart, 4));
    EXPECT_EQ(welch.m_nNumAverages, static_cast<int>(c.vStarts.size())) << c.n;
    EXPECT_LT(RelativeError(Result(welch),
                            ReferenceWelch(vSegments, WindowTaps(WT_RECTANGULAR, 0.0, 4, SN_NOISE),
                                           4, SSettings())),
              KwTest::SpectrumTolerance(4))
        << c.n;
    EXPECT_EQ(welch.GetFreeSpace(), 10000 - (welch.m_nShift - 1));  // ring emptied
  }
}

// ProcessLast is Process then Flush, bit for bit and with the ring left as
// Flush leaves it (so that the next stream agrees too), under both end modes
// and for last chunks that complete no segment, one or several, from a ring
// that wraps.
TEST(PWelchEndModeTest, ProcessLastEqualsProcessThenFlush) {
  const Signal x = Noise(61, 13), y = Noise(23, 14);
  for (int eEndMode : {EM_DISCARD, EM_LAST_SEGMENT}) {
    // Chunks (at most the free space) and rings.
    for (const auto& [nChunk, nRing] : {std::pair{3, 21}, {7, 21}, {18, 21}, {61, 70}}) {
      CPWelch plain, last;
      for (CPWelch* pWelch : {&plain, &last}) {
        Configure(*pWelch, 8, 0.5, 8, WT_HANN, SSettings(), eEndMode);
        pWelch->SetRingBufferSize(nRing);
      }
      for (int nDone = 0, nCount = 0; nDone < 61; nDone += nCount) {
        nCount = std::min({nChunk, 61 - nDone, plain.GetFreeSpace()});
        plain.Process(x.data() + nDone, nCount);
        if (nDone + nCount < 61)
          last.Process(x.data() + nDone, nCount);
        else
          last.ProcessLast(x.data() + nDone, nCount);
      }
      plain.Flush();
      EXPECT_EQ(last.m_nNumAverages, plain.m_nNumAverages) << eEndMode << " " << nChunk;
      EXPECT_EQ(Result(last), Result(plain)) << eEndMode << " " << nChunk;
      EXPECT_EQ(last.GetFreeSpace(), plain.GetFreeSpace()) << eEndMode << " " << nChunk;
      StreamAll(plain, y);
      StreamAll(last, y);
      EXPECT_EQ(Result(last), Result(plain)) << eEndMode << " " << nChunk;
    }
  }
}

TEST(PWelchEndModeTest, LastSegmentOfTooShortStreamThrows) {
  CPWelch welch;
  Configure(welch, 4, 0.5, 4, WT_RECTANGULAR, SSettings(), EM_LAST_SEGMENT);
  const Signal x = Noise(1, 10);
  welch.Process(x.data(), 1);
  EXPECT_THAT([&] { welch.Flush(); }, ThrowsMessage<std::length_error>(
                                          StrEq("CRingBuffer::Read() Reading too far in past\n")));
}

// After EM_DISCARD the next stream starts a new segmentation whose spectra
// join the earlier ones; an unknown end mode leaves the ring as it is.
TEST(PWelchEndModeTest, DiscardStartsNewSegmentationAndUnknownModeKeepsRing) {
  const Signal a = Noise(7, 11), b = Noise(6, 12);
  CPWelch welch;
  Configure(welch, 4, 0.5, 4, WT_HANN);
  StreamAll(welch, a);
  EXPECT_EQ(welch.GetFreeSpace(), 10000 - 1);
  StreamAll(welch, b);
  std::vector<Segment> vSegments = RegularSegments(a, 4, 2);
  for (const Segment& v : RegularSegments(b, 4, 2)) vSegments.push_back(v);
  EXPECT_EQ(welch.m_nNumAverages, 4);
  EXPECT_LT(
      RelativeError(Result(welch), ReferenceWelch(vSegments, WindowTaps(WT_HANN, 0.0, 4, SN_NOISE),
                                                  4, SSettings())),
      KwTest::SpectrumTolerance(4));

  welch.SetEndMode(7);
  welch.Process(a.data(), 5);
  const int nFree = welch.GetFreeSpace();
  welch.Flush();
  EXPECT_EQ(welch.GetFreeSpace(), nFree);
}

// Four ones, rectangular window, N = L = 4: A = (16, 0, 0, 0) and the result
// (0, 0, 4, 0); the constant lands on zero frequency, index floor(N/2).
TEST(PWelchResultTest, ConstantSignalLandsOnZeroFrequency) {
  CPWelch welch;
  Configure(welch, 4, 0.0, 4, WT_RECTANGULAR);
  const Signal x(4, Ipp32fc{1.0f, 0.0f});
  StreamAll(welch, x);
  const float fBound = static_cast<float>(4.0 * KwTest::SpectrumTolerance(4));
  EXPECT_THAT(Result(welch), ::testing::Pointwise(::testing::FloatNear(fBound),
                                                  std::vector<float>{0.0f, 0.0f, 4.0f, 0.0f}));
}

// The mean over millions of segments stays exact to single precision: a
// plain float sum of the same segment spectrum drifts by hundreds of ulps and
// stops growing once it is 2^24 times the addend.
TEST(PWelchResultTest, LinearMeanOfManySegmentsStaysExact) {
  CPWelch welch;
  Configure(welch, 4, 0.0, 4, WT_RECTANGULAR);
  const int nSegments = 1 << 22;
  const Signal x(4 * nSegments, Ipp32fc{0.1f, 0.0f});
  StreamAll(welch, x);
  const double dSegmentPower = 4.0 * 0.1f * 0.1f;  // |X[0]|^2 / L for the float samples
  const std::vector<float> vResult = Result(welch);
  EXPECT_NEAR(vResult[2], dSegmentPower, 2.0 * FLT_EPSILON * dSegmentPower);
}

// A tone on bin k lands on index (k + floor(N/2)) mod N: zero frequency at
// floor(N/2), negative frequencies first, for odd and even N.
TEST(PWelchResultTest, CentringOrdersBinsByFrequency) {
  for (int N : {4, 5, 8, 9}) {
    for (int k = 0; k < N; ++k) {
      CPWelch welch;
      Configure(welch, N, 0.0, N, WT_RECTANGULAR);
      StreamAll(welch, BinTone(N, 1.0, k, N));
      const std::vector<float> v = Result(welch);
      const int nPeak = static_cast<int>(std::max_element(v.begin(), v.end()) - v.begin());
      EXPECT_EQ(nPeak, (k + N / 2) % N) << "N = " << N << ", bin " << k;
      EXPECT_NEAR(v[nPeak], N, N * KwTest::SpectrumTolerance(N));
    }
  }
}

// SN_PEAK: a tone of amplitude a on a bin centre gives a^2 (power) or a
// (magnitude) in its bin, with zero padding (N > L) and a tapering window.
TEST(PWelchResultTest, PeakNormalisationGivesToneAmplitude) {
  const int L = 48, N = 64;
  const double a = 0.75;
  for (int k : {5, -7, 0}) {
    for (int eOutput : {ST_POWER, ST_MAGNITUDE}) {
      SSettings settings;
      settings.eNormalization = SN_PEAK;
      settings.eOutputType = eOutput;
      CPWelch welch;
      Configure(welch, L, 0.5, N, WT_HANN, settings);
      EXPECT_EQ(welch.m_Window.m_eNormalizationMethod, NM_NONE);
      StreamAll(welch, BinTone(200, a, (k + N) % N, N));
      const double dExpected = eOutput == ST_POWER ? a * a : a;
      EXPECT_NEAR(Result(welch)[N / 2 + k], dExpected, dExpected * KwTest::SpectrumTolerance(N))
          << "bin " << k;
    }
  }
}

// White noise of power s^2 per sample gives about s^2 in every bin with
// SN_NOISE, whatever the window.
TEST(PWelchResultTest, NoiseNormalisationGivesNoisePower) {
  const int L = 32, N = 32;
  const Signal x = Noise(200000, 13);  // complex, power 2 per sample
  for (int eWindow : {WT_RECTANGULAR, WT_HANN, WT_BLACKMAN_HARRIS}) {
    CPWelch welch;
    Configure(welch, L, 0.0, N, eWindow);
    EXPECT_EQ(welch.m_Window.m_eNormalizationMethod, NM_RMS);
    welch.SetRingBufferSize(1000);
    StreamAll(welch, x);
    double dMean = 0.0;
    for (float d : Result(welch)) dMean += d / N;
    EXPECT_NEAR(dMean, 2.0, 0.05) << eWindow;  // 6250 segments: a standard error below 0.01
  }
}

TEST(PWelchResultTest, GetResultRepeatsResetClearsAndStreamingGoesOn) {
  const Signal x = Noise(100, 14);
  CPWelch welch;
  Configure(welch, 10, 0.5, 12, WT_HAMMING);
  EXPECT_THAT(Result(welch), ::testing::Each(0.0f));  // nothing combined yet
  StreamAll(welch, x);
  const std::vector<float> vFirst = Result(welch);
  EXPECT_EQ(Result(welch), vFirst);
  welch.Reset();
  EXPECT_EQ(welch.m_nNumAverages, 0);
  EXPECT_THAT(Result(welch), ::testing::Each(0.0f));
  StreamAll(welch, x);  // the window survived the reset
  EXPECT_EQ(Result(welch), vFirst);
}

}  // namespace

// ---- Detrending, median, kept segments and ranges

// The segment minus what the detrend mode removes, in double precision: its
// mean, its least-squares line (fitted here by the normal equations of
// a + b m, independently of the estimator's centred form), or a_cOffset.
Segment Detrended(const Segment& a_vSegment, int a_eMode, std::complex<double> a_cOffset) {
  const int L = static_cast<int>(a_vSegment.size());
  Segment v = a_vSegment;
  if (a_eMode == DM_OFFSET) {
    for (auto& x : v) x -= a_cOffset;
  } else if (a_eMode == DM_CONSTANT || a_eMode == DM_LINEAR) {
    std::complex<double> sx = 0.0, smx = 0.0;
    double sm = 0.0, smm = 0.0;
    for (int m = 0; m < L; ++m) {
      sx += a_vSegment[m];
      smx += static_cast<double>(m) * a_vSegment[m];
      sm += m;
      smm += static_cast<double>(m) * m;
    }
    std::complex<double> a = sx / static_cast<double>(L), b = 0.0;
    if (a_eMode == DM_LINEAR && L > 1) {
      b = (static_cast<double>(L) * smx - sm * sx) / (L * smm - sm * sm);
      a = (sx - b * sm) / static_cast<double>(L);
    }
    for (int m = 0; m < L; ++m) v[m] -= a + b * static_cast<double>(m);
  }
  return v;
}

// A trend riding on a large offset: c + slope n + unit complex noise.
Signal TrendOnOffset(int a_nLength, double a_dOffset, double a_dSlope, unsigned a_nSeed) {
  Signal v = Noise(a_nLength, a_nSeed);
  for (int n = 0; n < a_nLength; ++n) {
    v[n].re = static_cast<float>(v[n].re + a_dOffset + a_dSlope * n);
    v[n].im = static_cast<float>(v[n].im - 0.5 * a_dOffset + a_dSlope * n);
  }
  return v;
}

// Each mode against the double-precision computation on the same single
// samples, with the segments read from the ring and the block alike (small
// chunks) and through Flush's last segment, for even and odd L.
TEST(PWelchDetrendTest, ModesMatchDirectComputation) {
  const std::complex<double> cOffset(10.25, -3.5);
  for (int eMode : {DM_CONSTANT, DM_LINEAR, DM_OFFSET}) {
    for (int L : {64, 45}) {
      const int N = 64, H = L / 2 + 1;
      const Signal x = TrendOnOffset(1000, 10.0, 0.01, 3);
      CPWelch welch;
      Configure(welch, L, 1.0 - static_cast<double>(H) / L, N, WT_HANN, SSettings(),
                EM_LAST_SEGMENT);
      welch.SetDetrend(eMode, {cOffset.real(), cOffset.imag()});
      for (int nDone = 0; nDone < 1000; nDone += 37)
        welch.Process(x.data() + nDone, std::min(37, 1000 - nDone));
      welch.Flush();
      std::vector<Segment> vSegments = RegularSegments(x, L, welch.m_nShift);
      if ((1000 - L) % welch.m_nShift != 0) vSegments.push_back(SegmentAt(x, 1000 - L, L));
      for (Segment& v : vSegments) v = Detrended(v, eMode, cOffset);
      EXPECT_LT(RelativeError(Result(welch),
                              ReferenceWelch(vSegments, WindowTaps(WT_HANN, 0.0, L, SN_NOISE), N,
                                             SSettings())),
                KwTest::SpectrumTolerance(N))
          << "mode " << eMode << ", L " << L;
    }
  }
}

// Unit noise on an offset of 1e4 in single precision: with the mean or line
// removed in double precision, every bin keeps the level of the offset-free
// noise (within the rounding of the samples' own offset, 1e4 eps = 1e-3).
TEST(PWelchDetrendTest, LargeOffsetKeepsTheNoiseFloor) {
  const int L = 256, N = 256;
  const Signal vNoise = Noise(20000, 9);
  Signal vShifted = vNoise;
  for (Ipp32fc& c : vShifted) c = {c.re + 1e4f, c.im - 1e4f};
  for (bool bReal : {false, true}) {
    for (int eMode : {DM_CONSTANT, DM_LINEAR}) {
      std::vector<float> aResults[2];
      for (int i = 0; i < 2; ++i) {
        CPWelch welch;
        Configure(welch, L, 0.5, N, WT_HANN);
        welch.SetDetrend(eMode, {0.0, 0.0});
        welch.SetRealSamples(bReal);
        if (bReal)
          StreamRealSegments(welch, i == 0 ? vNoise : vShifted);
        else
          StreamAll(welch, i == 0 ? vNoise : vShifted);
        aResults[i] = Result(welch);
      }
      for (int j = 0; j < N; ++j)
        ASSERT_NEAR(aResults[1][j], aResults[0][j], 0.02 * aResults[0][j])
            << "mode " << eMode << ", bin " << j << (bReal ? ", real segments" : "");
    }
  }
}

// The per-bin median of the kept spectra (mean of the middle two for an even
// count) over scipy's bias, for odd and even segment counts; every kept row
// is the one-segment result, and the rows' mean the AM_LINEAR result.
TEST(PWelchMedianTest, MedianAndKeptRowsMatchDirectComputation) {
  const int L = 32, N = 40;
  for (int n : {32 + 16 * 6, 32 + 16 * 7}) {  // 7 and 8 segments
    const Signal x = Noise(n, 21);
    const std::vector<Segment> vSegments = RegularSegments(x, L, 16);
    const int S = static_cast<int>(vSegments.size());
    const std::vector<double> vTaps = WindowTaps(WT_HAMMING, 0.0, L, SN_NOISE);
    std::vector<std::vector<double>> vRows;
    for (const Segment& v : vSegments) vRows.push_back(ReferenceWelch({v}, vTaps, N, SSettings()));
    double dBias = 1.0;
    for (int k = 1; k <= (S - 1) / 2; ++k) dBias += 1.0 / (2 * k + 1) - 1.0 / (2 * k);
    std::vector<double> vMedian(N);
    for (int j = 0; j < N; ++j) {
      std::vector<double> v;
      for (const auto& row : vRows) v.push_back(row[j]);
      std::sort(v.begin(), v.end());
      vMedian[j] = (S % 2 ? v[S / 2] : 0.5 * (v[S / 2 - 1] + v[S / 2])) / dBias;
    }
    SSettings median;
    median.eAverageMode = AM_MEDIAN;
    CPWelch welch;
    Configure(welch, L, 0.5, N, WT_HAMMING, median);
    welch.ReserveSegmentSpectra(S);
    StreamAll(welch, x);
    EXPECT_LT(RelativeError(Result(welch), vMedian), KwTest::SpectrumTolerance(N)) << S;
    std::vector<double> vMean(N);
    for (int s = 0; s < S; ++s) {
      std::vector<float> vRow(N);
      welch.GetSegmentResult(s, vRow.data());
      EXPECT_LT(RelativeError(vRow, vRows[s]), KwTest::SpectrumTolerance(N)) << s;
      for (int j = 0; j < N; ++j) vMean[j] += vRow[j] / S;
    }
    EXPECT_LT(RelativeError(std::vector<float>(vMean.begin(), vMean.end()),
                            ReferenceWelch(vSegments, vTaps, N, SSettings())),
              KwTest::SpectrumTolerance(N));
  }
}

// The store is obtained once: none of Process, Flush, GetResult and
// GetSegmentResult asks for memory; a segment beyond it and a row that was
// not kept are errors, and a store that cannot be had fails in
// ReserveSegmentSpectra with the library's allocation error, keeping none.
TEST(PWelchMedianTest, StoreIsObtainedOnceAndBoundsAreKept) {
  const Signal x = Noise(64 * 10, 4);
  CPWelch welch;
  SSettings median;
  median.eAverageMode = AM_MEDIAN;
  Configure(welch, 64, 0.0, 64, WT_HANN, median);
  welch.SetDetrend(DM_LINEAR, {0.0, 0.0});
  welch.ReserveSegmentSpectra(10);
  const int nBefore = g_nAllocations;
  StreamAll(welch, x);
  std::vector<float> v(64);
  welch.GetResult(v.data());
  welch.GetSegmentResult(9, v.data());
  EXPECT_EQ(g_nAllocations, nBefore);
  EXPECT_THAT([&] { welch.GetSegmentResult(10, v.data()); },
              ThrowsMessage<std::out_of_range>(
                  StrEq("CPWelch::GetSegmentResult() No such kept segment\n")));
  EXPECT_THAT([&] { welch.Process(x.data(), 64); },  // an eleventh segment
              ThrowsMessage<std::length_error>(
                  StrEq("CPWelch::ProcessSegment() More segments than reserved\n")));
  EXPECT_EQ(welch.m_nNumAverages, 10);
  EXPECT_THROW(welch.ReserveSegmentSpectra(INT_MAX), std::bad_alloc);
  EXPECT_EQ(welch.m_nSegmentCapacity, 0);
  // Without a store the median has nothing to keep a segment in.
  welch.Reset();
  EXPECT_THROW(welch.Process(x.data(), 64), std::length_error);
}

// The two-sided result is A in DFT order; the one-sided one folds bins k
// and N - k of a real signal, for even and odd N, and with 'peak' too. Both
// keep the scaling: the one-sided values of a real signal sum to the
// two-sided ones.
TEST(PWelchRangeTest, TwoSidedAndOneSidedOrderAndFold) {
  Signal x = Noise(3000, 8);
  for (Ipp32fc& c : x) c.im = 0.0f;
  for (int N : {64, 65}) {
    for (int eNormalization : {SN_NOISE, SN_PEAK}) {
      SSettings settings;
      settings.eNormalization = eNormalization;
      const std::vector<double> vCentred = ReferenceWelch(
          RegularSegments(x, 60, 30), WindowTaps(WT_HANN, 0.0, 60, eNormalization), N, settings);
      std::vector<double> vTwoSided(N), vOneSided(N / 2 + 1);
      for (int k = 0; k < N; ++k) vTwoSided[k] = vCentred[(k + N / 2) % N];
      for (int k = 0; k <= N / 2; ++k)
        vOneSided[k] = vTwoSided[k] + (k == 0 || 2 * k == N ? 0.0 : vTwoSided[N - k]);
      for (int eRange : {SR_TWOSIDED, SR_ONESIDED}) {
        CPWelch welch;
        Configure(welch, 60, 0.5, N, WT_HANN, settings);
        welch.SetRange(eRange);
        StreamAll(welch, x);
        std::vector<float> v(welch.GetResultLength(), NAN);
        welch.GetResult(v.data());
        EXPECT_LT(RelativeError(v, eRange == SR_TWOSIDED ? vTwoSided : vOneSided),
                  KwTest::SpectrumTolerance(N))
            << "N " << N << ", range " << eRange << ", normalisation " << eNormalization;
      }
    }
  }
}

// Taps whose sum cancels to a few ulp of the largest ones: the compensated
// double sum keeps the small ones a lane-wise float or double sum loses, and
// reports a sum within the rounding of its terms as lost.
TEST(PWelchResultTest, TapSumKeepsSmallTermsAndReportsALostSum) {
  std::vector<float> vTaps(40, 0.0f);
  vTaps[0] = -1.71764696f;
  vTaps[1] = 1.71764696f;
  vTaps[2] = -1.42199347e-18f;
  vTaps[24] = -4.7449789e-19f;
  bool bLost = false;
  EXPECT_EQ(CPWelch::SumOfTaps(vTaps.data(), 40, &bLost),
            static_cast<double>(vTaps[2]) + static_cast<double>(vTaps[24]));
  EXPECT_TRUE(bLost);
  vTaps[3] = 1e-6f;
  EXPECT_NEAR(CPWelch::SumOfTaps(vTaps.data(), 40, &bLost), 1e-6, 1e-12);
  EXPECT_FALSE(bLost);
  const std::vector<double> vHann = WindowTaps(WT_HANN, 0.0, 100, SN_PEAK);
  const std::vector<float> vHannFloat(vHann.begin(), vHann.end());
  EXPECT_NEAR(CPWelch::SumOfTaps(vHannFloat.data(), 100, &bLost), 50.0, 1e-5);
  EXPECT_FALSE(bLost);
}

// Real samples through the real-input DFT agree with the complex DFT of the
// same samples (imaginary parts 0) to 2e-6 of the peak under every option,
// for the combined result and the kept segments' spectra; odd and even N,
// zero padding, both end modes; fed as complex samples through Process and
// as real segments through ProcessRealSegment. The linear sums of even N
// (N/2 odd and even, down to N = 2) take the fused separation of the
// half-length DFT.
TEST(PWelchRealSamplesTest, RealInputDftMatchesComplexPathUnderEveryOption) {
  Signal x = Noise(700, 12);
  for (size_t n = 0; n < x.size(); ++n) x[n] = {x[n].re + 3.0f + 0.01f * n, 0.0f};
  SSettings magnitude, exponential, linearThenExponential, maxHold, minHold, median, peak;
  magnitude.eSpectrumType = magnitude.eOutputType = ST_MAGNITUDE;
  exponential.eAverageMode = AM_EXPONENTIAL;
  exponential.dFactor = 0.7;
  linearThenExponential.eAverageMode = AM_LINEAR_THEN_EXPONENTIAL;
  linearThenExponential.dFactor = 0.5;
  linearThenExponential.nLinearAverages = 3;
  maxHold.eAverageMode = AM_MAX_HOLD;
  minHold.eAverageMode = AM_MIN_HOLD;
  minHold.eOutputType = ST_MAGNITUDE;
  median.eAverageMode = AM_MEDIAN;
  peak.eNormalization = SN_PEAK;
  struct SCase {
    int L, N;
    SSettings settings;
    int eDetrend, eRange, eEndMode, nKept;
  };
  const SCase aCases[] = {
      {64, 64, SSettings(), DM_NONE, SR_CENTERED, EM_DISCARD, 0},
      {60, 61, SSettings(), DM_NONE, SR_ONESIDED, EM_LAST_SEGMENT, 0},
      {50, 128, peak, DM_CONSTANT, SR_TWOSIDED, EM_DISCARD, 0},
      {64, 65, magnitude, DM_LINEAR, SR_CENTERED, EM_LAST_SEGMENT, 0},
      {33, 40, exponential, DM_OFFSET, SR_ONESIDED, EM_DISCARD, 0},
      {48, 48, linearThenExponential, DM_NONE, SR_CENTERED, EM_DISCARD, 0},
      {48, 51, maxHold, DM_CONSTANT, SR_TWOSIDED, EM_DISCARD, 0},
      {40, 64, minHold, DM_NONE, SR_CENTERED, EM_LAST_SEGMENT, 0},
      {64, 64, median, DM_LINEAR, SR_ONESIDED, EM_DISCARD, 40},
      {32, 33, SSettings(), DM_NONE, SR_CENTERED, EM_LAST_SEGMENT, 50},
      {40, 66, SSettings(), DM_CONSTANT, SR_ONESIDED, EM_LAST_SEGMENT, 0},
      {4, 4, SSettings(), DM_NONE, SR_TWOSIDED, EM_DISCARD, 0},
      {2, 2, peak, DM_NONE, SR_ONESIDED, EM_DISCARD, 0},
  };
  for (const SCase& c : aCases) {
    auto fRun = [&](bool a_bReal, bool a_bSegments) {
      CPWelch welch;
      Configure(welch, c.L, 0.5, c.N, WT_HANN, c.settings, c.eEndMode);
      welch.SetDetrend(c.eDetrend, {3.5, 0.0});
      welch.SetRange(c.eRange);
      welch.ReserveSegmentSpectra(c.nKept);
      welch.SetRealSamples(a_bReal);
      if (a_bSegments)
        StreamRealSegments(welch, x);
      else
        StreamAll(welch, x);
      std::vector<float> v(welch.GetResultLength());
      welch.GetResult(v.data());
      std::vector<float> vAll = v;
      for (int s = 0; s < std::min(c.nKept, welch.m_nNumAverages); ++s) {
        welch.GetSegmentResult(s, v.data());
        vAll.insert(vAll.end(), v.begin(), v.end());
      }
      return vAll;
    };
    const std::vector<float> vComplex = fRun(false, false);
    for (bool bSegments : {false, true}) {
      const std::vector<float> vReal = fRun(true, bSegments);
      ASSERT_EQ(vReal.size(), vComplex.size()) << c.L << ", " << c.N;
      EXPECT_LT(RelativeError(vReal, std::vector<double>(vComplex.begin(), vComplex.end())), 2e-6)
          << "L " << c.L << ", N " << c.N << ", mode " << c.settings.eAverageMode << ", detrend "
          << c.eDetrend << ", range " << c.eRange << (bSegments ? ", real segments" : "");
    }
  }
}

TEST(PWelchRealSamplesTest, RealSegmentNeedsTheRealInputDft) {
  CPWelch welch;
  Configure(welch, 16, 0.5, 16, WT_HANN);
  const std::vector<float> vSegment(16, 1.0f);
  EXPECT_THAT(
      [&] { welch.ProcessRealSegment(vSegment.data()); },
      ThrowsMessage<std::logic_error>(
          StrEq("CPWelch::ProcessRealSegment() No real-input DFT: SetRealSamples(true) first\n")));
  EXPECT_EQ(welch.m_nNumAverages, 0);
}

namespace {

// Merging partial estimates: one configuration of each averaging mode and
// detrend, the stream cut at segment boundaries and the parts merged in a
// random tree order.
struct SMergeCase {
  const char* szName;
  SSettings settings;
  int eDetrend;
  int nKept;  // kept segment spectra; -1: every segment
  bool bReal;
  int eEndMode;
  bool bExact;  // the result merges without rounding (the holds, the median)
};

std::vector<SMergeCase> MergeCases() {
  SSettings maxHold, minHold, exponential, slowExponential, median, magnitude, peak;
  maxHold.eAverageMode = AM_MAX_HOLD;
  minHold.eAverageMode = AM_MIN_HOLD;
  exponential.eAverageMode = AM_EXPONENTIAL;
  exponential.dFactor = 0.5;
  slowExponential.eAverageMode = AM_EXPONENTIAL;
  slowExponential.dFactor = 0.9;
  median.eAverageMode = AM_MEDIAN;
  magnitude.eSpectrumType = magnitude.eOutputType = ST_MAGNITUDE;
  peak.eNormalization = SN_PEAK;
  return {
      {"mean", SSettings(), DM_NONE, 0, false, EM_LAST_SEGMENT, false},
      {"mean of magnitudes, peak", magnitude, DM_CONSTANT, 0, false, EM_DISCARD, false},
      {"mean, real samples", peak, DM_NONE, 0, true, EM_LAST_SEGMENT, false},
      {"maxhold", maxHold, DM_LINEAR, 0, false, EM_DISCARD, true},
      {"minhold", minHold, DM_NONE, 0, false, EM_LAST_SEGMENT, true},
      {"exponential 0.5", exponential, DM_OFFSET, 0, false, EM_DISCARD, false},
      {"exponential 0.9", slowExponential, DM_NONE, 0, false, EM_LAST_SEGMENT, false},
      {"median", median, DM_LINEAR, -1, false, EM_DISCARD, true},
      {"kept spectra", SSettings(), DM_OFFSET, -1, false, EM_LAST_SEGMENT, false},
  };
}

constexpr int kMergeL = 48;
constexpr int kMergeH = 24;
constexpr int kMergeN = 64;

void ConfigureMerge(CPWelch& a_Welch, const SMergeCase& a_Case, int a_nSegments) {
  Configure(a_Welch, kMergeL, 0.5, kMergeN, WT_HANN, a_Case.settings, a_Case.eEndMode);
  a_Welch.SetDetrend(a_Case.eDetrend, {0.75, -0.25});
  a_Welch.SetRealSamples(a_Case.bReal);
  if (a_Case.nKept != 0) a_Welch.ReserveSegmentSpectra(a_nSegments);
}

// The result and every kept spectrum, one after the other.
std::vector<float> AllResults(CPWelch& a_Welch) {
  std::vector<float> vAll = Result(a_Welch);
  std::vector<float> v(kMergeN);
  for (int s = 0; s < std::min(a_Welch.m_nNumAverages, a_Welch.m_nSegmentCapacity); ++s) {
    a_Welch.GetSegmentResult(s, v.data());
    vAll.insert(vAll.end(), v.begin(), v.end());
  }
  return vAll;
}

// The result, exactly for the holds and within 1e-6 of its peak otherwise,
// and the kept spectra exactly.
void ExpectMergedEqual(const SMergeCase& a_Case, const std::vector<float>& a_vMerged,
                       const std::vector<float>& a_vOnePass, const std::string& a_sWhere) {
  ASSERT_EQ(a_vMerged.size(), a_vOnePass.size()) << a_Case.szName << a_sWhere;
  const std::vector<float> vResult(a_vMerged.begin(), a_vMerged.begin() + kMergeN);
  const std::vector<float> vOnePass(a_vOnePass.begin(), a_vOnePass.begin() + kMergeN);
  if (a_Case.bExact)
    EXPECT_EQ(vResult, vOnePass) << a_Case.szName << a_sWhere;
  else
    EXPECT_LT(RelativeError(vResult, std::vector<double>(vOnePass.begin(), vOnePass.end())), 1e-6)
        << a_Case.szName << a_sWhere;
  EXPECT_TRUE(
      std::equal(a_vMerged.begin() + kMergeN, a_vMerged.end(), a_vOnePass.begin() + kMergeN))
      << a_Case.szName << a_sWhere << ": kept spectra";
}

// Samples s H ... of segments a_nFirst ... a_nEnd - 1: up to the end of the
// last of them, or to the end of the signal for the last part.
Signal Stretch(const Signal& a_vSignal, int a_nFirst, int a_nEnd, bool a_bLast) {
  const int nEnd = a_bLast ? static_cast<int>(a_vSignal.size()) : (a_nEnd - 1) * kMergeH + kMergeL;
  return Signal(a_vSignal.begin() + a_nFirst * kMergeH, a_vSignal.begin() + nEnd);
}

TEST(PWelchMergeTest, PartsMergedInAnyTreeOrderEqualOnePass) {
  Signal x = Noise(1500, 21);
  for (size_t n = 0; n < x.size(); ++n) x[n].re += 2.0f * std::sin(0.3f * n);
  const int nSegments = (static_cast<int>(x.size()) - kMergeL) / kMergeH + 1;
  std::mt19937 gen(5);
  for (const SMergeCase& c : MergeCases()) {
    Signal xCase = x;
    if (c.bReal)
      for (Ipp32fc& v : xCase) v.im = 0.0f;
    CPWelch onePass;
    ConfigureMerge(onePass, c, nSegments + 1);
    StreamAll(onePass, xCase);
    const std::vector<float> vOnePass = AllResults(onePass);
    for (int nTrial = 0; nTrial < 12; ++nTrial) {
      // k - 1 distinct cuts among the segment starts 1 ... S - 1.
      const int nParts = std::uniform_int_distribution<int>(2, 7)(gen);
      std::vector<int> vCuts(nSegments - 1);
      for (int s = 0; s < nSegments - 1; ++s) vCuts[s] = s + 1;
      std::shuffle(vCuts.begin(), vCuts.end(), gen);
      vCuts.resize(nParts - 1);
      vCuts.push_back(0);
      vCuts.push_back(nSegments);
      std::sort(vCuts.begin(), vCuts.end());
      std::vector<std::unique_ptr<CPWelch>> vParts;
      for (int p = 0; p < nParts; ++p) {
        vParts.push_back(std::make_unique<CPWelch>());
        // Each part keeps room for its own segments only (and the extra one
        // of the end mode), so that merging grows the stores.
        ConfigureMerge(*vParts.back(), c, vCuts[p + 1] - vCuts[p] + 1);
        StreamAll(*vParts.back(), Stretch(xCase, vCuts[p], vCuts[p + 1], p + 1 == nParts));
      }
      while (vParts.size() > 1) {
        const size_t i = std::uniform_int_distribution<size_t>(0, vParts.size() - 2)(gen);
        vParts[i]->Merge(*vParts[i + 1]);
        vParts.erase(vParts.begin() + i + 1);
      }
      ExpectMergedEqual(c, AllResults(*vParts[0]), vOnePass,
                        ", " + std::to_string(nParts) + " parts, trial " + std::to_string(nTrial));
    }
  }
}

TEST(PWelchMergeTest, EmptyPartsMergeAsNothing) {
  const Signal x = Noise(600, 22);
  const int nSegments = (600 - kMergeL) / kMergeH + 1;
  for (const SMergeCase& c : MergeCases()) {
    CPWelch onePass, empty, full, emptyLater;
    for (CPWelch* p : {&onePass, &empty, &full, &emptyLater}) ConfigureMerge(*p, c, nSegments + 1);
    StreamAll(onePass, x);
    StreamAll(full, x);
    empty.Merge(full);
    full.Merge(emptyLater);
    ExpectMergedEqual(c, AllResults(empty), AllResults(onePass), ", into an empty one");
    ExpectMergedEqual(c, AllResults(full), AllResults(onePass), ", an empty one into it");
  }
}

TEST(PWelchMergeTest, EstimatorsOfAnotherConfigurationAreRefused) {
  const char kOther[] = "CPWelch::Merge() Estimator of another configuration\n";
  CPWelch welch;
  Configure(welch, kMergeL, 0.5, kMergeN, WT_HANN);
  StreamAll(welch, Noise(300, 23));
  const std::vector<float> vBefore = Result(welch);
  const auto fOther = [](void (*a_pChange)(CPWelch&)) {
    auto pOther = std::make_unique<CPWelch>();
    Configure(*pOther, kMergeL, 0.5, kMergeN, WT_HANN);
    a_pChange(*pOther);
    return pOther;
  };
  const std::unique_ptr<CPWelch> apOthers[] = {
      fOther([](CPWelch& w) { Configure(w, kMergeL, 0.5, kMergeN + 1, WT_HANN); }),
      fOther([](CPWelch& w) { Configure(w, kMergeL, 0.25, kMergeN, WT_HANN); }),
      fOther([](CPWelch& w) { w.SetWindow(WT_HAMMING, 0.0); }),
      fOther([](CPWelch& w) { w.SetAverageMode(AM_MAX_HOLD, 0.0, 0); }),
      fOther([](CPWelch& w) {
        w.SetDetrend(DM_OFFSET, {1e-9, 0.0});
      }),
      fOther([](CPWelch& w) { w.SetRange(SR_TWOSIDED); }),
      fOther([](CPWelch& w) { w.ReserveSegmentSpectra(20); }),
      fOther([](CPWelch& w) { w.m_nSpectrumType = ST_MAGNITUDE; }),
  };
  for (const std::unique_ptr<CPWelch>& pOther : apOthers)
    EXPECT_THAT([&] { welch.Merge(*pOther); }, ThrowsMessage<std::invalid_argument>(StrEq(kOther)));
  EXPECT_THAT([&] { welch.Merge(welch); }, ThrowsMessage<std::invalid_argument>(StrEq(kOther)));
  EXPECT_EQ(Result(welch), vBefore);

  SSettings linearFirst;
  linearFirst.eAverageMode = AM_LINEAR_THEN_EXPONENTIAL;
  linearFirst.dFactor = 0.5;
  linearFirst.nLinearAverages = 3;
  CPWelch first, second;
  Configure(first, kMergeL, 0.5, kMergeN, WT_HANN, linearFirst);
  Configure(second, kMergeL, 0.5, kMergeN, WT_HANN, linearFirst);
  EXPECT_THAT([&] { first.Merge(second); },
              ThrowsMessage<std::invalid_argument>(
                  StrEq("CPWelch::Merge() Linear averages before the exponential ones cannot be "
                        "merged\n")));
}

// A saved state loaded into a fresh estimator of the same configuration
// gives the same results bit for bit, and goes on merging like the original.
TEST(PWelchStateTest, SavedStateRoundTripsAndMergesOn) {
  const Signal x = Noise(900, 24);
  const int nSegments = (900 - kMergeL) / kMergeH + 1;
  const int nCut = nSegments / 2;
  for (const SMergeCase& c : MergeCases()) {
    CPWelch first, second, loaded, direct;
    for (CPWelch* p : {&first, &second, &direct}) ConfigureMerge(*p, c, nSegments + 1);
    ConfigureMerge(loaded, c, 1);
    StreamAll(first, Stretch(x, 0, nCut, false));
    StreamAll(second, Stretch(x, nCut, nSegments, true));
    StreamAll(direct, Stretch(x, 0, nCut, false));
    const std::vector<unsigned char> vState = first.SaveState();
    loaded.LoadState(vState.data(), vState.size());
    EXPECT_EQ(loaded.SaveState(), vState) << c.szName;
    EXPECT_EQ(AllResults(loaded), AllResults(first)) << c.szName;
    loaded.Merge(second);
    direct.Merge(second);
    EXPECT_EQ(AllResults(loaded), AllResults(direct)) << c.szName;
  }
}

// A second Init starts a new configuration: an estimator once set up with
// confidence sums saves what a fresh one of the new configuration saves.
TEST(PWelchStateTest, ReInitForgetsTheConfidenceSums) {
  const Signal x = Noise(400, 28);
  CPWelch reused, fresh;
  Configure(reused, kMergeL, 0.5, kMergeN, WT_HANN);
  reused.SetConfidence(true);
  StreamAll(reused, x);
  Configure(reused, kMergeL, 0.5, kMergeN, WT_HANN);
  Configure(fresh, kMergeL, 0.5, kMergeN, WT_HANN);
  StreamAll(reused, x);
  StreamAll(fresh, x);
  const std::vector<unsigned char> vState = reused.SaveState();
  EXPECT_EQ(vState, fresh.SaveState());
  CPWelch loaded;
  Configure(loaded, kMergeL, 0.5, kMergeN, WT_HANN);
  loaded.LoadState(vState.data(), vState.size());
  EXPECT_EQ(Result(loaded), Result(fresh));
}

// The first spectrum that the exponential modes keep belongs to their
// stream: an estimator set up again in another mode, or reset, saves what a
// fresh one saves, and so does an exponential one before its first segment.
TEST(PWelchStateTest, FirstSpectrumOfTheExponentialModesIsNotCarriedOver) {
  const Signal x = Noise(400, 29);
  SSettings exponential;
  exponential.eAverageMode = AM_EXPONENTIAL;
  exponential.dFactor = 0.5;
  SSettings linearThenExponential = exponential;
  linearThenExponential.eAverageMode = AM_LINEAR_THEN_EXPONENTIAL;
  linearThenExponential.nLinearAverages = 3;
  for (const SSettings& first : {exponential, linearThenExponential}) {
    for (const SSettings& then : {SSettings(), first}) {
      for (bool bReInit : {true, false}) {
        if (!bReInit && then.eAverageMode != first.eAverageMode) continue;
        CPWelch reused, fresh;
        Configure(reused, kMergeL, 0.5, kMergeN, WT_HANN, first);
        StreamAll(reused, x);
        if (bReInit)
          Configure(reused, kMergeL, 0.5, kMergeN, WT_HANN, then);
        else
          reused.Reset();
        Configure(fresh, kMergeL, 0.5, kMergeN, WT_HANN, then);
        const std::string sCase = std::to_string(first.eAverageMode) + " then " +
                                  std::to_string(then.eAverageMode) +
                                  (bReInit ? ", Init" : ", Reset");
        EXPECT_EQ(reused.SaveState(), fresh.SaveState()) << sCase << ", no segment";
        StreamAll(reused, x);
        StreamAll(fresh, x);
        EXPECT_EQ(reused.SaveState(), fresh.SaveState()) << sCase;
        EXPECT_EQ(Result(reused), Result(fresh)) << sCase;
      }
    }
  }
}

TEST(PWelchStateTest, DamagedOrForeignStatesAreRefusedAndChangeNothing) {
  CPWelch welch;
  Configure(welch, kMergeL, 0.5, kMergeN, WT_HANN);
  StreamAll(welch, Noise(400, 25));
  const std::vector<unsigned char> vState = welch.SaveState();
  CPWelch other;
  Configure(other, kMergeL, 0.5, kMergeN, WT_HAMMING);
  StreamAll(other, Noise(400, 26));
  const std::vector<unsigned char> vOther = other.SaveState();

  CPWelch target;
  Configure(target, kMergeL, 0.5, kMergeN, WT_HANN);
  StreamAll(target, Noise(200, 27));
  const std::vector<float> vBefore = Result(target);
  const auto fChanged = [&](size_t a_nAt, unsigned char a_nXor) {
    std::vector<unsigned char> v = vState;
    v[a_nAt] ^= a_nXor;
    return v;
  };
  const size_t nHeader = 28;
  struct SCase {
    std::vector<unsigned char> vBytes;
    const char* szError;
  };
  const SCase aCases[] = {
      {{}, "Not an estimator state"},
      {std::vector<unsigned char>(vState.begin(), vState.begin() + 20), "Not an estimator state"},
      {fChanged(0, 0x20), "Not an estimator state"},
      {fChanged(8, 1), "State of another version"},
      {std::vector<unsigned char>(vState.begin(), vState.end() - 1), "Truncated state"},
      {std::vector<unsigned char>(vState.begin(), vState.begin() + nHeader), "Truncated state"},
      {fChanged(12, 0x80), "Truncated state"},
      {[&] {
         std::vector<unsigned char> v = vState;
         v.push_back(0);
         return v;
       }(),
       "Bytes after the state"},
      {fChanged(nHeader + 3, 1), "Corrupt state (checksum)"},
      {fChanged(vState.size() - 1, 0x40), "Corrupt state (checksum)"},
      {vOther, "State of another configuration"},
  };
  for (const SCase& c : aCases) {
    EXPECT_THAT([&] { target.LoadState(c.vBytes.data(), c.vBytes.size()); },
                ThrowsMessage<std::invalid_argument>(
                    StrEq(std::string("CPWelch::LoadState() ") + c.szError + "\n")))
        << c.szError;
    EXPECT_EQ(Result(target), vBefore) << c.szError;
  }
  EXPECT_THAT(
      [&] { target.LoadState(nullptr, 0); },
      ThrowsMessage<std::invalid_argument>(StrEq("CPWelch::LoadState() Not an estimator state\n")));
}

}  // namespace

namespace {

// The confidence sums merge with the mean and travel with its state; cross
// spectra are refused by Merge and SaveState.
TEST(PWelchMergeTest, ConfidenceSumsMergeAndCrossSpectraAreRefused) {
  const Signal x = Noise(1200, 28);
  const int nSegments = (1200 - kMergeL) / kMergeH + 1;
  const int nCut = nSegments / 3;
  CPWelch onePass, first, second, loaded;
  for (CPWelch* p : {&onePass, &first, &second, &loaded}) {
    Configure(*p, kMergeL, 0.5, kMergeN, WT_HANN);
    p->SetConfidence(true);
  }
  StreamAll(onePass, x);
  StreamAll(first, Stretch(x, 0, nCut, false));
  StreamAll(second, Stretch(x, nCut, nSegments, true));
  const std::vector<unsigned char> vState = first.SaveState();
  loaded.LoadState(vState.data(), vState.size());
  loaded.Merge(second);
  std::vector<float> vLower(kMergeN), vUpper(kMergeN), vLowerMerged(kMergeN), vUpperMerged(kMergeN);
  onePass.GetConfidenceResult(0.95, vLower.data(), vUpper.data());
  loaded.GetConfidenceResult(0.95, vLowerMerged.data(), vUpperMerged.data());
  EXPECT_LT(RelativeError(vLowerMerged, std::vector<double>(vLower.begin(), vLower.end())), 1e-6);
  EXPECT_LT(RelativeError(vUpperMerged, std::vector<double>(vUpper.begin(), vUpper.end())), 1e-6);
  const std::vector<float> vOnePass = Result(onePass);
  EXPECT_LT(RelativeError(Result(loaded), std::vector<double>(vOnePass.begin(), vOnePass.end())),
            1e-6);

  CPWelch cross, crossLater;
  for (CPWelch* p : {&cross, &crossLater}) {
    Configure(*p, kMergeL, 0.5, kMergeN, WT_HANN);
    p->SetCross(true);
  }
  EXPECT_THAT([&] { cross.Merge(crossLater); },
              ThrowsMessage<std::invalid_argument>(
                  StrEq("CPWelch::Merge() Cross spectra cannot be merged\n")));
  EXPECT_THAT([&] { cross.SaveState(); },
              ThrowsMessage<std::invalid_argument>(
                  StrEq("CPWelch::SaveState() Cross spectra cannot be saved\n")));
  EXPECT_THAT([&] { cross.LoadState(vState.data(), vState.size()); },
              ThrowsMessage<std::invalid_argument>(
                  StrEq("CPWelch::LoadState() State of another configuration\n")));
}

}  // namespace
