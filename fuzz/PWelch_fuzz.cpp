// Random configurations of the Welch estimator (segment length, overlap, DFT
// length, window and its parameter or the caller's taps, averaging, end mode, spectrum and output
// types, ring size, detrending, range and kept segment spectra) over a random
// stream. The same stream goes to two
// estimators: one in the largest chunks the ring accepts, as the plug-in
// feeds it, the other in random chunks, now and then one sample more than
// the ring's free space. Each call may only raise one of the errors its
// interface names, both estimators must raise the same ones, process the
// number of segments the segmentation gives, and deliver the same result to
// rounding.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include "FuzzSupport.h"
#include "PWelch.h"

namespace {

using KwFuzz::Expect;
using KwFuzz::Fail;
using KwSigLib::CPWelch;

// Bounds that keep one input fast: every segment costs a DFT of length N.
constexpr int kMaxWindowLength = 48;
constexpr int kMaxExtraFftLength = 80;
constexpr int kMaxStreamLength = 600;
constexpr int kMaxRingSize = 400;
// The ring size an estimator starts with.
constexpr int kDefaultRingSize = 10000;

struct Configuration {
  int nWindowLength;
  double dOverlap;
  int nFftLength;
  int nRingSize;  // 0: the estimator's default
  bool bRingSizeBeforeInit;
  int nWindowType;  // -2: the caller's taps
  double dWindowParameter;
  std::vector<float> vTaps;  // L taps for window type -2
  int nAverageMode;
  double dAverageFactor;
  int nNumLinearAverages;
  int nEndMode;
  int nSpectrumType;
  int nOutputType;
  int nNormalization;
  int nDetrend;
  Ipp64fc cOffset;
  int nRange;
  bool bKeepSegments;  // reserve room for every segment of the stream
};

double ConsumeSpecial(FuzzedDataProvider& a_Data, double a_dUsual) {
  static constexpr double kSpecials[] = {0.0,
                                         -0.0,
                                         1.0,
                                         -1.0,
                                         1e-300,
                                         1e300,
                                         std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity(),
                                         std::numeric_limits<double>::quiet_NaN()};
  if (a_Data.ConsumeIntegralInRange(0, 7) != 0) return a_dUsual;
  return kSpecials[a_Data.ConsumeIntegralInRange<size_t>(0, std::size(kSpecials) - 1)];
}

double ConsumeOverlap(FuzzedDataProvider& a_Data) {
  static constexpr double kUsual[] = {0.0, 0.25, 0.5, 0.7, 0.75, 0.9, 0.999};
  switch (a_Data.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return kUsual[a_Data.ConsumeIntegralInRange<size_t>(0, std::size(kUsual) - 1)];
    case 1:
      return std::nextafter(1.0, 0.0);
    case 2:
      return ConsumeSpecial(a_Data, a_Data.ConsumeFloatingPointInRange(-0.1, 1.1));
    default:
      return a_Data.ConsumeProbability<double>();
  }
}

Configuration ConsumeConfiguration(FuzzedDataProvider& a_Data) {
  Configuration c{};
  c.nWindowLength = KwFuzz::ConsumeCount(a_Data, -1, kMaxWindowLength);
  c.dOverlap = ConsumeOverlap(a_Data);
  const long long nPadded = static_cast<long long>(c.nWindowLength) +
                            a_Data.ConsumeIntegralInRange(-1, kMaxExtraFftLength);
  c.nFftLength = a_Data.ConsumeIntegralInRange(0, 15) == 0
                     ? KwFuzz::ConsumeCount(a_Data, -1, kMaxWindowLength + kMaxExtraFftLength)
                     : static_cast<int>(std::clamp<long long>(nPadded, INT_MIN, INT_MAX));
  c.nRingSize = a_Data.ConsumeBool() ? 0 : KwFuzz::ConsumeCount(a_Data, -1, kMaxRingSize);
  // Rings beyond the bound would only slow the input down.
  if (c.nRingSize > kMaxRingSize) c.nRingSize = 0;
  c.bRingSizeBeforeInit = a_Data.ConsumeIntegralInRange(0, 7) == 0;
  c.nWindowType = a_Data.ConsumeIntegralInRange(-2, 7);
  if (c.nWindowType == -2 && c.nWindowLength >= 0 && c.nWindowLength <= kMaxWindowLength) {
    const float fScale = static_cast<float>(ConsumeSpecial(a_Data, 1.0));
    for (int i = 0; i < c.nWindowLength; ++i)
      c.vTaps.push_back(fScale * a_Data.ConsumeFloatingPointInRange(-2.0f, 2.0f));
  }
  c.dWindowParameter = ConsumeSpecial(a_Data, a_Data.ConsumeFloatingPointInRange(-10.0, 200.0));
  c.nAverageMode = a_Data.ConsumeIntegralInRange(-1, 7);
  c.dAverageFactor = ConsumeSpecial(a_Data, a_Data.ConsumeProbability<double>());
  c.nNumLinearAverages = a_Data.ConsumeIntegralInRange(-2, 8);
  c.nEndMode = a_Data.ConsumeIntegralInRange(-1, 2);
  c.nSpectrumType = a_Data.ConsumeIntegralInRange(-1, 2);
  c.nOutputType = a_Data.ConsumeIntegralInRange(-1, 2);
  c.nNormalization = a_Data.ConsumeIntegralInRange(-1, 2);
  c.nDetrend = a_Data.ConsumeIntegralInRange(-1, 4);
  c.cOffset = {ConsumeSpecial(a_Data, a_Data.ConsumeFloatingPointInRange(-2.0, 2.0)),
               a_Data.ConsumeFloatingPointInRange(-2.0, 2.0)};
  c.nRange = a_Data.ConsumeIntegralInRange(-1, 3);
  c.bKeepSegments = c.nAverageMode == KwSigLib::AM_MEDIAN || a_Data.ConsumeBool();
  return c;
}

// The stream: uniform samples of a random scale, now and then one that is not
// finite.
std::vector<Ipp32fc> ConsumeStream(FuzzedDataProvider& a_Data) {
  const int nLength = a_Data.ConsumeIntegralInRange(0, kMaxStreamLength);
  const float fScale = static_cast<float>(ConsumeSpecial(a_Data, 1.0));
  const bool bNonFinite = a_Data.ConsumeIntegralInRange(0, 15) == 0;
  std::minstd_rand generator(a_Data.ConsumeIntegral<uint32_t>());
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<Ipp32fc> vStream(nLength);
  for (Ipp32fc& sample : vStream)
    sample = {fScale * uniform(generator), fScale * uniform(generator)};
  if (bNonFinite && nLength > 0)
    vStream[generator() % nLength].re = std::numeric_limits<float>::infinity();
  return vStream;
}

bool StartsWith(const std::string& a_sText, const std::string& a_sPrefix) {
  return a_sText.compare(0, a_sPrefix.size(), a_sPrefix) == 0;
}

// The texts each step may raise; an empty text is success.
enum Step { STEP_INIT, STEP_RING_SIZE, STEP_RESERVE, STEP_WINDOW, STEP_PROCESS, STEP_FLUSH };

bool IsSpecifiedError(Step a_eStep, const std::string& a_sText) {
  if (a_sText == "bad allocation") return a_eStep != STEP_PROCESS && a_eStep != STEP_FLUSH;
  switch (a_eStep) {
    case STEP_INIT:
      return (StartsWith(a_sText, "out_of_range: CPWelch::Init() Overlap") &&
              a_sText.back() == '\n') ||
             a_sText == "out_of_range: CPWelch::Init() Window length exceeds FFT length\n" ||
             a_sText == "length_error: CRingBuffer::SetPastSize() PastSize must be >=0\n" ||
             a_sText ==
                 "length_error: CRingBuffer::SetPastSize() PastSize can't be greater than "
                 "RingBufferSize-1\n" ||
             a_sText ==
                 "length_error: CRingBuffer::SetRingBufferSize() PastSize can't be greater than "
                 "RingBufferSize-1\n" ||
             a_sText == "runtime_error: CDft::Init(): Ipp error." ||
             a_sText == "runtime_error: CDft::AllocWorkBuffer(): Ipp error.";
    case STEP_RESERVE:
      return false;  // only the allocation error
    case STEP_RING_SIZE:
      return a_sText ==
             "length_error: CRingBuffer::SetRingBufferSize() PastSize can't be greater than "
             "RingBufferSize-1\n";
    case STEP_WINDOW:
      return a_sText == "out_of_range: CWindow::SetTaps() INVALID WINDOW_TYPE\n" ||
             a_sText == "out_of_range: CWindow::SetTaps() INVALID CHEBYSHEV ATTENUATION\n";
    case STEP_PROCESS:
      return a_sText == "length_error: CRingBuffer::Feed() Input Vector too long\n";
    case STEP_FLUSH:
      return a_sText == "length_error: CRingBuffer::Read() Reading too far in past\n";
  }
  return false;
}

// Runs a step and returns the error it raised ("<type>: <text>"), or "".
template <typename Operation>
std::string Outcome(Step a_eStep, Operation a_Operation) {
  std::string sRaised;
  try {
    a_Operation();
    return "";
  } catch (const std::bad_alloc& e) {
    sRaised = e.what();
  } catch (const std::out_of_range& e) {
    sRaised = std::string("out_of_range: ") + e.what();
  } catch (const std::length_error& e) {
    sRaised = std::string("length_error: ") + e.what();
  } catch (const std::runtime_error& e) {
    sRaised = std::string("runtime_error: ") + e.what();
  } catch (const std::exception& e) {
    Fail(std::string("unspecified exception: ") + e.what());
  }
  Expect(IsSpecifiedError(a_eStep, sRaised),
         "step " + std::to_string(a_eStep) + " raised an unspecified error: " + sRaised);
  return sRaised;
}

// Configures an estimator; returns the first error raised, or "".
std::string Configure(CPWelch& a_Welch, const Configuration& a_Config) {
  std::string sError;
  if (a_Config.nRingSize != 0 && a_Config.bRingSizeBeforeInit)
    sError = Outcome(STEP_RING_SIZE, [&] { a_Welch.SetRingBufferSize(a_Config.nRingSize); });
  if (!sError.empty()) return sError;
  sError = Outcome(STEP_INIT, [&] {
    a_Welch.Init(a_Config.nWindowLength, a_Config.dOverlap, a_Config.nFftLength);
  });
  if (!sError.empty()) return sError;
  a_Welch.SetAverageMode(a_Config.nAverageMode, a_Config.dAverageFactor,
                         a_Config.nNumLinearAverages);
  a_Welch.SetEndMode(a_Config.nEndMode);
  if (a_Config.nRingSize != 0 && !a_Config.bRingSizeBeforeInit)
    sError = Outcome(STEP_RING_SIZE, [&] { a_Welch.SetRingBufferSize(a_Config.nRingSize); });
  if (!sError.empty()) return sError;
  a_Welch.m_nSpectrumType = a_Config.nSpectrumType;
  a_Welch.m_nOutputType = a_Config.nOutputType;
  a_Welch.m_nNormalization = a_Config.nNormalization;
  a_Welch.SetDetrend(a_Config.nDetrend, a_Config.cOffset);
  a_Welch.SetRange(a_Config.nRange);
  // Room for every segment of the longest stream and Flush's last one.
  if (a_Config.bKeepSegments)
    sError = Outcome(STEP_RESERVE, [&] {
      a_Welch.ReserveSegmentSpectra(kMaxStreamLength / std::max(a_Welch.m_nShift, 1) + 2);
    });
  if (!sError.empty()) return sError;
  if (a_Config.nWindowType == -2 &&
      a_Config.vTaps.size() == static_cast<size_t>(a_Config.nWindowLength))
    return Outcome(STEP_WINDOW, [&] { a_Welch.SetWindowTaps(a_Config.vTaps.data()); });
  return Outcome(STEP_WINDOW,
                 [&] { a_Welch.SetWindow(a_Config.nWindowType, a_Config.dWindowParameter); });
}

// Feeds the stream in chunks of a_NextChunk(free space) samples until it is
// used up or the ring is full without a complete segment (a ring too small
// for L + H - 1 samples); returns the samples fed.
template <typename NextChunk>
int Stream(CPWelch& a_Welch, const std::vector<Ipp32fc>& a_vStream, NextChunk a_NextChunk) {
  const int nLength = static_cast<int>(a_vStream.size());
  int nDone = 0;
  while (nDone < nLength && a_Welch.GetFreeSpace() > 0) {
    const int nFree = a_Welch.GetFreeSpace();
    const int nChunk = std::min(a_NextChunk(nFree), nLength - nDone);
    if (nChunk > nFree) {
      const int nAverages = a_Welch.m_nNumAverages;
      const int nFill = a_Welch.m_RingBuffer.GetFillLevel();
      const std::string sError =
          Outcome(STEP_PROCESS, [&] { a_Welch.Process(a_vStream.data() + nDone, nChunk); });
      Expect(!sError.empty(), "Process accepted more samples than the free space");
      Expect(a_Welch.m_nNumAverages == nAverages && a_Welch.m_RingBuffer.GetFillLevel() == nFill,
             "a refused Process changed the estimator");
      continue;
    }
    const std::string sError =
        Outcome(STEP_PROCESS, [&] { a_Welch.Process(a_vStream.data() + nDone, nChunk); });
    Expect(sError.empty(), "Process refused " + std::to_string(nChunk) + " samples with " +
                               std::to_string(nFree) + " free: " + sError);
    nDone += nChunk;
  }
  return nDone;
}

// Equal to rounding, relative to the largest value; NaN matches NaN and an
// infinity the same infinity.
void ExpectSameResult(const std::vector<float>& a_vA, const std::vector<float>& a_vB) {
  float fScale = 0;
  for (float f : a_vA)
    if (std::isfinite(f)) fScale = std::max(fScale, std::fabs(f));
  const float fTolerance = 64 * std::numeric_limits<float>::epsilon() * fScale;
  for (size_t k = 0; k < a_vA.size(); ++k) {
    const float a = a_vA[k], b = a_vB[k];
    const bool bSame = (std::isnan(a) && std::isnan(b)) || a == b || std::fabs(a - b) <= fTolerance;
    Expect(bSame, "results differ at bin " + std::to_string(k) + ": " + std::to_string(a) +
                      " and " + std::to_string(b));
  }
}

// Checks one input on the estimators a_Whole and a_Chunked.
void FuzzStreams(FuzzedDataProvider& data, CPWelch& whole, CPWelch& chunked) {
  const Configuration config = ConsumeConfiguration(data);
  const std::vector<Ipp32fc> vStream = ConsumeStream(data);

  const std::string sError = Configure(whole, config);
  Expect(Configure(chunked, config) == sError, "the same configuration failed differently");
  if (!sError.empty()) return;

  const int nFedWhole = Stream(whole, vStream, [](int a_nFree) { return a_nFree; });
  const int nFedChunked = Stream(chunked, vStream, [&](int a_nFree) {
    if (data.remaining_bytes() == 0) return a_nFree;
    if (data.ConsumeIntegralInRange(0, 15) == 0) return a_nFree + 1;
    return data.ConsumeIntegralInRange(1, a_nFree);
  });
  Expect(nFedWhole == nFedChunked, "the ring accepted different amounts of the stream");

  const int nLength = whole.m_nWindowLength, nShift = whole.m_nShift;
  const bool bCombines = (config.nAverageMode >= KwSigLib::AM_LINEAR &&
                          config.nAverageMode <= KwSigLib::AM_MIN_HOLD) ||
                         config.nAverageMode == KwSigLib::AM_MEDIAN;
  const int nSegments = bCombines && nFedWhole >= nLength ? (nFedWhole - nLength) / nShift + 1 : 0;
  Expect(whole.m_nNumAverages == nSegments,
         "whole stream: " + std::to_string(whole.m_nNumAverages) + " segments, expected " +
             std::to_string(nSegments));
  Expect(chunked.m_nNumAverages == nSegments,
         "chunked stream: " + std::to_string(chunked.m_nNumAverages) + " segments, expected " +
             std::to_string(nSegments));

  const std::string sFlushError = Outcome(STEP_FLUSH, [&] { whole.Flush(); });
  Expect(Outcome(STEP_FLUSH, [&] { chunked.Flush(); }) == sFlushError, "Flush failed differently");
  if (!sFlushError.empty()) return;

  const int nResultLength =
      config.nRange == KwSigLib::SR_ONESIDED ? whole.m_nFftLength / 2 + 1 : whole.m_nFftLength;
  Expect(whole.GetResultLength() == nResultLength, "result length");
  std::vector<float> vWhole(nResultLength), vChunked(nResultLength);
  whole.GetResult(vWhole.data());
  chunked.GetResult(vChunked.data());
  ExpectSameResult(vWhole, vChunked);
  if (!config.bKeepSegments || whole.m_nNumAverages == 0) return;
  const int nLast = whole.m_nNumAverages - 1;
  whole.GetSegmentResult(nLast, vWhole.data());
  chunked.GetSegmentResult(nLast, vChunked.data());
  ExpectSameResult(vWhole, vChunked);
}

}  // namespace

// Constructing an estimator zeroes a ring of 100000 places, which under the
// sanitizers costs more than most inputs: most inputs reuse two estimators,
// which Init configures again from scratch once the ring size is back at
// the estimator's default; a few start from newly constructed ones.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pData, size_t a_nSize) {
  FuzzedDataProvider data(a_pData, a_nSize);
  if (data.ConsumeIntegralInRange(0, 15) == 0) {
    CPWelch whole, chunked;
    FuzzStreams(data, whole, chunked);
    return 0;
  }
  static CPWelch whole, chunked;
  for (CPWelch* pWelch : {&whole, &chunked}) pWelch->SetRingBufferSize(kDefaultRingSize);
  FuzzStreams(data, whole, chunked);
  return 0;
}
