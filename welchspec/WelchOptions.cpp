#include "WelchOptions.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "MexArguments.h"
#include "PWelch.h"

namespace KwSigLib {

namespace {

// The options in the order the texts list them.
const char* const kOptionNames[] = {"Average",     "AverageFactor", "Normalization",
                                    "SampleRate",  "Remainder",     "Window",
                                    "Attenuation", "Alpha",         "Channels"};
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
  OPT_COUNT
};
const char kOptionList[] =
    "Average, AverageFactor, Normalization, SampleRate, Remainder, Window, Attenuation, Alpha "
    "and Channels";

// The Dolph-Chebyshev design sums L values up to the amplitude ratio
// 10^(A/20) in double precision, which overflows some 20 dB short of
// 6165 dB; single-precision taps cannot realise more than about 150 dB.
constexpr double kMaxAttenuation = 1000.0;

[[noreturn]] void ThrowInvalid(const std::string& a_sText) { throw std::invalid_argument(a_sText); }

bool EqualIgnoringCase(const std::string& a_sText, const char* a_szName) {
  size_t i = 0;
  for (; i < a_sText.size() && a_szName[i] != '\0'; ++i)
    if (std::tolower(static_cast<unsigned char>(a_sText[i])) !=
        std::tolower(static_cast<unsigned char>(a_szName[i])))
      return false;
  return i == a_sText.size() && a_szName[i] == '\0';
}

// The text of a character row vector (or of an empty character array);
// false for anything else.
bool ReadText(const mxArray* a_pArray, std::string& a_sText) {
  if (!mxIsChar(a_pArray) || mxGetNumberOfDimensions(a_pArray) != 2) return false;
  const size_t nCount = mxGetNumberOfElements(a_pArray);
  if (nCount > 0 && mxGetM(a_pArray) != 1) return false;
  std::string sBuffer(nCount + 1, '\0');
  if (mxGetString(a_pArray, &sBuffer[0], sBuffer.size()) != 0) return false;
  a_sText = sBuffer.c_str();
  return true;
}

// A double as the host shows it: six significant digits, NaN and Inf by
// name.
std::string FormatNumber(double a_dValue) {
  if (std::isnan(a_dValue)) return "NaN";
  if (std::isinf(a_dValue)) return a_dValue > 0 ? "Inf" : "-Inf";
  char aText[32];
  std::snprintf(aText, sizeof aText, "%g", a_dValue);
  return aText;
}

struct Choice {
  const char* szText;
  int nCode;
};

// One of the texts of a_Choices, as its code.
int ReadChoice(const mxArray* a_pValue, const char* a_szOption,
               std::initializer_list<Choice> a_Choices) {
  std::string sText;
  const bool bText = ReadText(a_pValue, sText);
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
               (bText ? ", not '" + sText + "'" : ""));
}

// A real numeric scalar for which a_Valid holds; a_szAccepted says what
// that is.
template <typename Predicate>
double ReadNumber(const mxArray* a_pValue, const char* a_szOption, Predicate a_Valid,
                  const char* a_szAccepted) {
  const double dValue = KwMex::ReadRealScalar(a_pValue, a_szOption);
  if (!a_Valid(dValue))
    ThrowInvalid(std::string(a_szOption) + " must be " + a_szAccepted + ", not " +
                 FormatNumber(dValue));
  return dValue;
}

// A logical scalar, or a numeric scalar 0 or 1.
bool ReadFlag(const mxArray* a_pValue, const char* a_szOption) {
  const bool bScalar = mxGetNumberOfElements(a_pValue) == 1 && !mxIsComplex(a_pValue) &&
                       !mxIsSparse(a_pValue) && (mxIsLogical(a_pValue) || mxIsNumeric(a_pValue));
  const double dValue = bScalar ? mxGetScalar(a_pValue) : -1.0;
  if (dValue != 0.0 && dValue != 1.0)
    ThrowInvalid(std::string(a_szOption) + " must be true or false (logical, or 0 or 1)");
  return dValue == 1.0;
}

template <typename Source>
void ConvertTaps(const mxArray* a_pArray, std::vector<float>& a_vTaps) {
  const Source* pSource = static_cast<const Source*>(mxGetData(a_pArray));
  for (size_t i = 0; i < a_vTaps.size(); ++i) a_vTaps[i] = static_cast<float>(pSource[i]);
}

}  // namespace

CWelchOptions::CWelchOptions(int a_nCount, const mxArray* const* a_ppArgs, int a_nFirstPosition)
    : m_eAverageMode(AM_LINEAR),
      m_dAverageFactor(0.9),
      m_eNormalization(SN_NOISE),
      m_bSampleRate(false),
      m_dSampleRate(1.0),
      m_eEndMode(EM_DISCARD),
      m_dAttenuation(80.0),
      m_dAlpha(2.5),
      m_bChannels(false) {
  bool abSeen[OPT_COUNT] = {};
  for (int i = 0; i < a_nCount; i += 2) {
    std::string sName;
    if (!ReadText(a_ppArgs[i], sName))
      ThrowInvalid("argument " + std::to_string(a_nFirstPosition + i) +
                   " must be an option name: " + kOptionList);
    int nOption = 0;
    while (nOption < OPT_COUNT && !EqualIgnoringCase(sName, kOptionNames[nOption])) ++nOption;
    if (nOption == OPT_COUNT)
      ThrowInvalid("unknown option '" + sName + "'; the options are " + kOptionList);
    const std::string sOption = kOptionNames[nOption];
    if (abSeen[nOption]) ThrowInvalid(sOption + " is given twice; each option may appear once");
    abSeen[nOption] = true;
    if (i + 1 == a_nCount) ThrowInvalid(sOption + " needs a value after it");
    ReadOption(nOption, a_ppArgs[i + 1]);
  }
  if (abSeen[OPT_AVERAGE_FACTOR] && m_eAverageMode != AM_EXPONENTIAL)
    ThrowInvalid(
        "AverageFactor is the weight of exponential averaging; it needs 'Average', "
        "'exponential'");
  if (!m_vTaps.empty() && m_eNormalization == SN_PEAK) {
    double dSum = 0.0;
    for (float fTap : m_vTaps) dSum += fTap;
    if (static_cast<float>(dSum * dSum) == 0.0f)
      ThrowInvalid(
          "Window taps sum to 0, and 'Normalization', 'peak' divides by their squared "
          "sum");
  }
}

