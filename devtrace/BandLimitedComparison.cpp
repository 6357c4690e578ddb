#include "BandLimitedComparison.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "Allocation.h"
#include "BlockThreads.h"
#include "SpectrumOrder.h"
#include "Window.h"

namespace KwSigLib {

namespace {

// Measured samples filtered per call of the streaming filter: a few
// hundred kilobytes, whose partial transform block at the end of each call
// costs about 1 % more than one call over all.
constexpr int kMeasuredBlock = 1 << 16;

// Which filtered measured sample each entry of a product of a_nProduct
// entries takes, as an alignment by a_nShift leaves them: entries below
// nShifted take filtered sample i + a_nShift, those from nKept on (at most
// a_nShift of them) filtered sample i, which the stream passes before it
// ends and which is kept aside until then; the stream filters nEnd samples,
// in blocks of kMeasuredBlock.
struct SProductLayout {
  int nShift, nProduct, nShifted, nKept, nEnd;

  SProductLayout(int a_nCompared, int a_nShift, int a_nProduct)
      : nShift(a_nShift),
        nProduct(a_nProduct),
        nShifted(std::max(0, std::min(a_nCompared - a_nShift, a_nProduct))),
        nKept(std::max(0, a_nCompared - a_nShift)),
        nEnd(std::max(nShifted + a_nShift, a_nProduct)) {}

  // Filtered samples in the block that starts at a_nFirst.
  int BlockCount(int a_nFirst) const { return std::min(kMeasuredBlock, nEnd - a_nFirst); }
  // The entries a_nFrom ... a_nTo - 1 that take the shifted samples of that
  // block, and the samples a_nKeepFrom ... a_nKeepTo - 1 of it kept aside.
  void Entries(int a_nFirst, int& a_nFrom, int& a_nTo) const {
    a_nFrom = std::max(a_nFirst - nShift, 0);
    a_nTo = std::min(a_nFirst + BlockCount(a_nFirst) - nShift, nShifted);
  }
  void KeptSamples(int a_nFirst, int& a_nKeepFrom, int& a_nKeepTo) const {
    a_nKeepFrom = std::max(a_nFirst, nKept);
    a_nKeepTo = std::min(a_nFirst + BlockCount(a_nFirst), nProduct);
  }
};

// The layer's streaming block filter over taps a_vTaps, for calls of up to
// a_nMaxLength samples; CBadAllocation when it cannot be set up.
class CFirStream {
 public:
  CFirStream(const CVectorIpp<Ipp32fc>& a_vTaps, int a_nMaxLength) {
    if (ippsFIRBlockInitAlloc_32fc(&m_pState, a_vTaps.m_pData, a_vTaps.GetLength(), a_nMaxLength) !=
        ippStsNoErr)
      throw CBadAllocation();
  }
  ~CFirStream() { ippsFIRBlockFree_32fc(m_pState); }
  CFirStream(const CFirStream&) = delete;
  CFirStream& operator=(const CFirStream&) = delete;

  void Next(const Ipp32fc* a_pSrc, Ipp32fc* a_pDst, int a_nLength) {
    ippsFIRBlockStream_32fc(a_pSrc, a_pDst, a_nLength, m_pState);
  }
  // The taps - 1 inputs before the next call (oldest first).
  void SetHistory(const Ipp32fc* a_pHistory) { ippsFIRBlockSetHistory_32fc(m_pState, a_pHistory); }
  // Calls that start at multiples of it give the outputs of one call.
  int Grain() const {
    int nGrain = 1;
    ippsFIRBlockGetGrain_32fc(m_pState, &nGrain);
    return nGrain;
  }

