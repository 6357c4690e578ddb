// Checks an installed KwSigLib from outside its tree: the 4-point DFT of
// (1, 2, 3, 4) through a library container and transform object is
// (10, -2 + 2i, -2, -2 - 2i), and the primitive layer sums it to 4, the
// first input times the length. Prints what it found; exits 1 on a mismatch.
#include <cmath>
#include <complex>
#include <cstdio>

#include "Dft.h"
#include "VectorIpp.h"
#include "ipps.h"

int main() {
  using KwSigLib::CDftC;
  using KwSigLib::CVectorIpp;

  const int nLength = 4;
  CVectorIpp<Ipp32fc> vSignal(nLength);
  CVectorIpp<Ipp32fc> vSpectrum(nLength);
  for (int n = 0; n < nLength; ++n) vSignal.m_pData[n] = Ipp32fc{float(n + 1), 0.0f};

  CDftC<DFTSpec_C_32fc> dft(nLength, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
  dft.DFTFwd(vSignal.m_pData, vSpectrum.m_pData);

  const std::complex<float> expected[nLength] = {{10, 0}, {-2, 2}, {-2, 0}, {-2, -2}};
  const float kBound = 1e-5f;
  int nFailures = 0;
  for (int k = 0; k < nLength; ++k) {
    const std::complex<float> got(vSpectrum.m_pData[k].re, vSpectrum.m_pData[k].im);
    std::printf("X[%d] = %g%+gi\n", k, got.real(), got.imag());
    if (std::abs(got - expected[k]) > kBound) ++nFailures;
  }

  Ipp32fc sum{};
  ippsSum_32fc(vSpectrum.m_pData, nLength, &sum, ippAlgHintNone);
  std::printf("sum X = %g%+gi\n", sum.re, sum.im);
  if (std::abs(std::complex<float>(sum.re, sum.im) - std::complex<float>(4, 0)) > kBound) {
    ++nFailures;
  }
  std::printf("%s\n", nFailures == 0 ? "dft_consumer: ok" : "dft_consumer: MISMATCH");
  return nFailures == 0 ? 0 : 1;
}
