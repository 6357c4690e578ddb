// Arbitrary name-value lists handed to welchspec's options reader: names in
// any case, unknown, repeated or without a value, and values of every class,
// shape, complexity and content. The reader must either raise
// std::invalid_argument with a text that names the option at fault (as the
// gateway reports it), exactly when the list is not one it accepts, or give
// the settings the list asks for, each within its range. Accepted window
// taps must also give the estimator a finite spectrum of a tone.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "FuzzedArray.h"
#include "PWelch.h"
#include "Planning.h"
#include "WelchOptions.h"

namespace {

using KwFuzz::Expect;
using KwFuzz::Fail;
using namespace KwMex;
using KwSigLib::CWelchOptions;

// Position of the first option in the gateway's call.
constexpr int kFirstPosition = 6;
constexpr int kMaxArguments = 12;
constexpr size_t kMaxExtent = 4;
constexpr size_t kMaxTaps = 48;

const char* const kNames[] = {"Average",   "AverageFactor", "Normalization", "SampleRate",
                              "Remainder", "Window",        "Attenuation",   "Alpha",
                              "Channels",  "Detrend",       "Range",         "Cross",
                              "Output",    "Confidence",    "Planning",      "Threads"};
enum {
  OPT_AVERAGE,
  OPT_AVERAGE_FACTOR,
  OPT_NORMALIZATION,
  OPT_SAMPLE_RATE,
  OPT_REMAINDER,
  OPT_WINDOW,
  OPT_ATTENUATION,
  OPT_ALPHA,
  OPT_CHANNELS,
  OPT_DETREND,
  OPT_RANGE,
  OPT_CROSS,
  OPT_OUTPUT,
  OPT_CONFIDENCE,
  OPT_PLANNING,
  OPT_THREADS,
  OPT_COUNT
};
// The words a text argument is most often drawn from.
const char* const kWords[] = {
    "Average",     "AverageFactor", "Normalization", "SampleRate", "Remainder",   "Window",
    "Attenuation", "Alpha",         "Channels",      "mean",       "maxhold",     "minhold",
    "exponential", "noise",         "peak",          "discard",    "lastsegment", "median",
    "none",        "Detrend",       "Range",         "constant",   "linear",      "long-mean",
    "centered",    "twosided",      "onesided",      "Cross",      "Output",      "Confidence",
    "psd",         "transfer",      "coherence",     "Planning",   "estimate",    "measure",
    "Threads"};

using HostArray = KwFuzz::FuzzedArray;

std::string ConsumeText(FuzzedDataProvider& a_Data) {
  if (a_Data.ConsumeIntegralInRange(0, 3) == 0) return a_Data.ConsumeRandomLengthString(24);
  std::string sText = kWords[a_Data.ConsumeIntegralInRange<size_t>(0, std::size(kWords) - 1)];
  const uint8_t nCaseBits = a_Data.ConsumeIntegral<uint8_t>();
  for (size_t i = 0; i < sText.size(); ++i)
    if (nCaseBits & (1u << (i % 8)))
      sText[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(sText[i])));
  return sText;
}

// Rows, columns (all trailing dimensions) and dimensions of an array of
// a_nCount elements laid out as a row, a column, a matrix or N-D.
void ConsumeShape(FuzzedDataProvider& a_Data, size_t a_nCount, CArrayDescription& a_d) {
  switch (a_Data.ConsumeIntegralInRange(0, 5)) {
    case 0:
      a_d.nRows = a_nCount;
      a_d.nCols = a_nCount > 0 ? 1 : a_Data.ConsumeIntegralInRange<size_t>(0, 2);
      break;
    case 1:
      a_d.nRows = a_Data.ConsumeIntegralInRange<size_t>(0, kMaxExtent);
      a_d.nCols = a_Data.ConsumeIntegralInRange<size_t>(0, kMaxExtent);
      break;
    case 2:
      a_d.nRows = a_Data.ConsumeIntegralInRange<size_t>(0, 2);
      a_d.nCols = a_nCount * a_Data.ConsumeIntegralInRange<size_t>(0, 2);
      a_d.nDimensions = a_Data.ConsumeIntegralInRange<size_t>(3, 4);
      break;
    default:
      a_d.nRows = a_nCount > 0 ? 1 : a_Data.ConsumeIntegralInRange<size_t>(0, 1);
      a_d.nCols = a_nCount;
  }
}

