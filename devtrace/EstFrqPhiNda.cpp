#include "EstFrqPhiNda.h"

#include <stdexcept>

#include "CplxMixer.h"
#include "VectorIpp.h"

namespace KwSigLib {

namespace {

// 1/(2 pi) rounded to single precision, applied in double precision.
constexpr double kInvTwoPi = 0.15915493667125702;

// Largest order tried when rounding a length up to a power of two; the FFT
// itself accepts orders up to 27.
constexpr int kMaxOrder = 30;

// Zero-extends the block to the transform length, transforms it and writes
// its power spectrum to a_vPower. Returns the first index of the peak.
int PeakOfPowerSpectrum(const Ipp32fc* a_pIn, int a_nLength, CFftC<FFTSpec_C_32fc>& a_Fft,
                        CVectorIpp<float>& a_vPower) {
  const int nFftLength = a_vPower.GetLength();
  CVectorIpp<Ipp32fc> vBlock(nFftLength);
  CVectorIpp<Ipp32fc> vSpectrum(nFftLength);
  ippsCopy_32fc(a_pIn, vBlock.m_pData, a_nLength);
  if (nFftLength - a_nLength > 0) ippsZero_32fc(vBlock.m_pData + a_nLength, nFftLength - a_nLength);
  a_Fft.FFTFwd(vBlock.m_pData, vSpectrum.m_pData);
  ippsPowerSpectr_32fc(vSpectrum.m_pData, a_vPower.m_pData, nFftLength);
  float fMax = 0;
  int nPeak = 0;
  ippsMaxIndx_32f(a_vPower.m_pData, nFftLength, &fMax, &nPeak);
  return nPeak;
}

// The autocorrelation of the block, demodulated by the peak bin: the inverse
// transform of the power spectrum rotated so that the peak comes to index 0.
void DemodulatedAutocorrelation(const CVectorIpp<float>& a_vPower, int a_nPeak,
                                CFftC<FFTSpec_C_32fc>& a_Fft, CVectorIpp<Ipp32fc>& a_vCorr) {
  const int nFftLength = a_vPower.GetLength();
  CVectorIpp<Ipp32fc> vRotated(nFftLength);
  if (nFftLength - a_nPeak > 0)
    ippsRealToCplx_32f(a_vPower.m_pData + a_nPeak, nullptr, vRotated.m_pData, nFftLength - a_nPeak);
  if (a_nPeak > 0)
    ippsRealToCplx_32f(a_vPower.m_pData, nullptr, vRotated.m_pData + nFftLength - a_nPeak, a_nPeak);
  a_Fft.FFTInv(vRotated.m_pData, a_vCorr.m_pData);
}

// Sum over i < length of a_vLagWeights[i] * a_vPart[i]; a_vPart is overwritten.
float WeightedSum(const CVectorIpp<float>& a_vLagWeights, CVectorIpp<float>& a_vPart) {
  const int nLength = a_vPart.GetLength();
  ippsMul_32f_I(a_vLagWeights.m_pData, a_vPart.m_pData, nLength);
  float fSum = 0;
  ippsSum_32f(a_vPart.m_pData, nLength, &fSum, ippAlgHintNone);
  return fSum;
}

// Adds a_nIterations corrections to a_fFreq. Each fits a line through the
// origin to the small-angle phase of the first L lags of a_vCorr (weights
// Re a_vCorr[i]) and then derotates those lags by the slope found, so that the
// next pass measures only what remains.
float RefineFrequency(CVectorIpp<Ipp32fc>& a_vCorr, int a_nLength, int a_nIterations,
                      float a_fFreq) {
  CVectorIpp<float> vLag(a_nLength);
  CVectorIpp<float> vLagSquared(a_nLength);
  CVectorIpp<float> vPart(a_nLength);
  for (int i = 0; i < a_nLength; ++i) vLag.m_pData[i] = static_cast<float>(i);
  ippsSqr_32f(vLag.m_pData, vLagSquared.m_pData, a_nLength);
  float fFreq = a_fFreq;
  for (int nPass = 0; nPass < a_nIterations; ++nPass) {
    ippsImag_32fc(a_vCorr.m_pData, vPart.m_pData, a_nLength);
    const float fNum = WeightedSum(vLag, vPart);
    ippsReal_32fc(a_vCorr.m_pData, vPart.m_pData, a_nLength);
    const float fDen = WeightedSum(vLagSquared, vPart);
    const float fDelta = fDen == 0 ? 0.0f : static_cast<float>(fNum * kInvTwoPi / fDen);
    fFreq += fDelta;
    MixInPlace(a_vCorr.m_pData, a_nLength, -fDelta, 0.0f, 1.0f);
  }
  return fFreq;
}

// Angle of the sum of the first a_nLength samples derotated by a_fFreq.
float PhaseAtStart(const Ipp32fc* a_pIn, int a_nLength, float a_fFreq) {
  CVectorIpp<Ipp32fc> vDerotated(a_nLength);
  Mix(a_pIn, vDerotated.m_pData, a_nLength, -a_fFreq, 0.0f, 1.0f);
  Ipp32fc sum = {0, 0};
  ippsSum_32fc(vDerotated.m_pData, a_nLength, &sum, ippAlgHintNone);
  float fPhase = 0;
  ippsPhase_32fc(&sum, &fPhase, 1);
  return fPhase;
}

}  // namespace

CEstFrqPhiNda::CEstFrqPhiNda(int a_nLength, int a_nFftLength)
    : m_nLength(a_nLength), m_nFftLength(0) {
  const int nOrder = OrderForLength(a_nFftLength);
  if (a_nLength < 0 || a_nLength > (1 << nOrder))
    throw std::out_of_range(
        "CEstFrqPhiNda::CEstFrqPhiNda: a_nLength must lie between 0 and the transform length");
  m_nFftLength = 1 << nOrder;
  m_Fft.Init(nOrder, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
}

CEstFrqPhiNda::~CEstFrqPhiNda() = default;

int CEstFrqPhiNda::OrderForLength(int a_nFftLength) {
  int nOrder = 1;
  for (int nSize = 2; nSize < a_nFftLength && nOrder < kMaxOrder; nSize *= 2) ++nOrder;
  return nOrder;
}

void CEstFrqPhiNda::Estimate(const Ipp32fc* a_pIn, int a_nIterations, float* a_pfFreq,
                             float* a_pfPhase) {
  CVectorIpp<float> vPower(m_nFftLength);
  const int nPeak = PeakOfPowerSpectrum(a_pIn, m_nLength, m_Fft, vPower);
  const int nSignedBin = nPeak < m_nFftLength / 2 ? nPeak : nPeak - m_nFftLength;
  const float fCoarse = static_cast<float>(nSignedBin) / static_cast<float>(m_nFftLength);

  CVectorIpp<Ipp32fc> vCorr(m_nFftLength);
  DemodulatedAutocorrelation(vPower, nPeak, m_Fft, vCorr);
  const float fFreq = RefineFrequency(vCorr, m_nLength, a_nIterations, fCoarse);
  const float fPhase = PhaseAtStart(a_pIn, m_nLength, fFreq);
  *a_pfFreq = fFreq;
  *a_pfPhase = fPhase;
}

}  // namespace KwSigLib
