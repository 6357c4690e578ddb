#include "ConfidenceSums.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ResultOrder.h"

namespace KwSigLib {

namespace {

// erfinv(a_dValue) for -1 < a_dValue < 1: Giles' single-precision
// approximation refined by two Newton steps on std::erf, which bring it to
// double precision.
double InverseErf(double a_dValue) {
  const double dW = -std::log((1.0 - a_dValue) * (1.0 + a_dValue));
  double dX;
  if (dW < 5.0) {
    const double w = dW - 2.5;
    double p = 2.81022636e-08;
    for (double c : {3.43273939e-07, -3.5233877e-06, -4.39150654e-06, 0.00021858087, -0.00125372503,
                     -0.00417768164, 0.246640727, 1.50140941})
      p = c + p * w;
    dX = p * a_dValue;
  } else {
    const double w = std::sqrt(dW) - 3.0;
    double p = -0.000200214257;
    for (double c : {0.000100950558, 0.00134934322, -0.00367342844, 0.00573950773, -0.0076224613,
                     0.00943887047, 1.00167406, 2.83297682})
      p = c + p * w;
    dX = p * a_dValue;
  }
  const double dSlope = 2.0 / std::sqrt(3.14159265358979323846);
  for (int i = 0; i < 2; ++i) dX -= (std::erf(dX) - a_dValue) / (dSlope * std::exp(-dX * dX));
  return dX;
}

}  // namespace

void CConfidenceSums::SetLength(int a_nBins) {
  const size_t nBins = static_cast<size_t>(std::max(a_nBins, 0));
  m_vSum.assign(nBins, 0.0);
  m_vSquares.assign(nBins, 0.0);
  m_vHalfWidth.assign(2 * nBins, 0.0);
}

void CConfidenceSums::Reset() {
  std::fill(m_vSum.begin(), m_vSum.end(), 0.0);
  std::fill(m_vSquares.begin(), m_vSquares.end(), 0.0);
}

void CConfidenceSums::Add(const Ipp32fc* a_pDft) {
  for (size_t k = 0; k < m_vSum.size(); ++k) {
    const double dPower = a_pDft[k].re * a_pDft[k].re + a_pDft[k].im * a_pDft[k].im;
    m_vSum[k] += dPower;
    m_vSquares[k] += dPower * dPower;
  }
}

void CConfidenceSums::Merge(const CConfidenceSums& a_Later) {
  for (size_t k = 0; k < m_vSum.size(); ++k) {
    m_vSum[k] += a_Later.m_vSum[k];
    m_vSquares[k] += a_Later.m_vSquares[k];
  }
}

void CConfidenceSums::Save(CStateWriter& a_Body) const {
  a_Body.Append(m_vSum.data(), sizeof(double) * m_vSum.size());
  a_Body.Append(m_vSquares.data(), sizeof(double) * m_vSquares.size());
}

void CConfidenceSums::Load(CStateReader& a_Body) {
  const size_t nBytes = sizeof(double) * m_vSum.size();
  if (nBytes == 0) return;
  std::memcpy(m_vSum.data(), a_Body.Take(nBytes), nBytes);
  std::memcpy(m_vSquares.data(), a_Body.Take(nBytes), nBytes);
}

// The half-width of bin k in DFT order, erfinv(c) sqrt(2K / (K - 1))
// sqrt(V - A^2 / K) / (K W), ordered (one side: the two half-widths added)
// and laid on both sides of the estimate.
void CConfidenceSums::Bounds(double a_dLevel, int a_nCount, float a_fWindowScale, int a_eRange,
                             float* a_pLower, float* a_pUpper) {
  const int nBins = static_cast<int>(m_vSum.size());
  const double dCount = a_nCount;
  const double dFactor = InverseErf(a_dLevel) * std::sqrt(2.0 * dCount / (dCount - 1.0)) /
                         (dCount * static_cast<double>(a_fWindowScale));
  double* pWidth = m_vHalfWidth.data();
  for (int k = 0; k < nBins; ++k) {
    const double dSum = m_vSum[k];
    pWidth[k] = dFactor * std::sqrt(std::max(m_vSquares[k] - dSum * dSum / dCount, 0.0));
  }
  double* pOrdered = pWidth + nBins;
  OrderBins(a_eRange, nBins, pWidth, pOrdered,
            [](double a_dLow, double a_dHigh) { return a_dLow + a_dHigh; });
  for (int j = 0; j < ResultLength(a_eRange, nBins); ++j) {
    const double dCentre = a_pLower[j];
    a_pLower[j] = static_cast<float>(dCentre - pOrdered[j]);
    a_pUpper[j] = static_cast<float>(dCentre + pOrdered[j]);
  }
}

}  // namespace KwSigLib
