#include "InstFreqPhaseEst.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <thread>

#include "SpectrumOrder.h"

namespace KwSigLib {

namespace {

// a_pTo[j * a_nCols + i] = a_pFrom[i * a_nRows + j], in tiles, so that both
// sides are read and written a cache line at a time. Kept out of line: inlined
// into Configure, its loops lose their registers to the caller's.
[[gnu::noinline]] void TransposeSymbols(const Ipp32fc* a_pFrom, int a_nRows, int a_nCols,
                                        Ipp32fc* a_pTo) {
  constexpr int kTile = 16;
  for (int i0 = 0; i0 < a_nCols; i0 += kTile)
    for (int j0 = 0; j0 < a_nRows; j0 += kTile)
      for (int j = j0; j < std::min(j0 + kTile, a_nRows); ++j)
        for (int i = i0; i < std::min(i0 + kTile, a_nCols); ++i)
          a_pTo[static_cast<size_t>(j) * a_nCols + i] =
              a_pFrom[static_cast<size_t>(i) * a_nRows + j];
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
  const CEstimatorInputChecks checks = InputChecks();
  checks.CheckCounts(a_nSignalLength, a_nRows, a_nCols, a_nNumSymbols, a_nNumCpLengths,
                     a_nNumBinWeights);
  const int nCount = GeneratedSymbolCount(a_nNumSymbols, a_nRows);
  const int nTotal =
      nCount > 0 ? checks.CheckSymbols(nCount, a_nCols, a_nFftLength, a_pCpLengths, a_nNumCpLengths)
                 : 0;
  checks.CheckSampleRateOffset(a_fSampleRateOffset, nTotal);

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
  TransposeSymbols(a_pSymbols, a_nRows, a_nCols, m_mSymbols.m_pData);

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

void CInstFreqPhaseEst::SetInputNames(const CInputNames& a_Names) { m_InputNames = a_Names; }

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

CReferenceSynthesizer CInstFreqPhaseEst::Synthesizer() const {
  const SSymbolPlan plan = {m_mSymbols.m_pData,
                            m_nNumBins,
                            m_nFftLength,
                            m_vCpPerSymbol.m_pData,
                            m_vSymbolLengths.m_pData,
                            m_vSymbolLengths.GetLength()};
  return CReferenceSynthesizer(plan, m_fFreqOffset, m_fSampleRateOffset);
}

CBandLimitedComparison CInstFreqPhaseEst::Comparison() const {
  return CBandLimitedComparison(m_vBinWeights.m_pData, m_nNumBinWeights, m_nFftLength,
                                m_vCpLengths.m_pData[0], m_Settings.eFilters == FM_MATCHED);
}

CPhaseTracker CInstFreqPhaseEst::Tracker() const {
  return CPhaseTracker(static_cast<float>(m_fPhaseNoiseVar), static_cast<float>(m_fFreqNoiseVar),
                       static_cast<float>(m_fMeasNoiseVar), m_Settings.eWeighting == WM_AMPLITUDE);
}

void CInstFreqPhaseEst::Calc(float* a_pFreqDeviation, float* a_pPhaseDeviation) {
  const int nLength = GetLengthOfDeviationVector();
  if (nLength == 0) return;
  const SComparisonGeometry geometry = SComparisonGeometry::ForCp(m_vCpLengths.m_pData[0]);
  InputChecks().CheckComparisonSettings(m_nNumBinWeights, m_nFftLength, geometry.nCp0,
                                        geometry.nCp0 + geometry.nK, m_fMeasNoiseVar,
                                        m_fFreqNoiseVar, m_fPhaseNoiseVar);
  CVectorIpp<Ipp32fc> vWork;
  CDftC<DFTSpec_C_32fc> dft;
  CVectorIpp<Ipp32fc> vReference;
  CVectorIpp<Ipp32fc> vResampled;
  const bool bFold = FoldsResampler(nLength);
  const int nThreads = ThreadCount(Synthesizer().Length());
  std::unique_ptr<CBlockThreads> pThreads =
      nThreads > 1 ? std::make_unique<CBlockThreads>(nThreads) : nullptr;
  const int nProduced =
      SynthesizeReference(nLength, bFold, vWork, dft, vReference, vResampled, pThreads.get());
  // A folded resampler leaves the reference where it was synthesised;
  // otherwise the reference is done with once resampled. The compared
  // reference's storage then takes the product.
  if (!bFold) vReference.Release();
  CompareAndTrack(nLength, bFold, vWork, dft, bFold ? vReference : vResampled, nProduced,
                  a_pFreqDeviation, a_pPhaseDeviation, pThreads.get());
}

namespace {

// Reference samples per thread at the least: about the blocks of each
// stage, so that a short estimate starts no thread it has no block for.
constexpr int kSamplesPerThread = 1 << 16;

}  // namespace

int CInstFreqPhaseEst::ThreadCount(int a_nReferenceLength) const {
  const int nWanted = m_Settings.nThreads == 0
                          ? std::max(1, static_cast<int>(std::thread::hardware_concurrency()))
                          : std::max(1, m_Settings.nThreads);
  return std::min(nWanted, std::max(1, a_nReferenceLength / kSamplesPerThread));
}

bool CInstFreqPhaseEst::FoldsResampler(int a_nLength) const {
  const CReferenceSynthesizer synthesizer = Synthesizer();
  if (!synthesizer.IsFixedDelay(POLYLIN_NUM_TAPS)) return false;
  const CBandLimitedComparison comparison = Comparison();
  const int nTraceLength = a_nLength - comparison.Geometry().nHalf;
  return comparison.CanFoldResampler(std::min(m_nSignalLength, synthesizer.Length()),
                                     CPhaseTracker::SamplesNeeded(nTraceLength));
}

int CInstFreqPhaseEst::SynthesizeReference([[maybe_unused]] int a_nLength, bool a_bFoldResampler,
                                           CVectorIpp<Ipp32fc>& a_vWork,
                                           CDftC<DFTSpec_C_32fc>& a_Dft,
                                           CVectorIpp<Ipp32fc>& a_vReference,
                                           CVectorIpp<Ipp32fc>& a_vResampled,
                                           CBlockThreads* a_pThreads) {
  CReferenceSynthesizer synthesizer = Synthesizer();
  const int nPadding = a_bFoldResampler ? CBandLimitedComparison::kFoldedLookAhead : 0;
  synthesizer.Synthesize(nPadding, a_vWork, a_Dft, a_vReference, a_pThreads);
  return a_bFoldResampler ? synthesizer.Length()
                          : synthesizer.Resample(a_vReference, a_vResampled, a_pThreads);
}

void CInstFreqPhaseEst::CompareAndTrack(int a_nLength, bool a_bFoldResampler,
                                        CVectorIpp<Ipp32fc>& a_vWork, CDftC<DFTSpec_C_32fc>& a_Dft,
                                        CVectorIpp<Ipp32fc>& a_vCompared, int a_nProduced,
                                        float* a_pFreqDeviation, float* a_pPhaseDeviation,
                                        CBlockThreads* a_pThreads) {
  CBandLimitedComparison comparison = Comparison();
  const int nHalf = comparison.Geometry().nHalf;
  const int nTraceLength = a_nLength - nHalf;
  InputChecks().CheckComparedLengths(
      m_nSignalLength, a_nProduced, nTraceLength, CPhaseTracker::kInitialBlockLength,
      m_vSymbolLengths.GetLength() - 1, m_nFftLength, m_vCpLengths.m_pData,
      m_vCpLengths.GetLength(), m_fSampleRateOffset);
  const int nCompared = std::min(m_nSignalLength, a_nProduced);
  const int nNeeded = CPhaseTracker::SamplesNeeded(nTraceLength);
  CPhaseTracker tracker = Tracker();
  float* pPhase = a_pPhaseDeviation + nHalf;
  float* pFreq = a_pFreqDeviation + nHalf;
  if (a_pThreads == nullptr) {
    const Ipp32fc* pProduct =
        comparison.Compare(a_bFoldResampler, a_vWork, a_Dft, a_vCompared.m_pData, m_vSignal.m_pData,
                           nCompared, nNeeded);
    tracker.TrackProduct(pProduct, nTraceLength, pPhase, pFreq);
  } else {
    // The recursion follows the product as its blocks come in, which
    // measure the phases too. The initial estimate reads the first samples;
    // amplitude weighting the power of all.
    CVectorIpp<float> vPhases(nTraceLength);
    const Ipp32fc* pProduct = a_vCompared.m_pData;
    const int nFirstRead =
        m_Settings.eWeighting == WM_AMPLITUDE ? nNeeded : CPhaseTracker::kInitialBlockLength;
    const CBandLimitedComparison::SProductFollower follower = {
        vPhases.m_pData, nTraceLength, [&](const std::function<void(int)>& a_Await) {
          a_Await(nFirstRead);
          tracker.SetMeasuredPhases(vPhases.m_pData, &a_Await);
          tracker.TrackProduct(pProduct, nTraceLength, pPhase, pFreq);
        }};
    comparison.Compare(a_bFoldResampler, a_vWork, a_Dft, a_vCompared.m_pData, m_vSignal.m_pData,
                       nCompared, nNeeded, a_pThreads, &follower);
  }
  FinishTraces(a_nLength, nHalf, a_pFreqDeviation, a_pPhaseDeviation, a_pThreads);
}

namespace {

// Samples per block of the mean removal.
constexpr int kTraceBlock = 1 << 16;

}  // namespace

void CInstFreqPhaseEst::FinishTraces(int a_nLength, int a_nHalf, float* a_pFreqDeviation,
                                     float* a_pPhaseDeviation, CBlockThreads* a_pThreads) {
  const int nTraceLength = a_nLength - a_nHalf;
  float fMean = 0;
  m_nIppStatus = ippsMean_32f(a_pPhaseDeviation + a_nHalf, nTraceLength, &fMean, ippAlgHintNone);
  if (a_pThreads != nullptr)
    a_pThreads->Run((nTraceLength + kTraceBlock - 1) / kTraceBlock, [&](int a_nBlock, int) {
      const int nFirst = a_nBlock * kTraceBlock;
      ippsSubC_32f_I(fMean, a_pPhaseDeviation + a_nHalf + nFirst,
                     std::min(kTraceBlock, nTraceLength - nFirst));
    });
  else
    m_nIppStatus = ippsSubC_32f_I(fMean, a_pPhaseDeviation + a_nHalf, nTraceLength);
  m_nIppStatus = ippsZero_32f(a_pFreqDeviation, a_nHalf);
  m_nIppStatus = ippsZero_32f(a_pPhaseDeviation, a_nHalf);
}

void CInstFreqPhaseEst::SetOccupiedBandTaper(CVectorIpp<float>& a_vTaper) {
  Comparison().SetOccupiedBandTaper(a_vTaper);
}

void CInstFreqPhaseEst::SetFilterTaps(const CVectorIpp<float>& a_vTaper, bool a_bWeighted,
                                      int a_nBeforeOrigin, CVectorIpp<Ipp32fc>& a_vWork,
                                      CDftC<DFTSpec_C_32fc>& a_Dft, CVectorIpp<Ipp32fc>& a_vTaps) {
  Comparison().SetFilterTaps(a_vTaper, a_bWeighted, a_nBeforeOrigin, a_vWork, a_Dft, a_vTaps);
}

void CInstFreqPhaseEst::HalfSwap(Ipp32fc* a_pData, int a_nLength, bool a_bInverse) {
  if (a_bInverse)
    RotateToDftOrder(a_pData, a_nLength);
  else
    RotateToCentredOrder(a_pData, a_nLength);
}

void CInstFreqPhaseEst::TrackPhaseAndFrequency(float* a_pPhase, float* a_pFreq,
                                               const Ipp32fc* a_pSrc, int a_nLength,
                                               float a_fPhase0, float a_fPhaseNoiseVar,
                                               float a_fFreq0, float a_fFreqNoiseVar,
                                               float a_fMeasNoiseVar) {
  CPhaseTracker(a_fPhaseNoiseVar, a_fFreqNoiseVar, a_fMeasNoiseVar)
      .Track(a_pSrc, a_nLength, a_fPhase0, a_fFreq0, a_pPhase, a_pFreq);
}

}  // namespace KwSigLib
