// The Dolph-Chebyshev design of CWindow, by frequency sampling: the window's
// spectrum is sampled as the Chebyshev polynomial of degree N - 1 over
// abscissae that reach x0 at zero frequency, where T(x0) is the ratio r of
// main lobe to sidelobes, and one complex DFT of length N brings it to the
// time domain. Even lengths take a half-sample shift so that the window is
// centred between its two middle taps. All arithmetic is in double; only the
// taps are single precision.
#include <cmath>
#include <stdexcept>

#include "Dft.h"
#include "Window.h"

namespace KwSigLib {

namespace {

// T_degree(x) for any real x: cos(degree acos x) inside [-1, 1], the
// hyperbolic continuation outside.
double ChebyshevPolynomial(int a_nDegree, double a_dX) {
  if (std::fabs(a_dX) <= 1.0) return std::cos(a_nDegree * std::acos(a_dX));
  if (a_dX > 1.0) return std::cosh(a_nDegree * std::acosh(a_dX));
  const double dValue = std::cosh(a_nDegree * std::acosh(-a_dX));
  return a_nDegree % 2 == 0 ? dValue : -dValue;
}

// The abscissa of zero frequency: cosh(acosh(r) / (N - 1)).
double ZeroFrequencyAbscissa(double a_dRatio, int a_nNumTaps) {
  const double dAcosh = std::log(a_dRatio + std::sqrt(a_dRatio + 1.0) * std::sqrt(a_dRatio - 1.0));
  return std::cosh(dAcosh * (1.0 / (a_nNumTaps - 1)));
}

// a_vSpectrum[k] = T(x0 cos(pi k / N)), with the abscissae built in the
// storage of a_vScratch.
void SampleSpectrum(double a_dX0, CVectorIpp<Ipp64fc>& a_vSpectrum,
                    CVectorIpp<Ipp64fc>& a_vScratch) {
  const int nNumTaps = a_vSpectrum.GetLength();
  double* pAbscissae = reinterpret_cast<double*>(a_vScratch.m_pData);
  double dPhase = 0.0;
  ippsTone_Direct_64f(pAbscissae, nNumTaps, a_dX0, 1.0 / (2 * nNumTaps), &dPhase, ippAlgHintNone);
  for (int k = 0; k < nNumTaps; ++k)
    a_vSpectrum.m_pData[k] = {ChebyshevPolynomial(nNumTaps - 1, pAbscissae[k]), 0.0};
}

// Multiplies a_vSpectrum[k] by exp(i pi k / N), a delay of half a sample.
void ShiftHalfSample(CVectorIpp<Ipp64fc>& a_vSpectrum, CVectorIpp<Ipp64fc>& a_vScratch) {
  const int nNumTaps = a_vSpectrum.GetLength();
  double dPhase = 0.0;
  ippsTone_Direct_64fc(a_vScratch.m_pData, nNumTaps, 1.0, 1.0 / (2 * nNumTaps), &dPhase,
                       ippAlgHintNone);
  ippsMul_64fc_I(a_vScratch.m_pData, a_vSpectrum.m_pData, nNumTaps);
}

// From the real parts w of the transform to the symmetric window in a_pOut,
// scaled so that its centre tap(s) are 1: odd N mirrors w[0 .. h-1] around
// w[0], even N mirrors w[1 .. N/2] and drops w[0].
void ArrangeSymmetric(double* a_pW, int a_nNumTaps, double* a_pOut) {
  if (a_nNumTaps % 2 == 1) {
    const int nHalf = (a_nNumTaps + 1) / 2;
    ippsDivC_64f_I(a_pW[0], a_pW, nHalf);
    ippsFlip_64f(a_pW + 1, a_pOut, nHalf - 1);
    ippsCopy_64f(a_pW, a_pOut + nHalf - 1, nHalf);
  } else {
    const int nHalf = a_nNumTaps / 2;
    ippsDivC_64f_I(a_pW[1], a_pW, a_nNumTaps);
    ippsFlip_64f(a_pW + 1, a_pOut, nHalf);
    ippsCopy_64f(a_pW + 1, a_pOut + nHalf, nHalf);
  }
}

}  // namespace

void CWindow::SetTapsChebyshev(double a_dAttenuation) {
  const double dRatio = std::pow(10.0, a_dAttenuation / 20.0);
  if (!(a_dAttenuation > 0.0) || !std::isfinite(dRatio))
    throw std::out_of_range("CWindow::SetTaps() INVALID CHEBYSHEV ATTENUATION\n");
  const int nNumTaps = m_vTaps.GetLength();
  if (nNumTaps == 0) return;
  if (nNumTaps == 1) {
    m_vTaps.m_pData[0] = 1.0f;
    return;
  }
  CVectorIpp<Ipp64fc> vP(nNumTaps);
  CVectorIpp<Ipp64fc> vQ(nNumTaps);
  SampleSpectrum(ZeroFrequencyAbscissa(dRatio, nNumTaps), vP, vQ);
  if (nNumTaps % 2 == 0) ShiftHalfSample(vP, vQ);
  CDftC<DFTSpec_C_64fc> dft(nNumTaps, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
  dft.DFTFwd(vP.m_pData, vQ.m_pData);
  double* pW = reinterpret_cast<double*>(vP.m_pData);
  double* pOut = reinterpret_cast<double*>(vQ.m_pData);
  ippsReal_64fc(vQ.m_pData, pW, nNumTaps);
  ArrangeSymmetric(pW, nNumTaps, pOut);
  for (int n = 0; n < nNumTaps; ++n) m_vTaps.m_pData[n] = static_cast<float>(pOut[n]);
}

}  // namespace KwSigLib
