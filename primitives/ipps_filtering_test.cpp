// Contract tests of the convolution and the streaming complex FIR filter,
// written against ipps.h alone: both against direct double-precision sums,
// the FIR's continuity over calls of any chunk size, its start from a zeroed
// delay line at any index, and the argument errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <complex>
#include <vector>

#include "ipps.h"
#include "ipps_test_support.h"

namespace {

using KwTest::CScratch;
using KwTest::NullIf;
using KwTest::PointerAndLengthCalls;
using KwTest::RandomComplex;
using KwTest::RandomReal;
using KwTest::SInvalidCall;

typedef std::complex<double> Complex;

// A single-precision sum of k products: at most k + 1 roundings of the sum of
// the magnitudes of its terms.
double SumTolerance(int a_nTerms) { return (a_nTerms + 1) * FLT_EPSILON; }

Complex ToComplex(Ipp32fc a_z) { return {a_z.re, a_z.im}; }

TEST(IppsConv, FullConvolutionAgainstDirectSum) {
  const int aLengths[][2] = {{1, 1},     {1, 9},    {9, 1},       {7, 5},    {24, 1000},
                             {1000, 24}, {3, 8191}, {24, 100003}, {300, 301}};
  for (const auto& lengths : aLengths) {
    const int n1 = lengths[0], n2 = lengths[1], nOut = n1 + n2 - 1;
    const std::vector<Ipp32f> v1 = RandomReal(n1, 1), v2 = RandomReal(n2, 2);
    const float fGuard = 12345.0f;
    std::vector<Ipp32f> vOut(nOut + 1, fGuard);
    ASSERT_EQ(ippsConv_32f(v1.data(), n1, v2.data(), n2, vOut.data()), ippStsNoErr);
    const double dTolerance = SumTolerance(std::min(n1, n2));
    for (int n = 0; n < nOut; ++n) {
      double dSum = 0, dMagnitudes = 0;
      for (int k = std::max(0, n - n2 + 1); k <= std::min(n, n1 - 1); ++k) {
        dSum += double(v1[k]) * v2[n - k];
        dMagnitudes += std::fabs(double(v1[k]) * v2[n - k]);
      }
      ASSERT_NEAR(vOut[n], dSum, dTolerance * dMagnitudes) << n1 << " x " << n2 << " at " << n;
    }
    EXPECT_EQ(vOut[nOut], fGuard) << n1 << " x " << n2;
  }
}

// y[i] = sum_{m < T} taps[m] x[i - m] over one stream, zero before x[0].
std::vector<Complex> DirectFir(const std::vector<Ipp32fc>& a_vX,
                               const std::vector<Ipp32fc>& a_vTaps, std::vector<double>& a_vBound) {
  const int n = static_cast<int>(a_vX.size()), nTaps = static_cast<int>(a_vTaps.size());
  std::vector<Complex> vY(n);
  a_vBound.assign(n, 0.0);
  for (int i = 0; i < n; ++i) {
    for (int m = 0; m < nTaps && m <= i; ++m) {
      const Complex term = ToComplex(a_vTaps[m]) * ToComplex(a_vX[i - m]);
      vY[i] += term;
      a_vBound[i] += std::abs(ToComplex(a_vTaps[m])) * std::abs(ToComplex(a_vX[i - m]));
    }
    // Each complex product adds about two roundings per term.
    a_vBound[i] *= 2 * SumTolerance(nTaps);
  }
  return vY;
}

// Filters a_vX in chunks of the given sizes (cycled) with one delay line.
std::vector<Ipp32fc> FilterInChunks(std::vector<Ipp32fc> a_vX, const std::vector<Ipp32fc>& a_vTaps,
                                    const std::vector<int>& a_vChunks) {
  const int nTaps = static_cast<int>(a_vTaps.size());
  std::vector<Ipp32fc> vDelay(2 * nTaps, Ipp32fc{0, 0});
  int nIndex = 0;
  const int n = static_cast<int>(a_vX.size());
  for (int nDone = 0, k = 0; nDone < n; ++k) {
    const int nChunk = std::min(a_vChunks[k % a_vChunks.size()], n - nDone);
    EXPECT_EQ(
        ippsFIR_Direct_32fc_I(&a_vX[nDone], nChunk, a_vTaps.data(), nTaps, vDelay.data(), &nIndex),
        ippStsNoErr);
    EXPECT_GE(nIndex, 0);
    EXPECT_LT(nIndex, nTaps);
    nDone += nChunk;
  }
  return a_vX;
}

// One call, and calls of chunks shorter, equal and longer than the filter,
// all give the direct convolution; the chunked streams equal the single call
// exactly.
TEST(IppsFir, StreamsContinueOverCallsOfAnySize) {
  const std::vector<std::vector<int>> vChunkings = {
      {1000}, {1}, {3, 1, 7}, {19, 20, 21}, {5, 64, 2, 300}, {999, 1}};
  for (int nTaps : {1, 2, 3, 20, 24, 61}) {
    const std::vector<Ipp32fc> vTaps = RandomComplex(nTaps, 3 + nTaps);
    const std::vector<Ipp32fc> vX = RandomComplex(1000, 4);
    std::vector<double> vBound;
    const std::vector<Complex> vExpected = DirectFir(vX, vTaps, vBound);
    const std::vector<Ipp32fc> vWhole = FilterInChunks(vX, vTaps, {1000});
    for (const std::vector<int>& vChunks : vChunkings) {
      const std::vector<Ipp32fc> vY = FilterInChunks(vX, vTaps, vChunks);
      for (int i = 0; i < 1000; ++i) {
        ASSERT_NEAR(vY[i].re, vExpected[i].real(), vBound[i]) << nTaps << " taps, at " << i;
        ASSERT_NEAR(vY[i].im, vExpected[i].imag(), vBound[i]) << nTaps << " taps, at " << i;
        ASSERT_EQ(vY[i].re, vWhole[i].re) << nTaps << " taps, chunks from " << vChunks[0];
        ASSERT_EQ(vY[i].im, vWhole[i].im) << nTaps << " taps, chunks from " << vChunks[0];
      }
    }
  }
}

// A zeroed delay line is silence whatever the index: callers zero the line
// between streams without resetting the index.
TEST(IppsFir, ZeroedDelayLineAtAnyIndexStartsFromSilence) {
  const int nTaps = 7;
  const std::vector<Ipp32fc> vTaps = RandomComplex(nTaps, 5);
  const std::vector<Ipp32fc> vX = RandomComplex(50, 6);
  std::vector<double> vBound;
  const std::vector<Complex> vExpected = DirectFir(vX, vTaps, vBound);
  for (int nIndex = 0; nIndex < nTaps; ++nIndex) {
    std::vector<Ipp32fc> vY = vX;
    std::vector<Ipp32fc> vDelay(2 * nTaps, Ipp32fc{0, 0});
    int nState = nIndex;
    ASSERT_EQ(ippsFIR_Direct_32fc_I(vY.data(), 50, vTaps.data(), nTaps, vDelay.data(), &nState),
              ippStsNoErr);
    for (int i = 0; i < 50; ++i) {
      EXPECT_NEAR(vY[i].re, vExpected[i].real(), vBound[i]) << nIndex << " " << i;
      EXPECT_NEAR(vY[i].im, vExpected[i].imag(), vBound[i]) << nIndex << " " << i;
    }
  }
}

// Long stream through a filter of the system's size against the direct sum.
TEST(IppsFir, LongStreamAgainstDirectSum) {
  const std::vector<Ipp32fc> vTaps = RandomComplex(20, 7);
  const std::vector<Ipp32fc> vX = RandomComplex(100003, 8);
  std::vector<double> vBound;
  const std::vector<Complex> vExpected = DirectFir(vX, vTaps, vBound);
  const std::vector<Ipp32fc> vY = FilterInChunks(vX, vTaps, {65536, 1, 4096});
  for (int i = 0; i < 100003; ++i) {
    ASSERT_NEAR(vY[i].re, vExpected[i].real(), vBound[i]) << i;
    ASSERT_NEAR(vY[i].im, vExpected[i].imag(), vBound[i]) << i;
  }
}

// Taps from which the block filter takes its fast form.
constexpr int kFastFormTaps = 32;

// The block filter's outputs a_vY against the direct sums of DirectFir: the
// direct form keeps the bound of the streaming filter; each output of the
// fast form lies within 128 eps of its own magnitude, with room for the
// double transforms' error relative to the RMS of the output (measured
// below 1e-15 of it) where a block is taken in double precision.
void ExpectBlockFirSums(const std::vector<Ipp32fc>& a_vY, const std::vector<Complex>& a_vExpected,
                        const std::vector<double>& a_vBound, int a_nTaps) {
  const int n = static_cast<int>(a_vExpected.size());
  double dPower = 0;
  for (const Complex& y : a_vExpected) dPower += std::norm(y);
  const double dTransformError = 1e-13 * std::sqrt(dPower / n);
  for (int i = 0; i < n; ++i) {
    const Complex expected = a_vExpected[i];
    if (a_nTaps < kFastFormTaps) {
      ASSERT_NEAR(a_vY[i].re, expected.real(), a_vBound[i]) << a_nTaps << " taps, at " << i;
      ASSERT_NEAR(a_vY[i].im, expected.imag(), a_vBound[i]) << a_nTaps << " taps, at " << i;
    } else {
      ASSERT_LE(std::abs(ToComplex(a_vY[i]) - expected),
                128 * FLT_EPSILON * std::abs(expected) + dTransformError)
          << a_nTaps << " taps, " << n << " at " << i << ": " << a_vY[i].re << " " << a_vY[i].im
          << " for " << expected;
    }
  }
}

// The block filter from silence, over both forms and lengths shorter and
// longer than one overlap-save block.
TEST(IppsFirBlock, AgainstDirectSumInBothForms) {
  const int aCases[][2] = {{1, 1},      {7, 5},      {20, 1000},    {31, 999},  {32, 1000},
                           {32, 20},    {47, 999},   {48, 1000},    {48, 20},   {64, 64},
                           {100, 5000}, {164, 7001}, {164, 307200}, {500, 4099}};
  for (const auto& c : aCases) {
    const int nTaps = c[0], n = c[1];
    const std::vector<Ipp32fc> vTaps = RandomComplex(nTaps, 11 + nTaps);
    const std::vector<Ipp32fc> vX = RandomComplex(n, 12);
    std::vector<double> vBound;
    const std::vector<Complex> vExpected = DirectFir(vX, vTaps, vBound);
    std::vector<Ipp32fc> vY = vX;
    ASSERT_EQ(ippsFIRBlock_32fc_I(vY.data(), n, vTaps.data(), nTaps), ippStsNoErr);
    ExpectBlockFirSums(vY, vExpected, vBound, nTaps);
  }
}

// The block filter as a stream, cut into calls of any size, in place and
// out of place: the sums of the whole block within the same bounds, in both
// forms, with a transform sized for shorter or longer calls than those made.
TEST(IppsFirBlock, StreamInChunksAgainstDirectSum) {
  struct Case {
    int nTaps, nMaxLen;
    std::vector<int> vChunks;
  };
  const Case aCases[] = {{20, 1000, {1, 7, 333}},   {164, 307200, {861}},
                         {164, 4096, {1, 2, 1000}}, {164, 100, {5000, 17}},
                         {48, 30, {47, 48, 49, 1}}, {500, 4099, {4099}},
                         {32, 100, {31, 32, 33}}};
  const int n = 9001;
  for (const Case& c : aCases) {
    const std::vector<Ipp32fc> vTaps = RandomComplex(c.nTaps, 21 + c.nTaps);
    const std::vector<Ipp32fc> vX = RandomComplex(n, 22);
    std::vector<double> vBound;
    const std::vector<Complex> vExpected = DirectFir(vX, vTaps, vBound);
    for (bool bInPlace : {false, true}) {
      FIRBlockState_32fc* pState = nullptr;
      ASSERT_EQ(ippsFIRBlockInitAlloc_32fc(&pState, vTaps.data(), c.nTaps, c.nMaxLen), ippStsNoErr);
      // Out of place, the destination starts as garbage that must not be read.
      std::vector<Ipp32fc> vY =
          bInPlace ? vX : std::vector<Ipp32fc>(n, {std::nanf(""), std::nanf("")});
      for (int nDone = 0, k = 0; nDone < n; ++k) {
        const int nChunk = std::min(c.vChunks[k % c.vChunks.size()], n - nDone);
        ASSERT_EQ(
            ippsFIRBlockStream_32fc(bInPlace ? &vY[nDone] : &vX[nDone], &vY[nDone], nChunk, pState),
            ippStsNoErr);
        nDone += nChunk;
      }
      ASSERT_EQ(ippsFIRBlockFree_32fc(pState), ippStsNoErr);
      ExpectBlockFirSums(vY, vExpected, vBound, c.nTaps);
    }
  }
}

// A stream cut at multiples of its grain into parts, each filtered by a
// stream of its own from the history of its start, gives the outputs of
// one call bit for bit, in both forms, with the last part short.
TEST(IppsFirBlock, PartsFromTheirHistoriesGiveTheWholeStream) {
  const int n = 20011;
  for (int nTaps : {1, 20, 31, 32, 164}) {
    const std::vector<Ipp32fc> vTaps = RandomComplex(nTaps, 31 + nTaps);
    const std::vector<Ipp32fc> vX = RandomComplex(n, 32);
    std::vector<Ipp32fc> vWhole = vX;
    ASSERT_EQ(ippsFIRBlock_32fc_I(vWhole.data(), n, vTaps.data(), nTaps), ippStsNoErr);
    FIRBlockState_32fc* pState = nullptr;
    ASSERT_EQ(ippsFIRBlockInitAlloc_32fc(&pState, vTaps.data(), nTaps, n), ippStsNoErr);
    int nGrain = 0;
    ASSERT_EQ(ippsFIRBlockGetGrain_32fc(pState, &nGrain), ippStsNoErr);
    EXPECT_EQ(nGrain == 1, nTaps < 32) << nTaps;
    for (int nPart : {nGrain, 3 * nGrain, 7 * nGrain + (nGrain == 1 ? 3 : 0)}) {
      std::vector<Ipp32fc> vParts(n);
      // Parts taken in reverse, so that no state is left from the part before.
      for (int nFirst = (n - 1) / nPart * nPart; nFirst >= 0; nFirst -= nPart) {
        std::vector<Ipp32fc> vHistory(std::max(nTaps - 1, 1), Ipp32fc{0, 0});
        for (int i = 0; i < nTaps - 1; ++i)
          if (nFirst - (nTaps - 1) + i >= 0) vHistory[i] = vX[nFirst - (nTaps - 1) + i];
        ASSERT_EQ(ippsFIRBlockSetHistory_32fc(pState, vHistory.data()), ippStsNoErr);
        ASSERT_EQ(ippsFIRBlockStream_32fc(&vX[nFirst], &vParts[nFirst], std::min(nPart, n - nFirst),
                                          pState),
                  ippStsNoErr);
      }
      for (int i = 0; i < n; ++i)
        ASSERT_TRUE(vParts[i].re == vWhole[i].re && vParts[i].im == vWhole[i].im)
            << nTaps << " taps, parts of " << nPart << ", output " << i;
    }
    EXPECT_EQ(ippsFIRBlockSetHistory_32fc(pState, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsFIRBlockGetGrain_32fc(pState, nullptr), ippStsNullPtrErr);
    ASSERT_EQ(ippsFIRBlockFree_32fc(pState), ippStsNoErr);
  }
}

// Inputs that single-precision transforms would spoil: a strong tone that
// the filter removes beside a weak in-band signal (nearly every output is
// weak beside the block's RMS), blocks too large for single precision, and
// taps too small for it. Each output keeps its relative accuracy.
TEST(IppsFirBlock, WeakOutputsAndExtremeScalesKeepTheirRelativeAccuracy) {
  const int n = 5000;
  // 64 equal taps: their response is 0 at a quarter of the sampling rate,
  // so the tone i^k (exact in float) leaves nothing in the exact sums.
  const std::vector<Ipp32fc> vBoxcar(64, Ipp32fc{1.0f / 64, 0.0f});
  std::vector<Ipp32fc> vToneAndSignal = RandomComplex(n, 31);
  const Ipp32fc aTone[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  for (int i = 0; i < n; ++i) {
    vToneAndSignal[i] = {aTone[i % 4].re + 1e-3f * vToneAndSignal[i].re,
                         aTone[i % 4].im + 1e-3f * vToneAndSignal[i].im};
  }
  const auto scaled = [](std::vector<Ipp32fc> a_vX, float a_fScale, float a_fOffset) {
    for (Ipp32fc& x : a_vX) x = {a_fScale * (a_fOffset + x.re), a_fScale * x.im};
    return a_vX;
  };
  const std::vector<Ipp32fc> vRandomTaps = RandomComplex(100, 32);
  const std::vector<Ipp32fc> vRandom = RandomComplex(n, 33);
  const struct {
    const char* szWhat;
    std::vector<Ipp32fc> vTaps, vX;
  } aCases[] = {
      {"tone removed beside a weak signal", vBoxcar, vToneAndSignal},
      {"large inputs", scaled(vBoxcar, 1.0f, 0.0f), scaled(vRandom, 3e37f, 1.5f)},
      {"tiny taps", scaled(vRandomTaps, 1e-30f, 0.0f), scaled(vRandom, 1e-6f, 0.0f)},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.szWhat);
    const int nTaps = static_cast<int>(c.vTaps.size());
    std::vector<double> vBound;
    const std::vector<Complex> vExpected = DirectFir(c.vX, c.vTaps, vBound);
    std::vector<Ipp32fc> vY = c.vX;
    ASSERT_EQ(ippsFIRBlock_32fc_I(vY.data(), n, c.vTaps.data(), nTaps), ippStsNoErr);
    ExpectBlockFirSums(vY, vExpected, vBound, nTaps);
  }
}

TEST(IppsFiltering, InvalidArguments) {
  std::vector<SInvalidCall> vCalls;
  KwTest::Append(vCalls,
                 PointerAndLengthCalls("ippsConv_32f", 3, [](CScratch& s, int nul, int len) {
                   return ippsConv_32f(NullIf(nul, 0, s.Src<Ipp32f>()), len,
                                       NullIf(nul, 1, s.Src<Ipp32f>() + 4), 2,
                                       NullIf(nul, 2, s.Dst<Ipp32f>()));
                 }));
  KwTest::Append(
      vCalls,
      PointerAndLengthCalls("ippsConv_32f, second length", 3, [](CScratch& s, int nul, int len) {
        return ippsConv_32f(NullIf(nul, 0, s.Src<Ipp32f>()), 2, NullIf(nul, 1, s.Src<Ipp32f>() + 4),
                            len, NullIf(nul, 2, s.Dst<Ipp32f>()));
      }));
  // Data and delay line in the destination block; the index, which the
  // length checks come before, holds the block's pattern.
  const auto fir = [](CScratch& s, int nul, int nIters, int nTaps) {
    return ippsFIR_Direct_32fc_I(
        NullIf(nul, 0, s.Dst<Ipp32fc>()), nIters, NullIf(nul, 1, s.Src<Ipp32fc>()), nTaps,
        NullIf(nul, 2, s.Dst<Ipp32fc>() + 4), NullIf(nul, 3, s.Dst<int>() + 60));
  };
  KwTest::Append(vCalls, PointerAndLengthCalls(
                             "ippsFIR_Direct_32fc_I, iterations", 4,
                             [=](CScratch& s, int nul, int len) { return fir(s, nul, len, 2); }));
  KwTest::Append(vCalls, PointerAndLengthCalls(
                             "ippsFIR_Direct_32fc_I, taps", 4,
                             [=](CScratch& s, int nul, int len) { return fir(s, nul, 4, len); }));
  vCalls.push_back(
      {"ippsConv_32f with more outputs than an int counts", ippStsSizeErr, [](CScratch& s) {
         return ippsConv_32f(s.Src<Ipp32f>(), INT_MAX, s.Src<Ipp32f>(), 2, s.Dst<Ipp32f>());
       }});
  KwTest::Append(vCalls, PointerAndLengthCalls(
                             "ippsFIRBlock_32fc_I, length", 2, [](CScratch& s, int nul, int len) {
                               return ippsFIRBlock_32fc_I(NullIf(nul, 0, s.Dst<Ipp32fc>()), len,
                                                          NullIf(nul, 1, s.Src<Ipp32fc>()), 2);
                             }));
  KwTest::Append(vCalls, PointerAndLengthCalls(
                             "ippsFIRBlock_32fc_I, taps", 2, [](CScratch& s, int nul, int len) {
                               return ippsFIRBlock_32fc_I(NullIf(nul, 0, s.Dst<Ipp32fc>()), 4,
                                                          NullIf(nul, 1, s.Src<Ipp32fc>()), len);
                             }));
  const auto streamInit = [](CScratch& s, int nul, int nTaps, int nMaxLen) {
    FIRBlockState_32fc* pState = nullptr;
    const IppStatus nStatus = ippsFIRBlockInitAlloc_32fc(
        NullIf(nul, 0, &pState), NullIf(nul, 1, s.Src<Ipp32fc>()), nTaps, nMaxLen);
    EXPECT_EQ(pState, nullptr);
    return nStatus;
  };
  KwTest::Append(vCalls, PointerAndLengthCalls("ippsFIRBlockInitAlloc_32fc, taps", 2,
                                               [=](CScratch& s, int nul, int len) {
                                                 return streamInit(s, nul, len, 4);
                                               }));
  KwTest::Append(vCalls, PointerAndLengthCalls("ippsFIRBlockInitAlloc_32fc, most samples", 2,
                                               [=](CScratch& s, int nul, int len) {
                                                 return streamInit(s, nul, 2, len);
                                               }));
  KwTest::Append(vCalls, PointerAndLengthCalls(
                             "ippsFIRBlockStream_32fc", 3, [](CScratch& s, int nul, int len) {
                               FIRBlockState_32fc* pState = nullptr;
                               ippsFIRBlockInitAlloc_32fc(&pState, s.Src<Ipp32fc>(), 2, 4);
                               const IppStatus nStatus = ippsFIRBlockStream_32fc(
                                   NullIf(nul, 0, s.Src<Ipp32fc>()),
                                   NullIf(nul, 1, s.Dst<Ipp32fc>()), len, NullIf(nul, 2, pState));
                               ippsFIRBlockFree_32fc(pState);
                               return nStatus;
                             }));
  for (int nIndex : {-1, 2, INT_MIN, INT_MAX}) {
    vCalls.push_back({"ippsFIR_Direct_32fc_I with index " + std::to_string(nIndex),
                      ippStsDlyLineIndexErr, [nIndex](CScratch& s) {
                        int nState = nIndex;
                        const IppStatus nStatus =
                            ippsFIR_Direct_32fc_I(s.Dst<Ipp32fc>(), 4, s.Src<Ipp32fc>(), 2,
                                                  s.Dst<Ipp32fc>() + 4, &nState);
                        EXPECT_EQ(nState, nIndex);
                        return nStatus;
                      }});
  }
  KwTest::ExpectAllFail(vCalls);
}

}  // namespace
