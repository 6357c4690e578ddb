// Error bounds shared by the tests, derived from machine epsilon and the
// operation count of the computation under test.
#ifndef KW_TESTS_TESTTOLERANCES_H
#define KW_TESTS_TESTTOLERANCES_H

#include <cfloat>
#include <cmath>

namespace KwTest {

// Single-precision machine epsilon, 2^-23: the spacing of floats just above 1
// and twice the unit roundoff.
constexpr double kFloatEpsilon = FLT_EPSILON;

// Bound on the error of a single-precision spectrum estimate with DFT length
// a_nLength against a double-precision reference, relative to the largest
// reference value: the transform contributes about log2(N) roundings, the
// window, squaring, averaging, scaling and conversion a few more; the factor
// 4 leaves room for their accumulation.
inline double SpectrumTolerance(int a_nLength) {
  return 4.0 * kFloatEpsilon * (std::log2(static_cast<double>(a_nLength)) + 8.0);
}

}  // namespace KwTest

#endif
