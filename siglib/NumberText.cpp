#include "NumberText.h"

#include <cmath>
#include <cstdio>

namespace KwSigLib {

std::string FormatNumber(double a_dValue, int a_nDigits) {
  if (std::isnan(a_dValue)) return "NaN";
  if (std::isinf(a_dValue)) return a_dValue > 0 ? "Inf" : "-Inf";
  char aText[32];
  std::snprintf(aText, sizeof aText, "%.*g", a_nDigits, a_dValue);
  return aText;
}

}  // namespace KwSigLib
