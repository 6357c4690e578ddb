// Second stage of the deviation estimate: reference and measured signal
// band-limited by filters made from the bin weights, aligned, and their
// conjugate product.
#ifndef KW_DEVTRACE_BANDLIMITEDCOMPARISON_H
#define KW_DEVTRACE_BANDLIMITEDCOMPARISON_H

#include <functional>

#include "Dft.h"
#include "PolylinCoefficients.h"
#include "VectorIpp.h"
#include "ipps.h"

namespace KwSigLib {

class CBlockThreads;

// Lengths of the comparison, all derived from the first cyclic prefix c0:
// both filters have d = c0 + k + 2 taps (k = 3 for odd c0, else 2, so that
// d is even) and the traces start G = d / 2 samples in.
struct SComparisonGeometry {
  int nCp0;   // c0
  int nK;     // k
  int nTaps;  // d
  int nHalf;  // G

  static SComparisonGeometry ForCp(int a_nCp0);
};

// Both filters come from a Hann taper over the occupied bins (from the first
// to the last non-zero weight): the reference filter is its impulse
// response times the bin weights, from 2 samples before its origin on, and
// the measurement filter the taper's own, from G samples before its origin
// on; matched, both are the reference filter's response from G samples
// before its origin on, one filter with one alignment. Measured sample m meets reference sample m +
// c0, the one after the first cyclic prefix. Refers to the bin weights, which must outlive it; not
// copyable.
class KW_EXPORT CBandLimitedComparison {
 public:
  // The resampler's fixed filter (no sample-rate offset) folded into the
  // reference filter gives outputs this many samples late.
  static constexpr int kFoldedLookAhead = POLYLIN_NUM_TAPS / 2;

  // a_pBinWeights: a_nNumBinWeights weights in centred order, which the
  // comparison needs one per DFT bin (a_nFftLength); a_nCp0 in [0, Nfft - k];
  // a_bMatched: the reference filter aligned as the measurement filter.
  CBandLimitedComparison(const Ipp32fc* a_pBinWeights, int a_nNumBinWeights, int a_nFftLength,
                         int a_nCp0, bool a_bMatched = false);
  CBandLimitedComparison(const CBandLimitedComparison&) = delete;
  CBandLimitedComparison& operator=(const CBandLimitedComparison&) = delete;

  const SComparisonGeometry& Geometry() const { return m_Geometry; }
  // Where the band-limited reference is read: filtered reference sample i +
  // ReferenceShift() comes to index i of the product (reference sample i +
  // c0 + G at the filter's origin), and filtered measured sample i + d.
  int ReferenceShift() const {
    return m_Geometry.nCp0 + m_nReferenceBeforeOrigin + m_Geometry.nHalf;
  }
  // Entries of the product for a_nCompared compared samples when a_nNeeded
  // are needed.
  static int ProductLength(int a_nCompared, int a_nNeeded);
  // Whether the fixed resampler folded into the reference filter gives the
  // plain filter's output at every entry of the product: those equal from
  // the d - 1st output on, and the alignment must not bring an earlier one
  // in.
  bool CanFoldResampler(int a_nCompared, int a_nNeeded) const;

  // The conjugate product of the band-limited reference and measurement,
  // ProductLength(a_nCompared, a_nNeeded) entries: conj(reference) times
  // measurement, entry i belonging to measured sample i + G. a_pReference
  // holds a_nCompared reference samples (with a_bFoldResampler, the
  // reference as synthesised, followed by kFoldedLookAhead more), is
  // filtered in place and then replaced by the product, which is returned
  // (at a_pReference). a_pMeasured holds at least a_nCompared samples;
  // a_vWork (Nfft elements) and a_Dft (set up for Nfft) are scratch.
  // What a comparison over threads does besides, while its product forms
  // a block at a time: the phases of the first nPhases entries
  // (ippsPhase_32fc) into pPhases, and Alongside run on the calling thread
  // meanwhile. Alongside is given a function that returns once the first n
  // entries of the product and of the phases are in place (and throws when
  // a block has failed, whose fault Compare then throws).
  struct SProductFollower {
    float* pPhases;
    int nPhases;
    std::function<void(const std::function<void(int)>&)> Alongside;
  };

