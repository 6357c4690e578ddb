#include "InstFreqPhaseEst.h"

#include <algorithm>
#include <climits>
#include <numeric>
#include <stdexcept>
#include <string>

#include "CplxMixer.h"
#include "Polylin.h"
#include "PolylinCoefficients.h"

namespace KwSigLib {

namespace {

void Require(bool a_bValid, const char* a_pWhat) {
  if (!a_bValid) throw std::out_of_range(std::string("CInstFreqPhaseEst::Configure: ") + a_pWhat);
}

// Symbols the reference is built from, min(a_nNumSymbols + 1, a_nRows),
// written so that the increment cannot overflow.
int GeneratedSymbolCount(int a_nNumSymbols, int a_nRows) {
  return a_nNumSymbols < a_nRows ? a_nNumSymbols + 1 : a_nRows;
}

// The layout of the a_nCount > 0 generated symbols: every bin and prefix
// read lies inside its symbol, and the whole reference fits an int.
void CheckSymbols(int a_nCount, int a_nCols, int a_nFftLength, const int* a_pCpLengths,
                  int a_nNumCpLengths) {
  Require(a_nNumCpLengths > 0, "a_nNumCpLengths must be > 0 when symbols are generated");
  Require(a_nCols >= a_nFftLength, "a_nCols must be >= a_nFftLength when symbols are generated");
  long long nTotal = 0;
  for (int i = 0; i < a_nCount; ++i) {
    const int nCp = a_pCpLengths[i % a_nNumCpLengths];
    Require(nCp >= 0 && nCp <= a_nFftLength, "a_pCpLengths entries must lie in [0, a_nFftLength]");
    nTotal += static_cast<long long>(nCp) + a_nFftLength;
    Require(nTotal <= INT_MAX,
            "the symbols of a_nNumSymbols, a_nFftLength and a_pCpLengths exceed INT_MAX samples");
  }
}

}  // namespace

CInstFreqPhaseEst::CInstFreqPhaseEst()
    : m_nSignalLength(0),
      m_nNumSymbolRows(0),
      m_nNumBins(0),
      m_nNumSymbols(0),
      m_nFftLength(0),
      m_fFreqOffset(0.0),
      m_fSampleRateOffset(0.0),
      m_nNumBinWeights(0),
      m_fMeasNoiseVar(0.0),
      m_fFreqNoiseVar(0.0),
      m_fPhaseNoiseVar(0.0),
      m_bConstCp(false),
      m_nIppStatus(ippStsNoErr) {}

void CInstFreqPhaseEst::Configure(const Ipp32fc* a_pSignal, int a_nSignalLength,
                                  const Ipp32fc* a_pSymbols, int a_nRows, int a_nCols,
                                  int a_nNumSymbols, int a_nFftLength, const int* a_pCpLengths,
                                  int a_nNumCpLengths, double a_fFreqOffset,
                                  double a_fSampleRateOffset, const Ipp32fc* a_pBinWeights,
                                  int a_nNumBinWeights, double a_fMeasNoiseVar,
                                  double a_fFreqNoiseVar, double a_fPhaseNoiseVar) {
  Require(a_nSignalLength >= 0, "a_nSignalLength must be >= 0");
  Require(a_nRows >= 0, "a_nRows must be >= 0");
  Require(a_nCols >= 0, "a_nCols must be >= 0");
  Require(a_nNumSymbols >= 0, "a_nNumSymbols must be >= 0");
  Require(a_nNumCpLengths >= 0, "a_nNumCpLengths must be >= 0");
  Require(a_nNumBinWeights >= 0, "a_nNumBinWeights must be >= 0");
  const int nCount = GeneratedSymbolCount(a_nNumSymbols, a_nRows);
  if (nCount > 0) CheckSymbols(nCount, a_nCols, a_nFftLength, a_pCpLengths, a_nNumCpLengths);
  Require(a_fSampleRateOffset <= 1.0, "a_fSampleRateOffset must be a number <= 1");

  m_nNumSymbolRows = a_nRows;
  m_nFftLength = a_nFftLength;
  m_nNumSymbols = a_nNumSymbols;
  m_nSignalLength = a_nSignalLength;

  m_vSignal.SetLength(a_nSignalLength);
  m_nIppStatus = ippsCopy_32fc(a_pSignal, m_vSignal.m_pData, a_nSignalLength);

  m_vCpLengths.SetLength(a_nNumCpLengths);
  m_nIppStatus = ippsCopy_8u(reinterpret_cast<const Ipp8u*>(a_pCpLengths),
                             reinterpret_cast<Ipp8u*>(m_vCpLengths.m_pData),
                             a_nNumCpLengths * static_cast<int>(sizeof(int)));

  // Transposed, so that the bins of each symbol are contiguous.
  m_mSymbols.SetSize(a_nCols, a_nRows);
  for (int i = 0; i < a_nCols; ++i)
    for (int j = 0; j < a_nRows; ++j)
      m_mSymbols.m_pData[j * a_nCols + i] = a_pSymbols[i * a_nRows + j];

  m_fFreqOffset = a_fFreqOffset;
  m_fSampleRateOffset = a_fSampleRateOffset;
  m_nNumBins = a_nCols;

  m_vBinWeights.SetLength(a_nNumBinWeights);
  m_nIppStatus = ippsCopy_32fc(a_pBinWeights, m_vBinWeights.m_pData, a_nNumBinWeights);
  m_nNumBinWeights = a_nNumBinWeights;

  m_fMeasNoiseVar = a_fMeasNoiseVar;
  m_fFreqNoiseVar = a_fFreqNoiseVar;
  m_fPhaseNoiseVar = a_fPhaseNoiseVar;

  SetupSymbolLengths();
}

void CInstFreqPhaseEst::SetupSymbolLengths() {
  const int nCount = GeneratedSymbolCount(m_nNumSymbols, m_nNumSymbolRows);
  const int nNumCp = m_vCpLengths.GetLength();
  m_vCpPerSymbol.SetLength(nCount);
  m_vSymbolLengths.SetLength(nCount);
  m_bConstCp = nNumCp == 1;
  for (int i = 0; i < nCount; ++i) {
    m_vCpPerSymbol.m_pData[i] = m_vCpLengths.m_pData[i % nNumCp];
    m_vSymbolLengths.m_pData[i] = m_vCpPerSymbol.m_pData[i] + m_nFftLength;
  }
}

int CInstFreqPhaseEst::GetLengthOfDeviationVector() const {
  if (m_nSignalLength == 0)
    throw std::runtime_error(
        "CInstFreqPhaseEst::GetLengthOfDeviationVector: CInstFreqPhaseEst::Configure not yet "
        "called");
  const int nEvaluated = std::max(m_vSymbolLengths.GetLength() - 1, 0);
  return std::accumulate(m_vSymbolLengths.m_pData, m_vSymbolLengths.m_pData + nEvaluated, 0);
}

int CInstFreqPhaseEst::SynthesizeReference(int a_nLength, CVectorIpp<Ipp32fc>& a_vWork,
                                           CDftC<DFTSpec_C_32fc>& a_Dft,
                                           CVectorIpp<Ipp32fc>& a_vResampled) {
  const int nCount = m_vSymbolLengths.GetLength();
  const int nTotal = nCount > 0 ? a_nLength + m_vSymbolLengths.m_pData[nCount - 1] : 0;
  a_vWork.SetLength(m_nFftLength);
  CVectorIpp<Ipp32fc> vReference(nTotal);
  a_Dft.Init(m_nFftLength, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
  PlaceSymbols(a_vWork, a_Dft, vReference.m_pData);
  MixInPlace(vReference.m_pData, nTotal, static_cast<float>(m_fFreqOffset / m_nFftLength), 0.0f,
             1.0f);
  return Resample(vReference, a_vResampled);
}

void CInstFreqPhaseEst::PlaceSymbols(CVectorIpp<Ipp32fc>& a_vWork, CDftC<DFTSpec_C_32fc>& a_Dft,
                                     Ipp32fc* a_pReference) {
  // Centred bins into DFT order: work[k] = bins[(k + floor(Nfft / 2)) mod Nfft].
  const int nNegative = m_nFftLength / 2;
  const int nNonNegative = m_nFftLength - nNegative;
  Ipp32fc* pSymbol = a_pReference;
  for (int s = 0; s < m_vSymbolLengths.GetLength(); ++s) {
    const Ipp32fc* pBins = m_mSymbols.m_pData + s * m_nNumBins;
    const int nCp = m_vCpPerSymbol.m_pData[s];
    m_nIppStatus = ippsCopy_32fc(pBins + nNegative, a_vWork.m_pData, nNonNegative);
    m_nIppStatus = ippsCopy_32fc(pBins, a_vWork.m_pData + nNonNegative, nNegative);
    a_Dft.DFTInv(a_vWork.m_pData, pSymbol + nCp);
    m_nIppStatus = ippsCopy_32fc(pSymbol + m_nFftLength, pSymbol, nCp);
    pSymbol += m_vSymbolLengths.m_pData[s];
  }
}

int CInstFreqPhaseEst::Resample(const CVectorIpp<Ipp32fc>& a_vReference,
                                CVectorIpp<Ipp32fc>& a_vResampled) {
  CPolylin resampler;
  resampler.InitCoefMatrix(g_afPolylinCoef, POLYLIN_NUM_TAPS, POLYLIN_NUM_PHASES);
  resampler.Configure(1.0 - m_fSampleRateOffset, 0.0, true);
  const int nTotal = a_vReference.GetLength();
  const int nOut = resampler.GetEstimateOfNumberOfOutputSamples(nTotal);
  a_vResampled.SetLength(nOut);
  m_nIppStatus = ippsZero_32fc(a_vResampled.m_pData, nOut);
  int nProduced = 0;
  resampler.Calc(a_vResampled.m_pData, nOut, a_vReference.m_pData, nTotal, &nProduced);
  return nProduced;
}

}  // namespace KwSigLib
