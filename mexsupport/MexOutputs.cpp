#include "MexOutputs.h"

#include <algorithm>

namespace KwMex {

namespace {

// Rows shorter than this are created here: the host's call costs about
// 20 us, more than the copy it saves below some 50000 elements. Measured
// through devtrace, a call with the host's rows takes 1.19 times as long as
// with its own at 160 samples, 1.05 at 32000, 0.96 at 80000 and 0.94 at
// 160000.
constexpr int kHostRowMinLength = 1 << 16;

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
  mxArray* pRow = a_nLength >= kHostRowMinLength ? HostZerosRow(a_nLength) : nullptr;
  // Every element is written, so a row of our own is made without zeroing.
  if (pRow == nullptr) pRow = mxCreateUninitNumericMatrix(1, a_nLength, mxDOUBLE_CLASS, mxREAL);
  std::copy(a_pValues, a_pValues + a_nLength, mxGetPr(pRow));
  return pRow;
}

}  // namespace KwMex
