#include "ArrayReaders.h"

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

bool IsRealNumericScalar(const CArrayDescription& a_Array) {
  return a_Array.IsNumeric() && !a_Array.bComplex && !a_Array.bSparse &&
         a_Array.ElementCount() == 1;
}

// The first element of a numeric scalar as a double, as mxGetScalar gives it.
double ScalarValue(const CArrayDescription& a_Array) {
  return WithElementType(a_Array.eClass, [&](auto a_Source) {
    return ElementAs<double, decltype(a_Source)>(a_Array.pReal, 0);
  });
}

}  // namespace

double ReadRealScalar(const CArrayDescription& a_Array, const char* a_szName) {
  if (!IsRealNumericScalar(a_Array)) ThrowArgumentError(a_szName, "a real numeric scalar");
  return ScalarValue(a_Array);
}

int ReadIntScalar(const CArrayDescription& a_Array, const char* a_szName) {
  if (!IsRealNumericScalar(a_Array)) ThrowArgumentError(a_szName, "a real numeric scalar");
  const double dValue = ScalarValue(a_Array);
  if (!(dValue >= INT_MIN && dValue <= INT_MAX) || dValue != std::floor(dValue))
    ThrowArgumentError(a_szName, "a whole number within the range of a 32-bit integer");
  return static_cast<int>(dValue);
}

void ReadComplexSignal(const CArrayDescription& a_Array, const char* a_szName,
                       KwSigLib::CVectorIpp<Ipp32fc>& a_vSignal) {
  const CSignalReader signal(a_Array, a_szName);
  a_vSignal.SetLength(signal.GetLength());
  signal.CopyTo(0, signal.GetLength(), a_vSignal.m_pData);
}

namespace {

bool TruncatesIntoIntRange(double a_dValue) {
  return a_dValue > INT_MIN - 1.0 && a_dValue < INT_MAX + 1.0;
}

template <typename Source>
void TruncateElements(const CArrayDescription& a_Array, const char* a_szName, int* a_pDst) {
  const size_t nCount = a_Array.ElementCount();
  for (size_t i = 0; i < nCount; ++i) {
    const double dValue = ElementAs<double, Source>(a_Array.pReal, i);
    if (!TruncatesIntoIntRange(dValue))
      ThrowArgumentError(a_szName, "made of numbers within the range of a 32-bit integer");
    a_pDst[i] = static_cast<int>(dValue);
  }
}

}  // namespace

int ReadTruncatedIntScalar(const CArrayDescription& a_Array, const char* a_szName) {
  const double dValue = ReadRealScalar(a_Array, a_szName);
  if (!TruncatesIntoIntRange(dValue))
    ThrowArgumentError(a_szName, "a number within the range of a 32-bit integer");
  return static_cast<int>(dValue);
}

void ReadTruncatedIntList(const CArrayDescription& a_Array, const char* a_szName,
                          KwSigLib::CVectorIpp<int>& a_vList) {
  if (!a_Array.IsNumeric() || a_Array.bComplex || a_Array.bSparse)
    ThrowArgumentError(a_szName, "a full real numeric array");
  const size_t nCount = a_Array.ElementCount();
  if (nCount > static_cast<size_t>(INT_MAX))
    ThrowArgumentError(a_szName, "shorter than 2^31 elements");
  a_vList.SetLength(static_cast<int>(nCount));
  int* pList = a_vList.m_pData;
  if (nCount > 0)
    WithElementType(a_Array.eClass, [&](auto a_Source) {
      TruncateElements<decltype(a_Source)>(a_Array, a_szName, pList);
    });
}

void ReadComplexMatrix(const CArrayDescription& a_Array, const char* a_szName,
                       KwSigLib::CMatrixIpp<Ipp32fc, 0>& a_mMatrix) {
  const CSignalReader elements(a_Array, a_szName);
  const size_t nRows = a_Array.nRows;
  const size_t nCols = a_Array.nCols;
  if (nRows > static_cast<size_t>(INT_MAX) || nCols > static_cast<size_t>(INT_MAX))
    ThrowArgumentError(a_szName, "smaller than 2^31 rows and columns");
  a_mMatrix.SetSize(static_cast<int>(nRows), static_cast<int>(nCols));
  elements.CopyTo(0, elements.GetLength(), a_mMatrix.m_pData);
}

}  // namespace KwMex
