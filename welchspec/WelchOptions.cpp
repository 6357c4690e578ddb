#include "WelchOptions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>

#include "ArrayReaders.h"
#include "NumberText.h"
#include "OptionText.h"
#include "PWelch.h"
#include "Planning.h"

namespace KwSigLib {

namespace {

using KwMex::CArrayDescription;
using KwMex::EqualIgnoringCase;
using KwMex::QuotedText;
using KwMex::ReadOptionText;

// The Dolph-Chebyshev design sums L values up to the amplitude ratio
// 10^(A/20) in double precision, which overflows some 20 dB short of
// 6165 dB; single-precision taps cannot realise more than about 150 dB.
constexpr double kMaxAttenuation = 1000.0;

[[noreturn]] void ThrowInvalid(const std::string& a_sText) { throw std::invalid_argument(a_sText); }

struct Choice {
  const char* szText;
  int nCode;
};

// One of the texts of a_Choices, as its code.
int ReadChoice(const CArrayDescription& a_Value, const char* a_szOption,
               std::initializer_list<Choice> a_Choices) {
  std::string sText;
  const bool bText = ReadOptionText(a_Value, sText);
  if (bText)
    for (const Choice& choice : a_Choices)
      if (EqualIgnoringCase(sText, choice.szText)) return choice.nCode;
  std::string sAccepted;
  size_t i = 0;
  for (const Choice& choice : a_Choices) {
    if (i > 0) sAccepted += i + 1 == a_Choices.size() ? " or " : ", ";
    sAccepted += std::string("'") + choice.szText + "'";
    ++i;
  }
  ThrowInvalid(std::string(a_szOption) + " must be " + sAccepted +
               (bText ? ", not " + QuotedText(sText) : ""));
}

// A real numeric scalar for which a_Valid holds; a_szAccepted says what
// that is.
template <typename Predicate>
double ReadNumber(const CArrayDescription& a_Value, const char* a_szOption, Predicate a_Valid,
                  const char* a_szAccepted) {
  const double dValue = KwMex::ReadRealScalar(a_Value, a_szOption);
  if (!a_Valid(dValue))
    ThrowInvalid(std::string(a_szOption) + " must be " + a_szAccepted + ", not " +
                 FormatNumber(dValue));
  return dValue;
}

// The value of a logical or numeric scalar; -1 for anything else.
double FlagValue(const CArrayDescription& a_Value, const char* a_szOption) {
  const bool bScalar = a_Value.ElementCount() == 1 && !a_Value.bComplex && !a_Value.bSparse;
  if (bScalar && a_Value.eClass == KwMex::AC_LOGICAL)
    return *static_cast<const unsigned char*>(a_Value.pReal) != 0 ? 1.0 : 0.0;
  if (bScalar && a_Value.IsNumeric()) return KwMex::ReadRealScalar(a_Value, a_szOption);
  return -1.0;
}

// A logical scalar, or a numeric scalar 0 or 1.
bool ReadFlag(const CArrayDescription& a_Value, const char* a_szOption) {
  const double dValue = FlagValue(a_Value, a_szOption);
  if (dValue != 0.0 && dValue != 1.0)
    ThrowInvalid(std::string(a_szOption) + " must be true or false (logical, or 0 or 1)");
  return dValue == 1.0;
}

template <typename Source>
void ConvertTaps(const CArrayDescription& a_Array, std::vector<float>& a_vTaps) {
  for (size_t i = 0; i < a_vTaps.size(); ++i)
    a_vTaps[i] = KwMex::ElementAs<float, Source>(a_Array.pReal, i);
}

// Scales taps, not all 0, by the power of 4 that brings their largest
// magnitude into [1, 4). Both normalisations are free of scale, and a power
// of 4 scales the unit-RMS divisor by a power of 2, so taps of single
// precision's usual range give the same spectrum bit for bit; taps far below
// or above it keep their RMS and squared sum within single precision.
void ScaleIntoRange(std::vector<float>& a_vTaps) {
  float fLargest = 0.0f;
  for (float fTap : a_vTaps) fLargest = std::max(fLargest, std::fabs(fTap));
  int nExponent = 0;  // fLargest in [2^(nExponent - 1), 2^nExponent)
  std::frexp(fLargest, &nExponent);
  const int nShift = -2 * static_cast<int>(std::floor((nExponent - 1) / 2.0));
  if (nShift == 0) return;
  for (float& fTap : a_vTaps) fTap = std::ldexp(fTap, nShift);
}

// The caller's window taps, scaled into range.
void ReadWindow(const CArrayDescription& a_Value, std::vector<float>& a_vTaps) {
  const char kAccepted[] = "Window must be a real numeric vector of L finite taps";
  if (!a_Value.IsNumeric() || a_Value.bComplex || a_Value.bSparse || a_Value.nDimensions != 2 ||
      (a_Value.nRows != 1 && a_Value.nCols != 1) || a_Value.ElementCount() == 0)
    ThrowInvalid(kAccepted);
  a_vTaps.resize(a_Value.ElementCount());
  KwMex::WithElementType(a_Value.eClass,
                         [&](auto a_Source) { ConvertTaps<decltype(a_Source)>(a_Value, a_vTaps); });
  bool bAllZero = true;
  for (float fTap : a_vTaps) {
    if (!std::isfinite(fTap)) ThrowInvalid(std::string(kAccepted) + " (in single precision)");
    bAllZero = bAllZero && fTap == 0.0f;
  }
  if (bAllZero) ThrowInvalid("Window taps must not all be 0 (in single precision)");
  ScaleIntoRange(a_vTaps);
}

// The option table: every option's name, kind and reader, in the order the
// texts list them. Each entry is the one place an option is known.
using COption = CWelchOptions::COption;
// The code 'Average', 'none' reads as: AM_LINEAR with every segment's
// spectrum kept.
constexpr int kNoAverage = -1;
constexpr COption kOptions[] = {
    {"Average", OK_TEXT,
     [](const CArrayDescription& a_Value, const char* a_szName, CWelchOptions& a_Options) {
       const int eMode = ReadChoice(a_Value, a_szName,
                                    {{"mean", AM_LINEAR},
                                     {"maxhold", AM_MAX_HOLD},
                                     {"minhold", AM_MIN_HOLD},
                                     {"exponential", AM_EXPONENTIAL},
                                     {"median", AM_MEDIAN},
                                     {"none", kNoAverage}});
       a_Options.m_bSegmentSpectra = eMode == kNoAverage;
       a_Options.m_eAverageMode = eMode == kNoAverage ? AM_LINEAR : eMode;
     }},
    {"AverageFactor", OK_NUMBER,
     [](const CArrayDescription& a_Value, const char* a_szName, CWelchOptions& a_Options) {
       a_Options.m_dAverageFactor = ReadNumber(
           a_Value, a_szName, [](double f) { return f >= 0.0 && f < 1.0; },
           "a number f, 0 <= f < 1");
     }},
    {"Normalization", OK_TEXT,
     [](const CArrayDescription& a_Value, const char* a_szName, CWelchOptions& a_Options) {
       a_Options.m_eNormalization =
           ReadChoice(a_Value, a_szName, {{"noise", SN_NOISE}, {"peak", SN_PEAK}});
     }},
    {"SampleRate", OK_NUMBER,
     [](const CArrayDescription& a_Value, const char* a_szName, CWelchOptions& a_Options) {
       a_Options.m_bSampleRate = true;
       a_Options.m_dSampleRate = ReadNumber(
           a_Value, a_szName, [](double fs) { return fs > 0.0 && std::isfinite(fs); },
           "a finite number of Hz above 0");
     }},
    {"Remainder", OK_TEXT,
     [](const CArrayDescription& a_Value, const char* a_szName, CWelchOptions& a_Options) {
       a_Options.m_eEndMode = ReadChoice(
           a_Value, a_szName, {{"discard", EM_DISCARD}, {"lastsegment", EM_LAST_SEGMENT}});
     }},
    {"Window", OK_VECTOR,
     [](const CArrayDescription& a_Value, const char*, CWelchOptions& a_Options) {
       ReadWindow(a_Value, a_Options.m_vTaps);
     }},
    {"Attenuation", OK_NUMBER,
     [](const CArrayDescription& a_Value, const char* a_szName, CWelchOptions& a_Options) {
       a_Options.m_dAttenuation = ReadNumber(
           a_Value, a_szName, [](double a) { return a > 0.0 && a <= kMaxAttenuation; },
           "a number of dB above 0 and at most 1000");
     }},
    {"Alpha", OK_NUMBER,
     [](const CArrayDescription& a_Value, const char* a_szName, CWelchOptions& a_Options) {
       a_Options.m_dAlpha = ReadNumber(
           a_Value, a_szName, [](double a) { return a > 0.0 && std::isfinite(a); },
           "a finite number above 0");
     }},
    {"Channels", OK_FLAG,
     [](const CArrayDescription& a_Value, const char* a_szName, CWelchOptions& a_Options) {
       a_Options.m_bChannels = ReadFlag(a_Value, a_szName);
     }},
    {"Detrend", OK_TEXT,
     [](const CArrayDescription& a_Value, const char* a_szName, CWelchOptions& a_Options) {
       a_Options.m_eDetrend = ReadChoice(a_Value, a_szName,
                                         {{"none", DM_NONE},
                                          {"constant", DM_CONSTANT},
                                          {"linear", DM_LINEAR},
                                          {"long-mean", DM_OFFSET}});
     }},
    {"Range", OK_TEXT,
     [](const CArrayDescription& a_Value, const char* a_szName, CWelchOptions& a_Options) {
       a_Options.m_eRange = ReadChoice(
           a_Value, a_szName,
           {{"centered", SR_CENTERED}, {"twosided", SR_TWOSIDED}, {"onesided", SR_ONESIDED}});
     }},
    // The run reads y and checks its class and size as it does x's.
    {"Cross", OK_SIGNAL,
     [](const CArrayDescription& a_Value, const char*, CWelchOptions& a_Options) {
       if (!a_Value.IsNumeric() || a_Value.bSparse)
         ThrowInvalid("Cross must be y, the second signal: a full numeric array");
       a_Options.m_bCross = true;
       a_Options.m_Cross = a_Value;
     }},
    {"Output", OK_TEXT,
     [](const CArrayDescription& a_Value, const char* a_szName, CWelchOptions& a_Options) {
       a_Options.m_eOutput =
           ReadChoice(a_Value, a_szName,
                      {{"psd", WO_PSD}, {"transfer", WO_TRANSFER}, {"coherence", WO_COHERENCE}});
     }},
    {"Confidence", OK_NUMBER,
     [](const CArrayDescription& a_Value, const char* a_szName, CWelchOptions& a_Options) {
       a_Options.m_bConfidence = true;
       a_Options.m_dConfidence = ReadNumber(
           a_Value, a_szName, [](double c) { return c > 0.0 && c < 1.0; }, "a level c, 0 < c < 1");
     }},
    {"Planning", OK_TEXT,
     [](const CArrayDescription& a_Value, const char* a_szName, CWelchOptions& a_Options) {
       a_Options.m_ePlanning = ReadChoice(
           a_Value, a_szName,
           {{"estimate", KwPrimitives::PR_ESTIMATE}, {"measure", KwPrimitives::PR_MEASURE}});
     }},
    {"Threads", OK_NUMBER,
     [](const CArrayDescription& a_Value, const char* a_szName, CWelchOptions& a_Options) {
       a_Options.m_nThreads = static_cast<int>(
           ReadNumber(a_Value, a_szName, KwMex::IsThreadCount, KwMex::kThreadCountText));
     }},
};
constexpr int kOptionCount = static_cast<int>(std::size(kOptions));

constexpr bool EveryOptionHasAReader() {
  for (const COption& option : kOptions)
    if (option.pRead == nullptr) return false;
  return true;
}
static_assert(EveryOptionHasAReader(), "an option of the table has no reader");

// "A, B, ... and Z": the names of the table.
std::string OptionList() {
  std::string sList;
  for (int i = 0; i < kOptionCount; ++i) {
    if (i > 0) sList += i + 1 == kOptionCount ? " and " : ", ";
    sList += kOptions[i].szName;
  }
  return sList;
}

// Index of the table's entry a_sName names, or kOptionCount.
int OptionIndex(const std::string& a_sName) {
  int nOption = 0;
  while (nOption < kOptionCount && !EqualIgnoringCase(a_sName, kOptions[nOption].szName)) ++nOption;
  return nOption;
}

// Transfer and coherence relate two signals; the holds and exponential
// averaging have no established cross spectrum; the bounds are those of a
// mean of the power spectra of one signal.
void CheckCrossAndConfidence(const CWelchOptions& a_Options) {
  if (a_Options.m_eOutput != WO_PSD && !a_Options.m_bCross)
    ThrowInvalid(std::string("Output '") +
                 (a_Options.m_eOutput == WO_TRANSFER ? "transfer" : "coherence") +
                 "' needs Cross, the second signal y: welchspec(x, ..., 'Cross', y, 'Output', "
                 "...)");
  if (a_Options.m_bCross &&
      (a_Options.m_bSegmentSpectra ||
       (a_Options.m_eAverageMode != AM_LINEAR && a_Options.m_eAverageMode != AM_MEDIAN)))
    ThrowInvalid(
        "Cross needs 'Average', 'mean' or 'median'; the other averages give no cross spectrum");
  if (a_Options.m_bConfidence && a_Options.m_bCross)
    ThrowInvalid(
        "Confidence gives bounds of the power spectrum of x alone; it cannot be combined with "
        "Cross");
  if (a_Options.m_bConfidence &&
      (a_Options.m_bSegmentSpectra || a_Options.m_eAverageMode != AM_LINEAR))
    ThrowInvalid(
        "Confidence needs 'Average', 'mean': the bounds are those of a mean of segment "
        "spectra");
}

}  // namespace

int CWelchOptions::GetOptionCount() { return kOptionCount; }

const CWelchOptions::COption& CWelchOptions::GetOption(int a_nIndex) { return kOptions[a_nIndex]; }

CWelchOptions::CWelchOptions(int a_nCount, const CArrayDescription* a_pArgs, int a_nFirstPosition)
    : m_eAverageMode(AM_LINEAR),
      m_dAverageFactor(0.9),
      m_eNormalization(SN_NOISE),
      m_bSampleRate(false),
      m_dSampleRate(1.0),
      m_eEndMode(EM_DISCARD),
      m_dAttenuation(80.0),
      m_dAlpha(2.5),
      m_bChannels(false),
      m_eDetrend(DM_NONE),
      m_eRange(SR_CENTERED),
      m_bSegmentSpectra(false),
      m_ePlanning(KwPrimitives::PR_ESTIMATE),
      m_bCross(false),
      m_eOutput(WO_PSD),
      m_bConfidence(false),
      m_dConfidence(0.0),
      m_nThreads(1) {
  bool abSeen[kOptionCount] = {};
  for (int i = 0; i < a_nCount; i += 2) {
    std::string sName;
    if (!ReadOptionText(a_pArgs[i], sName))
      ThrowInvalid("argument " + std::to_string(a_nFirstPosition + i) +
                   " must be an option name: " + OptionList());
    const int nOption = OptionIndex(sName);
    if (nOption == kOptionCount)
      ThrowInvalid("unknown option " + QuotedText(sName) + "; the options are " + OptionList());
    const COption& option = kOptions[nOption];
    const std::string sOption = option.szName;
    if (abSeen[nOption]) ThrowInvalid(sOption + " is given twice; each option may appear once");
    abSeen[nOption] = true;
    if (i + 1 == a_nCount) ThrowInvalid(sOption + " needs a value after it");
    option.pRead(a_pArgs[i + 1], option.szName, *this);
  }
  if (abSeen[OptionIndex("AverageFactor")] && m_eAverageMode != AM_EXPONENTIAL)
    ThrowInvalid(
        "AverageFactor is the weight of exponential averaging; it needs 'Average', "
        "'exponential'");
  CheckCrossAndConfidence(*this);
  // The threads' shares merge the sums of x alone.
  if (m_bCross && m_nThreads != 1)
    ThrowInvalid("Threads must be 1 with Cross: cross spectra are estimated on one thread");
  // A sum lost in rounding would scale the spectrum by whatever rounding
  // left of it.
  if (!m_vTaps.empty() && m_eNormalization == SN_PEAK) {
    bool bLost = false;
    CPWelch::SumOfTaps(m_vTaps.data(), static_cast<int>(m_vTaps.size()), &bLost);
    if (bLost)
      ThrowInvalid(
          "Window taps sum to 0, and 'Normalization', 'peak' divides by their squared "
          "sum");
  }
}

void CWelchOptions::CheckForSegmentLength(int a_nSegmentLength) const {
  if (!m_vTaps.empty() && m_vTaps.size() != static_cast<size_t>(a_nSegmentLength))
    ThrowInvalid("Window must have L = " + std::to_string(a_nSegmentLength) + " taps, not " +
                 std::to_string(m_vTaps.size()));
}

}  // namespace KwSigLib
