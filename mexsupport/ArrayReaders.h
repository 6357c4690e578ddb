// Reading described host arrays (ArrayDescription.h) into the library's
// types. Every reader checks the class and size of its array before it
// touches the data and throws std::invalid_argument with a text that names
// the argument. MexArguments.h offers each reader for an mxArray.
#ifndef KW_MEXSUPPORT_ARRAYREADERS_H
#define KW_MEXSUPPORT_ARRAYREADERS_H

#include "ArrayDescription.h"
#include "MatrixIpp.h"
#include "VectorIpp.h"

namespace KwMex {

// A real numeric scalar whose value is a whole number within the range of a
// 32-bit int (int32 or any other numeric class, double literals included).
int ReadIntScalar(const CArrayDescription& a_Array, const char* a_szName);

// A real numeric scalar of any numeric class, as a double.
double ReadRealScalar(const CArrayDescription& a_Array, const char* a_szName);

// All elements of a single or double array, real or complex, in storage
// order, converted to single-precision complex samples. A copy of the whole
// signal: CSignalReader streams it instead.
void ReadComplexSignal(const CArrayDescription& a_Array, const char* a_szName,
                       KwSigLib::CVectorIpp<Ipp32fc>& a_vSignal);

// A real numeric scalar of any numeric class, truncated toward zero to an
// int (8.7 gives 8, -2.9 gives -2); not a number, or a value that truncates
// outside the range of a 32-bit int, is an error.
int ReadTruncatedIntScalar(const CArrayDescription& a_Array, const char* a_szName);

// All elements of a real numeric array of any numeric class, in storage
// order, each truncated toward zero to an int under the rule of
// ReadTruncatedIntScalar.
void ReadTruncatedIntList(const CArrayDescription& a_Array, const char* a_szName,
                          KwSigLib::CVectorIpp<int>& a_vList);

// A single or double array, real or complex, of nRows rows and nCols columns
// (all trailing dimensions), converted to single-precision complex elements
// in the same column-major order.
void ReadComplexMatrix(const CArrayDescription& a_Array, const char* a_szName,
                       KwSigLib::CMatrixIpp<Ipp32fc, 0>& a_mMatrix);

}  // namespace KwMex

#endif