 private:
  FIRBlockState_32fc* m_pState = nullptr;
};

// Samples per block of a filter shared out over threads, rounded to the
// filter's grain.
constexpr int kThreadBlock = 1 << 16;

// The a_nHistory samples of a_pData before index a_nFirst into a_pHistory,
// zeros for those before index 0.
void CopyHistory(const Ipp32fc* a_pData, int a_nFirst, int a_nHistory, Ipp32fc* a_pHistory) {
  for (int i = 0; i < a_nHistory; ++i) {
    const int k = a_nFirst - a_nHistory + i;
    a_pHistory[i] = k >= 0 ? a_pData[k] : Ipp32fc{0.0f, 0.0f};
  }
}

// A streaming filter, its block and its history for each thread, made on
// the calling thread.
struct SThreadFilters {
  SThreadFilters(const CVectorIpp<Ipp32fc>& a_vTaps, int a_nMaxLength, int a_nBlock, int a_nThreads)
      : vBlocks(a_nThreads), vHistory(a_nThreads) {
    const int nHistory = a_vTaps.GetLength() - 1;
    for (int t = 0; t < a_nThreads; ++t) {
      vFilters.push_back(std::make_unique<CFirStream>(a_vTaps, a_nMaxLength));
      vBlocks[t].SetLength(a_nBlock);
      vHistory[t].SetLength(std::max(nHistory, 1));
    }
  }
  std::vector<std::unique_ptr<CFirStream>> vFilters;
  std::vector<CVectorIpp<Ipp32fc>> vBlocks;
  std::vector<CVectorIpp<Ipp32fc>> vHistory;
};

// a_pProduct[i] = conj(a_pReference[i]) * a_pMeasured[i] for i < a_nLength,
// rounded as the conjugation followed by the layer's product; a_pProduct
// may lie at or before a_pReference in the same array.
void ConjugateProduct(const Ipp32fc* a_pReference, const Ipp32fc* a_pMeasured, Ipp32fc* a_pProduct,
                      int a_nLength) {
  for (int i = 0; i < a_nLength; ++i) {
    const Ipp32fc r = a_pReference[i];
    const Ipp32fc m = a_pMeasured[i];
    a_pProduct[i] = {r.re * m.re + r.im * m.im, r.re * m.im - r.im * m.re};
  }
}

// Without a sample-rate offset the resampler is one fixed filter, its phase
// 0: resampled sample j is sum_t c[t] reference[j + t - (T/2 - 1)] over the
// zero-extended reference, so it reads up to T/2 samples past j. The
// reference filter a_vTaps (d taps) applied after it, as one filter of d +
// T - 1 taps whose output n + T/2 is the band-limited resampled sample n:
// h * reversed(c), each tap summed in double and rounded once.
void FoldFixedResampler(const CVectorIpp<Ipp32fc>& a_vTaps, CVectorIpp<Ipp32fc>& a_vFolded) {
  const float* pResampler = g_afPolylinCoef;
  const int nTaps = a_vTaps.GetLength();
  const int nFolded = nTaps + POLYLIN_NUM_TAPS - 1;
  CVectorIpp<Ipp64fc> vSums(nFolded);
  for (int u = 0; u < nFolded; ++u) vSums.m_pData[u] = {0.0, 0.0};
  for (int m = 0; m < nTaps; ++m)
    for (int t = 0; t < POLYLIN_NUM_TAPS; ++t) {
      Ipp64fc& sum = vSums.m_pData[m + POLYLIN_NUM_TAPS - 1 - t];
      sum.re += static_cast<double>(a_vTaps.m_pData[m].re) * pResampler[t];
      sum.im += static_cast<double>(a_vTaps.m_pData[m].im) * pResampler[t];
    }
  a_vFolded.SetLength(nFolded);
  for (int u = 0; u < nFolded; ++u)
    a_vFolded.m_pData[u] = {static_cast<float>(vSums.m_pData[u].re),
                            static_cast<float>(vSums.m_pData[u].im)};
}

}  // namespace

SComparisonGeometry SComparisonGeometry::ForCp(int a_nCp0) {
  const int nK = static_cast<int>(std::fmod(a_nCp0, 2.0)) == 1 ? 3 : 2;
  const int nTaps = a_nCp0 + nK + 2;
  return {a_nCp0, nK, nTaps, nTaps / 2};
}

CBandLimitedComparison::CBandLimitedComparison(const Ipp32fc* a_pBinWeights, int a_nNumBinWeights,
                                               int a_nFftLength, int a_nCp0, bool a_bMatched)
    : m_pBinWeights(a_pBinWeights),
      m_nNumBinWeights(a_nNumBinWeights),
      m_nFftLength(a_nFftLength),
      m_Geometry(SComparisonGeometry::ForCp(a_nCp0)),
      m_bMatched(a_bMatched),
      m_nReferenceBeforeOrigin(a_bMatched ? m_Geometry.nHalf : 2),
      m_nIppStatus(ippStsNoErr) {}

int CBandLimitedComparison::ProductLength(int a_nCompared, int a_nNeeded) {
  return std::min(a_nCompared, a_nNeeded);
}

bool CBandLimitedComparison::CanFoldResampler(int a_nCompared, int a_nNeeded) const {
  return a_nCompared - ReferenceShift() >=
         std::min(ProductLength(a_nCompared, a_nNeeded), m_Geometry.nTaps - 1);
}

Ipp32fc* CBandLimitedComparison::Compare(bool a_bFoldResampler, CVectorIpp<Ipp32fc>& a_vWork,
                                         CDftC<DFTSpec_C_32fc>& a_Dft, Ipp32fc* a_pReference,
                                         const Ipp32fc* a_pMeasured, int a_nCompared, int a_nNeeded,
                                         CBlockThreads* a_pThreads,
                                         const SProductFollower* a_pFollower) {
  CVectorIpp<float> vTaper(m_nFftLength);
  SetOccupiedBandTaper(vTaper);
  CVectorIpp<Ipp32fc> vReferenceTaps(m_Geometry.nTaps);
  CVectorIpp<Ipp32fc> vMeasurementTaps(m_Geometry.nTaps);
  SetFilterTaps(vTaper, true, m_nReferenceBeforeOrigin, a_vWork, a_Dft, vReferenceTaps);
  SetFilterTaps(vTaper, m_bMatched, m_Geometry.nHalf, a_vWork, a_Dft, vMeasurementTaps);
  // The fixed resampler and the reference filter as one filter, whose
  // outputs lie kFoldedLookAhead samples later.
  const int nLookAhead = a_bFoldResampler ? kFoldedLookAhead : 0;
  CVectorIpp<Ipp32fc> vFoldedTaps;
  if (a_bFoldResampler) FoldFixedResampler(vReferenceTaps, vFoldedTaps);
  const CVectorIpp<Ipp32fc>& vBandTaps = a_bFoldResampler ? vFoldedTaps : vReferenceTaps;

  // Reference sample i + c0 + G and measured sample i + G come to index i,
  // each at its filter's origin.
  const int nProduct = ProductLength(a_nCompared, a_nNeeded);
  const Ipp32fc* pReference = FilterAndAlign(vBandTaps, ReferenceShift(), nLookAhead, a_pReference,
                                             a_nCompared, nProduct, a_pThreads);
  // The product replaces the reference, read at or ahead of it.
  Ipp32fc* pProduct = a_pReference;
  MultiplyFilteredMeasurement(vMeasurementTaps, m_Geometry.nTaps, a_nCompared, nProduct, pReference,
                              a_pMeasured, pProduct, a_pThreads, a_pFollower);
  return pProduct;
}

void CBandLimitedComparison::SetOccupiedBandTaper(CVectorIpp<float>& a_vTaper) {
  CVectorIpp<float> vMagnitude(m_nNumBinWeights);
  m_nIppStatus = ippsMagnitude_32fc(m_pBinWeights, vMagnitude.m_pData, m_nNumBinWeights);
  int nFirst = 0;
  while (nFirst < m_nNumBinWeights && vMagnitude.m_pData[nFirst] == 0) ++nFirst;
  int nLast = m_nNumBinWeights - 1;
  while (nLast >= 0 && vMagnitude.m_pData[nLast] == 0) --nLast;
  if (nFirst == m_nNumBinWeights) {
    nFirst = 0;
    nLast = m_nNumBinWeights - 1;
  }
  CWindow window;
  window.m_eWindowType = WT_HANN;
  window.m_nNumTaps = nLast - nFirst + 1;
  window.m_eNormalizationMethod = NM_NONE;
  window.m_dParameter = 0.0;
  window.SetTaps();
  m_nIppStatus = ippsZero_32f(a_vTaper.m_pData, a_vTaper.GetLength());
  if (window.m_nNumTaps > 0)
    m_nIppStatus =
        ippsCopy_32f(window.m_vTaps.m_pData, a_vTaper.m_pData + nFirst, window.m_nNumTaps);
}

void CBandLimitedComparison::SetFilterTaps(const CVectorIpp<float>& a_vTaper, bool a_bWeighted,
                                           int a_nBeforeOrigin, CVectorIpp<Ipp32fc>& a_vWork,
                                           CDftC<DFTSpec_C_32fc>& a_Dft,
                                           CVectorIpp<Ipp32fc>& a_vTaps) {
  CVectorIpp<Ipp32fc> vSpectrum(m_nFftLength);
  m_nIppStatus = ippsRealToCplx_32f(a_vTaper.m_pData, nullptr, vSpectrum.m_pData, m_nFftLength);
  if (a_bWeighted) m_nIppStatus = ippsMul_32fc_I(m_pBinWeights, vSpectrum.m_pData, m_nFftLength);
  RotateToDftOrder(vSpectrum.m_pData, m_nFftLength);
  a_Dft.DFTInv(vSpectrum.m_pData, a_vWork.m_pData);
  // taps[m] = response[m - a_nBeforeOrigin], the response periodic in Nfft.
  m_nIppStatus = ippsCopy_32fc(a_vWork.m_pData + m_nFftLength - a_nBeforeOrigin, a_vTaps.m_pData,
                               a_nBeforeOrigin);
  m_nIppStatus = ippsCopy_32fc(a_vWork.m_pData, a_vTaps.m_pData + a_nBeforeOrigin,
                               a_vTaps.GetLength() - a_nBeforeOrigin);
}

const Ipp32fc* CBandLimitedComparison::FilterAndAlign(const CVectorIpp<Ipp32fc>& a_vTaps,
                                                      int a_nShift, int a_nLookAhead,
                                                      Ipp32fc* a_pData, int a_nLength,
                                                      int a_nNeeded, CBlockThreads* a_pThreads) {
  if (a_pThreads != nullptr)
    FilterOnThreads(a_vTaps, a_pData, a_nLength + a_nLookAhead, *a_pThreads);
  else
    m_nIppStatus = ippsFIRBlock_32fc_I(a_pData, a_nLength + a_nLookAhead, a_vTaps.m_pData,
                                       a_vTaps.GetLength());
  Ipp32fc* pFiltered = a_pData + a_nLookAhead;
  const int nAligned = a_nLength - a_nShift;
  if (a_nNeeded <= nAligned) return pFiltered + a_nShift;
  m_nIppStatus = ippsMove_32fc(pFiltered + a_nShift, a_pData, nAligned);
  if (a_nLookAhead > 0)
    m_nIppStatus = ippsMove_32fc(pFiltered + nAligned, a_pData + nAligned, a_nNeeded - nAligned);
  return a_pData;
}

void CBandLimitedComparison::FilterOnThreads(const CVectorIpp<Ipp32fc>& a_vTaps, Ipp32fc* a_pData,
                                             int a_nLength, CBlockThreads& a_Threads) {
  // Streams sized as the one-pass filter is sized, cut at multiples of
  // their grain: each part then gives that filter's outputs.
  const int nHistory = a_vTaps.GetLength() - 1;
  SThreadFilters filters(a_vTaps, a_nLength, 0, a_Threads.GetCount());
  const int nGrain = filters.vFilters[0]->Grain();
  const int nBlock = nGrain * std::max(1, kThreadBlock / nGrain);
  const int nBlocks = static_cast<int>((static_cast<long long>(a_nLength) + nBlock - 1) / nBlock);
  // Filtered in place, a block overwrites the inputs the next one starts
  // from: those are kept aside first.
  CVectorIpp<Ipp32fc> vHistories(std::max(nBlocks * nHistory, 1));
  for (int b = 0; b < nBlocks; ++b)
    CopyHistory(a_pData, b * nBlock, nHistory, vHistories.m_pData + b * nHistory);
  a_Threads.Run(nBlocks, [&](int a_nBlock, int a_nThread) {
    CFirStream& filter = *filters.vFilters[a_nThread];
    const int nFirst = a_nBlock * nBlock;
    filter.SetHistory(vHistories.m_pData + a_nBlock * nHistory);
    filter.Next(a_pData + nFirst, a_pData + nFirst, std::min(nBlock, a_nLength - nFirst));
  });
}

void CBandLimitedComparison::MultiplyFilteredMeasurement(
    const CVectorIpp<Ipp32fc>& a_vTaps, int a_nShift, int a_nCompared, int a_nProduct,
    const Ipp32fc* a_pReference, const Ipp32fc* a_pMeasured, Ipp32fc* a_pProduct,
    CBlockThreads* a_pThreads, const SProductFollower* a_pFollower) {
  if (a_pThreads != nullptr) {
    MultiplyOnThreads(a_vTaps, a_nShift, a_nCompared, a_nProduct, a_pReference, a_pMeasured,
                      a_pProduct, *a_pThreads, a_pFollower);
    return;
  }
  const SProductLayout layout(a_nCompared, a_nShift, a_nProduct);
  const int nKept = layout.nKept;
  CFirStream filter(a_vTaps, std::min(layout.nEnd, kMeasuredBlock));
  CVectorIpp<Ipp32fc> vBlock(std::min(layout.nEnd, kMeasuredBlock));
  CVectorIpp<Ipp32fc> vKept(std::max(a_nProduct - nKept, 0));
  for (int nFirst = 0; nFirst < layout.nEnd; nFirst += kMeasuredBlock) {
    filter.Next(a_pMeasured + nFirst, vBlock.m_pData, layout.BlockCount(nFirst));
    int nFrom = 0, nTo = 0, nKeepFrom = 0, nKeepTo = 0;
    layout.Entries(nFirst, nFrom, nTo);
    if (nTo > nFrom)
      ConjugateProduct(a_pReference + nFrom, vBlock.m_pData + (nFrom + a_nShift - nFirst),
                       a_pProduct + nFrom, nTo - nFrom);
    layout.KeptSamples(nFirst, nKeepFrom, nKeepTo);
    if (nKeepTo > nKeepFrom)
      m_nIppStatus = ippsCopy_32fc(vBlock.m_pData + (nKeepFrom - nFirst),
                                   vKept.m_pData + (nKeepFrom - nKept), nKeepTo - nKeepFrom);
  }
  if (a_nProduct > nKept)
    ConjugateProduct(a_pReference + nKept, vKept.m_pData, a_pProduct + nKept, a_nProduct - nKept);
}

void CBandLimitedComparison::MultiplyOnThreads(const CVectorIpp<Ipp32fc>& a_vTaps, int a_nShift,
                                               int a_nCompared, int a_nProduct,
                                               const Ipp32fc* a_pReference,
                                               const Ipp32fc* a_pMeasured, Ipp32fc* a_pProduct,
                                               CBlockThreads& a_Threads,
                                               const SProductFollower* a_pFollower) {
  // The blocks of the one-pass stream, each from the history of its first
  // measured sample.
  const SProductLayout layout(a_nCompared, a_nShift, a_nProduct);
  const int nShifted = layout.nShifted, nKept = layout.nKept, nEnd = layout.nEnd;
  const int nHistory = a_vTaps.GetLength() - 1;
  const int nBlocks = (nEnd + kMeasuredBlock - 1) / kMeasuredBlock;
  SThreadFilters filters(a_vTaps, std::min(nEnd, kMeasuredBlock), std::min(nEnd, kMeasuredBlock),
                         a_Threads.GetCount());
  CVectorIpp<Ipp32fc> vKept(std::max(a_nProduct - nKept, 0));
  // Product entry i replaces reference entry i and reads entry i + nAhead:
  // a block's last nAhead reads fall where later blocks write, so those
  // reference entries are kept aside first.
  const int nAhead = static_cast<int>(a_pReference - a_pProduct);
  CVectorIpp<Ipp32fc> vAhead(std::max(nBlocks * nAhead, 1));
  for (int b = 0; b < nBlocks; ++b) {
    int nFrom = 0, nTo = 0;
    layout.Entries(b * kMeasuredBlock, nFrom, nTo);
    const int nInPlace = std::max(nFrom, nTo - nAhead);
    if (nTo > nInPlace)
      ippsCopy_32fc(a_pReference + nInPlace, vAhead.m_pData + b * nAhead, nTo - nInPlace);
  }
  const auto fBlock = [&](int a_nBlock, int a_nThread) {
    CFirStream& filter = *filters.vFilters[a_nThread];
    Ipp32fc* pBlock = filters.vBlocks[a_nThread].m_pData;
    const int nFirst = a_nBlock * kMeasuredBlock;
    CopyHistory(a_pMeasured, nFirst, nHistory, filters.vHistory[a_nThread].m_pData);
    filter.SetHistory(filters.vHistory[a_nThread].m_pData);
    filter.Next(a_pMeasured + nFirst, pBlock, layout.BlockCount(nFirst));
    int nFrom = 0, nTo = 0, nKeepFrom = 0, nKeepTo = 0;
    layout.Entries(nFirst, nFrom, nTo);
    const int nInPlace = std::max(nFrom, nTo - nAhead);
    if (nInPlace > nFrom)
      ConjugateProduct(a_pReference + nFrom, pBlock + (nFrom + a_nShift - nFirst),
                       a_pProduct + nFrom, nInPlace - nFrom);
    if (nTo > nInPlace)
      ConjugateProduct(vAhead.m_pData + a_nBlock * nAhead, pBlock + (nInPlace + a_nShift - nFirst),
                       a_pProduct + nInPlace, nTo - nInPlace);
    layout.KeptSamples(nFirst, nKeepFrom, nKeepTo);
    if (nKeepTo > nKeepFrom)
      ippsCopy_32fc(pBlock + (nKeepFrom - nFirst), vKept.m_pData + (nKeepFrom - nKept),
                    nKeepTo - nKeepFrom);
    if (a_pFollower != nullptr) MeasurePhases(a_pProduct, nFrom, nTo, *a_pFollower);
  };
  // The entries from nKept on come last, from the kept samples.
  bool bTailDone = false;
  const auto fTail = [&] {
    if (bTailDone) return;
    bTailDone = true;
    if (a_nProduct <= nKept) return;
    ConjugateProduct(a_pReference + nKept, vKept.m_pData, a_pProduct + nKept, a_nProduct - nKept);
    if (a_pFollower != nullptr) MeasurePhases(a_pProduct, nKept, a_nProduct, *a_pFollower);
  };
  if (a_pFollower == nullptr) {
    a_Threads.Run(nBlocks, fBlock);
    fTail();
    return;
  }
  // Entries below n lie in the blocks up to the one that reaches them.
  const std::function<void(int)> fAwait = [&](int a_nEntries) {
    const bool bBlocks = a_nEntries <= nShifted;
    const long long nNeeded =
        bBlocks ? (a_nEntries + a_nShift + kMeasuredBlock - 1LL) / kMeasuredBlock : nBlocks;
    if (!a_Threads.WaitForBlocks(static_cast<int>(std::min<long long>(nNeeded, nBlocks))))
      throw std::runtime_error("CBandLimitedComparison: a block of the product failed");
    if (!bBlocks) fTail();
  };
  a_Threads.Run(nBlocks, fBlock, [&] { a_pFollower->Alongside(fAwait); });
  fTail();
}

void CBandLimitedComparison::MeasurePhases(const Ipp32fc* a_pProduct, int a_nFrom, int a_nTo,
                                           const SProductFollower& a_Follower) {
  const int nTo = std::min(a_nTo, a_Follower.nPhases);
  if (nTo > a_nFrom)
    ippsPhase_32fc(a_pProduct + a_nFrom, a_Follower.pPhases + a_nFrom, nTo - a_nFrom);
}

}  // namespace KwSigLib