HostArray ConsumeArray(FuzzedDataProvider& a_Data) {
  HostArray array;
  CArrayDescription& d = array.description;
  d.eClass = a_Data.ConsumeIntegralInRange<int>(AC_DOUBLE, AC_OTHER);
  if (a_Data.ConsumeIntegralInRange(0, 2) == 0) d.eClass = AC_CHAR;
  if (d.eClass == AC_CHAR) {
    const std::string sText = ConsumeText(a_Data);
    ConsumeShape(a_Data, sText.size(), d);
    d.sText = sText;
    d.sText.resize(d.ElementCount(), 'x');
    return array;
  }
  const bool bScalar = a_Data.ConsumeBool();
  const size_t nLength = bScalar ? 1 : a_Data.ConsumeIntegralInRange<size_t>(0, kMaxTaps);
  ConsumeShape(a_Data, nLength, d);
  d.bComplex = d.IsNumeric() && a_Data.ConsumeIntegralInRange(0, 5) == 0;
  d.bSparse =
      (d.eClass == AC_DOUBLE || d.eClass == AC_LOGICAL) && a_Data.ConsumeIntegralInRange(0, 7) == 0;
  const size_t nCount = d.ElementCount();
  if (d.eClass == AC_OTHER || d.bSparse || nCount == 0) return array;
  const bool bSeparate = d.bComplex && a_Data.ConsumeBool();
  KwFuzz::ConsumeElements(a_Data, nCount, bSeparate, array);
  return array;
}

template <typename Result, typename T>
Result Load(const void* a_pBytes, size_t a_nIndex) {
  T value;
  std::memcpy(&value, static_cast<const uint8_t*>(a_pBytes) + a_nIndex * sizeof(T), sizeof(T));
  return static_cast<Result>(value);
}

// Element a_nIndex of a full real numeric or logical array, converted
// straight to Result (a 64-bit integer taken to float through double would
// be rounded twice).
template <typename Result = double>
Result Element(const CArrayDescription& a_d, size_t a_nIndex) {
  switch (a_d.eClass) {
    case AC_DOUBLE:
      return Load<Result, double>(a_d.pReal, a_nIndex);
    case AC_SINGLE:
      return Load<Result, float>(a_d.pReal, a_nIndex);
    case AC_INT8:
      return Load<Result, int8_t>(a_d.pReal, a_nIndex);
    case AC_UINT8:
    case AC_LOGICAL:
      return Load<Result, uint8_t>(a_d.pReal, a_nIndex);
    case AC_INT16:
      return Load<Result, int16_t>(a_d.pReal, a_nIndex);
    case AC_UINT16:
      return Load<Result, uint16_t>(a_d.pReal, a_nIndex);
    case AC_INT32:
      return Load<Result, int32_t>(a_d.pReal, a_nIndex);
    case AC_UINT32:
      return Load<Result, uint32_t>(a_d.pReal, a_nIndex);
    case AC_INT64:
      return Load<Result, int64_t>(a_d.pReal, a_nIndex);
    default:
      return Load<Result, uint64_t>(a_d.pReal, a_nIndex);
  }
}

bool SameIgnoringCase(const std::string& a_sA, const std::string& a_sB) {
  if (a_sA.size() != a_sB.size()) return false;
  for (size_t i = 0; i < a_sA.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a_sA[i])) !=
        std::tolower(static_cast<unsigned char>(a_sB[i])))
      return false;
  return true;
}

