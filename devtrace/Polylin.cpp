#include "Polylin.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "CloneSets.h"
#include "VectorIpp.h"

namespace KwSigLib {

namespace {

// Outputs of the fixed-delay branch computed per pass over the taps.
constexpr int kFixedDelayBlock = 64;
// Outputs of the resampling branch placed per pass, and the shortest run of
// them (one phase, windows a sample apart) computed by passes over the taps.
constexpr int kResampleBlock = 64;
constexpr int kMinRun = 8;
// Complex lanes of a dot product: the layout and summation of the layer's
// dot product for up to 256 taps, so that both give the same sums.
constexpr int kDotLanes = 8;

}  // namespace

// w[i] = in[i - nLead] for nLead <= i < nLead + nInLength, 0 elsewhere in
// [0, nWork).
struct CPolylin::SWorkInput {
  const Ipp32fc* pIn;
  int nInLength;
  int nLead;
  int nWork;

  // w[a_nFirst .. a_nFirst + a_nCount - 1]: where it lies in the input, or
  // copied with its zeros into a_pScratch.
  const Ipp32fc* Window(int a_nFirst, int a_nCount, Ipp32fc* a_pScratch) const {
    const int nStart = a_nFirst - nLead;
    if (nStart >= 0 && nStart <= nInLength - a_nCount) return pIn + nStart;
    for (int i = 0; i < a_nCount; ++i) {
      const int k = nStart + i;
      a_pScratch[i] = k >= 0 && k < nInLength ? pIn[k] : Ipp32fc{0.0f, 0.0f};
    }
    return a_pScratch;
  }
};

namespace {

// Where the resampling branch takes each of a block of outputs from: the
// first sample of its window in the working input, its phase and its blend
// weight, the fraction of the position past that phase (given twice, for
// the real and the imaginary part).
struct SSchedule {
  int anBase[kResampleBlock];
  int anPhase[kResampleBlock];
  float afWeightPairs[2 * kResampleBlock];
  int anLength[kResampleBlock];  // at the first entry of a run its length, 1 for an output alone

  // Entries a_nFirst .. a_nFirst + a_nCount - 1: a run on phase a_nPhase
  // from window a_nBase and position a_fPosition on, a_fDrift further each
  // (a run of 1 for an output alone).
  void AddRun(int a_nFirst, int a_nCount, int a_nBase, int a_nPhase, double a_fPosition,
              double a_fDrift) {
    for (int m = 0; m < a_nCount; ++m) {
      const float fWeight = static_cast<float>(a_fPosition + m * a_fDrift - a_nPhase);
      anBase[a_nFirst + m] = a_nBase + m;
      anPhase[a_nFirst + m] = a_nPhase;
      afWeightPairs[2 * (a_nFirst + m)] = fWeight;
      afWeightPairs[2 * (a_nFirst + m) + 1] = fWeight;
    }
    anLength[a_nFirst] = a_nCount;
  }
};

// The most outputs, at most a_nMost, from position a_fPosition on, a_fDrift
// further each, whose positions and that of the output after them all lie
// on phase a_nPhase (the positions a_fPosition + m a_fDrift only grow, or
// only fall, with m).
int RunLength(double a_fPosition, double a_fDrift, int a_nPhase, int a_nMost) {
  auto onPhase = [&](int a_nStep) {
    const double fPosition = a_fPosition + a_nStep * a_fDrift;
    return fPosition >= a_nPhase && fPosition < a_nPhase + 1;
  };
  if (a_nMost <= 0 || !onPhase(0)) return 0;
  const double fRoom = a_fDrift > 0.0   ? (a_nPhase + 1 - a_fPosition) / a_fDrift
                       : a_fDrift < 0.0 ? (a_fPosition - a_nPhase) / -a_fDrift
                                        : a_nMost;
  int nRun = static_cast<int>(std::min<double>(a_nMost, std::floor(fRoom)));
  while (nRun > 0 && !onPhase(nRun)) --nRun;
  return nRun;
}

}  // namespace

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

