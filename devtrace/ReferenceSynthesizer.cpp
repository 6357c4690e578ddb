#include "ReferenceSynthesizer.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <numeric>
#include <vector>

#include "BlockThreads.h"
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
                                       CVectorIpp<Ipp32fc>& a_vReference,
                                       CBlockThreads* a_pThreads) {
  a_vWork.SetLength(m_Plan.nFftLength);
  a_vReference.SetLength(m_nLength + a_nPadding);
  a_Dft.Init(m_Plan.nFftLength, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
  // A tone of frequency 0 is exactly 1 (the mixer's errors are still raised
  // for an empty reference).
  const float fShift = static_cast<float>(m_fFreqOffset / m_Plan.nFftLength);
  if (a_pThreads != nullptr && m_nLength >= 1) {
    PlaceAndMixOnThreads(a_Dft, a_vReference.m_pData, fShift, *a_pThreads);
  } else {
    PlaceSymbols(0, m_Plan.nNumSymbols, a_vWork, a_Dft, a_vReference.m_pData);
    if (fShift != 0.0f || m_nLength < 1)
      MixInPlace(a_vReference.m_pData, m_nLength, fShift, 0.0f, 1.0f);
  }
  if (a_nPadding > 0) m_nIppStatus = ippsZero_32fc(a_vReference.m_pData + m_nLength, a_nPadding);
}

int CReferenceSynthesizer::SymbolStart(int a_nSymbol) const {
  return std::accumulate(m_Plan.pSymbolLengths, m_Plan.pSymbolLengths + a_nSymbol, 0);
}

void CReferenceSynthesizer::PlaceSymbols(int a_nFirst, int a_nEnd, CVectorIpp<Ipp32fc>& a_vWork,
                                         CDftC<DFTSpec_C_32fc>& a_Dft,
                                         Ipp32fc* a_pReference) const {
  const int nFft = m_Plan.nFftLength;
  Ipp32fc* pSymbol = a_pReference + SymbolStart(a_nFirst);
  for (int s = a_nFirst; s < a_nEnd; ++s) {
    const int nCp = m_Plan.pCpPerSymbol[s];
    CentredToDftOrder(m_Plan.pSymbols + static_cast<size_t>(s) * m_Plan.nNumBins, a_vWork.m_pData,
                      nFft);
    a_Dft.DFTInv(a_vWork.m_pData, pSymbol + nCp);
    ippsCopy_32fc(pSymbol + nFft, pSymbol, nCp);
    pSymbol += m_Plan.pSymbolLengths[s];
  }
}

namespace {

// Symbols placed per block, and samples mixed per block: a multiple of
// every block length of the tone primitive.
constexpr int kSymbolsPerBlock = 8;
constexpr int kMixBlock = 1 << 16;

}  // namespace

void CReferenceSynthesizer::PlaceAndMixOnThreads(CDftC<DFTSpec_C_32fc>& a_Dft,
                                                 Ipp32fc* a_pReference, float a_fShift,
                                                 CBlockThreads& a_Threads) const {
  const int nThreads = a_Threads.GetCount();
  // The transforms are planned here, before any thread runs them; the
  // calling thread uses a_Dft.
  std::vector<std::unique_ptr<CDftC<DFTSpec_C_32fc>>> vDfts(nThreads);
  std::vector<CVectorIpp<Ipp32fc>> vWork(nThreads);
  for (int t = 0; t < nThreads; ++t) {
    vWork[t].SetLength(std::max(m_Plan.nFftLength, kMixBlock));
    if (t == 0) continue;
    vDfts[t] = std::make_unique<CDftC<DFTSpec_C_32fc>>();
    vDfts[t]->Init(m_Plan.nFftLength, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
  }
  const int nSymbolBlocks = (m_Plan.nNumSymbols + kSymbolsPerBlock - 1) / kSymbolsPerBlock;
  a_Threads.Run(nSymbolBlocks, [&](int a_nBlock, int a_nThread) {
    const int nFirst = a_nBlock * kSymbolsPerBlock;
    PlaceSymbols(nFirst, std::min(nFirst + kSymbolsPerBlock, m_Plan.nNumSymbols), vWork[a_nThread],
                 a_nThread == 0 ? a_Dft : *vDfts[a_nThread], a_pReference);
  });
  if (a_fShift == 0.0f) return;
  const int nMixBlocks = (m_nLength + kMixBlock - 1) / kMixBlock;
  a_Threads.Run(nMixBlocks, [&](int a_nBlock, int a_nThread) {
    const int nFirst = a_nBlock * kMixBlock;
    MixPartInPlace(a_pReference, nFirst, std::min(kMixBlock, m_nLength - nFirst), m_nLength,
                   a_fShift, 0.0f, 1.0f, vWork[a_nThread].m_pData);
  });
}

int CReferenceSynthesizer::Resample(const CVectorIpp<Ipp32fc>& a_vReference,
                                    CVectorIpp<Ipp32fc>& a_vResampled, CBlockThreads* a_pThreads) {
  CPolylin resampler;
  resampler.InitCoefMatrix(g_afPolylinCoef, POLYLIN_NUM_TAPS, POLYLIN_NUM_PHASES);
  resampler.Configure(1.0 - m_fSampleRateOffset, 0.0, true);
  const int nOut = resampler.GetEstimateOfNumberOfOutputSamples(m_nLength);
  a_vResampled.SetLength(nOut);
  int nProduced = 0;
  resampler.Calc(a_vResampled.m_pData, nOut, a_vReference.m_pData, m_nLength, &nProduced,
                 a_pThreads);
  // Only the samples the resampler did not write are zeroed.
  m_nIppStatus = ippsZero_32fc(a_vResampled.m_pData + nProduced, nOut - nProduced);
  return nProduced;
}

}  // namespace KwSigLib
