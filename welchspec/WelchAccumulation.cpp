#include "WelchAccumulation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace KwSigLib {

void CWelchAccumulation::AppendKept(const CWelchAccumulation& a_Later) {
  if (a_Later.m_nRows <= 0) return;
  m_nIppStatus =
      ippsCopy_32f(a_Later.m_pKept, m_pKept + static_cast<size_t>(m_nRows) * m_nFftLength,
                   a_Later.m_nRows * m_nFftLength);
}

// Each sum stands for A - c, its compensation c being the rounding it
// carries; both differences are added in double precision, and the new sum
// carries the rounding of its conversion to single precision.
void CWelchAccumulation::MergeLinearSums(const CWelchAccumulation& a_Later) {
  float* pSum = m_pSpectrum;
  float* pCompensation = m_pCompensation;
  const float* pLaterSum = a_Later.m_pSpectrum;
  const float* pLaterCompensation = a_Later.m_pCompensation;
  for (int k = 0; k < m_nFftLength; ++k) {
    const double dTotal = (static_cast<double>(pSum[k]) - pCompensation[k]) +
                          (static_cast<double>(pLaterSum[k]) - pLaterCompensation[k]);
    pSum[k] = static_cast<float>(dTotal);
    pCompensation[k] = static_cast<float>(pSum[k] - dTotal);
  }
}

// The later estimator started from its first spectrum s1, A2 = g s1 + q with
// g = p^(C2 - 1), where one pass would have taken the step A = p A1 + n s1
// (p and n the single-precision weights of the estimator's exponential
// step). So the merged average is A2 + g (p A1 - (1 - n) s1), formed in
// double precision. An empty accumulation takes the later one's average and
// first spectrum.
void CWelchAccumulation::MergeExponential(const CWelchAccumulation& a_Later, double a_dFactor) {
  float* pAverage = m_pSpectrum;
  const float* pLater = a_Later.m_pSpectrum;
  if (m_nCount <= 0) {
    m_nIppStatus = ippsCopy_32f(pLater, pAverage, m_nFftLength);
    m_nIppStatus = ippsCopy_32f(a_Later.m_pFirst, m_pFirst, m_nFftLength);
    return;
  }
  const double dPrevious = static_cast<float>(a_dFactor);
  const double dNew = static_cast<float>(1.0 - a_dFactor);
  const double dDecay = std::pow(dPrevious, a_Later.m_nCount - 1);
  const float* pFirst = a_Later.m_pFirst;
  for (int k = 0; k < m_nFftLength; ++k)
    pAverage[k] = static_cast<float>(pLater[k] +
                                     dDecay * (dPrevious * pAverage[k] - (1.0 - dNew) * pFirst[k]));
}

void CWelchAccumulation::MergeHold(const CWelchAccumulation& a_Later, bool a_bMaximum) {
  const float* pLater = a_Later.m_pSpectrum;
  float* pHold = m_pSpectrum;
  if (m_nCount <= 0)
    m_nIppStatus = ippsCopy_32f(pLater, pHold, m_nFftLength);
  else if (a_bMaximum)
    m_nIppStatus = ippsMaxEvery_32f_I(pLater, pHold, m_nFftLength);
  else
    m_nIppStatus = ippsMinEvery_32f_I(pLater, pHold, m_nFftLength);
}

void CWelchAccumulation::Save(CStateWriter& a_Body) const {
  const size_t nSpectrumBytes = sizeof(float) * std::max(m_nFftLength, 0);
  a_Body.Append(m_pSpectrum, nSpectrumBytes);
  a_Body.Append(m_pCompensation, nSpectrumBytes);
  // Only a combined segment sets the first spectrum.
  if (m_pFirst != nullptr && m_nCount > 0)
    a_Body.Append(m_pFirst, nSpectrumBytes);
  else
    a_Body.AppendZeros(nSpectrumBytes);
  a_Body.Append(m_pKept, nSpectrumBytes * m_nRows);
}

// Compared by division, since rows times bytes could pass any size.
bool CWelchAccumulation::FitsState(size_t a_nBytes, int a_nFftLength, int a_nRows) {
  const size_t nSpectrumBytes = sizeof(float) * std::max(a_nFftLength, 0);
  if (nSpectrumBytes == 0) return a_nBytes == 0;
  return a_nBytes % nSpectrumBytes == 0 &&
         a_nBytes / nSpectrumBytes == 3 + static_cast<size_t>(a_nRows);
}

void CWelchAccumulation::Load(CStateReader& a_Body) {
  const size_t nSpectrumBytes = sizeof(float) * std::max(m_nFftLength, 0);
  std::memcpy(m_pSpectrum, a_Body.Take(nSpectrumBytes), nSpectrumBytes);
  std::memcpy(m_pCompensation, a_Body.Take(nSpectrumBytes), nSpectrumBytes);
  const unsigned char* pFirst = a_Body.Take(nSpectrumBytes);
  if (m_pFirst != nullptr) std::memcpy(m_pFirst, pFirst, nSpectrumBytes);
  if (m_nRows > 0)
    std::memcpy(m_pKept, a_Body.Take(nSpectrumBytes * m_nRows), nSpectrumBytes * m_nRows);
}

}  // namespace KwSigLib
