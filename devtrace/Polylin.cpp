#include "Polylin.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "BlockThreads.h"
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
// dot product for up to 256 taps, so that both give the same sums (a test
// holds the outputs alone to the layer's blend and dot product bit for bit).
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
                    int* a_pnOut, CBlockThreads* a_pThreads) {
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
                             : CalcResampled(a_pOut, a_nMaxOut, work, a_pThreads);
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

namespace {

// What the resampling branch keeps fixed over one call.
struct SResampleSteps {
  int nPhases;         // P
  int nLimit;          // windows in the working input: nWork - T + 1 (> 0)
  double fStep;        // position gained per output, P / ratio phase units (> 0)
  double fDrift;       // fStep - P: gained beyond a whole sample per output
  bool bRunsByLength;  // |fDrift| kMinRun < 1: outputs come in runs on one phase
  bool bPowerOfTwo;    // P a power of two, so that position / P is exact
};

// Where the resampling branch stands before its next output.
struct SResampleCursor {
  double fPosition;  // position past the window's first sample, in phase units, in [0, P)
  int nBase;         // first sample of the output's window in the working input, in [0, nLimit)
  bool bEnd;         // the next window would start past the last one: no output is left
};

// One output alone: scheduled on its phase, then the position moved on by a
// step and the window by the whole samples passed (compared before they are
// added, so that a huge step cannot overflow the base). With a power-of-two
// P the quotient is exact, so an advance of 0 or 1 sample (the usual ones
// for ratios near 1) is found by comparisons, off the loop's chain of
// dependent operations.
// Without kRecord only the cursor moves: the schedule is left alone.
template <bool kRecord>
void ScheduleAlone(const SResampleSteps& a_Steps, int a_nPhase, int a_nEntry,
                   SResampleCursor& a_Cursor, SSchedule& a_Schedule) {
  if (kRecord)
    a_Schedule.AddRun(a_nEntry, 1, a_Cursor.nBase, a_nPhase, a_Cursor.fPosition, a_Steps.fDrift);
  a_Cursor.fPosition += a_Steps.fStep;
  const double fAdvance = a_Steps.bPowerOfTwo && a_Cursor.fPosition < 2.0 * a_Steps.nPhases
                              ? (a_Cursor.fPosition < a_Steps.nPhases ? 0.0 : 1.0)
                              : std::trunc(a_Cursor.fPosition / a_Steps.nPhases);
  a_Cursor.fPosition -= a_Steps.nPhases * fAdvance;
  if (fAdvance >= a_Steps.nLimit - a_Cursor.nBase) {
    a_Cursor.bEnd = true;
    return;
  }
  a_Cursor.nBase += static_cast<int>(fAdvance);
}

// The positions of up to a_nMost next outputs, in the order the outputs
// come: runs on one phase found by their length (their positions a product
// apart instead of a chain of sums), stopping short of the last window,
// where a step ends the branch; any other output alone. Returns the number
// scheduled.
template <bool kRecord = true>
int ScheduleBlock(const SResampleSteps& a_Steps, int a_nMost, SResampleCursor& a_Cursor,
                  SSchedule& a_Schedule) {
  int nScheduled = 0;
  while (nScheduled < a_nMost) {
    const int nPhase = std::min(static_cast<int>(a_Cursor.fPosition), a_Steps.nPhases - 1);
    int nRun = a_Steps.bRunsByLength
                   ? RunLength(a_Cursor.fPosition, a_Steps.fDrift, nPhase,
                               std::min(a_nMost - nScheduled, a_Steps.nLimit - 1 - a_Cursor.nBase))
                   : 0;
    if (nRun >= kMinRun) {
      nRun -= nRun % kMinRun;
      if (kRecord)
        a_Schedule.AddRun(nScheduled, nRun, a_Cursor.nBase, nPhase, a_Cursor.fPosition,
                          a_Steps.fDrift);
      nScheduled += nRun;
      a_Cursor.nBase += nRun;
      a_Cursor.fPosition += nRun * a_Steps.fDrift;
      continue;
    }
    ScheduleAlone<kRecord>(a_Steps, nPhase, nScheduled, a_Cursor, a_Schedule);
    ++nScheduled;
    if (a_Cursor.bEnd) break;
  }
  return nScheduled;
}

// The a_nScheduled outputs of a_Schedule into a_pOut: the runs a run at a
// time (RunOutputs, from the phases a_pCoef of a_nTaps taps and their
// differences a_pDiffCoef), each other output by its blended filter
// (a_pPairs, from the paired coefficients a_pPairCoef) and one dot product.
// a_Work is the resampler's working input.
template <typename WorkInput>
void ComputeScheduled(const SSchedule& a_Schedule, int a_nScheduled, const float* a_pCoef,
                      const float* a_pPairCoef, const float* a_pDiffCoef, int a_nTaps,
                      const WorkInput& a_Work, float* a_pPairs, Ipp32fc* a_pScratch,
                      Ipp32fc* a_pOut) {
  for (int i = 0; i < a_nScheduled; i += a_Schedule.anLength[i]) {
    const int nPhase = a_Schedule.anPhase[i];
    const int nRun = a_Schedule.anLength[i];
    if (nRun > 1) {
      RunOutputs(a_pCoef + nPhase * a_nTaps, a_pDiffCoef + nPhase * a_nTaps, a_nTaps,
                 a_Schedule.afWeightPairs + 2 * i,
                 a_Work.Window(a_Schedule.anBase[i], nRun + a_nTaps - 1, a_pScratch), nRun,
                 a_pOut + i);
    } else {
      BlendFilter(a_pPairCoef + nPhase * 2 * a_nTaps, 2 * a_nTaps, a_Schedule.afWeightPairs[2 * i],
                  a_pPairs);
      a_pOut[i] =
          DotProduct(a_pPairs, a_Work.Window(a_Schedule.anBase[i], a_nTaps, a_pScratch), a_nTaps);
    }
  }
}

}  // namespace

namespace {

SResampleSteps StepsFor(int a_nPhases, int a_nTaps, int a_nWork, double a_fRatio) {
  const double fStep = a_nPhases / a_fRatio;
  return {a_nPhases,
          a_nWork - a_nTaps + 1,
          fStep,
          fStep - a_nPhases,
          std::fabs(fStep - a_nPhases) * kMinRun < 1.0,
          (a_nPhases & (a_nPhases - 1)) == 0};
}

// Outputs per block of a resampling shared out over threads: a multiple of
// kResampleBlock, so that the blocks of the schedule are those of one pass.
constexpr int kThreadBlock = 256 * kResampleBlock;

// Where the resampling branch stands at every kThreadBlock-th output: the
// schedule of one pass run without its outputs, up to a_nMaxOut of them.
std::vector<SResampleCursor> BlockCursors(const SResampleSteps& a_Steps,
                                          const SResampleCursor& a_Start, int a_nMaxOut) {
  std::vector<SResampleCursor> vCursors;
  SResampleCursor cursor = a_Start;
  SSchedule unused;
  int nCount = 0;
  while (!cursor.bEnd && nCount < a_nMaxOut) {
    if (nCount % kThreadBlock == 0) vCursors.push_back(cursor);
    nCount +=
        ScheduleBlock<false>(a_Steps, std::min(kResampleBlock, a_nMaxOut - nCount), cursor, unused);
  }
  return vCursors;
}

}  // namespace

KW_AVX2_CLONES int CPolylin::ResampledOutputs(const float* a_pPairCoef, const float* a_pDiffCoef,
                                              const SWorkInput& a_Work, float* a_pPairs,
                                              Ipp32fc* a_pScratch, Ipp32fc* a_pOut,
                                              double a_fPosition, int a_nBase,
                                              int a_nMaxOut) const {
  const SResampleSteps steps = StepsFor(m_nPhases, m_nTaps, a_Work.nWork, m_fRatio);
  SResampleCursor cursor = {a_fPosition, a_nBase, false};
  SSchedule schedule;
  int nCount = 0;
  while (!cursor.bEnd && nCount < a_nMaxOut) {
    const int nScheduled =
        ScheduleBlock(steps, std::min(kResampleBlock, a_nMaxOut - nCount), cursor, schedule);
    ComputeScheduled(schedule, nScheduled, m_mCoef.m_pData, a_pPairCoef, a_pDiffCoef, m_nTaps,
                     a_Work, a_pPairs, a_pScratch, a_pOut + nCount);
    nCount += nScheduled;
  }
  return nCount;
}

int CPolylin::CalcResampled(Ipp32fc* a_pOut, int a_nMaxOut, const SWorkInput& a_Work,
                            CBlockThreads* a_pThreads) {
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
  const int nThreads = a_pThreads != nullptr ? a_pThreads->GetCount() : 1;
  std::vector<CVectorIpp<float>> vPairs(nThreads);
  std::vector<CVectorIpp<Ipp32fc>> vScratch(nThreads);
  for (int t = 0; t < nThreads; ++t) {
    vPairs[t].SetLength(nPairs);
    vScratch[t].SetLength(kResampleBlock + m_nTaps - 1);
  }
  const double fStart = m_fOffset * m_nPhases;
  if (a_pThreads == nullptr)
    return ResampledOutputs(vPairCoef.m_pData, vDiffCoef.m_pData, a_Work, vPairs[0].m_pData,
                            vScratch[0].m_pData, a_pOut, fStart, 0, a_nMaxOut);
  // Each block from where one pass would stand at its first output.
  const std::vector<SResampleCursor> vCursors = BlockCursors(
      StepsFor(m_nPhases, m_nTaps, a_Work.nWork, m_fRatio), {fStart, 0, false}, a_nMaxOut);
  const int nBlocks = static_cast<int>(vCursors.size());
  std::vector<int> vCounts(nBlocks);
  a_pThreads->Run(nBlocks, [&](int a_nBlock, int a_nThread) {
    const int nFirst = a_nBlock * kThreadBlock;
    vCounts[a_nBlock] =
        ResampledOutputs(vPairCoef.m_pData, vDiffCoef.m_pData, a_Work, vPairs[a_nThread].m_pData,
                         vScratch[a_nThread].m_pData, a_pOut + nFirst, vCursors[a_nBlock].fPosition,
                         vCursors[a_nBlock].nBase, std::min(kThreadBlock, a_nMaxOut - nFirst));
  });
  return nBlocks == 0 ? 0 : (nBlocks - 1) * kThreadBlock + vCounts[nBlocks - 1];
}

}  // namespace KwSigLib
