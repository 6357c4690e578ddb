// Reading host arrays into the library's types at the plug-in gateways. Every
// reader checks the class and size of its array before it touches the data
// and throws std::invalid_argument with a text that names the argument.
#ifndef KW_MEXSUPPORT_MEXARGUMENTS_H
#define KW_MEXSUPPORT_MEXARGUMENTS_H

#include <mex.h>

#include "VectorIpp.h"

namespace KwMex {

// A real numeric scalar whose value is a whole number within the range of a
// 32-bit int (int32 or any other numeric class, double literals included).
int ReadIntScalar(const mxArray* a_pArray, const char* a_szName);

// A real numeric scalar of any numeric class, as a double.
double ReadRealScalar(const mxArray* a_pArray, const char* a_szName);

// All elements of a single or double array, real or complex, in storage
// order, converted to single-precision complex samples.
void ReadComplexSignal(const mxArray* a_pArray, const char* a_szName,
                       KwSigLib::CVectorIpp<Ipp32fc>& a_vSignal);

}  // namespace KwMex

#endif