void CWelchOptions::ReadOption(int a_nOption, const mxArray* a_pValue) {
  const char* szName = kOptionNames[a_nOption];
  switch (a_nOption) {
    case OPT_AVERAGE:
      m_eAverageMode = ReadChoice(a_pValue, szName,
                                  {{"mean", AM_LINEAR},
                                   {"maxhold", AM_MAX_HOLD},
                                   {"minhold", AM_MIN_HOLD},
                                   {"exponential", AM_EXPONENTIAL}});
      break;
    case OPT_AVERAGE_FACTOR:
      m_dAverageFactor = ReadNumber(
          a_pValue, szName, [](double f) { return f >= 0.0 && f < 1.0; }, "a number f, 0 <= f < 1");
      break;
    case OPT_NORMALIZATION:
      m_eNormalization = ReadChoice(a_pValue, szName, {{"noise", SN_NOISE}, {"peak", SN_PEAK}});
      break;
    case OPT_SAMPLE_RATE:
      m_bSampleRate = true;
      m_dSampleRate = ReadNumber(
          a_pValue, szName, [](double fs) { return fs > 0.0 && std::isfinite(fs); },
          "a finite number of Hz above 0");
      break;
    case OPT_REMAINDER:
      m_eEndMode =
          ReadChoice(a_pValue, szName, {{"discard", EM_DISCARD}, {"lastsegment", EM_LAST_SEGMENT}});
      break;
    case OPT_WINDOW:
      ReadWindow(a_pValue);
      break;
    case OPT_ATTENUATION:
      m_dAttenuation = ReadNumber(
          a_pValue, szName, [](double a) { return a > 0.0 && a <= kMaxAttenuation; },
          "a number of dB above 0 and at most 1000");
      break;
    case OPT_ALPHA:
      m_dAlpha = ReadNumber(
          a_pValue, szName, [](double a) { return a > 0.0 && std::isfinite(a); },
          "a finite number above 0");
      break;
    default:
      m_bChannels = ReadFlag(a_pValue, szName);
  }
}

void CWelchOptions::ReadWindow(const mxArray* a_pValue) {
  const char kAccepted[] = "Window must be a real numeric vector of L finite taps";
  if (!mxIsNumeric(a_pValue) || mxIsComplex(a_pValue) || mxIsSparse(a_pValue) ||
      mxGetNumberOfDimensions(a_pValue) != 2 || (mxGetM(a_pValue) != 1 && mxGetN(a_pValue) != 1) ||
      mxGetNumberOfElements(a_pValue) == 0)
    ThrowInvalid(kAccepted);
  m_vTaps.resize(mxGetNumberOfElements(a_pValue));
  switch (mxGetClassID(a_pValue)) {
    case mxDOUBLE_CLASS:
      ConvertTaps<double>(a_pValue, m_vTaps);
      break;
    case mxSINGLE_CLASS:
      ConvertTaps<float>(a_pValue, m_vTaps);
      break;
    case mxINT8_CLASS:
      ConvertTaps<int8_T>(a_pValue, m_vTaps);
      break;
    case mxUINT8_CLASS:
      ConvertTaps<uint8_T>(a_pValue, m_vTaps);
      break;
    case mxINT16_CLASS:
      ConvertTaps<int16_T>(a_pValue, m_vTaps);
      break;
    case mxUINT16_CLASS:
      ConvertTaps<uint16_T>(a_pValue, m_vTaps);
      break;
    case mxINT32_CLASS:
      ConvertTaps<int32_T>(a_pValue, m_vTaps);
      break;
    case mxUINT32_CLASS:
      ConvertTaps<uint32_T>(a_pValue, m_vTaps);
      break;
    case mxINT64_CLASS:
      ConvertTaps<int64_T>(a_pValue, m_vTaps);
      break;
    case mxUINT64_CLASS:
      ConvertTaps<uint64_T>(a_pValue, m_vTaps);
      break;
    default:
      ThrowInvalid(kAccepted);
  }
  bool bAllZero = true;
  for (float fTap : m_vTaps) {
    if (!std::isfinite(fTap)) ThrowInvalid(std::string(kAccepted) + " (in single precision)");
    bAllZero = bAllZero && fTap == 0.0f;
  }
  if (bAllZero) ThrowInvalid("Window taps must not all be 0 (in single precision)");
}

void CWelchOptions::CheckForSegmentLength(int a_nSegmentLength) const {
  if (!m_vTaps.empty() && m_vTaps.size() != static_cast<size_t>(a_nSegmentLength))
    ThrowInvalid("Window must have L = " + std::to_string(a_nSegmentLength) + " taps, not " +
                 std::to_string(m_vTaps.size()));
}

}  // namespace KwSigLib