// The whole text of a char row (or empty char array), NULs included.
std::optional<std::string> TextOf(const CArrayDescription& a_d) {
  if (a_d.eClass != AC_CHAR || a_d.nDimensions != 2) return std::nullopt;
  if (a_d.ElementCount() > 0 && a_d.nRows != 1) return std::nullopt;
  return a_d.sText;
}

// A name as the texts quote it: NUL shown as \0. The generated texts are
// shorter than the 60 characters past which the quote is cut.
std::string QuotedName(const std::string& a_sName) {
  std::string sQuoted = "'";
  for (char c : a_sName) sQuoted += c == '\0' ? std::string("\\0") : std::string(1, c);
  return sQuoted + "'";
}

// Index of a_sText among a_Choices ignoring case, or -1.
int ChoiceOf(const CArrayDescription& a_d, std::initializer_list<const char*> a_Choices) {
  const std::optional<std::string> sText = TextOf(a_d);
  int i = 0;
  for (const char* szChoice : a_Choices) {
    if (sText && SameIgnoringCase(*sText, szChoice)) return i;
    ++i;
  }
  return -1;
}

std::optional<double> RealScalarOf(const CArrayDescription& a_d) {
  if (!a_d.IsNumeric() || a_d.bComplex || a_d.bSparse || a_d.ElementCount() != 1)
    return std::nullopt;
  return Element(a_d, 0);
}

// The settings a list asks for, as the model reads them from the
// documented ranges.
struct Expected {
  int eAverageMode = KwSigLib::AM_LINEAR;
  double dAverageFactor = 0.9;
  int eNormalization = KwSigLib::SN_NOISE;
  std::optional<double> dSampleRate;
  int eEndMode = KwSigLib::EM_DISCARD;
  std::vector<float> vTaps;
  double dAttenuation = 80.0;
  double dAlpha = 2.5;
  bool bChannels = false;
  int eDetrend = KwSigLib::DM_NONE;
  int eRange = KwSigLib::SR_CENTERED;
  bool bSegmentSpectra = false;
  bool bCross = false;
  int eOutput = KwSigLib::WO_PSD;
  std::optional<double> dConfidence;
  int ePlanning = KwPrimitives::PR_ESTIMATE;
  int nThreads = 1;
};

