#include "Polylin.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "VectorIpp.h"

namespace KwSigLib {

CPolylin::CPolylin()
    : m_nTaps(0),
      m_nPhases(0),
      m_fRatio(0.0),
      m_fOffset(0.0),
      m_bZeroExtend(false),
      m_nIppStatus(ippStsNoErr) {}

void CPolylin::InitCoefMatrix(const float* a_pCoef, int a_nTaps, int a_nPhases) {
  m_nPhases = a_nPhases;
  m_nTaps = a_nTaps;
  m_mCoef.SetSize(a_nTaps, a_nPhases + 1);
  float* pLastColumn = m_mCoef.m_pData + a_nPhases * a_nTaps;
  m_nIppStatus = ippsCopy_32f(a_pCoef, m_mCoef.m_pData, a_nPhases * a_nTaps);
  m_nIppStatus = ippsCopy_32f(m_mCoef.m_pData, pLastColumn, a_nTaps);
  m_nIppStatus = ippsFlip_32f_I(pLastColumn, a_nTaps);
}

void CPolylin::Configure(double a_fRatio, double a_fOffset, bool a_bZeroExtend) {
  m_fRatio = a_fRatio;
  if (!(a_fOffset >= 0.0 && a_fOffset < 1.0))
    throw std::out_of_range("CPolylin::Configure: a_fOffset out of range, must be 0<=a_fOffset<1");
  m_fOffset = a_fOffset;
  m_bZeroExtend = a_bZeroExtend;
}

void CPolylin::CheckReady(const char* a_pNoCoefMatrixText) const {
  if (m_nTaps == 0) throw std::runtime_error(a_pNoCoefMatrixText);
  if (m_fRatio == 0.0)
    throw std::runtime_error(
        "CPolylin::GetEstimateOfNumberOfOutputSamples: Configure not yet called");
}

int CPolylin::GetEstimateOfNumberOfOutputSamples(int a_nInLength) {
  CheckReady(
      "CPolylin::GetEstimateOfNumberOfOutputSamples: CoefMatrix not set yet. Use InitCoefMatrix");
  double fCount = std::floor(a_nInLength * m_fRatio);
  if (!m_bZeroExtend) fCount -= std::floor((m_nTaps - 1 + m_fOffset) * m_fRatio);
  if (!(fCount >= INT_MIN && fCount <= INT_MAX))
    throw std::out_of_range(
        "CPolylin::GetEstimateOfNumberOfOutputSamples: the output count for a_nInLength does not "
        "fit an int");
  return static_cast<int>(fCount);
}

void CPolylin::Calc(Ipp32fc* a_pOut, int a_nMaxOut, const Ipp32fc* a_pIn, int a_nInLength,
                    int* a_pnOut) {
  CheckReady("CPolylin::Calc: CoefMatrix not set yet. Use InitCoefMatrix");
  if (a_nInLength < 0 || a_nInLength + 2LL * (m_nTaps - 1LL) > INT_MAX)
    throw std::out_of_range("CPolylin::Calc: a_nInLength out of range");
  if (!(m_fRatio > 0.0) && a_nMaxOut > 0)
    throw std::out_of_range("CPolylin::Calc: the ratio must be > 0 when a_nMaxOut > 0");

  CVectorIpp<Ipp32fc> vExtended;
  const Ipp32fc* pWork = a_pIn;
  int nWork = a_nInLength;
  if (m_bZeroExtend) {
    nWork = a_nInLength + m_nTaps - 1;
    vExtended.SetLength(nWork);
    m_nIppStatus = ippsZero_32fc(vExtended.m_pData, nWork);
    m_nIppStatus = ippsCopy_32fc(a_pIn, vExtended.m_pData + m_nTaps / 2 - 1, a_nInLength);
    pWork = vExtended.m_pData;
  }
  *a_pnOut = m_fRatio == 1.0 ? CalcFixedDelay(a_pOut, a_nMaxOut, pWork, nWork)
                             : CalcResampled(a_pOut, a_nMaxOut, pWork, nWork);
}

void CPolylin::InterpolateFilter(double a_fPosition, float* a_pFilter) {
  const int nPhase = std::min(static_cast<int>(a_fPosition), m_nPhases - 1);
  const double fFraction = a_fPosition - nPhase;
  const float* pLower = m_mCoef.m_pData + nPhase * m_nTaps;
  if (fFraction == 0.0) {
    m_nIppStatus = ippsCopy_32f(pLower, a_pFilter, m_nTaps);
    return;
  }
  m_nIppStatus = ippsCopy_32f(pLower + m_nTaps, a_pFilter, m_nTaps);
  m_nIppStatus = ippsSub_32f_I(pLower, a_pFilter, m_nTaps);
  m_nIppStatus = ippsMulC_32f_I(static_cast<float>(fFraction), a_pFilter, m_nTaps);
  m_nIppStatus = ippsAdd_32f_I(pLower, a_pFilter, m_nTaps);
}

int CPolylin::CalcFixedDelay(Ipp32fc* a_pOut, int a_nMaxOut, const Ipp32fc* a_pWork, int a_nWork) {
  const int nUsed = a_nMaxOut == 0
                        ? a_nWork
                        : static_cast<int>(std::min<long long>(a_nMaxOut + m_nTaps - 1LL, a_nWork));
  if (nUsed < m_nTaps) return 0;
  const int nFull = nUsed + m_nTaps - 1;
  CVectorIpp<float> vFilter(m_nTaps), vRe(nUsed), vIm(nUsed), vConvRe(nFull), vConvIm(nFull);
  InterpolateFilter(m_fOffset * m_nPhases, vFilter.m_pData);
  m_nIppStatus = ippsFlip_32f_I(vFilter.m_pData, m_nTaps);
  m_nIppStatus = ippsCplxToReal_32fc(a_pWork, vRe.m_pData, vIm.m_pData, nUsed);
  m_nIppStatus = ippsConv_32f(vFilter.m_pData, m_nTaps, vRe.m_pData, nUsed, vConvRe.m_pData);
  m_nIppStatus = ippsConv_32f(vFilter.m_pData, m_nTaps, vIm.m_pData, nUsed, vConvIm.m_pData);
  const int nOut = nUsed - m_nTaps + 1;
  m_nIppStatus = ippsRealToCplx_32f(vConvRe.m_pData + m_nTaps - 1, vConvIm.m_pData + m_nTaps - 1,
                                    a_pOut, nOut);
  return nOut;
}

int CPolylin::CalcResampled(Ipp32fc* a_pOut, int a_nMaxOut, const Ipp32fc* a_pWork, int a_nWork) {
  const int nLimit = a_nWork - m_nTaps + 1;
  if (nLimit <= 0 || a_nMaxOut <= 0) return 0;
  CVectorIpp<float> vFilter(m_nTaps);
  const double fStep = m_nPhases / m_fRatio;
  double fPosition = m_fOffset * m_nPhases;
  int nBase = 0;
  int nCount = 0;
  while (nCount < a_nMaxOut) {
    InterpolateFilter(fPosition, vFilter.m_pData);
    m_nIppStatus = ippsDotProd_32f32fc(vFilter.m_pData, a_pWork + nBase, m_nTaps, a_pOut + nCount);
    ++nCount;
    fPosition += fStep;
    // Whole samples passed; compared before it is added so that a huge step
    // cannot overflow the base.
    const double fAdvance = std::trunc(fPosition / m_nPhases);
    fPosition -= m_nPhases * fAdvance;
    if (fAdvance >= nLimit - nBase) break;
    nBase += static_cast<int>(fAdvance);
  }
  return nCount;
}

}  // namespace KwSigLib
