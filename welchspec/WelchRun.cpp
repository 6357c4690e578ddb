#include "WelchRun.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "Planning.h"
#include "Window.h"

namespace KwSigLib {

namespace {

// Most places of the ring through which the signal streams, unless one
// segment needs more: 800 KiB of samples, so that the chunks of short
// segments stay long. A shorter signal gets a ring that takes it whole.
const int kMaxRingBufferSize = 100000;
// The estimator's ring until SizeRing knows the request.
const int kUnsizedRing = 1;
// The one-sided spectrum of a real signal takes the real-input DFT where it
// costs less than the complex one: FFTW's estimated real-to-complex plans ran
// at 0.44 to 0.99 of the complex plans' time at even lengths from 1000
// points on, and at 1.0 to 1.6 of it below 1000 points and at odd lengths.
// The two transforms round differently (within 2e-6 of the peak), so the
// other ranges keep the complex DFT: there a real signal gives the spectrum
// of the complex signal with zero imaginary parts bit for bit.
const int kRealDftMinLength = 1000;

bool RealDftPays(int a_nFftLength, int a_eRange) {
  return a_eRange == SR_ONESIDED && a_nFftLength >= kRealDftMinLength && a_nFftLength % 2 == 0;
}
// Samples converted at a time from a host array that is not read in place:
// 512 KiB, so that the block stays in the cache while its segments are read.
const int kConversionBlock = 65536;
// Fewest segments a thread's share holds: starting a thread and setting up
// its estimator cost about as much as 100 segments of 1024 points here (a
// call on 2^14 samples at (1024, 1024, 0.5) took 0.36 ms on one thread and
// 3 to 4 ms split over 2 to 8), so a shorter signal takes fewer threads.
const int kMinSegmentsPerShare = 64;

struct WindowChoice {
  int eType;
  double dParameter;
};

// Window codes 0..6 select the window types of the same number; Gaussian
// takes the options' alpha (2.5 by default) and Dolph-Chebyshev their
// attenuation (80 dB). Any other code is rectangular.
WindowChoice WindowForCode(int a_nCode, const CWelchOptions& a_Options) {
  switch (a_nCode) {
    case WT_GAUSSIAN:
      return {WT_GAUSSIAN, a_Options.m_dAlpha};
    case WT_CHEBYSHEV:
      return {WT_CHEBYSHEV, a_Options.m_dAttenuation};
    case WT_FLATTOP:
    case WT_HAMMING:
    case WT_HANN:
    case WT_BLACKMAN_HARRIS:
      return {a_nCode, 0.0};
    default:
      return {WT_RECTANGULAR, 0.0};
  }
}

// Places of the ring for segment length L and shift H and signals of
// a_nSignalLength samples: besides the past of H - 1 samples, room for the
// whole signal, at most kMaxRingBufferSize places; at least room for the up
// to L - 1 samples of an incomplete segment and a chunk of L + 1 samples, so
// that every chunk completes a segment. 0 when L + H + L - 1 does not fit an
// int.
int RingBufferSizeFor(int a_nSegmentLength, int a_nShift, int a_nSignalLength) {
  const long long nNeeded = 2LL * a_nSegmentLength + a_nShift - 1;
  if (nNeeded > INT_MAX) return 0;
  const long long nWhole = static_cast<long long>(a_nSignalLength) + a_nShift - 1;
  return static_cast<int>(std::max(nNeeded, std::min<long long>(kMaxRingBufferSize, nWhole)));
}

}  // namespace

CWelchRun::CWelchRun(const KwMex::CSignalReader& a_Signal, const KwMex::CArrayDescription& a_Array,
                     const CWelchRequest& a_Request, const CWelchOptions& a_Options)
    : m_pSignal(&a_Signal), m_Options(a_Options), m_Welch(kUnsizedRing) {
  LayOut(a_Array);
  m_nLengthX = m_nLength;
  LayOutCross();
  CheckRange(a_Array);
  SizeRing(a_Request);
  // The transforms are planned here, by Init and by the window's design;
  // streaming only runs the plans.
  const KwPrimitives::CPlanningScope planning(
      static_cast<KwPrimitives::PlanningRigour>(m_Options.m_ePlanning));
  m_Welch.Init(a_Request.nSegmentLength, a_Request.dOverlap, a_Request.nFftLength);
  const bool bRealDft = !a_Array.bComplex && RealDftPays(a_Request.nFftLength, m_Options.m_eRange);
  m_Welch.SetRealSamples(bRealDft);
  m_bRealDft = bRealDft;
  m_Options.CheckForSegmentLength(a_Request.nSegmentLength);
  CheckSignalFitsSegmentation();
  CountSegments();
  CheckConfidenceSegments();
  ApplyOptions(m_Welch, a_Request.nWindowCode, m_nSegments);
  PrepareShares(a_Request, bRealDft);
}

CWelchRun::CWelchRun(const CWelchRequest& a_Request, const CWelchOptions& a_Options)
    : m_pSignal(nullptr), m_Options(a_Options) {
  CheckStreamable();
  SizeRing(a_Request);
  const KwPrimitives::CPlanningScope planning(
      static_cast<KwPrimitives::PlanningRigour>(m_Options.m_ePlanning));
  m_Welch.Init(a_Request.nSegmentLength, a_Request.dOverlap, a_Request.nFftLength);
  m_Options.CheckForSegmentLength(a_Request.nSegmentLength);
  ApplyOptions(m_Welch, a_Request.nWindowCode, 0);
  m_vSpectra.SetLength(GetBinCount());
}

// A stream sees its samples once, as they come, and complex.
void CWelchRun::CheckStreamable() const {
  if (m_Options.m_eDetrend == DM_OFFSET)
    throw std::invalid_argument(
        "Detrend 'long-mean' needs the mean of the whole signal before its first segment, "
        "which a stream does not have; use 'constant' or 'linear', or one call on the signal");
  if (m_Options.m_eAverageMode == AM_MEDIAN || m_Options.m_bSegmentSpectra)
    throw std::invalid_argument(
        "Average 'median' and 'none' keep every segment's spectrum of the whole signal, which a "
        "stream does not; use one call on the signal");
  if (m_Options.m_eRange == SR_ONESIDED)
    throw std::invalid_argument(
        "Range 'onesided' needs a real signal, which a stream cannot check; use 'centered' or "
        "'twosided', or one call on the signal");
  if (m_Options.m_bCross || m_Options.m_bConfidence)
    throw std::invalid_argument(
        "Cross and Confidence give results beside the spectrum, which a stream does not; use "
        "one call on the signal");
  if (m_Options.m_nThreads != 1)
    throw std::invalid_argument(
        "Threads shares out the segments of a whole signal, which a stream does not have; use "
        "one call on the signal");
}

void CWelchRun::Feed(const Ipp32fc* a_pSamples, long long a_nCount) {
  for (long long nDone = 0; nDone < a_nCount;) {
    const int nChunk =
        static_cast<int>(std::min<long long>(m_Welch.GetFreeSpace(), a_nCount - nDone));
    m_Welch.Process(a_pSamples + nDone, nChunk);
    nDone += nChunk;
  }
  m_nFed += a_nCount;
}

void CWelchRun::FinishStream() {
  m_nLength = static_cast<int>(std::min<long long>(m_nFed, INT_MAX));
  CheckSignalFitsSegmentation();
  if (m_Options.m_eEndMode == EM_LAST_SEGMENT) m_Welch.Flush();
  PrepareRows(GetBinCount());
  DeliverRows(0);
  CopyTileOut();
}

void CWelchRun::Restart() {
  m_Welch.Reset();
  m_nFed = 0;
}

// How x divides into signals: all its elements in storage order, or with
// the option Channels each of the columns of a 2-D array. The reader has
// checked the element count.
void CWelchRun::LayOut(const KwMex::CArrayDescription& a_Array) {
  m_nLength = static_cast<int>(a_Array.ElementCount());
  if (!m_Options.m_bChannels) return;
  if (a_Array.nDimensions != 2)
    throw std::invalid_argument(
        "x must be a 2-D array, one column per signal, when Channels is true");
  // Only an empty x can have an extent beyond an int.
  if (a_Array.nRows > INT_MAX || a_Array.nCols > INT_MAX)
    throw std::invalid_argument("x must have fewer than 2^31 rows and columns");
  m_nLength = static_cast<int>(a_Array.nRows);
  m_nChannels = static_cast<int>(a_Array.nCols);
  m_bColumns = true;
}

// A complex signal has no even spectrum to fold.
void CWelchRun::CheckRange(const KwMex::CArrayDescription& a_Array) const {
  if (m_Options.m_eRange == SR_ONESIDED && a_Array.bComplex)
    throw std::invalid_argument(
        "Range 'onesided' needs a real signal; x is complex (use 'centered' or 'twosided')");
  if (m_Options.m_eRange == SR_ONESIDED && m_pCross && m_Options.m_Cross.bComplex)
    throw std::invalid_argument(
        "Range 'onesided' needs real signals; y (the value of Cross) is complex (use 'centered' "
        "or 'twosided')");
}

// Sizes the ring from the request and the signals' length before Init, which
// sets the ring's past to H - 1. Lengths or an overlap that Init refuses get
// the largest ring, and Init reports them.
void CWelchRun::SizeRing(const CWelchRequest& a_Request) {
  const int nSegmentLength = a_Request.nSegmentLength;
  int nSize = kMaxRingBufferSize;
  if (nSegmentLength > 0 && nSegmentLength <= a_Request.nFftLength && 0.0 <= a_Request.dOverlap &&
      a_Request.dOverlap < 1.0) {
    // A stream's length is open: it gets the ring of a long signal.
    const int nSignalLength = m_pSignal != nullptr ? m_nLength : INT_MAX;
    nSize = RingBufferSizeFor(
        nSegmentLength, CPWelch::SegmentShift(nSegmentLength, a_Request.dOverlap), nSignalLength);
    if (nSize == 0)
      throw std::invalid_argument("L = " + std::to_string(nSegmentLength) +
                                  " is too long: 2 L + H - 1 must fit a 32-bit integer");
  }
  m_Welch.SetRingBufferSize(nSize);
}

// A signal that completes no segment has no spectrum.
void CWelchRun::CheckSignalFitsSegmentation() const {
  const int nSegmentLength = m_Welch.m_nWindowLength;
  if (m_nLength < nSegmentLength)
    throw std::invalid_argument(
        std::string(m_pCross ? (m_bColumns ? "each column pair of x and y (the longer of them) has "
                                           : "x and y (the longer of them) have ")
                             : (m_bColumns ? "each column of x has " : "x has ")) +
        std::to_string(m_nLength) + (m_nLength == 1 ? " sample" : " samples") +
        ", fewer than the segment length L = " + std::to_string(nSegmentLength) +
        ": no segment is complete");
}

// S = floor((n - L) / H) + 1 segments of n >= L samples, and one more with
// 'lastsegment' when samples follow the last of them.
void CWelchRun::CountSegments() {
  const int nSegmentLength = m_Welch.m_nWindowLength;
  const int nShift = m_Welch.m_nShift;
  const int nAfterFirst = m_nLength - nSegmentLength;
  m_nSegments = nAfterFirst / nShift + 1;
  m_bLastSegment = m_Options.m_eEndMode == EM_LAST_SEGMENT && nAfterFirst % nShift != 0;
  if (m_bLastSegment) ++m_nSegments;
  if (m_Options.m_bSegmentSpectra) m_nRowsPerChannel = m_nSegments;
}

// The settings, then the window: the window's normalisation follows the
// result normalisation. Median and per-segment spectra keep every segment's
// spectrum (a_nKeptRows of them), in storage obtained here, before the first
// segment.
void CWelchRun::ApplyOptions(CPWelch& a_Welch, int a_nWindowCode, int a_nKeptRows) {
  a_Welch.SetAverageMode(
      m_Options.m_eAverageMode,
      m_Options.m_eAverageMode == AM_EXPONENTIAL ? m_Options.m_dAverageFactor : 0.0, 0);
  a_Welch.SetEndMode(m_Options.m_eEndMode);
  a_Welch.SetDetrend(m_Options.m_eDetrend, {0.0, 0.0});
  a_Welch.SetRange(m_Options.m_eRange);
  if (m_pCross) a_Welch.SetCross(true);
  a_Welch.SetConfidence(m_Options.m_bConfidence);
  if (m_Options.m_bSegmentSpectra || m_Options.m_eAverageMode == AM_MEDIAN)
    a_Welch.ReserveSegmentSpectra(a_nKeptRows);
  a_Welch.m_nNormalization = m_Options.m_eNormalization;
  if (!m_Options.m_vTaps.empty()) {
    a_Welch.SetWindowTaps(m_Options.m_vTaps.data());
    return;
  }
  const WindowChoice window = WindowForCode(a_nWindowCode, m_Options);
  a_Welch.SetWindow(window.eType, window.dParameter);
  // A large alpha can leave no Gaussian tap above 0 in single precision.
  const CVectorIpp<float>& vTaps = a_Welch.m_Window.m_vTaps;
  if (window.eType == WT_GAUSSIAN &&
      std::none_of(vTaps.m_pData, vTaps.m_pData + vTaps.GetLength(),
                   [](float a_fTap) { return std::isnormal(a_fTap); }))
    throw std::invalid_argument(
        "Alpha leaves no tap of the Gaussian window of L = " + std::to_string(vTaps.GetLength()) +
        " taps above 0 in single precision; it must be smaller");
}

// With n > 1 threads ('Threads', 0: the machine's core count), the S regular
// segments are dealt into min(n, floor(S / kMinSegmentsPerShare)) consecutive
// shares, share t beginning at segment floor(t S / shares); m_Welch streams
// the first, and each other share has an estimator configured like it,
// keeping room for its own segments' spectra. The shares depend on n and S
// alone.
void CWelchRun::PrepareShares(const CWelchRequest& a_Request, bool a_bRealDft) {
  const int nRegular = m_nSegments - (m_bLastSegment ? 1 : 0);
  m_nFirstShareEnd = nRegular;
  const int nMostShares = std::max(1, nRegular / kMinSegmentsPerShare);
  if (nMostShares <= 1 || m_Options.m_nThreads == 1) return;
  // The core count is read from a system file on every request: asked only
  // when it can matter, not on every short call.
  const int nCores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  const int nShares =
      std::min(m_Options.m_nThreads == 0 ? nCores : m_Options.m_nThreads, nMostShares);
  if (nShares <= 1) return;
  const auto fShareStart = [&](int t) {
    return static_cast<int>(static_cast<long long>(t) * nRegular / nShares);
  };
  m_nFirstShareEnd = fShareStart(1);
  for (int t = 1; t < nShares; ++t) {
    auto pShare = std::make_unique<CShare>(m_Welch.m_nRingBufferSize);
    pShare->m_nFirst = fShareStart(t);
    pShare->m_nEnd = fShareStart(t + 1);
    pShare->m_Welch.Init(a_Request.nSegmentLength, a_Request.dOverlap, a_Request.nFftLength);
    pShare->m_Welch.SetRealSamples(a_bRealDft);
    const bool bLastShare = t + 1 == nShares;
    ApplyOptions(pShare->m_Welch, a_Request.nWindowCode,
                 pShare->m_nEnd - pShare->m_nFirst + (bLastShare && m_bLastSegment ? 1 : 0));
    m_vShares.push_back(std::move(pShare));
  }
}

// Each signal streamed through the estimator from an empty start (with
// 'long-mean', after the pass that takes its mean).
void CWelchRun::Estimate() {
  const long long nValues = static_cast<long long>(GetRowCount()) * GetBinCount();
  PrepareRows(nValues);
  if (m_bRealDft && m_pSignal->InPlaceReals() == nullptr) {
    // Room for a whole segment, which the real path reads in one piece.
    m_vRealBlock.SetLength(
        std::min(m_nLength, std::max(kConversionBlock, m_Welch.m_nWindowLength)));
    for (const std::unique_ptr<CShare>& pShare : m_vShares)
      pShare->m_vRealBlock.SetLength(m_vRealBlock.GetLength());
  } else if (!m_bRealDft && m_pSignal->InPlaceSamples() == nullptr) {
    m_vBlock.SetLength(std::min(m_nLength, kConversionBlock));
    for (const std::unique_ptr<CShare>& pShare : m_vShares)
      pShare->m_vBlock.SetLength(m_vBlock.GetLength());
  }
  if (m_Options.m_bConfidence) m_vBounds.SetLength(static_cast<int>(2 * nValues));
  if (m_pCross) {
    if (HasComplexSpectra()) m_vCrossSpectra.SetLength(static_cast<int>(nValues));
    m_vPaddedX.SetLength(std::min(m_nLength, kConversionBlock));
    m_vPaddedY.SetLength(std::min(m_nLength, kConversionBlock));
  }
  for (int c = 0; c < m_nChannels; ++c) {
    if (m_pCross) {
      StreamPair(c);
      DeliverCross(c);
      continue;
    }
    if (c > 0) m_Welch.Reset();
    if (m_Options.m_eDetrend == DM_OFFSET)
      m_Welch.SetDetrend(DM_OFFSET, MeanOfUsedSamples(c * m_nLength));
    if (m_vShares.empty())
      StreamSignal(c * m_nLength);
    else
      StreamShares(c * m_nLength);
    DeliverRows(c);
    if (m_Options.m_bConfidence) DeliverBounds(c);
  }
  CopyTileOut();
}

void CWelchRun::SetSpectraDestination(float* a_pOut, size_t a_nChannelStep, size_t a_nSegmentStep,
                                      size_t a_nBinStep) {
  m_Destination = {a_pOut, a_nChannelStep, a_nSegmentStep, a_nBinStep};
}

// Room for a_nValues spectrum values, or for the tile of rows on their way
// to the destination. Like every buffer, the rows together are limited to
// 2^31 - 1 bytes.
void CWelchRun::PrepareRows(long long a_nValues) {
  if (a_nValues > INT_MAX) throw std::bad_alloc();
  m_nTileRows = 0;
  if (m_Destination.pOut != nullptr)
    m_vTile.SetLength(kTileRows * GetBinCount());
  else
    m_vSpectra.SetLength(static_cast<int>(a_nValues));
}

// Signal a_nChannel's spectrum, or each of its segments', divided by the
// sample rate when that makes it a density per Hz.
void CWelchRun::DeliverRows(int a_nChannel) {
  const bool bPerHz = m_Options.m_bSampleRate && m_Options.m_eNormalization == SN_NOISE;
  for (int s = 0; s < m_nRowsPerChannel; ++s) {
    float* pRow = RowBuffer(a_nChannel, s);
    if (m_Options.m_bSegmentSpectra)
      m_Welch.GetSegmentResult(s, pRow);
    else
      m_Welch.GetResult(pRow);
    PlaceRow(a_nChannel, s, pRow, bPerHz);
  }
}

// Where row a_nSegment of signal a_nChannel is formed: its place in
// m_vSpectra, or the next row of the tile.
float* CWelchRun::RowBuffer(int a_nChannel, int a_nSegment) {
  if (m_Destination.pOut != nullptr)
    return m_vTile.m_pData + static_cast<size_t>(m_nTileRows) * GetBinCount();
  const size_t nRow = static_cast<size_t>(a_nChannel) * m_nRowsPerChannel + a_nSegment;
  return m_vSpectra.m_pData + nRow * GetBinCount();
}

// The row formed at a_pRow, divided by the sample rate with a_bPerHz; with
// a destination it joins the tile, which is copied out once full.
void CWelchRun::PlaceRow(int a_nChannel, int a_nSegment, float* a_pRow, bool a_bPerHz) {
  const int nBins = GetBinCount();
  if (a_bPerHz)
    for (int j = 0; j < nBins; ++j)
      a_pRow[j] = static_cast<float>(a_pRow[j] / m_Options.m_dSampleRate);
  if (m_Destination.pOut == nullptr) return;
  m_aTileFirst[m_nTileRows++] =
      a_nChannel * m_Destination.nChannelStep + a_nSegment * m_Destination.nSegmentStep;
  if (m_nTileRows == kTileRows) CopyTileOut();
}

// The tile's rows to the destination, bin by bin: when it is full, and
// after the last row (none at all without a destination).
void CWelchRun::CopyTileOut() {
  if (m_nTileRows == 0) return;
  const int nBins = GetBinCount();
  const size_t nStep = m_Destination.nBinStep;
  for (int j = 0; j < nBins; ++j) {
    float* pBin = m_Destination.pOut + j * nStep;
    for (int i = 0; i < m_nTileRows; ++i)
      pBin[m_aTileFirst[i]] = m_vTile.m_pData[static_cast<size_t>(i) * nBins + j];
  }
  m_nTileRows = 0;
}

// Samples the segments use: up to the end of the last regular segment, or
// all of them when 'lastsegment' adds one that ends with the signal.
int CWelchRun::UsedLength() const {
  if (m_bLastSegment) return m_nLength;
  return (m_nSegments - 1) * m_Welch.m_nShift + m_Welch.m_nWindowLength;
}

// The mean of the used samples of the signal that starts at a_nStart, summed
// in double precision over the samples as the estimator receives them.
Ipp64fc CWelchRun::MeanOfUsedSamples(int a_nStart) const {
  const int nUsed = UsedLength();
  const bool bInPlace = m_pSignal->InPlaceSamples() != nullptr;
  const int nBlockLimit = bInPlace ? nUsed : std::min(nUsed, kConversionBlock);
  CVectorIpp<Ipp32fc> vBlock(bInPlace ? 0 : nBlockLimit);
  Ipp64fc cSum = {0.0, 0.0};
  for (int nDone = 0; nDone < nUsed;) {
    const int nChunk = std::min(nUsed - nDone, nBlockLimit);
    const Ipp32fc* pSamples = m_pSignal->Read(a_nStart + nDone, nChunk, vBlock.m_pData);
    for (int i = 0; i < nChunk; ++i) {
      cSum.re += pSamples[i].re;
      cSum.im += pSamples[i].im;
    }
    nDone += nChunk;
  }
  return {cSum.re / nUsed, cSum.im / nUsed};
}

// The signal that starts at sample a_nStart streams through the estimator in
// chunks that fit its ring: read where it lies when the host's storage
// already holds single complex samples, otherwise converted a block at a time
// into one buffer that every signal reuses, so that a call never holds a
// converted copy of the whole signal.
void CWelchRun::StreamSignal(int a_nStart) {
  StreamStretch(m_Welch, m_vBlock, m_vRealBlock, a_nStart, m_nLength);
}

// The a_nCount samples from a_nStart on through a_Welch, converted into
// a_vBlock unless read in place (for the real-input DFT, as real samples
// into a_vRealBlock), then the end of its stream (the last chunk through
// ProcessLast, which leaves the ring alone where the end mode drops the
// samples anyway). Reads the signal and writes only a_Welch and the blocks,
// so that shares run at once.
void CWelchRun::StreamStretch(CPWelch& a_Welch, CVectorIpp<Ipp32fc>& a_vBlock,
                              CVectorIpp<float>& a_vRealBlock, int a_nStart, int a_nCount) const {
  if (m_bRealDft) {
    StreamRealStretch(a_Welch, a_vRealBlock, a_nStart, a_nCount);
    return;
  }
  const bool bInPlace = m_pSignal->InPlaceSamples() != nullptr;
  const int nBlockLimit = bInPlace ? a_nCount : a_vBlock.GetLength();
  for (int nDone = 0; nDone < a_nCount;) {
    const int nChunk = std::min({a_Welch.GetFreeSpace(), a_nCount - nDone, nBlockLimit});
    const Ipp32fc* pChunk = m_pSignal->Read(a_nStart + nDone, nChunk, a_vBlock.m_pData);
    nDone += nChunk;
    if (nDone == a_nCount) {
      a_Welch.ProcessLast(pChunk, nChunk);
      return;
    }
    a_Welch.Process(pChunk, nChunk);
  }
  a_Welch.Flush();
}

// StreamStretch for the real-input DFT: the segments that Process would cut
// from the a_nCount real samples from a_nStart on (and the newest L samples
// as the last one where the end mode adds it and samples follow the last
// regular segment, as Flush does), each read where it lies or converted with
// as many of its successors as fit a_vBlock (room for L samples at least).
void CWelchRun::StreamRealStretch(CPWelch& a_Welch, CVectorIpp<float>& a_vBlock, int a_nStart,
                                  int a_nCount) const {
  const int nSegmentLength = a_Welch.m_nWindowLength;
  const int nShift = a_Welch.m_nShift;
  const int nSegments = a_nCount >= nSegmentLength ? (a_nCount - nSegmentLength) / nShift + 1 : 0;
  const bool bInPlace = m_pSignal->InPlaceReals() != nullptr;
  const int nPerBlock =
      bInPlace ? nSegments : std::max(1, (a_vBlock.GetLength() - nSegmentLength) / nShift + 1);
  for (int s = 0; s < nSegments;) {
    const int nRead = std::min(nPerBlock, nSegments - s);
    const float* pSamples = m_pSignal->ReadReals(
        a_nStart + s * nShift, (nRead - 1) * nShift + nSegmentLength, a_vBlock.m_pData);
    for (int r = 0; r < nRead; ++r) a_Welch.ProcessRealSegment(pSamples + r * nShift);
    s += nRead;
  }
  const bool bRemainder = nSegments > 0 && (a_nCount - nSegmentLength) % nShift != 0;
  if (a_Welch.m_nEndMode == EM_LAST_SEGMENT && bRemainder)
    a_Welch.ProcessRealSegment(m_pSignal->ReadReals(a_nStart + a_nCount - nSegmentLength,
                                                    nSegmentLength, a_vBlock.m_pData));
}

// The signal that starts at a_nStart, each share on a thread of its own and
// the first on the calling thread; every share streams from the start of
// its first segment to the end of its last (the last share to the end of
// the signal, with its remainder). All threads are joined before the first
// fault, in share order, is thrown again; then the shares merge into
// m_Welch in share order.
void CWelchRun::StreamShares(int a_nStart) {
  const int nShift = m_Welch.m_nShift;
  const int nSegmentLength = m_Welch.m_nWindowLength;
  const auto fStretchEnd = [&](int a_nEndSegment, bool a_bLast) {
    return a_bLast ? m_nLength : (a_nEndSegment - 1) * nShift + nSegmentLength;
  };
  for (const std::unique_ptr<CShare>& pShare : m_vShares) {
    pShare->m_Welch.Reset();
    pShare->m_Welch.SetDetrend(m_Welch.m_nDetrend, m_Welch.m_cOffset);
  }
  std::vector<std::exception_ptr> vFaults(m_vShares.size() + 1);
  std::vector<std::thread> vThreads;
  vThreads.reserve(m_vShares.size());
  for (size_t i = 0; i < m_vShares.size() && !vFaults[0]; ++i) {
    try {
      vThreads.emplace_back([&, i] {
        CShare& share = *m_vShares[i];
        const int nStart = share.m_nFirst * nShift;
        try {
          StreamStretch(share.m_Welch, share.m_vBlock, share.m_vRealBlock, a_nStart + nStart,
                        fStretchEnd(share.m_nEnd, i + 1 == m_vShares.size()) - nStart);
        } catch (...) {
          vFaults[i + 1] = std::current_exception();
        }
      });
    } catch (...) {
      vFaults[0] = std::current_exception();
    }
  }
  if (!vFaults[0]) {
    try {
      StreamStretch(m_Welch, m_vBlock, m_vRealBlock, a_nStart,
                    fStretchEnd(m_nFirstShareEnd, false));
    } catch (...) {
      vFaults[0] = std::current_exception();
    }
  }
  for (std::thread& thread : vThreads) thread.join();
  for (const std::exception_ptr& pFault : vFaults)
    if (pFault) std::rethrow_exception(pFault);
  for (const std::unique_ptr<CShare>& pShare : m_vShares) m_Welch.Merge(pShare->m_Welch);
}

void CWelchRun::DeliverState(int a_nLength) {
  m_nLength = a_nLength;
  CheckSignalFitsSegmentation();
  CountSegments();
  if (m_Welch.m_nNumAverages != m_nSegments)
    throw std::invalid_argument("the merged state holds " + std::to_string(m_Welch.m_nNumAverages) +
                                " segments; a signal of " + std::to_string(m_nLength) +
                                " samples has " + std::to_string(m_nSegments));
  PrepareRows(static_cast<long long>(m_nRowsPerChannel) * GetBinCount());
  DeliverRows(0);
  CopyTileOut();
}

void CWelchRun::GetFrequencies(double* a_pOut) const {
  const int nFftLength = m_Welch.m_nFftLength;
  const int nZeroBin = m_Options.m_eRange == SR_CENTERED ? nFftLength / 2 : 0;
  for (int j = 0; j < GetBinCount(); ++j)
    a_pOut[j] = static_cast<double>(j - nZeroBin) / nFftLength * m_Options.m_dSampleRate;
}

void CWelchRun::GetTimes(double* a_pOut) const {
  const double dHalf = 0.5 * m_Welch.m_nWindowLength;
  const double dRate = m_Options.m_dSampleRate;
  if (!m_Options.m_bSegmentSpectra) {
    a_pOut[0] = 0.5 * UsedLength() / dRate;
    return;
  }
  for (int s = 0; s < m_nSegments; ++s)
    a_pOut[s] = (static_cast<double>(s) * m_Welch.m_nShift + dHalf) / dRate;
  if (m_bLastSegment)
    a_pOut[m_nSegments - 1] = (m_nLength - m_Welch.m_nWindowLength + dHalf) / dRate;
}

// y's reader and layout: with 'Channels' a 2-D array of as many columns as
// x, each column the partner of x's; the signals are as long as the longer
// of each pair.
void CWelchRun::LayOutCross() {
  if (!m_Options.m_bCross) return;
  const KwMex::CArrayDescription& y = m_Options.m_Cross;
  m_pCross = std::make_unique<KwMex::CSignalReader>(y, "y (the value of Cross)", KwMex::SC_NUMERIC);
  m_nLengthY = m_pCross->GetLength();
  if (m_bColumns) {
    if (y.nDimensions != 2 || y.nCols != static_cast<size_t>(m_nChannels))
      throw std::invalid_argument(
          "y (the value of Cross) must be a 2-D array with as many columns as x (" +
          std::to_string(m_nChannels) + "), one per signal, when Channels is true");
    m_nLengthY = static_cast<int>(y.nRows);
  }
  m_nLength = std::max(m_nLengthX, m_nLengthY);
}

// The bounds come from the spread of the segment spectra.
void CWelchRun::CheckConfidenceSegments() const {
  if (m_Options.m_bConfidence && m_nSegments < 2)
    throw std::invalid_argument(std::string("Confidence needs 2 segments or more; ") +
                                (m_bColumns ? "each column of x gives 1" : "x gives 1") +
                                " (a longer signal, a shorter L or more overlap give more)");
}

bool CWelchRun::HasComplexSpectra() const {
  return m_pCross != nullptr && m_Options.m_eOutput != WO_COHERENCE;
}

// The mean of the used samples of a signal of a_nLength samples from
// a_nStart on, padded with zeros to the used length: the zeros count as
// samples.
Ipp64fc CWelchRun::MeanOfPaddedSignal(const KwMex::CSignalReader& a_Signal, int a_nStart,
                                      int a_nLength) const {
  const int nUsed = UsedLength();
  const int nRead = std::min(nUsed, a_nLength);
  Ipp64fc cSum = {0.0, 0.0};
  for (int nDone = 0; nDone < nRead;) {
    const int nChunk = std::min(nRead - nDone, m_vPaddedX.GetLength());
    const Ipp32fc* pSamples = a_Signal.Read(a_nStart + nDone, nChunk, m_vPaddedX.m_pData);
    for (int i = 0; i < nChunk; ++i) {
      cSum.re += pSamples[i].re;
      cSum.im += pSamples[i].im;
    }
    nDone += nChunk;
  }
  return {cSum.re / nUsed, cSum.im / nUsed};
}

// Samples a_nDone ... a_nDone + a_nCount - 1 of a signal of a_nLength
// samples from a_nStart on, zeros past its end: where they lie, or in
// a_pBlock (room for a_nCount).
const Ipp32fc* CWelchRun::ReadPadded(const KwMex::CSignalReader& a_Signal, int a_nStart,
                                     int a_nLength, int a_nDone, int a_nCount,
                                     Ipp32fc* a_pBlock) const {
  if (a_nDone + a_nCount <= a_nLength) return a_Signal.Read(a_nStart + a_nDone, a_nCount, a_pBlock);
  const int nHave = std::clamp(a_nLength - a_nDone, 0, a_nCount);
  if (nHave > 0) a_Signal.CopyTo(a_nStart + a_nDone, nHave, a_pBlock);
  std::fill(a_pBlock + nHave, a_pBlock + a_nCount, Ipp32fc{0.0f, 0.0f});
  return a_pBlock;
}

// Signal a_nChannel of x and of y, side by side through the estimator's two
// streams (with 'long-mean', after the passes that take their means).
void CWelchRun::StreamPair(int a_nChannel) {
  if (a_nChannel > 0) m_Welch.Reset();
  const int nStartX = a_nChannel * m_nLengthX, nStartY = a_nChannel * m_nLengthY;
  if (m_Options.m_eDetrend == DM_OFFSET) {
    m_Welch.SetDetrend(DM_OFFSET, MeanOfPaddedSignal(*m_pSignal, nStartX, m_nLengthX));
    m_Welch.SetCrossOffset(MeanOfPaddedSignal(*m_pCross, nStartY, m_nLengthY));
  }
  for (int nDone = 0; nDone < m_nLength;) {
    const int nChunk =
        std::min({m_Welch.GetFreeSpace(), m_nLength - nDone, m_vPaddedX.GetLength()});
    m_Welch.ProcessPair(
        ReadPadded(*m_pSignal, nStartX, m_nLengthX, nDone, nChunk, m_vPaddedX.m_pData),
        ReadPadded(*m_pCross, nStartY, m_nLengthY, nDone, nChunk, m_vPaddedY.m_pData), nChunk);
    nDone += nChunk;
  }
  m_Welch.Flush();
}

// The row of signal a_nChannel: the cross spectrum (a density per Hz with
// 'SampleRate', like P), the transfer function or the coherence.
void CWelchRun::DeliverCross(int a_nChannel) {
  const int nBins = GetBinCount();
  const size_t nFirst = static_cast<size_t>(a_nChannel) * nBins;
  if (m_Options.m_eOutput == WO_COHERENCE) {
    float* pRow = RowBuffer(a_nChannel, 0);
    m_Welch.GetCoherenceResult(pRow);
    PlaceRow(a_nChannel, 0, pRow, false);
    return;
  }
  Ipp32fc* pRow = m_vCrossSpectra.m_pData + nFirst;
  if (m_Options.m_eOutput == WO_TRANSFER) {
    m_Welch.GetTransferResult(pRow);
    return;
  }
  m_Welch.GetCrossResult(pRow);
  if (m_Options.m_bSampleRate && m_Options.m_eNormalization == SN_NOISE)
    for (int j = 0; j < nBins; ++j)
      pRow[j] = {static_cast<float>(pRow[j].re / m_Options.m_dSampleRate),
                 static_cast<float>(pRow[j].im / m_Options.m_dSampleRate)};
}

// The lower and upper rows of signal a_nChannel, scaled like its spectrum.
void CWelchRun::DeliverBounds(int a_nChannel) {
  const int nBins = GetBinCount();
  float* pLower = m_vBounds.m_pData + static_cast<size_t>(2 * a_nChannel) * nBins;
  float* pUpper = pLower + nBins;
  m_Welch.GetConfidenceResult(m_Options.m_dConfidence, pLower, pUpper);
  if (m_Options.m_bSampleRate && m_Options.m_eNormalization == SN_NOISE)
    for (int j = 0; j < 2 * nBins; ++j)
      pLower[j] = static_cast<float>(pLower[j] / m_Options.m_dSampleRate);
}

}  // namespace KwSigLib