// Reads one value into a_Expected; false when the option refuses it.
bool ReadValue(int a_nOption, const CArrayDescription& a_d, Expected& a_Expected) {
  using namespace KwSigLib;
  const std::optional<double> dValue = RealScalarOf(a_d);
  switch (a_nOption) {
    case OPT_AVERAGE: {
      const int nChoice =
          ChoiceOf(a_d, {"mean", "maxhold", "minhold", "exponential", "median", "none"});
      const int aModes[] = {AM_LINEAR,      AM_MAX_HOLD, AM_MIN_HOLD,
                            AM_EXPONENTIAL, AM_MEDIAN,   AM_LINEAR};
      if (nChoice >= 0) a_Expected.eAverageMode = aModes[nChoice];
      a_Expected.bSegmentSpectra = nChoice == 5;
      return nChoice >= 0;
    }
    case OPT_DETREND: {
      const int nChoice = ChoiceOf(a_d, {"none", "constant", "linear", "long-mean"});
      const int aModes[] = {DM_NONE, DM_CONSTANT, DM_LINEAR, DM_OFFSET};
      if (nChoice >= 0) a_Expected.eDetrend = aModes[nChoice];
      return nChoice >= 0;
    }
    case OPT_RANGE: {
      const int nChoice = ChoiceOf(a_d, {"centered", "twosided", "onesided"});
      const int aRanges[] = {SR_CENTERED, SR_TWOSIDED, SR_ONESIDED};
      if (nChoice >= 0) a_Expected.eRange = aRanges[nChoice];
      return nChoice >= 0;
    }
    case OPT_CROSS:
      a_Expected.bCross = true;
      return a_d.IsNumeric() && !a_d.bSparse;
    case OPT_OUTPUT: {
      const int nChoice = ChoiceOf(a_d, {"psd", "transfer", "coherence"});
      const int aOutputs[] = {WO_PSD, WO_TRANSFER, WO_COHERENCE};
      if (nChoice >= 0) a_Expected.eOutput = aOutputs[nChoice];
      return nChoice >= 0;
    }
    case OPT_CONFIDENCE:
      a_Expected.dConfidence = dValue;
      return dValue && *dValue > 0.0 && *dValue < 1.0;
    case OPT_PLANNING: {
      const int nChoice = ChoiceOf(a_d, {"estimate", "measure"});
      if (nChoice >= 0)
        a_Expected.ePlanning = nChoice == 0 ? KwPrimitives::PR_ESTIMATE : KwPrimitives::PR_MEASURE;
      return nChoice >= 0;
    }
    case OPT_THREADS:
      if (!dValue || !(*dValue >= 0.0 && *dValue <= 1024.0) || *dValue != std::floor(*dValue))
        return false;
      a_Expected.nThreads = static_cast<int>(*dValue);
      return true;
    case OPT_NORMALIZATION: {
      const int nChoice = ChoiceOf(a_d, {"noise", "peak"});
      if (nChoice >= 0) a_Expected.eNormalization = nChoice == 0 ? SN_NOISE : SN_PEAK;
      return nChoice >= 0;
    }
    case OPT_REMAINDER: {
      const int nChoice = ChoiceOf(a_d, {"discard", "lastsegment"});
      if (nChoice >= 0) a_Expected.eEndMode = nChoice == 0 ? EM_DISCARD : EM_LAST_SEGMENT;
      return nChoice >= 0;
    }
    case OPT_AVERAGE_FACTOR:
      a_Expected.dAverageFactor = dValue.value_or(NAN);
      return dValue && *dValue >= 0.0 && *dValue < 1.0;
    case OPT_SAMPLE_RATE:
      a_Expected.dSampleRate = dValue;
      return dValue && *dValue > 0.0 && std::isfinite(*dValue);
    case OPT_ATTENUATION:
      a_Expected.dAttenuation = dValue.value_or(NAN);
      return dValue && *dValue > 0.0 && *dValue <= 1000.0;
    case OPT_ALPHA:
      a_Expected.dAlpha = dValue.value_or(NAN);
      return dValue && *dValue > 0.0 && std::isfinite(*dValue);
    case OPT_CHANNELS: {
      const bool bScalar = a_d.ElementCount() == 1 && !a_d.bComplex && !a_d.bSparse &&
                           (a_d.IsNumeric() || a_d.eClass == AC_LOGICAL);
      const double dFlag = bScalar ? Element(a_d, 0) : -1.0;
      a_Expected.bChannels = dFlag == 1.0;
      return dFlag == 0.0 || dFlag == 1.0;
    }
    default: {
      if (!a_d.IsNumeric() || a_d.bComplex || a_d.bSparse || a_d.nDimensions != 2 ||
          (a_d.nRows != 1 && a_d.nCols != 1) || a_d.ElementCount() == 0)
        return false;
      bool bAllZero = true;
      for (size_t i = 0; i < a_d.ElementCount(); ++i) {
        const float fTap = Element<float>(a_d, i);
        if (!std::isfinite(fTap)) return false;
        bAllZero = bAllZero && fTap == 0.0f;
        a_Expected.vTaps.push_back(fTap);
      }
      return !bAllZero;
    }
  }
}

// The outcome the documented rules give: the settings, or the prefix of the
// text that names the fault.
struct Verdict {
  Expected settings;
  std::string sErrorPrefix;  // empty: the list is accepted
  bool bEitherWay = false;   // refusing with sErrorPrefix or accepting are both right
};

