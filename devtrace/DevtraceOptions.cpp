#include "DevtraceOptions.h"

#include <iterator>
#include <stdexcept>
#include <string>

#include "ArrayReaders.h"
#include "NumberText.h"
#include "OptionText.h"

namespace KwSigLib {

namespace {

using KwMex::CArrayDescription;
using KwMex::EqualIgnoringCase;
using KwMex::QuotedText;
using KwMex::ReadOptionText;

struct SChoice {
  const char* szText;
  int nCode;
};

// Every option in one table: its name, its values and the setting it
// selects; the texts list them in this order. An option whose value is a
// number has no choices but the test it must pass and the words that say
// what passes.
struct SOption {
  const char* szName;
  SChoice aChoices[2];
  int CDevtraceOptions::*pSetting;
  bool (*pAccepts)(double) = nullptr;
  const char* szAccepted = nullptr;
};
const SOption kOptions[] = {
    {"Filters",
     {{"specified", FM_SPECIFIED}, {"matched", FM_MATCHED}},
     &CDevtraceOptions::eFilters},
    {"Weighting", {{"none", WM_NONE}, {"amplitude", WM_AMPLITUDE}}, &CDevtraceOptions::eWeighting},
    {"Planning",
     {{"estimate", KwPrimitives::PR_ESTIMATE}, {"measure", KwPrimitives::PR_MEASURE}},
     &CDevtraceOptions::ePlanning},
    {"Threads", {}, &CDevtraceOptions::nThreads, KwMex::IsThreadCount, KwMex::kThreadCountText},
};
constexpr int kNumOptions = static_cast<int>(std::size(kOptions));

[[noreturn]] void ThrowInvalid(const std::string& a_sText) { throw std::invalid_argument(a_sText); }

std::string OptionList() {
  std::string sList;
  for (int i = 0; i < kNumOptions; ++i)
    sList += (i == 0                 ? ""
              : i + 1 == kNumOptions ? " and "
                                     : ", ") +
             std::string(kOptions[i].szName);
  return sList;
}

int ReadValue(const SOption& a_Option, const CArrayDescription& a_Value) {
  if (a_Option.pAccepts != nullptr) {
    const double dValue = KwMex::ReadRealScalar(a_Value, a_Option.szName);
    if (!a_Option.pAccepts(dValue))
      ThrowInvalid(std::string(a_Option.szName) + " must be " + a_Option.szAccepted + ", not " +
                   FormatNumber(dValue));
    return static_cast<int>(dValue);
  }
  std::string sText;
  const bool bText = ReadOptionText(a_Value, sText);
  if (bText)
    for (const SChoice& choice : a_Option.aChoices)
      if (EqualIgnoringCase(sText, choice.szText)) return choice.nCode;
  ThrowInvalid(std::string(a_Option.szName) + " must be '" + a_Option.aChoices[0].szText +
               "' or '" + a_Option.aChoices[1].szText + "'" +
               (bText ? ", not " + QuotedText(sText) : ""));
}

}  // namespace

CDevtraceOptions ReadDevtraceOptions(int a_nCount, const CArrayDescription* a_pArgs,
                                     int a_nFirstPosition) {
  CDevtraceOptions options;
  bool abSeen[kNumOptions] = {};
  for (int i = 0; i < a_nCount; i += 2) {
    std::string sName;
    if (!ReadOptionText(a_pArgs[i], sName))
      ThrowInvalid("argument " + std::to_string(a_nFirstPosition + i) +
                   " must be an option name: " + OptionList());
    int nOption = 0;
    while (nOption < kNumOptions && !EqualIgnoringCase(sName, kOptions[nOption].szName)) ++nOption;
    if (nOption == kNumOptions)
      ThrowInvalid("unknown option " + QuotedText(sName) + "; the options are " + OptionList());
    const SOption& option = kOptions[nOption];
    if (abSeen[nOption])
      ThrowInvalid(std::string(option.szName) + " is given twice; each option may appear once");
    abSeen[nOption] = true;
    if (i + 1 == a_nCount) ThrowInvalid(std::string(option.szName) + " needs a value after it");
    options.*option.pSetting = ReadValue(option, a_pArgs[i + 1]);
  }
  return options;
}

}  // namespace KwSigLib
