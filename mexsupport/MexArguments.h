// Reading host arrays into the library's types at the plug-in gateways: each
// reader of ArrayReaders.h for an mxArray, through the description of it
// that DescribeArray builds.
#ifndef KW_MEXSUPPORT_MEXARGUMENTS_H
#define KW_MEXSUPPORT_MEXARGUMENTS_H

#include <mex.h>

#include "ArrayDescription.h"
#include "MatrixIpp.h"
#include "VectorIpp.h"

namespace KwMex {

// The class, shape, complexity and data of a host array. The data pointers
// are set only for a non-empty full numeric or logical array, the text only
// for a char array.
CArrayDescription DescribeArray(const mxArray* a_pArray);

// As the readers of the same name in ArrayReaders.h.
int ReadIntScalar(const mxArray* a_pArray, const char* a_szName);
double ReadRealScalar(const mxArray* a_pArray, const char* a_szName);
void ReadComplexSignal(const mxArray* a_pArray, const char* a_szName,
                       KwSigLib::CVectorIpp<Ipp32fc>& a_vSignal);
int ReadTruncatedIntScalar(const mxArray* a_pArray, const char* a_szName);
void ReadTruncatedIntList(const mxArray* a_pArray, const char* a_szName,
                          KwSigLib::CVectorIpp<int>& a_vList);
void ReadComplexMatrix(const mxArray* a_pArray, const char* a_szName,
                       KwSigLib::CMatrixIpp<Ipp32fc, 0>& a_mMatrix);

}  // namespace KwMex

#endif