Verdict Judge(const std::vector<HostArray>& a_vArgs) {
  Verdict verdict;
  bool abSeen[OPT_COUNT] = {};
  for (size_t i = 0; i < a_vArgs.size(); i += 2) {
    const std::optional<std::string> sName = TextOf(a_vArgs[i].description);
    if (!sName) {
      verdict.sErrorPrefix = "argument " + std::to_string(kFirstPosition + i) +
                             " must be an option name: Average, AverageFactor, ";
      return verdict;
    }
    int nOption = 0;
    while (nOption < OPT_COUNT && !SameIgnoringCase(*sName, kNames[nOption])) ++nOption;
    if (nOption == OPT_COUNT) {
      verdict.sErrorPrefix = "unknown option " + QuotedName(*sName) + "; the options are Average, ";
      return verdict;
    }
    const std::string sOption = kNames[nOption];
    if (abSeen[nOption]) {
      verdict.sErrorPrefix = sOption + " is given twice";
      return verdict;
    }
    abSeen[nOption] = true;
    if (i + 1 == a_vArgs.size()) {
      verdict.sErrorPrefix = sOption + " needs a value";
      return verdict;
    }
    if (!ReadValue(nOption, a_vArgs[i + 1].description, verdict.settings)) {
      verdict.sErrorPrefix = sOption + " ";
      return verdict;
    }
  }
  const Expected& e = verdict.settings;
  const bool bMeanOrMedian = !e.bSegmentSpectra && (e.eAverageMode == KwSigLib::AM_LINEAR ||
                                                    e.eAverageMode == KwSigLib::AM_MEDIAN);
  const bool bMean = !e.bSegmentSpectra && e.eAverageMode == KwSigLib::AM_LINEAR;
  if (abSeen[OPT_AVERAGE_FACTOR] && e.eAverageMode != KwSigLib::AM_EXPONENTIAL) {
    verdict.sErrorPrefix = "AverageFactor ";
  } else if (e.eOutput != KwSigLib::WO_PSD && !e.bCross) {
    verdict.sErrorPrefix = "Output '";
  } else if (e.bCross && !bMeanOrMedian) {
    verdict.sErrorPrefix = "Cross needs 'Average'";
  } else if (e.dConfidence && e.bCross) {
    verdict.sErrorPrefix = "Confidence gives bounds";
  } else if (e.dConfidence && !bMean) {
    verdict.sErrorPrefix = "Confidence needs 'Average', 'mean'";
  } else if (e.bCross && e.nThreads != 1) {
    verdict.sErrorPrefix = "Threads must be 1 with Cross";
  } else if (!e.vTaps.empty() && e.eNormalization == KwSigLib::SN_PEAK) {
    // The exact sum (long double holds the sum of at most kMaxTaps floats of
    // one scale with room to spare; the taps are kept scaled) against the
    // rounding n 2^-53 sum |w| a double sum of n terms may carry: a sum at or
    // below it must be refused, one clearly above it accepted; near it, the
    // rounding of the sums decides.
    long double dSum = 0.0L, dMagnitudes = 0.0L;
    for (float fTap : e.vTaps) {
      dSum += fTap;
      dMagnitudes += std::fabs(fTap);
    }
    const long double dRounding = e.vTaps.size() * std::ldexp(dMagnitudes, -53);
    if (std::fabs(dSum) <= dRounding) verdict.sErrorPrefix = "Window taps sum to 0";
    verdict.bEitherWay = std::fabs(std::fabs(dSum) - dRounding) <= 1e-3L * dRounding;
  }
  return verdict;
}

bool SameDouble(double a_dA, double a_dB) {
  return std::memcmp(&a_dA, &a_dB, sizeof a_dA) == 0 || (std::isnan(a_dA) && std::isnan(a_dB));
}