  // With zero extension the input sits T/2 - 1 samples in, among
  // nWork = a_nInLength + T - 1; the padding is never stored.
  const SWorkInput work = {a_pIn, a_nInLength, m_bZeroExtend ? m_nTaps / 2 - 1 : 0,
                           m_bZeroExtend ? a_nInLength + m_nTaps - 1 : a_nInLength};
  *a_pnOut = m_fRatio == 1.0 ? CalcFixedDelay(a_pOut, a_nMaxOut, work)
                             : CalcResampled(a_pOut, a_nMaxOut, work);
}

void CPolylin::InterpolateFilter(double a_fPosition, float* a_pFilter) const {
  const int nPhase = std::min(static_cast<int>(a_fPosition), m_nPhases - 1);
  const double fFraction = a_fPosition - nPhase;
  const float* pLower = m_mCoef.m_pData + nPhase * m_nTaps;
  if (fFraction == 0.0) {
    for (int t = 0; t < m_nTaps; ++t) a_pFilter[t] = pLower[t];
    return;
  }
  // ((upper - lower) * fraction) + lower, rounded in that order.
  const float fWeight = static_cast<float>(fFraction);
  const float* pUpper = pLower + m_nTaps;
  for (int t = 0; t < m_nTaps; ++t) a_pFilter[t] = (pUpper[t] - pLower[t]) * fWeight + pLower[t];
}

KW_AVX2_CLONES void CPolylin::FixedDelayOutputs(const float* a_pFilter, const SWorkInput& a_Work,
                                                Ipp32fc* a_pScratch, Ipp32fc* a_pOut,
                                                int a_nOut) const {
  // a_pOut[j] = sum_t h[t] w[j + t], the terms added from the last tap down
  // to the first (the order of a full convolution with the reversed
  // filter), real and imaginary parts alike.
  float afSums[2 * kFixedDelayBlock];
  for (int nFirst = 0; nFirst < a_nOut; nFirst += kFixedDelayBlock) {
    const int nCount = std::min(kFixedDelayBlock, a_nOut - nFirst);
    const float* pParts = &a_Work.Window(nFirst, nCount + m_nTaps - 1, a_pScratch)->re;
    for (int q = 0; q < 2 * nCount; ++q) afSums[q] = 0.0f;
    for (int t = m_nTaps - 1; t >= 0; --t) {
      const float fTap = a_pFilter[t];
      const float* pSource = pParts + 2 * t;
      for (int q = 0; q < 2 * nCount; ++q) afSums[q] += fTap * pSource[q];
    }
    for (int j = 0; j < nCount; ++j) a_pOut[nFirst + j] = {afSums[2 * j], afSums[2 * j + 1]};
  }
}

int CPolylin::CalcFixedDelay(Ipp32fc* a_pOut, int a_nMaxOut, const SWorkInput& a_Work) {
  const int nUsed =
      a_nMaxOut == 0
          ? a_Work.nWork
          : static_cast<int>(std::min<long long>(a_nMaxOut + m_nTaps - 1LL, a_Work.nWork));
  if (nUsed < m_nTaps) return 0;
  const int nOut = nUsed - m_nTaps + 1;
  CVectorIpp<float> vFilter(m_nTaps);
  CVectorIpp<Ipp32fc> vScratch(kFixedDelayBlock + m_nTaps - 1);
  InterpolateFilter(m_fOffset * m_nPhases, vFilter.m_pData);
  FixedDelayOutputs(vFilter.m_pData, a_Work, vScratch.m_pData, a_pOut, nOut);
  return nOut;
}

