// Numbers in error texts, written as the hosts show them.
#ifndef KW_SIGLIB_NUMBERTEXT_H
#define KW_SIGLIB_NUMBERTEXT_H

#include <string>

#include "KwExport.h"

namespace KwSigLib {

// a_dValue with a_nDigits (1 to 17) significant digits in the shorter of
// fixed and exponent notation (printf's %g); NaN, Inf and -Inf by name.
KW_EXPORT std::string FormatNumber(double a_dValue, int a_nDigits = 6);

}  // namespace KwSigLib

#endif
