// Random small configurations of the deviation-trace estimator (counts, DFT
// length, cyclic prefixes, frequency and sample-rate offsets, bin weights,
// noise variances) and random signals. Every input ends in one of the errors
// the interface names, or in two finite traces of exactly L entries (each
// trace in a buffer of L floats, so that AddressSanitizer sees any write
// beyond), whose first G entries are 0. L itself is checked against the sum
// of the symbol lengths.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include "FuzzSupport.h"
#include "InstFreqPhaseEst.h"

namespace {

using KwFuzz::Expect;
using KwFuzz::Fail;
using KwSigLib::CInstFreqPhaseEst;

constexpr int kMaxFftLength = 64;
constexpr int kMaxRows = 5;
constexpr int kMaxCpLengths = 3;
constexpr int kMaxExtraSamples = 80;
constexpr long long kMaxTraceLength = kMaxRows * 2 * kMaxFftLength;

struct Inputs {
  std::vector<Ipp32fc> vSignal;
  std::vector<Ipp32fc> vSymbols;  // column-major, nRows x nCols
  int nRows;
  int nCols;
  int nNumSymbols;
  int nFftLength;
  std::vector<int> vCpLengths;
  double dFreqOffset;
  double dSampleRateOffset;
  std::vector<Ipp32fc> vBinWeights;
  double dMeasNoiseVar;
  double dFreqNoiseVar;
  double dPhaseNoiseVar;
};

// Mostly a_dUsual; now and then a value outside every valid range.
double ConsumeOdd(FuzzedDataProvider& a_Data, double a_dUsual) {
  static constexpr double kOdd[] = {0.0,
                                    -1.0,
                                    -1e-30,
                                    1e-45,
                                    1e30,
                                    3e38,
                                    1e39,
                                    std::numeric_limits<double>::infinity(),
                                    -std::numeric_limits<double>::infinity(),
                                    std::numeric_limits<double>::quiet_NaN()};
  if (a_Data.ConsumeIntegralInRange(0, 11) != 0) return a_dUsual;
  return kOdd[a_Data.ConsumeIntegralInRange<size_t>(0, std::size(kOdd) - 1)];
}

// A count that is mostly a_nUsual, sometimes anything in [a_nLow, a_nHigh].
int ConsumeNear(FuzzedDataProvider& a_Data, int a_nUsual, int a_nLow, int a_nHigh) {
  return a_Data.ConsumeIntegralInRange(0, 3) != 0 ? a_nUsual
                                                  : a_Data.ConsumeIntegralInRange(a_nLow, a_nHigh);
}

std::vector<Ipp32fc> RandomSamples(std::minstd_rand& a_Generator, size_t a_nCount, float a_fScale,
                                   int a_nZeroEvery) {
  std::uniform_real_distribution<float> uniform(-a_fScale, a_fScale);
  std::vector<Ipp32fc> vSamples(a_nCount);
  for (size_t i = 0; i < a_nCount; ++i)
    vSamples[i] = a_nZeroEvery > 0 && i % a_nZeroEvery == 0
                      ? Ipp32fc{0, 0}
                      : Ipp32fc{uniform(a_Generator), uniform(a_Generator)};
  return vSamples;
}

// Sum of the lengths of every generated symbol but the last.
long long ExpectedTraceLength(const Inputs& a_In) {
  const int nCount =
      std::min(static_cast<long long>(a_In.nNumSymbols) + 1, static_cast<long long>(a_In.nRows));
  long long nLength = 0;
  for (int i = 0; i + 1 < nCount; ++i)
    nLength +=
        static_cast<long long>(a_In.vCpLengths[i % a_In.vCpLengths.size()]) + a_In.nFftLength;
  return nLength;
}

Inputs ConsumeInputs(FuzzedDataProvider& a_Data) {
  Inputs in{};
  in.nFftLength = KwFuzz::ConsumeCount(a_Data, -1, kMaxFftLength);
  const int nFft = std::clamp(in.nFftLength, 0, kMaxFftLength);
  in.nRows = ConsumeNear(a_Data, a_Data.ConsumeIntegralInRange(2, kMaxRows), -1, kMaxRows);
  in.nCols = ConsumeNear(a_Data, nFft, -1, nFft + 2);
  in.nNumSymbols = ConsumeNear(a_Data, in.nRows - 1, -1, kMaxRows + 1);
  const int nNumCp = ConsumeNear(a_Data, 1, 0, kMaxCpLengths);
  for (int i = 0; i < nNumCp; ++i)
    in.vCpLengths.push_back(
        ConsumeNear(a_Data, a_Data.ConsumeIntegralInRange(0, nFft / 4 + 1), -1, nFft + 1));
  in.dFreqOffset = ConsumeOdd(a_Data, a_Data.ConsumeFloatingPointInRange(-3.0, 3.0));
  in.dSampleRateOffset = ConsumeNear(a_Data, 0, 0, 1) == 0
                             ? a_Data.ConsumeFloatingPointInRange(-1e-3, 1e-3)
                             : ConsumeOdd(a_Data, a_Data.ConsumeFloatingPointInRange(-0.5, 1.1));
  in.dMeasNoiseVar = ConsumeOdd(a_Data, a_Data.ConsumeFloatingPointInRange(1e-6, 10.0));
  in.dFreqNoiseVar = ConsumeOdd(a_Data, a_Data.ConsumeFloatingPointInRange(0.0, 1e-3));
  in.dPhaseNoiseVar = ConsumeOdd(a_Data, a_Data.ConsumeFloatingPointInRange(0.0, 1e-2));
  const int nNumWeights = ConsumeNear(a_Data, nFft, 0, nFft + 2);
  const int nZeroWeightsEvery = a_Data.ConsumeIntegralInRange(0, 4);
  const bool bAllWeightsZero = a_Data.ConsumeIntegralInRange(0, 15) == 0;

  // The signal covers the traces and the alignment (L + c0 + 2 samples) and
  // a few more, or is any length up to that; configurations that cannot be
  // built get a short one.
  const long long nTrace =
      in.nRows >= 0 && in.nNumSymbols >= 0 && !in.vCpLengths.empty() ? ExpectedTraceLength(in) : 0;
  const int nCp0 = in.vCpLengths.empty() ? 0 : std::clamp(in.vCpLengths[0], 0, kMaxFftLength);
  const int nFull = static_cast<int>(std::clamp(nTrace, 0LL, kMaxTraceLength)) + nCp0 + 2;
  const int nSignal =
      ConsumeNear(a_Data, nFull + a_Data.ConsumeIntegralInRange(0, kMaxExtraSamples), 0,
                  nFull + kMaxExtraSamples);
  const float fScale =
      a_Data.ConsumeBool()
          ? 1.0f
          : static_cast<float>(std::pow(10.0, a_Data.ConsumeIntegralInRange(-30, 30)));

  std::minstd_rand generator(a_Data.ConsumeIntegral<uint32_t>());
  in.vSignal = RandomSamples(generator, nSignal, fScale, 0);
  in.vSymbols = RandomSamples(
      generator,
      static_cast<size_t>(std::max(in.nRows, 0)) * static_cast<size_t>(std::max(in.nCols, 0)), 1.0f,
      0);
  in.vBinWeights =
      RandomSamples(generator, nNumWeights, bAllWeightsZero ? 0.0f : 1.0f, nZeroWeightsEvery);
  return in;
}

bool StartsWith(const std::string& a_sText, const char* a_szPrefix) {
  return a_sText.rfind(a_szPrefix, 0) == 0;
}

// The errors the estimator and the classes it uses name for its inputs.
bool IsSpecifiedError(const std::string& a_sType, const std::string& a_sText) {
  if (a_sType == "bad_alloc") return a_sText == "bad allocation";
  if (a_sType == "out_of_range")
    return StartsWith(a_sText, "CInstFreqPhaseEst::Configure: ") ||
           StartsWith(a_sText, "CInstFreqPhaseEst::Calc: ") || StartsWith(a_sText, "CPolylin::") ||
           StartsWith(a_sText, "CEstFrqPhiNda::");
  if (a_sType == "runtime_error")
    return a_sText ==
               "CInstFreqPhaseEst::GetLengthOfDeviationVector: CInstFreqPhaseEst::Configure not "
               "yet called" ||
           a_sText == "CCplxMixer::Init(): Tone init not possible." ||
           // A sample-rate offset of exactly 1 leaves the resampler a ratio
           // of 0, which it takes for not configured.
           a_sText == "CPolylin::GetEstimateOfNumberOfOutputSamples: Configure not yet called" ||
           a_sText == "CDft::Init(): Ipp error." ||
           a_sText == "CDft::AllocWorkBuffer(): Ipp error." ||
           a_sText == "CDftC::DFTInv(): Ipp error." || a_sText == "CDftC::DFTFwd(): Ipp error.";
  return false;
}

// Runs a step; true when it raised a specified error, false when it returned.
template <typename Operation>
bool Raised(Operation a_Operation) {
  std::string sType, sText;
  try {
    a_Operation();
    return false;
  } catch (const std::bad_alloc& e) {
    sType = "bad_alloc", sText = e.what();
  } catch (const std::out_of_range& e) {
    sType = "out_of_range", sText = e.what();
  } catch (const std::runtime_error& e) {
    sType = "runtime_error", sText = e.what();
  } catch (const std::exception& e) {
    Fail(std::string("unspecified exception: ") + e.what());
  }
  Expect(IsSpecifiedError(sType, sText), "unspecified " + sType + ": " + sText);
  return true;
}

// G, the leading zeros of both traces.
int LeadingZeros(int a_nCp0) { return (a_nCp0 + (a_nCp0 % 2 == 1 ? 3 : 2) + 2) / 2; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pData, size_t a_nSize) {
  FuzzedDataProvider data(a_pData, a_nSize);
  const Inputs in = ConsumeInputs(data);
  CInstFreqPhaseEst estimator;
  if (Raised([&] {
        estimator.Configure(in.vSignal.data(), static_cast<int>(in.vSignal.size()),
                            in.vSymbols.data(), in.nRows, in.nCols, in.nNumSymbols, in.nFftLength,
                            in.vCpLengths.data(), static_cast<int>(in.vCpLengths.size()),
                            in.dFreqOffset, in.dSampleRateOffset, in.vBinWeights.data(),
                            static_cast<int>(in.vBinWeights.size()), in.dMeasNoiseVar,
                            in.dFreqNoiseVar, in.dPhaseNoiseVar);
      }))
    return 0;
  int nLength = 0;
  if (Raised([&] { nLength = estimator.GetLengthOfDeviationVector(); })) {
    Expect(in.vSignal.empty(), "GetLengthOfDeviationVector refused a configured estimator");
    return 0;
  }
  Expect(nLength == ExpectedTraceLength(in), "L = " + std::to_string(nLength) +
                                                 ", the symbols give " +
                                                 std::to_string(ExpectedTraceLength(in)));
  std::vector<float> vFreq(nLength), vPhase(nLength);
  if (Raised([&] { estimator.Calc(vFreq.data(), vPhase.data()); })) return 0;
  const int nZeros = std::min(LeadingZeros(in.vCpLengths.empty() ? 0 : in.vCpLengths[0]), nLength);
  for (int i = 0; i < nLength; ++i) {
    Expect(std::isfinite(vFreq[i]) && std::isfinite(vPhase[i]),
           "trace entry " + std::to_string(i) + " is not finite");
    if (i < nZeros)
      Expect(vFreq[i] == 0 && vPhase[i] == 0, "leading entry " + std::to_string(i) + " is not 0");
  }
  return 0;
}
