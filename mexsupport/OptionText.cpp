#include "OptionText.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace KwMex {

namespace {

// Characters of a caller's text that an error quotes: enough to recognise it.
constexpr std::size_t kMaxQuoted = 60;

}  // namespace

bool ReadOptionText(const CArrayDescription& a_Array, std::string& a_sText) {
  if (a_Array.eClass != AC_CHAR || a_Array.nDimensions != 2) return false;
  if (a_Array.ElementCount() > 0 && a_Array.nRows != 1) return false;
  a_sText = a_Array.sText;
  return true;
}

bool EqualIgnoringCase(const std::string& a_sText, const char* a_szName) {
  std::size_t i = 0;
  for (; i < a_sText.size() && a_szName[i] != '\0'; ++i)
    if (std::tolower(static_cast<unsigned char>(a_sText[i])) !=
        std::tolower(static_cast<unsigned char>(a_szName[i])))
      return false;
  return i == a_sText.size() && a_szName[i] == '\0';
}

std::string QuotedText(const std::string& a_sText) {
  std::size_t nEnd = std::min(a_sText.size(), kMaxQuoted);
  if (nEnd < a_sText.size())
    while (nEnd > 0 && (static_cast<unsigned char>(a_sText[nEnd]) & 0xC0) == 0x80) --nEnd;
  std::string sQuoted = "'";
  for (std::size_t i = 0; i < nEnd; ++i)
    sQuoted += a_sText[i] == '\0' ? std::string("\\0") : std::string(1, a_sText[i]);
  if (nEnd < a_sText.size()) sQuoted += "\u2026";
  return sQuoted + "'";
}

bool IsThreadCount(double a_dValue) {
  return a_dValue >= 0.0 && a_dValue <= 1024.0 && a_dValue == std::floor(a_dValue);
}

const char kThreadCountText[] =
    "0 (one thread per core) or a whole number of threads from 1 to 1024";

}  // namespace KwMex
