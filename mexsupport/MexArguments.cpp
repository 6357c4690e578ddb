#include "MexArguments.h"

#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>

#include "SignalReader.h"

namespace KwMex {

namespace {

[[noreturn]] void ThrowArgumentError(const char* a_szName, const char* a_szRequirement) {
  throw std::invalid_argument(std::string(a_szName) + " must be " + a_szRequirement);
}

bool IsRealNumericScalar(const mxArray* a_pArray) {
  return mxIsNumeric(a_pArray) && !mxIsComplex(a_pArray) && !mxIsSparse(a_pArray) &&
         mxGetNumberOfElements(a_pArray) == 1;
}

}  // namespace

double ReadRealScalar(const mxArray* a_pArray, const char* a_szName) {
  if (!IsRealNumericScalar(a_pArray)) ThrowArgumentError(a_szName, "a real numeric scalar");
  return mxGetScalar(a_pArray);
}

int ReadIntScalar(const mxArray* a_pArray, const char* a_szName) {
  if (!IsRealNumericScalar(a_pArray)) ThrowArgumentError(a_szName, "a real numeric scalar");
  const double dValue = mxGetScalar(a_pArray);
  if (!(dValue >= INT_MIN && dValue <= INT_MAX) || dValue != std::floor(dValue))
    ThrowArgumentError(a_szName, "a whole number within the range of a 32-bit integer");
  return static_cast<int>(dValue);
}

void ReadComplexSignal(const mxArray* a_pArray, const char* a_szName,
                       KwSigLib::CVectorIpp<Ipp32fc>& a_vSignal) {
  const CSignalReader signal(a_pArray, a_szName);
  a_vSignal.SetLength(signal.GetLength());
  signal.CopyTo(0, signal.GetLength(), a_vSignal.m_pData);
}

namespace {

bool TruncatesIntoIntRange(double a_dValue) {
  return a_dValue > INT_MIN - 1.0 && a_dValue < INT_MAX + 1.0;
}

template <typename Source>
void TruncateElements(const mxArray* a_pArray, const char* a_szName, int* a_pDst) {
  const Source* pSource = static_cast<const Source*>(mxGetData(a_pArray));
  const size_t nCount = mxGetNumberOfElements(a_pArray);
  for (size_t i = 0; i < nCount; ++i) {
    const double dValue = static_cast<double>(pSource[i]);
    if (!TruncatesIntoIntRange(dValue))
      ThrowArgumentError(a_szName, "made of numbers within the range of a 32-bit integer");
    a_pDst[i] = static_cast<int>(dValue);
  }
}

}  // namespace

int ReadTruncatedIntScalar(const mxArray* a_pArray, const char* a_szName) {
  const double dValue = ReadRealScalar(a_pArray, a_szName);
  if (!TruncatesIntoIntRange(dValue))
    ThrowArgumentError(a_szName, "a number within the range of a 32-bit integer");
  return static_cast<int>(dValue);
}

void ReadTruncatedIntList(const mxArray* a_pArray, const char* a_szName,
                          KwSigLib::CVectorIpp<int>& a_vList) {
  if (!mxIsNumeric(a_pArray) || mxIsComplex(a_pArray) || mxIsSparse(a_pArray))
    ThrowArgumentError(a_szName, "a full real numeric array");
  const size_t nCount = mxGetNumberOfElements(a_pArray);
  if (nCount > static_cast<size_t>(INT_MAX))
    ThrowArgumentError(a_szName, "shorter than 2^31 elements");
  a_vList.SetLength(static_cast<int>(nCount));
  int* pList = a_vList.m_pData;
  if (nCount > 0) {
    switch (mxGetClassID(a_pArray)) {
      case mxDOUBLE_CLASS:
        TruncateElements<double>(a_pArray, a_szName, pList);
        break;
      case mxSINGLE_CLASS:
        TruncateElements<float>(a_pArray, a_szName, pList);
        break;
      case mxINT8_CLASS:
        TruncateElements<int8_T>(a_pArray, a_szName, pList);
        break;
      case mxUINT8_CLASS:
        TruncateElements<uint8_T>(a_pArray, a_szName, pList);
        break;
      case mxINT16_CLASS:
        TruncateElements<int16_T>(a_pArray, a_szName, pList);
        break;
      case mxUINT16_CLASS:
        TruncateElements<uint16_T>(a_pArray, a_szName, pList);
        break;
      case mxINT32_CLASS:
        TruncateElements<int32_T>(a_pArray, a_szName, pList);
        break;
      case mxUINT32_CLASS:
        TruncateElements<uint32_T>(a_pArray, a_szName, pList);
        break;
      case mxINT64_CLASS:
        TruncateElements<int64_T>(a_pArray, a_szName, pList);
        break;
      case mxUINT64_CLASS:
        TruncateElements<uint64_T>(a_pArray, a_szName, pList);
        break;
      default:
        ThrowArgumentError(a_szName, "a full real numeric array");
    }
  }
}

void ReadComplexMatrix(const mxArray* a_pArray, const char* a_szName,
                       KwSigLib::CMatrixIpp<Ipp32fc, 0>& a_mMatrix) {
  const CSignalReader elements(a_pArray, a_szName);
  const size_t nRows = mxGetM(a_pArray);
  const size_t nCols = mxGetN(a_pArray);
  if (nRows > static_cast<size_t>(INT_MAX) || nCols > static_cast<size_t>(INT_MAX))
    ThrowArgumentError(a_szName, "smaller than 2^31 rows and columns");
  a_mMatrix.SetSize(static_cast<int>(nRows), static_cast<int>(nCols));
  elements.CopyTo(0, elements.GetLength(), a_mMatrix.m_pData);
}

}  // namespace KwMex