// The caller's taps scaled by one power of 4, the largest magnitude then
// in [1, 4).
void CheckScaledTaps(const std::vector<float>& a_vTaps, const std::vector<float>& a_vCaller) {
  Expect(a_vTaps.size() == a_vCaller.size(), "Window: number of taps");
  if (a_vTaps.empty()) return;
  size_t nLargest = 0;
  for (size_t i = 1; i < a_vCaller.size(); ++i)
    if (std::fabs(a_vCaller[i]) > std::fabs(a_vCaller[nLargest])) nLargest = i;
  const double dRatio = static_cast<double>(a_vTaps[nLargest]) / a_vCaller[nLargest];
  int nExponent = 0;
  const double dMantissa = std::frexp(dRatio, &nExponent);
  Expect(dMantissa == 0.5 && (nExponent - 1) % 2 == 0, "Window: not scaled by a power of 4");
  const float fLargest = std::fabs(a_vTaps[nLargest]);
  Expect(fLargest >= 1.0f && fLargest < 4.0f, "Window: largest tap not in [1, 4)");
  for (size_t i = 0; i < a_vTaps.size(); ++i)
    Expect(a_vTaps[i] == static_cast<float>(a_vCaller[i] * dRatio),
           "Window: tap " + std::to_string(i) + " not scaled as the largest");
}

void CheckSettings(const CWelchOptions& a_Options, const Expected& a_e) {
  Expect(a_Options.m_eAverageMode == a_e.eAverageMode, "Average");
  Expect(a_Options.m_dAverageFactor >= 0.0 && a_Options.m_dAverageFactor < 1.0 &&
             SameDouble(a_Options.m_dAverageFactor, a_e.dAverageFactor),
         "AverageFactor");
  Expect(a_Options.m_eNormalization == a_e.eNormalization, "Normalization");
  Expect(a_Options.m_bSampleRate == a_e.dSampleRate.has_value() && a_Options.m_dSampleRate > 0.0 &&
             std::isfinite(a_Options.m_dSampleRate) &&
             SameDouble(a_Options.m_dSampleRate, a_e.dSampleRate.value_or(1.0)),
         "SampleRate");
  Expect(a_Options.m_eEndMode == a_e.eEndMode, "Remainder");
  CheckScaledTaps(a_Options.m_vTaps, a_e.vTaps);
  Expect(a_Options.m_dAttenuation > 0.0 && a_Options.m_dAttenuation <= 1000.0 &&
             SameDouble(a_Options.m_dAttenuation, a_e.dAttenuation),
         "Attenuation");
  Expect(a_Options.m_dAlpha > 0.0 && std::isfinite(a_Options.m_dAlpha) &&
             SameDouble(a_Options.m_dAlpha, a_e.dAlpha),
         "Alpha");
  Expect(a_Options.m_bChannels == a_e.bChannels, "Channels");
  Expect(a_Options.m_eDetrend == a_e.eDetrend, "Detrend");
  Expect(a_Options.m_eRange == a_e.eRange, "Range");
  Expect(a_Options.m_bSegmentSpectra == a_e.bSegmentSpectra, "Average none");
  Expect(a_Options.m_bCross == a_e.bCross, "Cross");
  Expect(a_Options.m_eOutput == a_e.eOutput, "Output");
  Expect(a_Options.m_ePlanning == a_e.ePlanning, "Planning");
  Expect(a_Options.m_bConfidence == a_e.dConfidence.has_value() &&
             SameDouble(a_Options.m_dConfidence, a_e.dConfidence.value_or(0.0)),
         "Confidence");
  Expect(a_Options.m_nThreads == a_e.nThreads, "Threads");
}

std::string FloatText(float a_fValue) {
  char aText[32];
  std::snprintf(aText, sizeof aText, "%.9g", a_fValue);
  return aText;
}

