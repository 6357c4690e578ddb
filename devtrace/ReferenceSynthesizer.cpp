#include "ReferenceSynthesizer.h"

#include <climits>
#include <numeric>

#include "CplxMixer.h"
#include "Polylin.h"
#include "PolylinCoefficients.h"
#include "SpectrumOrder.h"

namespace KwSigLib {

CReferenceSynthesizer::CReferenceSynthesizer(const SSymbolPlan& a_Plan, double a_fFreqOffset,
                                             double a_fSampleRateOffset)
    : m_Plan(a_Plan),
      m_fFreqOffset(a_fFreqOffset),
      m_fSampleRateOffset(a_fSampleRateOffset),
      m_nLength(
          std::accumulate(a_Plan.pSymbolLengths, a_Plan.pSymbolLengths + a_Plan.nNumSymbols, 0)),
      m_nIppStatus(ippStsNoErr) {}

bool CReferenceSynthesizer::IsFixedDelay(int a_nPadding) const {
  return 1.0 - m_fSampleRateOffset == 1.0 && m_nLength <= INT_MAX - a_nPadding;
}

void CReferenceSynthesizer::Synthesize(int a_nPadding, CVectorIpp<Ipp32fc>& a_vWork,
                                       CDftC<DFTSpec_C_32fc>& a_Dft,
                                       CVectorIpp<Ipp32fc>& a_vReference) {
  a_vWork.SetLength(m_Plan.nFftLength);
  a_vReference.SetLength(m_nLength + a_nPadding);
  a_Dft.Init(m_Plan.nFftLength, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
  PlaceSymbols(a_vWork, a_Dft, a_vReference.m_pData);
  if (a_nPadding > 0) m_nIppStatus = ippsZero_32fc(a_vReference.m_pData + m_nLength, a_nPadding);
  // A tone of frequency 0 is exactly 1 (the mixer's errors are still raised
  // for an empty reference).
  const float fShift = static_cast<float>(m_fFreqOffset / m_Plan.nFftLength);
  if (fShift != 0.0f || m_nLength < 1)
    MixInPlace(a_vReference.m_pData, m_nLength, fShift, 0.0f, 1.0f);
}

void CReferenceSynthesizer::PlaceSymbols(CVectorIpp<Ipp32fc>& a_vWork, CDftC<DFTSpec_C_32fc>& a_Dft,
                                         Ipp32fc* a_pReference) {
  const int nFft = m_Plan.nFftLength;
  Ipp32fc* pSymbol = a_pReference;
  for (int s = 0; s < m_Plan.nNumSymbols; ++s) {
    const int nCp = m_Plan.pCpPerSymbol[s];
    CentredToDftOrder(m_Plan.pSymbols + s * m_Plan.nNumBins, a_vWork.m_pData, nFft);
    a_Dft.DFTInv(a_vWork.m_pData, pSymbol + nCp);
    m_nIppStatus = ippsCopy_32fc(pSymbol + nFft, pSymbol, nCp);
    pSymbol += m_Plan.pSymbolLengths[s];
  }
}

int CReferenceSynthesizer::Resample(const CVectorIpp<Ipp32fc>& a_vReference,
                                    CVectorIpp<Ipp32fc>& a_vResampled) {
  CPolylin resampler;
  resampler.InitCoefMatrix(g_afPolylinCoef, POLYLIN_NUM_TAPS, POLYLIN_NUM_PHASES);
  resampler.Configure(1.0 - m_fSampleRateOffset, 0.0, true);
  const int nOut = resampler.GetEstimateOfNumberOfOutputSamples(m_nLength);
  a_vResampled.SetLength(nOut);
  int nProduced = 0;
  resampler.Calc(a_vResampled.m_pData, nOut, a_vReference.m_pData, m_nLength, &nProduced);
  // Only the samples the resampler did not write are zeroed.
  m_nIppStatus = ippsZero_32fc(a_vResampled.m_pData + nProduced, nOut - nProduced);
  return nProduced;
}

}  // namespace KwSigLib