namespace {

// sum_t h[t] a_pWindow[t] over a_nTaps taps, each tap given twice in
// a_pPairs (h[t] at 2 t and 2 t + 1): float products summed over kDotLanes
// complex lanes in tap order, the lanes then added in double.
Ipp32fc DotProduct(const float* __restrict a_pPairs, const Ipp32fc* a_pWindow, int a_nTaps) {
  const float* __restrict pParts = &a_pWindow->re;
  float afLanes[2 * kDotLanes] = {};
  int i = 0;
  for (; i + kDotLanes <= a_nTaps; i += kDotLanes)
    for (int j = 0; j < 2 * kDotLanes; ++j) afLanes[j] += a_pPairs[2 * i + j] * pParts[2 * i + j];
  double dRe = 0.0, dIm = 0.0;
  for (int j = 0; j < kDotLanes; ++j) {
    dRe += afLanes[2 * j];
    dIm += afLanes[2 * j + 1];
  }
  for (; i < a_nTaps; ++i) {
    dRe += static_cast<double>(a_pPairs[2 * i]) * pParts[2 * i];
    dIm += static_cast<double>(a_pPairs[2 * i]) * pParts[2 * i + 1];
  }
  return {static_cast<float>(dRe), static_cast<float>(dIm)};
}

// The filter of InterpolateFilter, blended by a_fWeight, over a_nCount
// coefficients (each tap given twice) from a_pLower and the phase after it.
void BlendFilter(const float* __restrict a_pLower, int a_nCount, float a_fWeight,
                 float* __restrict a_pFilter) {
  const float* __restrict pUpper = a_pLower + a_nCount;
  for (int q = 0; q < a_nCount; ++q)
    a_pFilter[q] = (pUpper[q] - a_pLower[q]) * a_fWeight + a_pLower[q];
}

// a_nCount outputs of one phase (a multiple of kMinRun), output j from
// a_pWindow[j ..] with blend weight a_pWeightPairs[2 j] (each weight given
// twice): the filter is lower + weight (upper - lower), so each output is
// the sum over the phase's taps (a_pLower) plus the weight times the sum
// over the differences to the next phase (a_pDiff), both taken from the
// last tap down to the first over kMinRun outputs at a time, whose sums stay
// in registers. The loops over the parts are kept rolled so that they are
// vectorised as loops; unrolled first, they are not.
void RunOutputs(const float* a_pLower, const float* a_pDiff, int a_nTaps,
                const float* __restrict a_pWeightPairs, const Ipp32fc* a_pWindow, int a_nCount,
                Ipp32fc* __restrict a_pOut) {
  constexpr int kParts = 2 * kMinRun;
  for (int nFirst = 0; nFirst < a_nCount; nFirst += kMinRun) {
    const float* pParts = &a_pWindow[nFirst].re;
    float afLower[kParts] = {}, afDiff[kParts] = {};
    for (int t = a_nTaps - 1; t >= 0; --t) {
      const float fLower = a_pLower[t], fDiff = a_pDiff[t];
      const float* pSource = pParts + 2 * t;
#pragma GCC unroll 1
      for (int q = 0; q < kParts; ++q) {
        afLower[q] += fLower * pSource[q];
        afDiff[q] += fDiff * pSource[q];
      }
    }
    float* __restrict pOut = &a_pOut[nFirst].re;
    const float* __restrict pWeights = a_pWeightPairs + 2 * nFirst;
#pragma GCC unroll 1
    for (int q = 0; q < kParts; ++q) pOut[q] = afLower[q] + pWeights[q] * afDiff[q];
  }
}

}  // namespace