  // With a_pThreads, both filters and the product run in blocks over them,
  // each block of a filter from the history of its first input: the same
  // product bit for bit; a_pFollower, when given, is served as it says.
  Ipp32fc* Compare(bool a_bFoldResampler, CVectorIpp<Ipp32fc>& a_vWork,
                   CDftC<DFTSpec_C_32fc>& a_Dft, Ipp32fc* a_pReference, const Ipp32fc* a_pMeasured,
                   int a_nCompared, int a_nNeeded, CBlockThreads* a_pThreads = nullptr,
                   const SProductFollower* a_pFollower = nullptr);

  // Nfft zeros with a Hann window over the bins from the first to the last
  // non-zero weight (over all bins when every weight is zero).
  void SetOccupiedBandTaper(CVectorIpp<float>& a_vTaper);
  // Impulse response of the taper (times the bin weights when a_bWeighted),
  // from a_nBeforeOrigin samples before its origin on, into a_vTaps.
  void SetFilterTaps(const CVectorIpp<float>& a_vTaper, bool a_bWeighted, int a_nBeforeOrigin,
                     CVectorIpp<Ipp32fc>& a_vWork, CDftC<DFTSpec_C_32fc>& a_Dft,
                     CVectorIpp<Ipp32fc>& a_vTaps);

 private:
  // Filters a_nLength + a_nLookAhead samples of a_pData in place from a
  // zeroed history, filtered sample n then lying at a_pData + n +
  // a_nLookAhead (a filter whose outputs come a_nLookAhead samples late),
  // and returns where filtered sample a_nShift lies: there when the
  // a_nNeeded samples from it lie among the first a_nLength, otherwise at
  // a_pData, samples a_nShift on being moved to the front (the entries from
  // a_nLength - a_nShift on then hold filtered samples a_nLength - a_nShift
  // on).
  const Ipp32fc* FilterAndAlign(const CVectorIpp<Ipp32fc>& a_vTaps, int a_nShift, int a_nLookAhead,
                                Ipp32fc* a_pData, int a_nLength, int a_nNeeded,
                                CBlockThreads* a_pThreads);
  // The block filter of a_nLength samples of a_pData in place, in blocks
  // over a_Threads.
  void FilterOnThreads(const CVectorIpp<Ipp32fc>& a_vTaps, Ipp32fc* a_pData, int a_nLength,
                       CBlockThreads& a_Threads);
  // The first a_nProduct entries of the product at a_pProduct, from the
  // aligned reference a_pReference and a_pMeasured filtered by a_vTaps a
  // block at a time: entry i takes filtered sample i + a_nShift, or, from
  // entry a_nCompared - a_nShift on, filtered sample i (as an alignment by
  // FilterAndAlign leaves them).
  void MultiplyFilteredMeasurement(const CVectorIpp<Ipp32fc>& a_vTaps, int a_nShift,
                                   int a_nCompared, int a_nProduct, const Ipp32fc* a_pReference,
                                   const Ipp32fc* a_pMeasured, Ipp32fc* a_pProduct,
                                   CBlockThreads* a_pThreads, const SProductFollower* a_pFollower);
  // The same, its blocks over a_Threads, serving a_pFollower (or null).
  void MultiplyOnThreads(const CVectorIpp<Ipp32fc>& a_vTaps, int a_nShift, int a_nCompared,
                         int a_nProduct, const Ipp32fc* a_pReference, const Ipp32fc* a_pMeasured,
                         Ipp32fc* a_pProduct, CBlockThreads& a_Threads,
                         const SProductFollower* a_pFollower);

  // The phases of entries a_nFrom .. a_nTo - 1 of the product that
  // a_Follower asks for.
  static void MeasurePhases(const Ipp32fc* a_pProduct, int a_nFrom, int a_nTo,
                            const SProductFollower& a_Follower);

  const Ipp32fc* m_pBinWeights;    // centred order
  int m_nNumBinWeights;            // entries of m_pBinWeights
  int m_nFftLength;                // Nfft
  SComparisonGeometry m_Geometry;  // lengths from c0
  bool m_bMatched;                 // one filter for both: the taper times the weights, centred
  int m_nReferenceBeforeOrigin;    // reference filter taps before its origin: 2, or G matched
  int m_nIppStatus;                // latest primitive status; not examined
};

}  // namespace KwSigLib

#endif
