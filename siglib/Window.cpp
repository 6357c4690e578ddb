#include "Window.h"

#include <cmath>
#include <stdexcept>

#include "VectorExpressions.h"

namespace KwSigLib {

namespace {

// Cosine-sum coefficients a0 .. aK, single precision.
const float kFlatTop[] = {0.209671f, -0.407331f, 0.281225f, -0.092669f, 0.009104f};
const float kHamming[] = {0.54f, -0.46f};
const float kHann[] = {0.5f, -0.5f};
const float kBlackmanHarris[] = {0.35875f, -0.48829f, 0.14128f, -0.01168f};

const double kPi = 3.14159265358979323846;

// The cosine sum evaluated term by term in double, for windows so short that
// their highest frequencies k / N reach 0.5, which the tone primitive refuses.
void EvaluateCosineSum(const float* a_pCoefficients, int a_nOrder, float* a_pTaps, int a_nNumTaps) {
  const double dStep = 2.0 * kPi / a_nNumTaps;
  for (int n = 0; n < a_nNumTaps; ++n) {
    double dTap = a_pCoefficients[0];
    for (int k = 1; k <= a_nOrder; ++k)
      dTap += a_pCoefficients[k] * std::cos(dStep * ((k * n) % a_nNumTaps));
    a_pTaps[n] = static_cast<float>(dTap);
  }
}

// Adds the terms a1 .. aK to taps already set to a0, one tone per term; a
// negative coefficient becomes a tone of phase pi.
void AddCosineTerms(const float* a_pCoefficients, int a_nOrder, float* a_pTaps, int a_nNumTaps) {
  CVectorIpp<float> vTerm(a_nNumTaps);
  const float fStep = 1.0f / a_nNumTaps;
  for (int k = 1; k <= a_nOrder; ++k) {
    const float fCoefficient = a_pCoefficients[k];
    const float fMagnitude = fCoefficient < 0.0f ? -fCoefficient : fCoefficient;
    float fPhase = fCoefficient < 0.0f ? static_cast<float>(kPi) : 0.0f;
    ippsTone_Direct_32f(vTerm.m_pData, a_nNumTaps, fMagnitude, k * fStep, &fPhase, ippAlgHintNone);
    ippsAdd_32f_I(vTerm.m_pData, a_pTaps, a_nNumTaps);
  }
}

}  // namespace

CWindow::CWindow()
    : m_eWindowType(WT_RECTANGULAR),
      m_nNumTaps(0),
      m_eNormalizationMethod(NM_NONE),
      m_dParameter(0.0) {}

void CWindow::SetTaps() {
  if (m_nNumTaps < 0) throw std::out_of_range("CWindow::SetTaps() INVALID NUMBER OF TAPS\n");
  const int nNumTaps = m_nNumTaps;
  m_vTaps.SetLength(nNumTaps);
  switch (m_eWindowType) {
    case WT_RECTANGULAR:
      if (nNumTaps > 0) ippsSet_32f(1.0f, m_vTaps.m_pData, nNumTaps);
      break;
    case WT_GAUSSIAN:
      SetTapsGaussian(m_dParameter);
      break;
    case WT_CHEBYSHEV:
      SetTapsChebyshev(m_dParameter);
      break;
    case WT_FLATTOP:
      SetTapsCosineSum(kFlatTop, 4);
      break;
    case WT_HAMMING:
      SetTapsCosineSum(kHamming, 1);
      break;
    case WT_HANN:
      SetTapsCosineSum(kHann, 1);
      break;
    case WT_BLACKMAN_HARRIS:
      SetTapsCosineSum(kBlackmanHarris, 3);
      break;
    default:
      throw std::out_of_range("CWindow::SetTaps() INVALID WINDOW_TYPE\n");
  }
  FinishTaps();
}

void CWindow::SetTaps(const float* a_pTaps) {
  if (m_nNumTaps < 0) throw std::out_of_range("CWindow::SetTaps() INVALID NUMBER OF TAPS\n");
  m_vTaps.SetLength(m_nNumTaps);
  if (m_nNumTaps > 0) ippsCopy_32f(a_pTaps, m_vTaps.m_pData, m_nNumTaps);
  FinishTaps();
}

void CWindow::FinishTaps() {
  const int nNumTaps = m_vTaps.GetLength();
  m_vTapsCplx.SetLength(nNumTaps);
  if (nNumTaps < 1) return;
  Normalize();
  ippsRealToCplx_32f(m_vTaps.m_pData, nullptr, m_vTapsCplx.m_pData, nNumTaps);
}

void CWindow::SetTapsGaussian(double a_dAlpha) {
  const int nNumTaps = m_vTaps.GetLength();
  if (nNumTaps == 1) {
    m_vTaps.m_pData[0] = 1.0f;
    return;
  }
  const double dHalf = (nNumTaps - 1) * 0.5;
  for (int n = 0; n < nNumTaps; ++n) {
    const double dX = (n - dHalf) * a_dAlpha / dHalf;
    m_vTaps.m_pData[n] = static_cast<float>(std::exp(-0.5 * dX * dX));
  }
}

void CWindow::SetTapsCosineSum(const float* a_pCoefficients, int a_nOrder) {
  const int nNumTaps = m_vTaps.GetLength();
  if (nNumTaps == 0) return;
  if (nNumTaps <= 2 * a_nOrder) {
    EvaluateCosineSum(a_pCoefficients, a_nOrder, m_vTaps.m_pData, nNumTaps);
    return;
  }
  ippsSet_32f(a_pCoefficients[0], m_vTaps.m_pData, nNumTaps);
  AddCosineTerms(a_pCoefficients, a_nOrder, m_vTaps.m_pData, nNumTaps);
}

void CWindow::Normalize() {
  const int nNumTaps = m_vTaps.GetLength();
  float fDivisor = 1.0f;
  switch (m_eNormalizationMethod) {
    case NM_NONE:
      return;
    case NM_RMS:
      ippsNorm_L2_32f(m_vTaps.m_pData, nNumTaps, &fDivisor);
      fDivisor /= std::sqrt(static_cast<float>(nNumTaps));
      break;
    case NM_MEAN:
      fDivisor = Mean(m_vTaps);
      break;
    default:
      throw std::out_of_range("CWindow::SetTaps() INVALID NORMALIZATION METHOD\n");
  }
  ippsDivC_32f_I(fDivisor, m_vTaps.m_pData, nNumTaps);
}

}  // namespace KwSigLib
