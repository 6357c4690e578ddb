#include "MexArguments.h"

#include <string>
#include <utility>

#include "ArrayReaders.h"

namespace KwMex {

namespace {

int ClassOf(const mxArray* a_pArray) {
  switch (mxGetClassID(a_pArray)) {
    case mxDOUBLE_CLASS:
      return AC_DOUBLE;
    case mxSINGLE_CLASS:
      return AC_SINGLE;
    case mxINT8_CLASS:
      return AC_INT8;
    case mxUINT8_CLASS:
      return AC_UINT8;
    case mxINT16_CLASS:
      return AC_INT16;
    case mxUINT16_CLASS:
      return AC_UINT16;
    case mxINT32_CLASS:
      return AC_INT32;
    case mxUINT32_CLASS:
      return AC_UINT32;
    case mxINT64_CLASS:
      return AC_INT64;
    case mxUINT64_CLASS:
      return AC_UINT64;
    case mxLOGICAL_CLASS:
      return AC_LOGICAL;
    case mxCHAR_CLASS:
      return AC_CHAR;
    default:
      return AC_OTHER;
  }
}

// The characters of a char array into a_Array.sText. A text the host cannot
// give in one byte per character (mxGetString fails) leaves the array
// described as AC_OTHER: no reader takes it.
void ReadCharacters(const mxArray* a_pArray, CArrayDescription& a_Array) {
  std::string sBuffer(mxGetNumberOfElements(a_pArray) + 1, '\0');
  if (mxGetString(a_pArray, &sBuffer[0], sBuffer.size()) != 0) {
    a_Array.eClass = AC_OTHER;
    return;
  }
  sBuffer.pop_back();
  a_Array.sText = std::move(sBuffer);
}

}  // namespace

// mxGetData is called only once the class is known (it aborts Octave 7.3 on
// a function handle), only for a non-empty full array (it is not null for an
// empty one), and not for a sparse one, whose data are its non-zero values.
// Under the interleaved API mxGetData gives the interleaved pairs of a complex
// array (mxGetComplexSingles fails in Octave 7.3).
// An array of one element is 1 x 1 (the hosts drop trailing singleton
// dimensions): its shape is not asked of the host, which builds a copy of
// an array's dimensions for each of mxGetM, mxGetN and
// mxGetNumberOfDimensions, a cost that the scalar arguments of short calls
// would pay over and over.
CArrayDescription DescribeArray(const mxArray* a_pArray) {
  CArrayDescription array;
  array.eClass = ClassOf(a_pArray);
  const size_t nElements = mxGetNumberOfElements(a_pArray);
  array.nRows = nElements == 1 ? 1 : mxGetM(a_pArray);
  array.nCols = nElements == 1 ? 1 : mxGetN(a_pArray);
  array.nDimensions = nElements == 1 ? 2 : mxGetNumberOfDimensions(a_pArray);
  array.bComplex = mxIsComplex(a_pArray);
  array.bSparse = mxIsSparse(a_pArray);
  if (array.eClass == AC_CHAR) ReadCharacters(a_pArray, array);
  if (array.eClass == AC_OTHER || array.bSparse || nElements == 0) return array;
  array.pReal = mxGetData(a_pArray);
#if !MX_HAS_INTERLEAVED_COMPLEX
  if (array.bComplex) array.pImag = mxGetImagData(a_pArray);
#endif
  return array;
}

int ReadIntScalar(const mxArray* a_pArray, const char* a_szName) {
  return ReadIntScalar(DescribeArray(a_pArray), a_szName);
}

double ReadRealScalar(const mxArray* a_pArray, const char* a_szName) {
  return ReadRealScalar(DescribeArray(a_pArray), a_szName);
}

void ReadComplexSignal(const mxArray* a_pArray, const char* a_szName,
                       KwSigLib::CVectorIpp<Ipp32fc>& a_vSignal) {
  ReadComplexSignal(DescribeArray(a_pArray), a_szName, a_vSignal);
}

int ReadTruncatedIntScalar(const mxArray* a_pArray, const char* a_szName) {
  return ReadTruncatedIntScalar(DescribeArray(a_pArray), a_szName);
}

void ReadTruncatedIntList(const mxArray* a_pArray, const char* a_szName,
                          KwSigLib::CVectorIpp<int>& a_vList) {
  ReadTruncatedIntList(DescribeArray(a_pArray), a_szName, a_vList);
}

void ReadComplexMatrix(const mxArray* a_pArray, const char* a_szName,
                       KwSigLib::CMatrixIpp<Ipp32fc, 0>& a_mMatrix) {
  ReadComplexMatrix(DescribeArray(a_pArray), a_szName, a_mMatrix);
}

}  // namespace KwMex