KW_AVX2_CLONES int CPolylin::ResampledOutputs(const float* a_pPairCoef, const float* a_pDiffCoef,
                                              const SWorkInput& a_Work, float* a_pPairs,
                                              Ipp32fc* a_pScratch, Ipp32fc* a_pOut,
                                              int a_nMaxOut) const {
  const int nLimit = a_Work.nWork - m_nTaps + 1;
  const double fStep = m_nPhases / m_fRatio;
  const bool bPowerOfTwo = (m_nPhases & (m_nPhases - 1)) == 0;
  // Position gained per output beyond a whole sample; small for ratios near
  // 1, whose outputs then come in runs on one phase.
  const double fDrift = fStep - m_nPhases;
  const bool bRunsByLength = std::fabs(fDrift) * kMinRun < 1.0;
  double fPosition = m_fOffset * m_nPhases;
  int nBase = 0;
  int nCount = 0;
  bool bEnd = false;
  SSchedule schedule;
  while (!bEnd && nCount < a_nMaxOut) {
    // The positions of the next outputs, in the order the loop reaches them.
    int nScheduled = 0;
    while (nScheduled < kResampleBlock && nCount + nScheduled < a_nMaxOut) {
      const int nPhase = std::min(static_cast<int>(fPosition), m_nPhases - 1);
      // A run found by its length, its positions a product apart instead of
      // a chain of sums; it stops short of the last input window, where the
      // step below ends the loop.
      int nRun = bRunsByLength
                     ? RunLength(fPosition, fDrift, nPhase,
                                 std::min({kResampleBlock - nScheduled,
                                           a_nMaxOut - nCount - nScheduled, nLimit - 1 - nBase}))
                     : 0;
      if (nRun >= kMinRun) {
        nRun -= nRun % kMinRun;
        schedule.AddRun(nScheduled, nRun, nBase, nPhase, fPosition, fDrift);
        nScheduled += nRun;
        nBase += nRun;
        fPosition += nRun * fDrift;
        continue;
      }
      schedule.AddRun(nScheduled, 1, nBase, nPhase, fPosition, fDrift);
      ++nScheduled;
      fPosition += fStep;
      // Whole samples passed; compared before it is added so that a huge
      // step cannot overflow the base. With a power-of-two P the quotient is
      // exact, so an advance of 0 or 1 sample (the usual ones for ratios near
      // 1) is found by comparisons, off the loop's chain of dependent
      // operations.
      const double fAdvance = bPowerOfTwo && fPosition < 2.0 * m_nPhases
                                  ? (fPosition < m_nPhases ? 0.0 : 1.0)
                                  : std::trunc(fPosition / m_nPhases);
      fPosition -= m_nPhases * fAdvance;
      if (fAdvance >= nLimit - nBase) {
        bEnd = true;
        break;
      }
      nBase += static_cast<int>(fAdvance);
    }
    // The runs a run at a time, each other output alone.
    for (int i = 0; i < nScheduled; i += schedule.anLength[i]) {
      Ipp32fc* pOut = a_pOut + nCount + i;
      const int nPhase = schedule.anPhase[i];
      const int nRun = schedule.anLength[i];
      if (nRun > 1) {
        RunOutputs(m_mCoef.m_pData + nPhase * m_nTaps, a_pDiffCoef + nPhase * m_nTaps, m_nTaps,
                   schedule.afWeightPairs + 2 * i,
                   a_Work.Window(schedule.anBase[i], nRun + m_nTaps - 1, a_pScratch), nRun, pOut);
      } else {
        BlendFilter(a_pPairCoef + nPhase * 2 * m_nTaps, 2 * m_nTaps, schedule.afWeightPairs[2 * i],
                    a_pPairs);
        *pOut =
            DotProduct(a_pPairs, a_Work.Window(schedule.anBase[i], m_nTaps, a_pScratch), m_nTaps);
      }
    }
    nCount += nScheduled;
  }
  return nCount;
}

int CPolylin::CalcResampled(Ipp32fc* a_pOut, int a_nMaxOut, const SWorkInput& a_Work) {
  const int nLimit = a_Work.nWork - m_nTaps + 1;
  if (nLimit <= 0 || a_nMaxOut <= 0) return 0;
  // Every coefficient twice (tap t of a phase at 2 t and 2 t + 1), so that
  // the blend and the dot product run over contiguous pairs of floats.
  const int nPairs = 2 * m_nTaps;
  CVectorIpp<float> vPairCoef(nPairs * (m_nPhases + 1));
  for (int i = 0; i < nPairs * (m_nPhases + 1); ++i) vPairCoef.m_pData[i] = m_mCoef.m_pData[i / 2];
  // Phase c + 1 less phase c, tap by tap, rounded as the blend rounds it.
  CVectorIpp<float> vDiffCoef(m_nTaps * m_nPhases);
  for (int i = 0; i < m_nTaps * m_nPhases; ++i)
    vDiffCoef.m_pData[i] = m_mCoef.m_pData[i + m_nTaps] - m_mCoef.m_pData[i];
  CVectorIpp<float> vPairs(nPairs);
  CVectorIpp<Ipp32fc> vScratch(kResampleBlock + m_nTaps - 1);
  return ResampledOutputs(vPairCoef.m_pData, vDiffCoef.m_pData, a_Work, vPairs.m_pData,
                          vScratch.m_pData, a_pOut, a_nMaxOut);
}

}  // namespace KwSigLib