// The caller's taps, normalised as the options say, on a unit tone: by
// Parseval the bins sum to L times the tone's energy through the window
// divided by the window scale, that is to L for 'noise' (taps of unit RMS,
// scale L) and to L sum(w^2) / sum(w)^2 for 'peak'.
void CheckTapsInEstimator(const CWelchOptions& a_Options) {
  const std::vector<float>& vTaps = a_Options.m_vTaps;
  const int nLength = static_cast<int>(vTaps.size());
  if (nLength == 0) return;
  KwSigLib::CPWelch welch;
  welch.Init(nLength, 0.0, nLength);
  welch.m_nNormalization = a_Options.m_eNormalization;
  welch.SetWindowTaps(vTaps.data());
  std::vector<Ipp32fc> vTone(nLength);
  for (int n = 0; n < nLength; ++n) {
    const double dPhase = 2.0 * M_PI * n / nLength;
    vTone[n] = {static_cast<float>(std::cos(dPhase)), static_cast<float>(std::sin(dPhase))};
  }
  welch.Process(vTone.data(), nLength);
  std::vector<float> vSpectrum(nLength);
  welch.GetResult(vSpectrum.data());
  double dTotal = 0.0;
  for (float fBin : vSpectrum) dTotal += fBin;
  double dExpected = nLength;
  if (a_Options.m_eNormalization == KwSigLib::SN_PEAK) {
    long double dSum = 0.0L, dSquares = 0.0L;
    for (float fTap : vTaps) {
      dSum += fTap;
      dSquares += static_cast<long double>(fTap) * fTap;
    }
    dExpected = static_cast<double>(nLength * (dSquares / dSum) / dSum);
  }
  // Single-precision transform and sums of at most kMaxTaps terms.
  const double dTolerance = 1e-4 * dExpected;
  if (std::fabs(dTotal - dExpected) <= dTolerance) return;
  std::string sTaps;
  for (float fTap : vTaps) sTaps += " " + FloatText(fTap);
  Fail("Window: the bins of a unit tone sum to " + std::to_string(dTotal) + ", not " +
       std::to_string(dExpected) + ", with the taps" + sTaps);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pData, size_t a_nSize) {
  FuzzedDataProvider data(a_pData, a_nSize);
  const int nCount = data.ConsumeIntegralInRange(0, kMaxArguments);
  std::vector<HostArray> vArgs;
  for (int i = 0; i < nCount; ++i) {
    // Names sit at even places; most of them are texts.
    if (i % 2 == 0 && data.ConsumeIntegralInRange(0, 7) != 0) {
      HostArray name;
      name.description.eClass = AC_CHAR;
      name.description.sText = ConsumeText(data);
      name.description.nRows = name.description.sText.empty() ? 0 : 1;
      name.description.nCols = name.description.sText.size();
      vArgs.push_back(std::move(name));
    } else {
      vArgs.push_back(ConsumeArray(data));
    }
  }
  std::vector<CArrayDescription> vDescriptions;
  for (const HostArray& arg : vArgs) vDescriptions.push_back(arg.description);

  const Verdict verdict = Judge(vArgs);
  std::optional<CWelchOptions> options;
  try {
    options.emplace(nCount, vDescriptions.data(), kFirstPosition);
  } catch (const std::invalid_argument& e) {
    const std::string sText = e.what();
    Expect(!verdict.sErrorPrefix.empty(), "a valid list refused: " + sText);
    Expect(sText.rfind(verdict.sErrorPrefix, 0) == 0,
           "the error does not name the fault (" + verdict.sErrorPrefix + "...): " + sText);
    return 0;
  } catch (const std::exception& e) {
    Fail(std::string("unspecified exception: ") + e.what());
  }
  Expect(verdict.sErrorPrefix.empty() || verdict.bEitherWay,
         "accepted a list that must fail with " + verdict.sErrorPrefix + "...");
  CheckSettings(*options, verdict.settings);
  CheckTapsInEstimator(*options);
  return 0;
}
