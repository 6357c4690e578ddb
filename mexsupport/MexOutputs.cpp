#include "MexOutputs.h"

#include <algorithm>

namespace KwMex {

namespace {

// builtin("zeros", 1, a_nLength), or null where that call fails or its
// result is not a real full double array of a_nLength elements in one row.
mxArray* HostZerosRow(int a_nLength) {
  mxArray* apIn[] = {mxCreateString("zeros"), mxCreateDoubleScalar(1.0),
                     mxCreateDoubleScalar(a_nLength)};
  mxArray* pRow = nullptr;
  mxArray* pError = mexCallMATLABWithTrap(1, &pRow, 3, apIn, "builtin");
  for (mxArray* pIn : apIn) mxDestroyArray(pIn);
  if (pError != nullptr) {
    mxDestroyArray(pError);
    return nullptr;
  }
  const bool bUsable = pRow != nullptr && mxIsDouble(pRow) && !mxIsComplex(pRow) &&
                       !mxIsSparse(pRow) && mxGetM(pRow) == 1 &&
                       mxGetN(pRow) == static_cast<size_t>(a_nLength) && mxGetPr(pRow) != nullptr;
  if (!bUsable && pRow != nullptr) mxDestroyArray(pRow);
  return bUsable ? pRow : nullptr;
}

}  // namespace

mxArray* CreateDoubleRow(const float* a_pValues, int a_nLength) {
  mxArray* pRow = a_nLength > 0 ? HostZerosRow(a_nLength) : nullptr;
  // Every element is written, so a row of our own is made without zeroing.
  if (pRow == nullptr) pRow = mxCreateUninitNumericMatrix(1, a_nLength, mxDOUBLE_CLASS, mxREAL);
  std::copy(a_pValues, a_pValues + a_nLength, mxGetPr(pRow));
  return pRow;
}

}  // namespace KwMex
