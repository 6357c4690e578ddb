#include "PWelch.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

#include "CompensatedSum.h"
#include "KeptSpectraMedian.h"
#include "Prefetch.h"
#include "ResultOrder.h"
#include "SegmentDetrend.h"
#include "SegmentKernels.h"
#include "VectorExpressions.h"
#include "WelchAccumulation.h"
#include "WelchConfiguration.h"
#include "WelchState.h"
#include "WindowCache.h"

namespace KwSigLib {

namespace {

// The ring a new estimator has until SetRingBufferSize: 10000 places, room
// for a shift H of up to 10000 samples, as the estimator has always started
// (the plug-in sizes its ring from the request).
constexpr int kDefaultRingBufferSize = 10000;
// The ring's own default, which a default-built estimator holds until Init.
constexpr int kRingBufferSizeBeforeInit = 100000;

}  // namespace

// The ring starts at its own default size; Init applies the estimator's.
CPWelch::CPWelch() : CPWelch(kRingBufferSizeBeforeInit, kDefaultRingBufferSize) {}

CPWelch::CPWelch(int a_nRingBufferSize) : CPWelch(a_nRingBufferSize, a_nRingBufferSize) {}

CPWelch::CPWelch(int a_nInitialRingSize, int a_nRingBufferSize)
    : m_RingBuffer(a_nInitialRingSize),
      m_nEndMode(EM_DISCARD),
      m_nFftLength(0),
      m_nWindowLength(0),
      m_nShift(0),
      m_nRingBufferSize(a_nRingBufferSize),
      m_nNumAverages(0),
      m_nIppStatus(ippStsNoErr),
      m_nAverageMode(AM_LINEAR),
      m_nSpectrumType(ST_POWER),
      m_nOutputType(ST_POWER),
      m_nNormalization(SN_NOISE),
      m_dAverageFactor(0.0),
      m_nNumLinearAverages(0),
      m_nDetrend(DM_NONE),
      m_cOffset{0.0, 0.0},
      m_nRange(SR_CENTERED),
      m_nSegmentCapacity(0),
      m_bCross(false),
      m_bConfidence(false),
      m_cOffsetY{0.0, 0.0},
      m_RingBufferY(1),
      m_bRealSamples(false) {}

// The product (1 - overlap) * L carries the rounding of the overlap's binary
// form and of the subtraction, each below 2^-53, scaled by L: at most
// L * eps in all. An overlap meant as a decimal fraction (0.7 for 7/10) would
// otherwise turn an exact whole product into the next integer (L = 10,
// overlap 0.7: 3.0000000000000004, ceil 4). A product within 4 L eps of a
// whole number of at least 1 is taken as that number. Even at the largest
// int length 4 L eps is below 2e-6, far closer than a genuinely fractional
// product of an overlap with a few decimals can come to an integer (1/100 for
// two decimals).
int CPWelch::SegmentShift(int a_nWindowLength, double a_dOverlap) {
  const double dProduct = (1.0 - a_dOverlap) * a_nWindowLength;
  const double dNearest = std::round(dProduct);
  const double dNoise = 4.0 * std::numeric_limits<double>::epsilon() * std::fabs(a_nWindowLength);
  if (dNearest >= 1.0 && std::fabs(dProduct - dNearest) <= dNoise)
    return static_cast<int>(dNearest);
  return static_cast<int>(std::ceil(dProduct));
}

void CPWelch::Init(int a_nWindowLength, double a_dOverlap, int a_nFftLength) {
  // Written so that a NaN overlap fails too.
  if (!(0.0 <= a_dOverlap && a_dOverlap < 1.0))
    throw std::out_of_range("CPWelch::Init() Overlap out of range (0 <= Overlap < 1)\n");
  if (a_nFftLength < a_nWindowLength)
    throw std::out_of_range("CPWelch::Init() Window length exceeds FFT length\n");
  m_nFftLength = a_nFftLength;
  m_nWindowLength = a_nWindowLength;
  m_nShift = SegmentShift(a_nWindowLength, a_dOverlap);
  m_RingBuffer.SetRingBufferSize(m_nRingBufferSize);
  // H <= 0 (from L <= 0) asks for PastSize -1, which the ring refuses,
  // without computing INT_MIN - 1.
  m_RingBuffer.SetPastSize(std::max(m_nShift, 0) - 1);
  m_vSpectrum.SetLength(m_nFftLength);
  m_vSegment.SetLength(m_nWindowLength);
  m_vDftInput.SetLength(m_nFftLength);
  m_vDftOutput.SetLength(m_nFftLength);
  m_vSegmentSpectrum.SetLength(m_nFftLength);
  m_vSumCompensation.SetLength(m_nFftLength);
  m_dAverageFactor = 0.0;
  m_nAverageMode = AM_LINEAR;
  m_nNumLinearAverages = 0;
  m_nSpectrumType = ST_POWER;
  m_nOutputType = ST_POWER;
  m_nNormalization = SN_NOISE;
  m_nDetrend = DM_NONE;
  m_cOffset = {0.0, 0.0};
  m_nRange = SR_CENTERED;
  m_nSegmentCapacity = 0;
  m_vFirstSpectrum.SetLength(0);
  m_bRealSamples = false;
  m_bCross = false;
  SetConfidence(false);
  ZeroTransformBuffers();
  Reset();
  m_Dft.Init(m_nFftLength, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
}

// The estimator's size follows the ring only once the ring has accepted it,
// so that a rejected size is not applied by the next Init either.
void CPWelch::SetRingBufferSize(int a_nSize) {
  m_RingBuffer.SetRingBufferSize(a_nSize);
  m_nRingBufferSize = a_nSize;
}

// The exponential modes keep their first segment's spectrum for Merge, in
// storage obtained here, before streaming; the other modes keep none.
void CPWelch::SetAverageMode(int a_eMode, double a_dFactor, int a_nNumLinearAverages) {
  const bool bExponential = a_eMode == AM_EXPONENTIAL || a_eMode == AM_LINEAR_THEN_EXPONENTIAL;
  m_vFirstSpectrum.SetLength(bExponential ? m_nFftLength : 0);
  m_nAverageMode = a_eMode;
  m_dAverageFactor = a_dFactor;
  m_nNumLinearAverages = a_nNumLinearAverages;
}

void CPWelch::SetEndMode(int a_eMode) { m_nEndMode = a_eMode; }

void CPWelch::SetDetrend(int a_eMode, const Ipp64fc& a_cOffset) {
  m_nDetrend = a_eMode;
  m_cOffset = a_cOffset;
}

void CPWelch::SetRange(int a_eRange) { m_nRange = a_eRange; }

// The store is sized before the capacity is set, so that a failed request
// leaves none kept.
void CPWelch::ReserveSegmentSpectra(int a_nSegments) {
  m_nSegmentCapacity = 0;
  const long long nValues = static_cast<long long>(std::max(a_nSegments, 0)) * m_nFftLength;
  if (nValues > INT_MAX) throw std::bad_alloc();
  m_vSegmentSpectra.SetLength(static_cast<int>(nValues));
  m_vMedianWork.SetLength(std::max(a_nSegments, 0));
  m_vMedian.SetLength(m_nFftLength);
  if (m_bCross) ReserveCrossSpectra(a_nSegments);
  m_nSegmentCapacity = std::max(a_nSegments, 0);
}

void CPWelch::SetWindow(int a_eType, double a_dParameter) {
  m_Window.m_dParameter = a_dParameter;
  m_Window.m_eWindowType = a_eType;
  m_Window.m_nNumTaps = m_nWindowLength;
  m_Window.m_eNormalizationMethod = m_nNormalization == SN_NOISE ? NM_RMS : NM_NONE;
  CWindowCache::SetTaps(m_Window);
}

void CPWelch::SetWindowTaps(const float* a_pTaps) {
  m_Window.m_nNumTaps = m_nWindowLength;
  m_Window.m_eNormalizationMethod = m_nNormalization == SN_NOISE ? NM_RMS : NM_NONE;
  m_Window.SetTaps(a_pTaps);
}

int CPWelch::GetFreeSpace() const { return m_RingBuffer.GetFreeSpace(); }

// Without a segment length (before Init) the ring only collects samples:
// reading segments of no samples would never consume any.
//
// Each segment goes once from where it lies into the DFT input, windowed on
// the way: from the caller's block, or, for a segment that began in an
// earlier call, from the ring and then the block. The ring stores only the
// samples that later calls and Flush can still read: those of the incomplete
// segment and the PastSize before them. Its indexes and fill level move as if
// every sample had been fed and each segment read and consumed.
void CPWelch::Process(const Ipp32fc* a_pSamples, int a_nCount) {
  Stream(a_pSamples, a_nCount, true);
}

void CPWelch::ProcessLast(const Ipp32fc* a_pSamples, int a_nCount) {
  Stream(a_pSamples, a_nCount, m_nEndMode != EM_DISCARD);
  Flush();
}

// Without a_bStoreTail the ring's indexes move as Process moves them, but
// the samples it would store for later calls stay out of it.
void CPWelch::Stream(const Ipp32fc* a_pSamples, int a_nCount, bool a_bStoreTail) {
  if (m_nWindowLength <= 0) {
    m_RingBuffer.Feed(a_pSamples, a_nCount);
    return;
  }
  const long long nWaiting = m_RingBuffer.GetFillLevel();
  const long long nAvailable = nWaiting + std::max(a_nCount, 0);
  const long long nSegments =
      nAvailable >= m_nWindowLength ? (nAvailable - m_nWindowLength) / m_nShift + 1 : 0;
  const long long nLeft = nAvailable - nSegments * m_nShift;
  const long long nStored = std::min<long long>(a_nCount, nLeft + m_RingBuffer.GetPastSize());
  m_RingBuffer.FeedTail(a_pSamples, a_nCount,
                        a_bStoreTail ? static_cast<int>(std::max(nStored, 0LL)) : 0);
  const bool bDetrend = m_nDetrend != DM_NONE;
  for (long long s = 0; s < nSegments; ++s) {
    VisitSegment(a_pSamples, s * m_nShift - nWaiting,
                 bDetrend ? &CPWelch::GatherRun : &CPWelch::WindowRun);
    m_RingBuffer.Read(nullptr, 0, 0, m_nShift);
    if (s + 1 < nSegments) PrefetchNewSamples(a_pSamples, (s + 1) * m_nShift - nWaiting);
    if (bDetrend) DetrendAndWindow();
    TransformAndCombine();
  }
}

// The samples of the caller's block that the segment starting at block
// index a_nBlockStart reads and no segment before it read: its last H (all
// L without overlap), those in the block. Asked for while the segment before
// is transformed, they come from memory in its shadow.
void CPWelch::PrefetchNewSamples(const Ipp32fc* a_pBlock, long long a_nBlockStart) const {
  const long long nEnd = a_nBlockStart + m_nWindowLength;
  const long long nFirst = std::max(nEnd - std::min(m_nShift, m_nWindowLength), 0LL);
  if (nFirst < nEnd)
    KwPrimitives::PrefetchForRead(a_pBlock + nFirst, sizeof(Ipp32fc) * (nEnd - nFirst));
}

// a_pRun over the runs of the segment at the read position, whose first
// sample is a_nBlockStart of the caller's block (negative: that many samples
// come first from the ring).
void CPWelch::VisitSegment(const Ipp32fc* a_pBlock, long long a_nBlockStart, SegmentRun a_pRun) {
  int nDone = 0;
  if (a_nBlockStart < 0) {
    const int nFromRing = static_cast<int>(std::min<long long>(-a_nBlockStart, m_nWindowLength));
    const Ipp32fc* pFirst = nullptr;
    const Ipp32fc* pSecond = nullptr;
    int nFirst = 0;
    m_RingBuffer.Peek(nFromRing, 0, &pFirst, &nFirst, &pSecond);
    (this->*a_pRun)(pFirst, 0, nFirst);
    (this->*a_pRun)(pSecond, nFirst, nFromRing - nFirst);
    nDone = nFromRing;
  }
  (this->*a_pRun)(a_pBlock + std::max(a_nBlockStart, 0LL), nDone, m_nWindowLength - nDone);
}

// Samples a_nOffset ... a_nOffset + a_nCount - 1 of the segment, windowed into
// the DFT input. The window applies over at most L taps, so that taps left
// from an earlier configuration are never read past their end; samples
// beyond the taps (none once SetWindow ran) are copied as they are.
void CPWelch::WindowRun(const Ipp32fc* a_pSrc, int a_nOffset, int a_nCount) {
  if (a_nCount <= 0) return;
  if (m_bRealSamples) {
    WindowRealParts(a_pSrc, a_nOffset, a_nCount);
    return;
  }
  Ipp32fc* pDst = m_vDftInput.m_pData + a_nOffset;
  const int nTaps = std::min(m_Window.m_vTaps.GetLength(), m_nWindowLength);
  const int nWindowed = std::clamp(nTaps - a_nOffset, 0, a_nCount);
  if (nWindowed > 0)
    m_nIppStatus = ippsMul_32f32fc(m_Window.m_vTaps.m_pData + a_nOffset, a_pSrc, pDst, nWindowed);
  if (nWindowed < a_nCount)
    m_nIppStatus = ippsCopy_32fc(a_pSrc + nWindowed, pDst + nWindowed, a_nCount - nWindowed);
}

// Samples a_nOffset ... a_nOffset + a_nCount - 1 of the segment, copied raw
// into m_vSegment for DetrendAndWindow.
void CPWelch::GatherRun(const Ipp32fc* a_pSrc, int a_nOffset, int a_nCount) {
  if (a_nCount > 0) m_nIppStatus = ippsCopy_32fc(a_pSrc, m_vSegment.m_pData + a_nOffset, a_nCount);
}

// m_vSegment minus what the detrend mode removes, windowed into the DFT
// input (of real samples, their real parts into the real DFT's).
void CPWelch::DetrendAndWindow() {
  DetrendAndWindow(m_vSegment.m_pData, m_cOffset, m_vDftInput.m_pData);
  if (m_bRealSamples) TakeRealParts(m_vDftInput.m_pData, m_nWindowLength, m_vRealInput.m_pData);
}

// The same for the segment at a_pSegment, with the offset a_cOffset of
// DM_OFFSET, into a_pDst.
void CPWelch::DetrendAndWindow(const Ipp32fc* a_pSegment, const Ipp64fc& a_cOffset,
                               Ipp32fc* a_pDst) {
  const int nTaps = std::min(m_Window.m_vTaps.GetLength(), m_nWindowLength);
  DetrendAndWindowSegment(m_nDetrend, m_Window.m_vTaps.m_pData, nTaps, a_pSegment, m_nWindowLength,
                          a_cOffset, a_pDst);
}

// With F samples waiting, L - F = H means that nothing arrived since the last
// segment; otherwise the newest L samples form the last segment, reaching at
// most H - 1 samples behind the read position once a segment was processed.
void CPWelch::Flush() {
  if (m_nEndMode == EM_DISCARD) {
    m_RingBuffer.Reset();
  } else if (m_nEndMode == EM_LAST_SEGMENT) {
    const int nFill = m_RingBuffer.GetFillLevel();
    if (m_nWindowLength - nFill != m_nShift) {
      m_RingBuffer.Read(m_vSegment.m_pData, m_nWindowLength, nFill - m_nWindowLength, 0);
      if (m_bCross)
        m_RingBufferY.Read(m_vSegmentY.m_pData, m_nWindowLength, nFill - m_nWindowLength, 0);
      ProcessSegment();
    }
    m_RingBuffer.Reset();
  }
  if (m_bCross) m_RingBufferY.Reset();
}

// Only what a new stream reads before writing is cleared: the combined
// spectrum and its compensation, and the segment that ProcessSegment may
// take. Every segment overwrites the first L elements of the DFT input (whose
// zero tail Init laid), the DFT output and the segment spectrum.
void CPWelch::Reset() {
  m_RingBuffer.Reset();
  if (m_nFftLength > 0) {
    m_nIppStatus = ippsZero_32f(m_vSpectrum.m_pData, m_nFftLength);
    m_nIppStatus = ippsZero_32f(m_vSumCompensation.m_pData, m_nFftLength);
  }
  if (m_nWindowLength > 0) m_nIppStatus = ippsZero_32fc(m_vSegment.m_pData, m_nWindowLength);
  m_nNumAverages = 0;
  ResetCross();
}

void CPWelch::ZeroTransformBuffers() {
  if (m_nFftLength <= 0) return;
  m_nIppStatus = ippsZero_32fc(m_vDftInput.m_pData, m_nFftLength);
  m_nIppStatus = ippsZero_32fc(m_vDftOutput.m_pData, m_nFftLength);
  m_nIppStatus = ippsZero_32f(m_vSegmentSpectrum.m_pData, m_nFftLength);
}

void CPWelch::ProcessSegment() {
  if (m_bCross) {
    CrossSegment();
    return;
  }
  if (m_nDetrend == DM_NONE)
    WindowRun(m_vSegment.m_pData, 0, m_nWindowLength);
  else
    DetrendAndWindow();
  TransformAndCombine();
}

// The DFT of the windowed segment in m_vDftInput, then its spectrum kept
// and combined into A. Linear averaging of power spectra, the plug-in's
// case, forms the power and adds it to the compensated sum in one pass.
void CPWelch::TransformAndCombine() {
  const bool bKeep = KeepsSegmentSpectra();
  if (bKeep && m_nNumAverages >= m_nSegmentCapacity)
    throw std::length_error("CPWelch::ProcessSegment() More segments than reserved\n");
  if (SumsSeparatedPower()) {
    m_DftHalf.DFTFwd(reinterpret_cast<const Ipp32fc*>(m_vRealInput.m_pData), m_vDftOutput.m_pData);
    const int nHalf = m_nFftLength / 2;
    const float* pCosines = m_vHalfTwiddles.m_pData;
    float* pRe = m_vSegmentSpectrum.m_pData;
    SplitParts(m_vDftOutput.m_pData, nHalf, pRe, pRe + nHalf);
    AccumulateSeparatedPower(pRe, pRe + nHalf, nHalf, pCosines, pCosines + nHalf / 2 + 1,
                             m_vSpectrum.m_pData, m_vSumCompensation.m_pData);
    ++m_nNumAverages;
    return;
  }
  TransformSegment();
  if (m_bConfidence) {
    if (m_bRealSamples) MirrorUpperBins();
    AccumulateMoments();
  }
  if (SumsPowerInOnePass()) {
    const int nBins =
        m_bRealSamples ? CDftR<DFTSpec_R_32f>::SpectrumLength(m_nFftLength) : m_nFftLength;
    AccumulatePower(m_vDftOutput.m_pData, nBins, m_vSpectrum.m_pData, m_vSumCompensation.m_pData);
    ++m_nNumAverages;
    return;
  }
  if (m_bRealSamples) MirrorUpperBins();
  SegmentSpectrum();
  if (bKeep) KeepSegmentSpectrum();
  CombineSegmentSpectrum();
}

// The segment spectrum, as it is before any combination, into its row of
// the store.
void CPWelch::KeepSegmentSpectrum() {
  m_nIppStatus = ippsCopy_32f(
      m_vSegmentSpectrum.m_pData,
      m_vSegmentSpectra.m_pData + static_cast<size_t>(m_nNumAverages) * m_nFftLength, m_nFftLength);
}

// Whether TransformAndCombine takes the one-pass sum of powers; of real
// samples it sums only the bins 0 ... N/2, and MirrorSpectrum completes the
// sum.
bool CPWelch::SumsPowerInOnePass() const {
  return m_nAverageMode == AM_LINEAR && m_nSpectrumType == ST_POWER && !KeepsSegmentSpectra();
}

// Whether the one-pass sum of powers of real samples takes the half-length
// DFT and the fused separation: for even N, without the confidence sums,
// which need every bin's power apart.
bool CPWelch::SumsSeparatedPower() const {
  return m_bRealSamples && m_nFftLength % 2 == 0 && !m_bConfidence && SumsPowerInOnePass();
}

bool CPWelch::KeepsSegmentSpectra() const {
  return m_nSegmentCapacity > 0 || m_nAverageMode == AM_MEDIAN;
}

// The DFT of the windowed segment into m_vDftOutput: all N bins of
// m_vDftInput, or of real samples the bins 0 ... N/2 of m_vRealInput's DFT.
void CPWelch::TransformSegment() {
  if (!m_bRealSamples) {
    m_Dft.DFTFwd(m_vDftInput.m_pData, m_vDftOutput.m_pData);
    return;
  }
  m_DftReal.DFTFwd(m_vRealInput.m_pData, m_vDftOutput.m_pData);
}

// The window's products as WindowRealParts forms them (MultiplyByTaps is a
// plain product of two float arrays), on samples that are real already;
// the detrending ones as DetrendAndWindowRealSegment forms them.
void CPWelch::ProcessRealSegment(const float* a_pSegment) {
  if (!m_bRealSamples)
    throw std::logic_error(
        "CPWelch::ProcessRealSegment() No real-input DFT: SetRealSamples(true) first\n");
  const int nTaps = std::min(m_Window.m_vTaps.GetLength(), m_nWindowLength);
  float* pDst = m_vRealInput.m_pData;
  if (m_nDetrend == DM_NONE) {
    MultiplyByTaps(m_Window.m_vTaps.m_pData, a_pSegment, nTaps, pDst);
    std::copy(a_pSegment + nTaps, a_pSegment + m_nWindowLength, pDst + nTaps);
  } else {
    DetrendAndWindowRealSegment(m_nDetrend, m_Window.m_vTaps.m_pData, nTaps, a_pSegment,
                                m_nWindowLength, m_cOffset.re, pDst);
  }
  TransformAndCombine();
}

// WindowRun for real samples: their real parts, windowed, into the real
// DFT input.
void CPWelch::WindowRealParts(const Ipp32fc* a_pSrc, int a_nOffset, int a_nCount) {
  float* pDst = m_vRealInput.m_pData + a_nOffset;
  const int nTaps = std::min(m_Window.m_vTaps.GetLength(), m_nWindowLength);
  const int nWindowed = std::clamp(nTaps - a_nOffset, 0, a_nCount);
  if (nWindowed > 0)
    MultiplyRealPartsByTaps(m_Window.m_vTaps.m_pData + a_nOffset, a_pSrc, nWindowed, pDst);
  TakeRealParts(a_pSrc + nWindowed, a_nCount - nWindowed, pDst + nWindowed);
}

// X[N - k] = conj(X[k]) for 0 < k < N/2: the bins a real signal's DFT leaves
// out.
void CPWelch::MirrorUpperBins() {
  Ipp32fc* pBins = m_vDftOutput.m_pData;
  for (int k = 1; 2 * k < m_nFftLength; ++k) pBins[m_nFftLength - k] = {pBins[k].re, -pBins[k].im};
}

// A[N - k] = A[k] for 0 < k < N/2, where only the lower bins were summed.
void CPWelch::MirrorSpectrum() {
  float* pSum = m_vSpectrum.m_pData;
  for (int k = 1; 2 * k < m_nFftLength; ++k) pSum[m_nFftLength - k] = pSum[k];
}

// The twiddles are formed in double precision and rounded once.
void CPWelch::SetRealSamples(bool a_bReal) {
  if (a_bReal && m_nFftLength > 0) {
    m_DftReal.Init(m_nFftLength, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
    m_vRealInput.SetLength(m_nFftLength);
    m_nIppStatus = ippsZero_32f(m_vRealInput.m_pData, m_nFftLength);
  }
  if (a_bReal && m_nFftLength > 0 && m_nFftLength % 2 == 0) {
    const int nHalf = m_nFftLength / 2;
    m_DftHalf.Init(nHalf, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
    const int nTwiddles = nHalf / 2 + 1;
    m_vHalfTwiddles.SetLength(2 * nTwiddles);
    const double dStep = -2.0 * 3.14159265358979323846 / m_nFftLength;
    for (int k = 0; k < nTwiddles; ++k) {
      m_vHalfTwiddles.m_pData[k] = static_cast<float>(std::cos(dStep * k));
      m_vHalfTwiddles.m_pData[nTwiddles + k] = static_cast<float>(std::sin(dStep * k));
    }
  }
  m_bRealSamples = a_bReal && m_nFftLength > 0;
}

void CPWelch::SegmentSpectrum() {
  if (m_nSpectrumType == ST_POWER)
    m_vSegmentSpectrum = PowerSpectr(m_vDftOutput);
  else if (m_nSpectrumType == ST_MAGNITUDE)
    m_vSegmentSpectrum = Magnitude(m_vDftOutput);
}

// C = m_nNumAverages before the step. AM_LINEAR_THEN_EXPONENTIAL sums the
// first K spectra and divides the sum by K when the K-th arrives, so that A
// holds their mean; every later spectrum takes the exponential step from that
// mean. K <= 0 counts as K = 1: exponential averaging from the start, as in
// AM_EXPONENTIAL.
void CPWelch::CombineSegmentSpectrum() {
  const int nCount = m_nNumAverages;
  const int nLength = m_nFftLength;
  float* pAverage = m_vSpectrum.m_pData;
  const float* pSegment = m_vSegmentSpectrum.m_pData;
  switch (m_nAverageMode) {
    case AM_LINEAR:
      AccumulateSegmentSpectrum();
      break;
    case AM_EXPONENTIAL:
      if (nCount <= 0) {
        KeepFirstSpectrum();
        AddSegmentSpectrum();
      } else {
        ExponentialStep();
      }
      break;
    case AM_LINEAR_THEN_EXPONENTIAL:
      if (nCount <= 0) KeepFirstSpectrum();
      if (nCount < LinearAverageCount()) {
        AccumulateSegmentSpectrum();
        if (nCount + 1 == LinearAverageCount() && nCount > 0)
          m_nIppStatus = ippsDivC_32f_I(static_cast<float>(nCount + 1), pAverage, nLength);
      } else {
        ExponentialStep();
      }
      break;
    case AM_MAX_HOLD:
      m_nIppStatus = nCount <= 0 ? ippsCopy_32f(pSegment, pAverage, nLength)
                                 : ippsMaxEvery_32f_I(pSegment, pAverage, nLength);
      break;
    case AM_MIN_HOLD:
      m_nIppStatus = nCount <= 0 ? ippsCopy_32f(pSegment, pAverage, nLength)
                                 : ippsMinEvery_32f_I(pSegment, pAverage, nLength);
      break;
    case AM_MEDIAN:  // the kept spectra are combined by GetResult
      break;
    default:
      return;
  }
  ++m_nNumAverages;
}

// A += s with compensated summation (CompensatedAdd).
void CPWelch::AccumulateSegmentSpectrum() {
  float* __restrict pSum = m_vSpectrum.m_pData;
  float* __restrict pCompensation = m_vSumCompensation.m_pData;
  const float* __restrict pSegment = m_vSegmentSpectrum.m_pData;
  for (int k = 0; k < m_nFftLength; ++k) CompensatedAdd(pSegment[k], pSum[k], pCompensation[k]);
}

void CPWelch::AddSegmentSpectrum() {
  m_nIppStatus = ippsAdd_32f_I(m_vSegmentSpectrum.m_pData, m_vSpectrum.m_pData, m_nFftLength);
}

// A = f A + (1 - f) s; the segment spectrum is overwritten by its weighted copy.
void CPWelch::ExponentialStep() {
  const float fPrevious = static_cast<float>(m_dAverageFactor);
  const float fNew = static_cast<float>(1.0 - m_dAverageFactor);
  m_nIppStatus = ippsMulC_32f_I(fPrevious, m_vSpectrum.m_pData, m_nFftLength);
  m_nIppStatus = ippsMulC_32f_I(fNew, m_vSegmentSpectrum.m_pData, m_nFftLength);
  AddSegmentSpectrum();
}

int CPWelch::LinearAverageCount() const { return std::max(m_nNumLinearAverages, 1); }

int CPWelch::GetResultLength() const { return ResultLength(m_nRange, m_nFftLength); }

// AM_MEDIAN forms its medians into m_vMedian first; the other modes deliver A.
void CPWelch::GetResult(float* a_pOut) {
  if (m_nFftLength <= 0) return;
  const int nLength = GetResultLength();
  if (m_nNumAverages <= 0) {
    m_nIppStatus = ippsZero_32f(a_pOut, nLength);
    return;
  }
  const bool bMedian = m_nAverageMode == AM_MEDIAN;
  if (bMedian) MedianSpectrum();
  if (m_bRealSamples && SumsPowerInOnePass()) MirrorSpectrum();
  OrderAndDivide(bMedian ? m_vMedian.m_pData : m_vSpectrum.m_pData, ResultDivisor(), a_pOut);
  ConvertOutputType(a_pOut);
}

// OrderSpectrum, then each value divided by a_fDivisor (none for 1, and
// none for 0, which the division refuses), in one pass where the range only
// moves the bins: the same quotients without writing the values twice.
void CPWelch::OrderAndDivide(const float* a_pSpectrum, float a_fDivisor, float* a_pOut) {
  const bool bDivide = a_fDivisor != 1.0f;
  if (m_nRange == SR_ONESIDED || !bDivide || a_fDivisor == 0.0f) {
    OrderSpectrum(a_pSpectrum, a_pOut);
    if (bDivide) ippsDivC_32f_I(a_fDivisor, a_pOut, GetResultLength());
    return;
  }
  // Centred: bins ceil(N/2) ... N - 1, then 0 ... ceil(N/2) - 1.
  const int nFirst = m_nRange == SR_TWOSIDED ? 0 : m_nFftLength - m_nFftLength / 2;
  const int nAfter = m_nFftLength - nFirst;
  if (nAfter > 0) m_nIppStatus = ippsDivC_32f(a_pSpectrum + nFirst, a_fDivisor, a_pOut, nAfter);
  if (nFirst > 0) m_nIppStatus = ippsDivC_32f(a_pSpectrum, a_fDivisor, a_pOut + nAfter, nFirst);
}

void CPWelch::GetSegmentResult(int a_nSegment, float* a_pOut) {
  if (a_nSegment < 0 || a_nSegment >= std::min(m_nNumAverages, m_nSegmentCapacity))
    throw std::out_of_range("CPWelch::GetSegmentResult() No such kept segment\n");
  OrderAndDivide(m_vSegmentSpectra.m_pData + static_cast<size_t>(a_nSegment) * m_nFftLength,
                 WindowScale(), a_pOut);
  ConvertOutputType(a_pOut);
}

// m_vMedian[k]: the median of bin k over the C kept spectra, divided by the
// median bias of C values.
void CPWelch::MedianSpectrum() { MedianOfKept(m_vSegmentSpectra.m_pData, 1, m_vMedian.m_pData); }

// a_pOut[k a_nStep]: the median over the C kept rows of the values
// a_pStore[(s N + k) a_nStep], divided by the median bias of C values. A
// step of 2 reads and writes one part of complex values.
void CPWelch::MedianOfKept(const float* a_pStore, int a_nStep, float* a_pOut) {
  MedianOfRows(a_pStore, std::min(m_nNumAverages, m_nSegmentCapacity), m_nFftLength, a_nStep,
               m_vMedianWork.m_pData, a_pOut);
}

// a_pSpectrum (N values in DFT order) into a_pOut as the range orders it;
// one side adds the powers of frequency k / N and of its negative.
void CPWelch::OrderSpectrum(const float* a_pSpectrum, float* a_pOut) {
  if (m_nRange == SR_TWOSIDED)
    m_nIppStatus = ippsCopy_32f(a_pSpectrum, a_pOut, m_nFftLength);
  else
    OrderBins(m_nRange, m_nFftLength, a_pSpectrum, a_pOut,
              [](float a_fLow, float a_fHigh) { return a_fLow + a_fHigh; });
}

// W times the number of spectra that A still holds as a plain sum: C for
// AM_LINEAR; for AM_LINEAR_THEN_EXPONENTIAL C while fewer than K spectra
// have arrived, and 1 from the K-th on, when A is already their mean or an
// exponential average. The other modes hold an average, a maximum, a
// minimum or a median and are divided by W only.
float CPWelch::ResultDivisor() {
  const bool bSum = m_nAverageMode == AM_LINEAR || (m_nAverageMode == AM_LINEAR_THEN_EXPONENTIAL &&
                                                    m_nNumAverages < LinearAverageCount());
  const float fScale = WindowScale();
  return bSum ? static_cast<float>(static_cast<double>(m_nNumAverages) * fScale) : fScale;
}

// The window scale W of the normalisation and spectrum type (see PWelch.h);
// 1 for codes outside those sets.
float CPWelch::WindowScale() {
  if (m_nNormalization == SN_NOISE) {
    if (m_nSpectrumType == ST_POWER) return static_cast<float>(m_nWindowLength);
    if (m_nSpectrumType == ST_MAGNITUDE)
      return static_cast<float>(std::sqrt(static_cast<double>(m_nWindowLength)));
  } else if (m_nNormalization == SN_PEAK) {
    bool bLost = false;
    const double dSum = SumOfTaps(m_Window.m_vTaps.m_pData,
                                  std::min(m_Window.m_vTaps.GetLength(), m_nWindowLength), &bLost);
    if (m_nSpectrumType == ST_POWER) return static_cast<float>(dSum * dSum);
    if (m_nSpectrumType == ST_MAGNITUDE) return static_cast<float>(dSum);
  }
  return 1.0f;
}

void CPWelch::ConvertOutputType(float* a_pOut) {
  if (m_nOutputType == m_nSpectrumType) return;
  if (m_nOutputType == ST_MAGNITUDE)
    m_nIppStatus = ippsSqrt_32f_I(a_pOut, GetResultLength());
  else if (m_nOutputType == ST_POWER)
    m_nIppStatus = ippsSqr_32f_I(a_pOut, GetResultLength());
}

// Neumaier's compensated sum: each addition's rounding error, exact in
// double precision, is collected apart and added at the end.
double CPWelch::SumOfTaps(const float* a_pTaps, int a_nCount, bool* a_pLost) {
  double dSum = 0.0, dCompensation = 0.0, dMagnitudes = 0.0;
  for (int m = 0; m < a_nCount; ++m) {
    const double dTap = a_pTaps[m];
    const double dNewSum = dSum + dTap;
    dCompensation +=
        std::fabs(dSum) >= std::fabs(dTap) ? (dSum - dNewSum) + dTap : (dTap - dNewSum) + dSum;
    dSum = dNewSum;
    dMagnitudes += std::fabs(dTap);
  }
  const double dTotal = dSum + dCompensation;
  if (a_pLost != nullptr) *a_pLost = std::fabs(dTotal) <= a_nCount * std::ldexp(dMagnitudes, -53);
  return dTotal;
}

// Merging and saved states. A state's body (framed by CStateWriter): the
// configuration (CWelchConfiguration::Save), the count C and the kept rows R,
// then the spectra (CWelchAccumulation::Save) and the confidence sums
// (CConfidenceSums::Save).

// The settings that decide what a segment contributes and how it combines,
// whether segment spectra are kept, and the confidence and cross modes, as
// the integers a state records.
std::vector<int> CPWelch::StateWords() const {
  return {m_nWindowLength,
          m_nFftLength,
          m_nShift,
          m_nAverageMode,
          m_nNumLinearAverages,
          m_nSpectrumType,
          m_nOutputType,
          m_nNormalization,
          m_nDetrend,
          m_nRange,
          m_bRealSamples ? 1 : 0,
          KeepsSegmentSpectra() ? 1 : 0,
          m_bConfidence ? 1 : 0,
          m_bCross ? 1 : 0};
}

// The window's taps as far as they reach over the segment.
CWelchConfiguration CPWelch::Configuration() const {
  return {StateWords(), m_dAverageFactor, m_cOffset, m_Window.m_vTaps.m_pData,
          std::min(m_Window.m_vTaps.GetLength(), m_nWindowLength)};
}

int CPWelch::KeptRows() const { return std::min(m_nNumAverages, m_nSegmentCapacity); }

// Room for a_nRows kept spectra, the rows kept so far staying.
void CPWelch::ReserveKeptRows(int a_nRows) {
  if (a_nRows <= m_nSegmentCapacity) return;
  const long long nValues = static_cast<long long>(a_nRows) * m_nFftLength;
  if (nValues > INT_MAX) throw std::bad_alloc();
  m_vMedianWork.SetLength(a_nRows);
  m_vMedian.SetLength(m_nFftLength);
  m_vSegmentSpectra.Realloc(static_cast<int>(nValues));
  m_vSegmentSpectra.SetLength(static_cast<int>(nValues));
  m_nSegmentCapacity = a_nRows;
}

void CPWelch::KeepFirstSpectrum() {
  if (m_vFirstSpectrum.GetLength() >= m_nFftLength)
    m_nIppStatus = ippsCopy_32f(m_vSegmentSpectrum.m_pData, m_vFirstSpectrum.m_pData, m_nFftLength);
}

// Everything that can fail is checked, and the store grown, before any sum
// changes.
void CPWelch::Merge(const CPWelch& a_Later) {
  if (&a_Later == this || !Configuration().SameAs(a_Later.Configuration()))
    throw std::invalid_argument("CPWelch::Merge() Estimator of another configuration\n");
  if (m_bCross) throw std::invalid_argument("CPWelch::Merge() Cross spectra cannot be merged\n");
  if (m_nAverageMode == AM_LINEAR_THEN_EXPONENTIAL && m_nNumLinearAverages > 1)
    throw std::invalid_argument(
        "CPWelch::Merge() Linear averages before the exponential ones cannot be merged\n");
  if (m_nNumAverages > INT_MAX - std::max(a_Later.m_nNumAverages, 0))
    throw std::length_error("CPWelch::Merge() More segments than a count holds\n");
  if (a_Later.KeptRows() > 0) ReserveKeptRows(KeptRows() + a_Later.KeptRows());
  if (a_Later.m_nNumAverages <= 0) return;
  CWelchAccumulation accumulation = Accumulation();
  const CWelchAccumulation later = a_Later.Accumulation();
  accumulation.AppendKept(later);
  switch (m_nAverageMode) {
    case AM_LINEAR:
      accumulation.MergeLinearSums(later);
      break;
    case AM_EXPONENTIAL:
    case AM_LINEAR_THEN_EXPONENTIAL:
      accumulation.MergeExponential(later, m_dAverageFactor);
      break;
    case AM_MAX_HOLD:
    case AM_MIN_HOLD:
      accumulation.MergeHold(later, m_nAverageMode == AM_MAX_HOLD);
      break;
    default:  // the median combines the kept spectra in GetResult
      break;
  }
  if (m_bConfidence) m_Confidence.Merge(a_Later.m_Confidence);
  m_nNumAverages += a_Later.m_nNumAverages;
}

// The first spectrum only where the mode obtained one for this length.
CWelchAccumulation CPWelch::Accumulation() const {
  const bool bFirst = m_vFirstSpectrum.GetLength() >= m_nFftLength;
  return {m_nFftLength,
          m_nNumAverages,
          KeptRows(),
          m_vSpectrum.m_pData,
          m_vSumCompensation.m_pData,
          bFirst ? m_vFirstSpectrum.m_pData : nullptr,
          m_vSegmentSpectra.m_pData,
          ippStsNoErr};
}

std::vector<unsigned char> CPWelch::SaveState() const {
  if (m_bCross) throw std::invalid_argument("CPWelch::SaveState() Cross spectra cannot be saved\n");
  CStateWriter body;
  Configuration().Save(body);
  body.AppendValue(m_nNumAverages);
  body.AppendValue(KeptRows());
  Accumulation().Save(body);
  m_Confidence.Save(body);
  return body.Framed();
}

// The whole buffer is checked, and the store grown, before anything of this
// estimator changes.
void CPWelch::LoadState(const unsigned char* a_pBytes, size_t a_nSize) {
  CStateReader body = CStateReader::Body(a_pBytes, a_nSize);
  if (!Configuration().Matches(body)) CStateReader::ThrowBadState("State of another configuration");
  const int nCount = body.Value<int>();
  const int nRows = body.Value<int>();
  const bool bKeeps = KeepsSegmentSpectra();
  if (nCount < 0 || nRows < 0 || nRows > nCount || (bKeeps ? nRows != nCount : nRows != 0))
    CStateReader::ThrowBadState("Corrupt state (counts)");
  const size_t nSumBytes = m_Confidence.StateBytes();
  if (body.Left() < nSumBytes ||
      !CWelchAccumulation::FitsState(body.Left() - nSumBytes, m_nFftLength, nRows))
    CStateReader::ThrowBadState("Corrupt state (length)");
  ReserveKeptRows(nRows);
  CWelchAccumulation accumulation = Accumulation();
  accumulation.m_nRows = nRows;
  accumulation.Load(body);
  m_Confidence.Load(body);
  m_nNumAverages = nCount;
  m_RingBuffer.Reset();
}

void CPWelch::SetCross(bool a_bCross) {
  m_bCross = false;
  if (a_bCross && m_nFftLength > 0) {
    m_RingBufferY.SetRingBufferSize(m_RingBuffer.GetRingBufferSize());
    m_RingBufferY.SetPastSize(m_RingBuffer.GetPastSize());
    m_vSegmentY.SetLength(m_nWindowLength);
    m_vDftInputY.SetLength(m_nFftLength);
    m_vDftOutputY.SetLength(m_nFftLength);
    m_Cross.SetLength(m_nFftLength);
    ReserveCrossSpectra(m_nSegmentCapacity);
    m_nIppStatus = ippsZero_32fc(m_vDftInputY.m_pData, m_nFftLength);
    m_bRealSamples = false;
    m_bCross = true;
    ResetCross();
  }
}

void CPWelch::SetCrossOffset(const Ipp64fc& a_cOffset) { m_cOffsetY = a_cOffset; }

void CPWelch::SetConfidence(bool a_bConfidence) {
  m_Confidence.SetLength(a_bConfidence ? m_nFftLength : 0);
  m_bConfidence = a_bConfidence && m_nFftLength > 0;
}

// The stores of y and of the cross spectra, beside that of x.
void CPWelch::ReserveCrossSpectra(int a_nSegments) { m_Cross.ReserveRows(a_nSegments); }

// The sums a new stream starts from, and the ring of y.
void CPWelch::ResetCross() {
  if (m_bConfidence) m_Confidence.Reset();
  if (!m_bCross) return;
  m_RingBufferY.Reset();
  m_Cross.Reset();
  m_nIppStatus = ippsZero_32fc(m_vSegmentY.m_pData, m_nWindowLength);
}

// Both rings take every sample, so that they hold the same places; each
// complete segment is read out of both.
void CPWelch::ProcessPair(const Ipp32fc* a_pX, const Ipp32fc* a_pY, int a_nCount) {
  if (!m_bCross)
    throw std::logic_error("CPWelch::ProcessPair() No second stream: SetCross(true) first\n");
  CheckCrossMode();
  m_RingBuffer.Feed(a_pX, a_nCount);
  m_RingBufferY.Feed(a_pY, a_nCount);
  while (m_RingBuffer.GetFillLevel() >= m_nWindowLength) {
    m_RingBuffer.Read(m_vSegment.m_pData, m_nWindowLength, 0, m_nShift);
    m_RingBufferY.Read(m_vSegmentY.m_pData, m_nWindowLength, 0, m_nShift);
    CrossSegment();
  }
}

void CPWelch::CheckCrossMode() const {
  if (m_nSpectrumType != ST_POWER || (m_nAverageMode != AM_LINEAR && m_nAverageMode != AM_MEDIAN))
    throw std::invalid_argument(
        "CPWelch::ProcessPair() Cross spectra need power spectra averaged by AM_LINEAR or "
        "AM_MEDIAN\n");
}

// Both segments detrended, windowed and transformed; the power of x, the
// power of y and the cross spectrum summed (AM_LINEAR) or kept (AM_MEDIAN).
void CPWelch::CrossSegment() {
  CheckCrossMode();
  const bool bKeep = KeepsSegmentSpectra();
  if (bKeep && m_nNumAverages >= m_nSegmentCapacity)
    throw std::length_error("CPWelch::ProcessSegment() More segments than reserved\n");
  WindowSegment(m_vSegment.m_pData, m_cOffset, m_vDftInput.m_pData);
  WindowSegment(m_vSegmentY.m_pData, m_cOffsetY, m_vDftInputY.m_pData);
  m_Dft.DFTFwd(m_vDftInput.m_pData, m_vDftOutput.m_pData);
  m_Dft.DFTFwd(m_vDftInputY.m_pData, m_vDftOutputY.m_pData);
  if (m_bConfidence) AccumulateMoments();
  if (bKeep)
    m_Cross.KeepRow(m_nNumAverages, m_vDftOutput.m_pData, m_vDftOutputY.m_pData,
                    m_vSegmentSpectra.m_pData + static_cast<size_t>(m_nNumAverages) * m_nFftLength);
  if (m_nAverageMode == AM_LINEAR) {
    AccumulatePower(m_vDftOutput.m_pData, m_nFftLength, m_vSpectrum.m_pData,
                    m_vSumCompensation.m_pData);
    m_Cross.Accumulate(m_vDftOutput.m_pData, m_vDftOutputY.m_pData);
  }
  ++m_nNumAverages;
}

// The segment at a_pSegment windowed into a_pDst, detrended first when a
// mode asks: the same products as the one-stream path.
void CPWelch::WindowSegment(const Ipp32fc* a_pSegment, const Ipp64fc& a_cOffset, Ipp32fc* a_pDst) {
  if (m_nDetrend != DM_NONE) {
    DetrendAndWindow(a_pSegment, a_cOffset, a_pDst);
    return;
  }
  const int nTaps = std::min(m_Window.m_vTaps.GetLength(), m_nWindowLength);
  if (nTaps > 0)
    m_nIppStatus = ippsMul_32f32fc(m_Window.m_vTaps.m_pData, a_pSegment, a_pDst, nTaps);
  if (nTaps < m_nWindowLength)
    m_nIppStatus = ippsCopy_32fc(a_pSegment + nTaps, a_pDst + nTaps, m_nWindowLength - nTaps);
}

// The segment's power spectrum of x into the confidence sums.
void CPWelch::AccumulateMoments() { m_Confidence.Add(m_vDftOutput.m_pData); }

namespace {

IppStatus ZeroElements(Ipp32fc* a_pOut, int a_nCount) { return ippsZero_32fc(a_pOut, a_nCount); }
IppStatus ZeroElements(float* a_pOut, int a_nCount) { return ippsZero_32f(a_pOut, a_nCount); }

}  // namespace

// The combined power of x that a cross result is formed from, in DFT order,
// the cross sums combined beside it (and for AM_MEDIAN the medians of x, y
// and the cross spectra formed); nullptr without the cross mode, and
// nullptr with a_pOut zeroed over the result's length while no segment was
// combined.
template <typename T>
const float* CPWelch::CombineCross(T* a_pOut) {
  if (!m_bCross || m_nFftLength <= 0) return nullptr;
  if (m_nNumAverages <= 0) {
    m_nIppStatus = ZeroElements(a_pOut, GetResultLength());
    return nullptr;
  }
  const bool bMedian = m_nAverageMode == AM_MEDIAN;
  m_Cross.Combine(bMedian, KeptRows(), m_vMedianWork.m_pData);
  if (!bMedian) return m_vSpectrum.m_pData;
  MedianSpectrum();
  return m_vMedian.m_pData;
}

void CPWelch::GetCrossResult(Ipp32fc* a_pOut) {
  if (CombineCross(a_pOut) != nullptr) m_Cross.CrossResult(m_nRange, ResultDivisor(), a_pOut);
}

void CPWelch::GetCrossPowerResult(float* a_pOut) {
  if (CombineCross(a_pOut) == nullptr) return;
  OrderSpectrum(m_Cross.CombinedPowerY(), a_pOut);
  const float fDivisor = ResultDivisor();
  if (fDivisor != 1.0f) ippsDivC_32f_I(fDivisor, a_pOut, GetResultLength());
}

// The counts and window scales of the three combined spectra cancel.
void CPWelch::GetTransferResult(Ipp32fc* a_pOut) {
  const float* pPowerX = CombineCross(a_pOut);
  if (pPowerX != nullptr) m_Cross.TransferResult(m_nRange, pPowerX, a_pOut);
}

void CPWelch::GetCoherenceResult(float* a_pOut) {
  const float* pPowerX = CombineCross(a_pOut);
  if (pPowerX != nullptr) m_Cross.CoherenceResult(m_nRange, pPowerX, a_pOut);
}

void CPWelch::GetConfidenceResult(double a_dLevel, float* a_pLower, float* a_pUpper) {
  if (!m_bConfidence || m_nAverageMode != AM_LINEAR || m_nSpectrumType != ST_POWER ||
      m_nOutputType != ST_POWER)
    throw std::logic_error(
        "CPWelch::GetConfidenceResult() No confidence sums: SetConfidence(true), AM_LINEAR and "
        "ST_POWER output first\n");
  if (m_nNumAverages < 2)
    throw std::length_error(
        "CPWelch::GetConfidenceResult() Confidence bounds need 2 segments or more\n");
  GetResult(a_pLower);
  m_Confidence.Bounds(a_dLevel, m_nNumAverages, WindowScale(), m_nRange, a_pLower, a_pUpper);
}

}  // namespace KwSigLib
