// Reference discrete Fourier transform in long double, the error measure the
// transform tests use against it, and the bound that error must stay within.
#ifndef KW_TESTS_TRANSFORMREFERENCE_H
#define KW_TESTS_TRANSFORMREFERENCE_H

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace KwTest {

typedef std::complex<long double> LongComplex;

// X[k] = sum_n x[n] e^(-2 pi i k n / N) by the direct sum. Each twiddle is
// computed once in long double and indexed by k n mod N, so the reference
// carries no error that grows with N beyond long double rounding.
// C is any complex type with members re and im.
template <typename C>
std::vector<LongComplex> ReferenceDft(const std::vector<C>& a_vSignal) {
  const std::size_t nLength = a_vSignal.size();
  const long double dPi = std::acos(-1.0L);
  std::vector<LongComplex> vTwiddles(nLength);
  for (std::size_t n = 0; n < nLength; ++n) {
    vTwiddles[n] = std::polar(1.0L, -2.0L * dPi * static_cast<long double>(n) / nLength);
  }
  std::vector<LongComplex> vSpectrum(nLength);
  for (std::size_t k = 0; k < nLength; ++k) {
    LongComplex sum = 0;
    std::size_t nIndex = 0;
    for (std::size_t n = 0; n < nLength; ++n) {
      sum += LongComplex(a_vSignal[n].re, a_vSignal[n].im) * vTwiddles[nIndex];
      nIndex += k;
      if (nIndex >= nLength) nIndex -= nLength;
    }
    vSpectrum[k] = sum;
  }
  return vSpectrum;
}

// The signal itself in long double, the reference of a round trip.
template <typename C>
std::vector<LongComplex> AsLongComplex(const std::vector<C>& a_vSignal) {
  std::vector<LongComplex> vResult;
  for (const C& value : a_vSignal) vResult.emplace_back(value.re, value.im);
  return vResult;
}

// sqrt(sum |a - r|^2 / sum |r|^2) over the first r.size() elements of a.
template <typename C>
double RelativeRmsError(const C* a_pValues, const std::vector<LongComplex>& a_vReference) {
  long double dError = 0;
  long double dNorm = 0;
  for (std::size_t i = 0; i < a_vReference.size(); ++i) {
    dError += std::norm(LongComplex(a_pValues[i].re, a_pValues[i].im) - a_vReference[i]);
    dNorm += std::norm(a_vReference[i]);
  }
  return static_cast<double>(std::sqrt(dError / dNorm));
}

// Bound on the relative RMS error of one transform of length a_nLength
// computed with machine epsilon a_dEpsilon: a fast algorithm passes each
// value through about log2(N) stages, each rounding once and applying a
// twiddle that is itself rounded, hence 2 eps per stage; the one extra stage
// covers N = 1 and the final scaling of the inverse. RMS errors of FFTs grow
// like sqrt(log2 N), so the linear bound leaves room at large N.
inline double TransformTolerance(double a_dEpsilon, int a_nLength) {
  return 2.0 * a_dEpsilon * (std::log2(static_cast<double>(a_nLength)) + 1.0);
}

// a_nLength complex values with parts uniform in [-1, 1), reproducible from
// the seed.
template <typename C>
std::vector<C> RandomSignal(int a_nLength, unsigned a_nSeed) {
  std::mt19937 generator(a_nSeed);
  std::uniform_real_distribution<double> distribution(-1.0, 1.0);
  std::vector<C> vSignal(static_cast<std::size_t>(a_nLength));
  for (C& value : vSignal) {
    value.re = static_cast<decltype(value.re)>(distribution(generator));
    value.im = static_cast<decltype(value.im)>(distribution(generator));
  }
  return vSignal;
}

}  // namespace KwTest

#endif
