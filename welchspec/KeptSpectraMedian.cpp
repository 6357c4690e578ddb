#include "KeptSpectraMedian.h"

#include <algorithm>
#include <cstddef>

namespace KwSigLib {

namespace {

// The median of a_nCount values (the mean of the two middle ones for an even
// count); reorders them.
double MedianOf(float* a_pValues, int a_nCount) {
  const int nMiddle = a_nCount / 2;
  std::nth_element(a_pValues, a_pValues + nMiddle, a_pValues + a_nCount);
  const double dUpper = a_pValues[nMiddle];
  if (a_nCount % 2 != 0) return dUpper;
  const double dLower = *std::max_element(a_pValues, a_pValues + nMiddle);
  return 0.5 * (dLower + dUpper);
}

}  // namespace

double MedianBias(int a_nCount) {
  double dBias = 1.0;
  for (int k = 1; k <= (a_nCount - 1) / 2; ++k) dBias += 1.0 / (2 * k + 1) - 1.0 / (2 * k);
  return dBias;
}

void MedianOfRows(const float* a_pStore, int a_nRows, int a_nLength, int a_nStep, float* a_pWork,
                  float* a_pOut) {
  const double dBias = MedianBias(a_nRows);
  for (int k = 0; k < a_nLength; ++k) {
    for (int s = 0; s < a_nRows; ++s)
      a_pWork[s] = a_pStore[(static_cast<size_t>(s) * a_nLength + k) * a_nStep];
    a_pOut[static_cast<size_t>(k) * a_nStep] =
        a_nRows > 0 ? static_cast<float>(MedianOf(a_pWork, a_nRows) / dBias) : 0.0f;
  }
}

}  // namespace KwSigLib
