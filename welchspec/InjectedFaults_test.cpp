// Injected failures of every allocation and transform set-up of one whole
// Welch estimate and of the ring: each raises the specified error, leaks
// nothing and leaves the object ready to be set up again.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "FaultSweep.h"
#include "PWelch.h"
#include "RingBuffer.h"

using namespace KwSigLib;
using KwPrimitives::FaultPoint;
using KwTest::CallWithFault;
using KwTest::FaultOutcome;

namespace {

std::vector<Ipp32fc> Noise(int a_nLength) {
  std::mt19937 gen(11);
  std::normal_distribution<float> dist;
  std::vector<Ipp32fc> v(a_nLength);
  for (Ipp32fc& c : v) c = {dist(gen), dist(gen)};
  return v;
}

// One configuration of the estimator and the stream it is fed.
struct WelchCall {
  std::string sName;
  int nWindowLength, nFftLength;
  double dOverlap;
  int eWindowType;
  double dParameter;
  int eAverageMode, eEndMode, nNormalization, nSpectrumType;
  int nRingBufferSize, nSignalLength;
};

// The gateway's settings, and the other modes and normalisation with a final
// segment; both stream through a ring a few segments long.
const WelchCall kCalls[] = {
    {"GatewaySettings", 48, 64, 0.5, WT_CHEBYSHEV, 80.0, AM_LINEAR, EM_DISCARD, SN_NOISE, ST_POWER,
     300, 1000},
    {"PeakMaxHoldLastSegment", 40, 50, 0.25, WT_HANN, 0.0, AM_MAX_HOLD, EM_LAST_SEGMENT, SN_PEAK,
     ST_MAGNITUDE, 200, 777},
};

// Init, settings, SetWindow, Process in chunks of the free space, Flush and
// GetResult on a_Welch.
std::vector<float> Estimate(CPWelch& a_Welch, const WelchCall& a_Call,
                            const std::vector<Ipp32fc>& a_vSignal) {
  a_Welch.Init(a_Call.nWindowLength, a_Call.dOverlap, a_Call.nFftLength);
  a_Welch.SetAverageMode(a_Call.eAverageMode, 0.0, 0);
  a_Welch.SetEndMode(a_Call.eEndMode);
  a_Welch.SetRingBufferSize(a_Call.nRingBufferSize);
  a_Welch.m_nNormalization = a_Call.nNormalization;
  a_Welch.m_nSpectrumType = a_Call.nSpectrumType;
  a_Welch.m_nOutputType = a_Call.nSpectrumType;
  a_Welch.SetWindow(a_Call.eWindowType, a_Call.dParameter);
  const int nLength = static_cast<int>(a_vSignal.size());
  for (int nDone = 0; nDone < nLength;) {
    const int nChunk = std::min(a_Welch.GetFreeSpace(), nLength - nDone);
    a_Welch.Process(a_vSignal.data() + nDone, nChunk);
    nDone += nChunk;
  }
  a_Welch.Flush();
  std::vector<float> vResult(a_Call.nFftLength);
  a_Welch.GetResult(vResult.data());
  return vResult;
}

class WelchFaultTest : public ::testing::TestWithParam<std::tuple<WelchCall, FaultPoint>> {};

TEST_P(WelchFaultTest, EveryStepRaisesLeaksNothingAndTheEstimatorCanStartAgain) {
  const WelchCall& call = std::get<0>(GetParam());
  const FaultPoint ePoint = std::get<1>(GetParam());
  const std::vector<Ipp32fc> vSignal = Noise(call.nSignalLength);
  CPWelch reference;
  const std::vector<float> vExpected = Estimate(reference, call, vSignal);
  KwTest::SweepFaults(ePoint, [&](int a_nNth) {
    CPWelch welch;
    const FaultOutcome outcome =
        CallWithFault(ePoint, a_nNth, [&] { Estimate(welch, call, vSignal); });
    EXPECT_EQ(Estimate(welch, call, vSignal), vExpected) << "after point " << a_nNth;
    return outcome;
  });
}

INSTANTIATE_TEST_SUITE_P(Estimates, WelchFaultTest,
                         ::testing::Combine(::testing::ValuesIn(kCalls),
                                            ::testing::Values(KwPrimitives::FP_ALLOCATION,
                                                              KwPrimitives::FP_TRANSFORM_SETUP)),
                         [](const ::testing::TestParamInfo<WelchFaultTest::ParamType>& a_Info) {
                           return std::get<0>(a_Info.param).sName +
                                  KwTest::FaultPointName(std::get<1>(a_Info.param));
                         });

// A ring left without storage by a failed resize takes no samples until it is
// resized again.
TEST(RingFault, FailedResizeLeavesARingThatTakesNoSamples) {
  const FaultPoint ePoint = KwPrimitives::FP_ALLOCATION;
  const std::vector<Ipp32fc> vSamples = Noise(10);
  KwTest::SweepFaults(ePoint, [&](int a_nNth) {
    CRingBuffer ring;
    ring.SetPastSize(3);
    const FaultOutcome outcome =
        CallWithFault(ePoint, a_nNth, [&] { ring.SetRingBufferSize(200000); });
    std::vector<Ipp32fc> vRead(10);
    try {
      ring.Feed(vSamples.data(), 10);
      ring.Read(vRead.data(), 10, 0, 10);
      EXPECT_EQ(vRead[9].re, vSamples[9].re);
    } catch (const std::length_error&) {
      EXPECT_TRUE(outcome.pError) << "a ring resized without failure refuses samples";
    }
    ring.SetRingBufferSize(200000);
    EXPECT_EQ(ring.GetFreeSpace(), 200000 - 3);
    return outcome;
  });
}

// Sizes at the 32-bit limit of the allocator's byte count: a ring of the
// largest count of complex samples reaches the allocator (whose request the
// switch fails, so that no gigabytes are taken); one more place, or a DFT
// length whose buffers would pass the limit (even a float one), is refused
// with "bad allocation" before any request of that size, never wrapped into
// a short block.
TEST(SizeLimits, RingAndDftLengthAtTheLimit) {
  const int nLargest = INT_MAX / static_cast<int>(sizeof(Ipp32fc));
  CRingBuffer ring;
  const FaultOutcome largest =
      CallWithFault(KwPrimitives::FP_ALLOCATION, 1, [&] { ring.SetRingBufferSize(nLargest); });
  EXPECT_TRUE(largest.bFired);
  EXPECT_TRUE(KwTest::IsSpecifiedError(KwPrimitives::FP_ALLOCATION, largest.pError));
  const FaultOutcome past =
      CallWithFault(KwPrimitives::FP_ALLOCATION, 0, [&] { ring.SetRingBufferSize(nLargest + 1); });
  EXPECT_EQ(past.nPointsPassed, 0);
  EXPECT_TRUE(KwTest::IsSpecifiedError(KwPrimitives::FP_ALLOCATION, past.pError));
  EXPECT_EQ(ring.GetFreeSpace(), 0);
  for (const int nFftLength : {INT_MAX / 4 + 1, INT_MAX}) {
    CPWelch welch;
    const FaultOutcome outcome =
        CallWithFault(KwPrimitives::FP_ALLOCATION, 0, [&] { welch.Init(16, 0.5, nFftLength); });
    EXPECT_TRUE(KwTest::IsSpecifiedError(KwPrimitives::FP_ALLOCATION, outcome.pError))
        << "N = " << nFftLength;
  }
}

}  // namespace
