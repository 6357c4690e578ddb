#include "CrossSpectra.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <new>

#include "CloneSets.h"
#include "CompensatedSum.h"
#include "KeptSpectraMedian.h"
#include "ResultOrder.h"

namespace KwSigLib {

namespace {

// |Y|^2 and conj(X) Y added to their sums in one pass, each part with
// compensated summation. The powers and the products are formed as the
// estimator forms the power of x.
KW_AVX2_CLONES void AccumulatePowerAndCross(const Ipp32fc* __restrict a_pX,
                                            const Ipp32fc* __restrict a_pY, int a_nLength,
                                            float* __restrict a_pSumY,
                                            float* __restrict a_pCompensationY,
                                            Ipp32fc* __restrict a_pSum,
                                            Ipp32fc* __restrict a_pCompensation) {
  for (int k = 0; k < a_nLength; ++k) {
    CompensatedAdd(a_pY[k].re * a_pY[k].re + a_pY[k].im * a_pY[k].im, a_pSumY[k],
                   a_pCompensationY[k]);
    CompensatedAdd(a_pX[k].re * a_pY[k].re + a_pX[k].im * a_pY[k].im, a_pSum[k].re,
                   a_pCompensation[k].re);
    CompensatedAdd(a_pX[k].re * a_pY[k].im - a_pX[k].im * a_pY[k].re, a_pSum[k].im,
                   a_pCompensation[k].im);
  }
}

}  // namespace

void CCrossSpectra::SetLength(int a_nFftLength) {
  m_nFftLength = a_nFftLength;
  m_vCrossSpectrum.SetLength(m_nFftLength);
  m_vCrossCompensation.SetLength(m_nFftLength);
  m_vSpectrumY.SetLength(m_nFftLength);
  m_vCompensationY.SetLength(m_nFftLength);
  m_vOrderedCross.SetLength(m_nFftLength);
  m_vOrderedX.SetLength(m_nFftLength);
  m_vOrderedY.SetLength(m_nFftLength);
}

void CCrossSpectra::ReserveRows(int a_nRows) {
  const long long nValues = static_cast<long long>(std::max(a_nRows, 0)) * m_nFftLength;
  if (nValues > INT_MAX) throw std::bad_alloc();
  m_vSegmentSpectraY.SetLength(static_cast<int>(nValues));
  m_vSegmentCross.SetLength(static_cast<int>(nValues));
  m_vMedianY.SetLength(m_nFftLength);
  m_vMedianCross.SetLength(m_nFftLength);
}

void CCrossSpectra::Reset() {
  m_nIppStatus = ippsZero_32fc(m_vCrossSpectrum.m_pData, m_nFftLength);
  m_nIppStatus = ippsZero_32fc(m_vCrossCompensation.m_pData, m_nFftLength);
  m_nIppStatus = ippsZero_32f(m_vSpectrumY.m_pData, m_nFftLength);
  m_nIppStatus = ippsZero_32f(m_vCompensationY.m_pData, m_nFftLength);
}

void CCrossSpectra::Accumulate(const Ipp32fc* a_pX, const Ipp32fc* a_pY) {
  AccumulatePowerAndCross(a_pX, a_pY, m_nFftLength, m_vSpectrumY.m_pData, m_vCompensationY.m_pData,
                          m_vCrossSpectrum.m_pData, m_vCrossCompensation.m_pData);
}

void CCrossSpectra::KeepRow(int a_nRow, const Ipp32fc* a_pX, const Ipp32fc* a_pY,
                            float* a_pPowerX) {
  const size_t nRow = static_cast<size_t>(a_nRow) * m_nFftLength;
  float* pPowerY = m_vSegmentSpectraY.m_pData + nRow;
  Ipp32fc* pCross = m_vSegmentCross.m_pData + nRow;
  for (int k = 0; k < m_nFftLength; ++k) {
    a_pPowerX[k] = a_pX[k].re * a_pX[k].re + a_pX[k].im * a_pX[k].im;
    pPowerY[k] = a_pY[k].re * a_pY[k].re + a_pY[k].im * a_pY[k].im;
    pCross[k] = {a_pX[k].re * a_pY[k].re + a_pX[k].im * a_pY[k].im,
                 a_pX[k].re * a_pY[k].im - a_pX[k].im * a_pY[k].re};
  }
}

void CCrossSpectra::Combine(bool a_bMedian, int a_nRows, float* a_pWork) {
  if (!a_bMedian) {
    m_pCombinedCross = m_vCrossSpectrum.m_pData;
    m_pCombinedY = m_vSpectrumY.m_pData;
    return;
  }
  const float* pCross = reinterpret_cast<const float*>(m_vSegmentCross.m_pData);
  float* pMedian = reinterpret_cast<float*>(m_vMedianCross.m_pData);
  MedianOfRows(pCross, a_nRows, m_nFftLength, 2, a_pWork, pMedian);
  MedianOfRows(pCross + 1, a_nRows, m_nFftLength, 2, a_pWork, pMedian + 1);
  MedianOfRows(m_vSegmentSpectraY.m_pData, a_nRows, m_nFftLength, 1, a_pWork, m_vMedianY.m_pData);
  m_pCombinedCross = m_vMedianCross.m_pData;
  m_pCombinedY = m_vMedianY.m_pData;
}

void CCrossSpectra::OrderCross(int a_eRange, const Ipp32fc* a_pCross, Ipp32fc* a_pOut) const {
  OrderBins(a_eRange, m_nFftLength, a_pCross, a_pOut,
            [](const Ipp32fc& a_cLow, const Ipp32fc& a_cHigh) {
              return Ipp32fc{a_cLow.re + a_cHigh.re, a_cLow.im - a_cHigh.im};
            });
}

// One side adds the powers of frequency k / N and of its negative.
void CCrossSpectra::OrderPower(int a_eRange, const float* a_pPower, float* a_pOut) const {
  OrderBins(a_eRange, m_nFftLength, a_pPower, a_pOut,
            [](float a_fLow, float a_fHigh) { return a_fLow + a_fHigh; });
}

void CCrossSpectra::CrossResult(int a_eRange, float a_fDivisor, Ipp32fc* a_pOut) const {
  OrderCross(a_eRange, m_pCombinedCross, a_pOut);
  const int nLength = ResultLength(a_eRange, m_nFftLength);
  for (int j = 0; j < nLength; ++j)
    a_pOut[j] = {a_pOut[j].re / a_fDivisor, a_pOut[j].im / a_fDivisor};
}

void CCrossSpectra::TransferResult(int a_eRange, const float* a_pPowerX, Ipp32fc* a_pOut) {
  OrderCross(a_eRange, m_pCombinedCross, a_pOut);
  OrderPower(a_eRange, a_pPowerX, m_vOrderedX.m_pData);
  const int nLength = ResultLength(a_eRange, m_nFftLength);
  for (int j = 0; j < nLength; ++j) {
    const double dPower = m_vOrderedX.m_pData[j];
    a_pOut[j] = {static_cast<float>(a_pOut[j].re / dPower),
                 static_cast<float>(a_pOut[j].im / dPower)};
  }
}

void CCrossSpectra::CoherenceResult(int a_eRange, const float* a_pPowerX, float* a_pOut) {
  OrderCross(a_eRange, m_pCombinedCross, m_vOrderedCross.m_pData);
  OrderPower(a_eRange, a_pPowerX, m_vOrderedX.m_pData);
  OrderPower(a_eRange, m_pCombinedY, m_vOrderedY.m_pData);
  const int nLength = ResultLength(a_eRange, m_nFftLength);
  for (int j = 0; j < nLength; ++j) {
    const Ipp32fc c = m_vOrderedCross.m_pData[j];
    const double dNorm = static_cast<double>(c.re) * c.re + static_cast<double>(c.im) * c.im;
    a_pOut[j] = static_cast<float>(
        dNorm / (static_cast<double>(m_vOrderedX.m_pData[j]) * m_vOrderedY.m_pData[j]));
  }
}

}  // namespace KwSigLib
