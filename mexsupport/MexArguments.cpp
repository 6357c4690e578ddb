#include "MexArguments.h"

#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>

namespace KwMex {

namespace {

[[noreturn]] void ThrowArgumentError(const char* a_szName, const char* a_szRequirement) {
  throw std::invalid_argument(std::string(a_szName) + " must be " + a_szRequirement);
}

bool IsRealNumericScalar(const mxArray* a_pArray) {
  return mxIsNumeric(a_pArray) && !mxIsComplex(a_pArray) && !mxIsSparse(a_pArray) &&
         mxGetNumberOfElements(a_pArray) == 1;
}

template <typename Source>
void InterleaveSamples(const Source* a_pReal, const Source* a_pImag, int a_nCount,
                       Ipp32fc* a_pDst) {
  for (int i = 0; i < a_nCount; ++i) {
    a_pDst[i].re = static_cast<float>(a_pReal[i]);
    a_pDst[i].im = a_pImag != nullptr ? static_cast<float>(a_pImag[i]) : 0.0f;
  }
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
  const bool bSingle = mxIsSingle(a_pArray);
  if ((!bSingle && !mxIsDouble(a_pArray)) || mxIsSparse(a_pArray))
    ThrowArgumentError(a_szName, "a full single or double array");
  const size_t nCount = mxGetNumberOfElements(a_pArray);
  if (nCount > static_cast<size_t>(INT_MAX))
    ThrowArgumentError(a_szName, "shorter than 2^31 samples");
  const int nLength = static_cast<int>(nCount);
  a_vSignal.SetLength(nLength);
  if (nLength == 0) return;
  const bool bComplex = mxIsComplex(a_pArray);
  if (bSingle) {
    InterleaveSamples(static_cast<const float*>(mxGetData(a_pArray)),
                      bComplex ? static_cast<const float*>(mxGetImagData(a_pArray)) : nullptr,
                      nLength, a_vSignal.m_pData);
  } else {
    InterleaveSamples(mxGetPr(a_pArray), bComplex ? mxGetPi(a_pArray) : nullptr, nLength,
                      a_vSignal.m_pData);
  }
}

}  // namespace KwMex
