// welchspec: the Welch power spectrum of a complex signal, centred on zero
// frequency, as a host plug-in.
//
//   P = welchspec(x, L, windowCode, overlap, N)
//   [P, f] = welchspec(x, L, windowCode, overlap, N, Name, Value, ...)
//
// The name-value options are those of WelchOptions.h.
#include <mex.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "MexArguments.h"
#include "MexGateway.h"
#include "PWelch.h"
#include "SignalReader.h"
#include "VectorIpp.h"
#include "WelchOptions.h"
#include "Window.h"

namespace {

using namespace KwSigLib;

// IN_OPTIONS: the first of the name-value pairs.
enum { IN_SIGNAL, IN_SEGMENT_LENGTH, IN_WINDOW_CODE, IN_OVERLAP, IN_FFT_LENGTH, IN_OPTIONS };
enum { OUT_SPECTRUM, OUT_FREQUENCIES, OUT_COUNT };

const char kUsage[] =
    "usage: P = welchspec(x, L, windowCode, overlap, N)\n"
    "       [P, f] = welchspec(x, L, windowCode, overlap, N, Name, Value, ...)";

// Fewest places of the ring through which the signal streams.
const int kMinRingBufferSize = 100000;
// Samples converted at a time from a host array that is not read in place:
// 512 KiB, so that the block stays in the cache while its segments are read.
const int kConversionBlock = 65536;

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

// Places of the ring for segment length L and shift H: besides the past of
// H - 1 samples and the up to L - 1 samples of an incomplete segment, room for
// a chunk of at least L + 1 samples, so that every chunk completes a
// segment; at least kMinRingBufferSize, so that chunks of short segments
// stay long. 0 when L + H + L - 1 does not fit an int.
int RingBufferSizeFor(int a_nSegmentLength, int a_nShift) {
  const long long nNeeded = 2LL * a_nSegmentLength + a_nShift - 1;
  if (nNeeded > INT_MAX) return 0;
  return std::max(kMinRingBufferSize, static_cast<int>(nNeeded));
}

// Sizes the ring from the request before Init, which sets the ring's past to
// H - 1. Lengths or an overlap that Init refuses get the smallest ring, and
// Init reports them.
void SizeRing(int a_nSegmentLength, double a_dOverlap, int a_nFftLength, CPWelch& a_Welch) {
  int nSize = kMinRingBufferSize;
  if (a_nSegmentLength > 0 && a_nSegmentLength <= a_nFftLength && 0.0 <= a_dOverlap &&
      a_dOverlap < 1.0) {
    nSize =
        RingBufferSizeFor(a_nSegmentLength, CPWelch::SegmentShift(a_nSegmentLength, a_dOverlap));
    if (nSize == 0)
      throw std::invalid_argument("L = " + std::to_string(a_nSegmentLength) +
                                  " is too long: 2 L + H - 1 must fit a 32-bit integer");
  }
  a_Welch.SetRingBufferSize(nSize);
}

// How x divides into signals: all its elements in storage order, or with
// the option Channels each of the columns of a 2-D array.
struct SignalLayout {
  int nLength;    // samples of each signal
  int nChannels;  // signals, one after the other in storage order
  bool bColumns;
};

// a_Signal's element count has passed the signal reader's check.
SignalLayout LayoutOf(const KwMex::CArrayDescription& a_Signal, bool a_bChannels) {
  const int nLength = static_cast<int>(a_Signal.ElementCount());
  if (!a_bChannels) return {nLength, 1, false};
  if (a_Signal.nDimensions != 2)
    throw std::invalid_argument(
        "x must be a 2-D array, one column per signal, when Channels is true");
  // Only an empty x can have an extent beyond an int.
  if (a_Signal.nRows > INT_MAX || a_Signal.nCols > INT_MAX)
    throw std::invalid_argument("x must have fewer than 2^31 rows and columns");
  return {static_cast<int>(a_Signal.nRows), static_cast<int>(a_Signal.nCols), true};
}

// A signal that completes no segment has no spectrum.
void CheckSignalFitsSegmentation(const SignalLayout& a_Layout, const CPWelch& a_Welch) {
  const int nSegmentLength = a_Welch.m_nWindowLength;
  if (a_Layout.nLength < nSegmentLength)
    throw std::invalid_argument(
        (a_Layout.bColumns ? "each column of x has " : "x has ") +
        std::to_string(a_Layout.nLength) + (a_Layout.nLength == 1 ? " sample" : " samples") +
        ", fewer than the segment length L = " + std::to_string(nSegmentLength) +
        ": no segment is complete");
}

// The settings, then the window: the window's normalisation follows the
// result normalisation.
void ApplyOptions(const CWelchOptions& a_Options, const WindowChoice& a_Window, CPWelch& a_Welch) {
  a_Welch.SetAverageMode(
      a_Options.m_eAverageMode,
      a_Options.m_eAverageMode == AM_EXPONENTIAL ? a_Options.m_dAverageFactor : 0.0, 0);
  a_Welch.SetEndMode(a_Options.m_eEndMode);
  a_Welch.m_nNormalization = a_Options.m_eNormalization;
  if (!a_Options.m_vTaps.empty()) {
    a_Welch.SetWindowTaps(a_Options.m_vTaps.data());
    return;
  }
  a_Welch.SetWindow(a_Window.eType, a_Window.dParameter);
  // A large alpha can leave no Gaussian tap above 0 in single precision.
  const CVectorIpp<float>& vTaps = a_Welch.m_Window.m_vTaps;
  if (a_Window.eType == WT_GAUSSIAN &&
      std::none_of(vTaps.m_pData, vTaps.m_pData + vTaps.GetLength(),
                   [](float a_fTap) { return std::isnormal(a_fTap); }))
    throw std::invalid_argument(
        "Alpha leaves no tap of the Gaussian window of L = " + std::to_string(vTaps.GetLength()) +
        " taps above 0 in single precision; it must be smaller");
}

// The signal streams through the estimator in chunks that fit its ring: read
// where it lies when the host's storage already holds single complex samples,
// otherwise converted a block at a time into one reused buffer, so that a
// call never holds a converted copy of the whole signal.
void StreamSignal(const KwMex::CSignalReader& a_Signal, int a_nStart, int a_nLength,
                  CPWelch& a_Welch) {
  const bool bInPlace = a_Signal.InPlaceSamples() != nullptr;
  const int nBlockLimit = bInPlace ? a_nLength : std::min(a_nLength, kConversionBlock);
  CVectorIpp<Ipp32fc> vBlock(bInPlace ? 0 : nBlockLimit);
  for (int nDone = 0; nDone < a_nLength;) {
    const int nChunk = std::min({a_Welch.GetFreeSpace(), a_nLength - nDone, nBlockLimit});
    a_Welch.Process(a_Signal.Read(a_nStart + nDone, nChunk, vBlock.m_pData), nChunk);
    nDone += nChunk;
  }
  a_Welch.Flush();
}

// The spectra of all signals, one row of N values each: each signal
// streamed through the estimator from an empty start, its result divided by
// the sample rate when that makes it a density per Hz. Like every buffer,
// the rows together are limited to 2^31 - 1 bytes.
void EstimateSpectra(const KwMex::CSignalReader& a_Signal, const SignalLayout& a_Layout,
                     const CWelchOptions& a_Options, CPWelch& a_Welch,
                     CVectorIpp<float>& a_vSpectra) {
  const int nFftLength = a_Welch.m_nFftLength;
  const bool bDensity = a_Options.m_bSampleRate && a_Options.m_eNormalization == SN_NOISE;
  const long long nValues = static_cast<long long>(a_Layout.nChannels) * nFftLength;
  if (nValues > INT_MAX) throw std::bad_alloc();
  a_vSpectra.SetLength(static_cast<int>(nValues));
  for (int c = 0; c < a_Layout.nChannels; ++c) {
    if (c > 0) a_Welch.Reset();
    StreamSignal(a_Signal, c * a_Layout.nLength, a_Layout.nLength, a_Welch);
    float* pSpectrum = a_vSpectra.m_pData + c * nFftLength;
    a_Welch.GetResult(pSpectrum);
    if (bDensity)
      for (int j = 0; j < nFftLength; ++j)
        pSpectrum[j] = static_cast<float>(pSpectrum[j] / a_Options.m_dSampleRate);
  }
}

// a_nRows x a_nColumns single matrix from a_nRows rows of a_nColumns values.
mxArray* CreateSingleMatrix(const float* a_pRows, int a_nRows, int a_nColumns) {
  const mwSize aDims[2] = {static_cast<mwSize>(a_nRows), static_cast<mwSize>(a_nColumns)};
  mxArray* pArray = mxCreateNumericArray(2, aDims, mxSINGLE_CLASS, mxREAL);
  float* pData = static_cast<float*>(mxGetData(pArray));
  for (int r = 0; r < a_nRows; ++r)
    for (int j = 0; j < a_nColumns; ++j) pData[r + j * a_nRows] = a_pRows[r * a_nColumns + j];
  return pArray;
}

// The frequency (j - floor(N/2)) / N * fs of each output bin j: normalised
// for fs = 1, in Hz otherwise.
mxArray* CreateFrequencyRow(int a_nFftLength, double a_dSampleRate) {
  mxArray* pArray = mxCreateDoubleMatrix(1, a_nFftLength, mxREAL);
  double* pFrequencies = mxGetPr(pArray);
  const int nZeroBin = a_nFftLength / 2;
  for (int j = 0; j < a_nFftLength; ++j)
    pFrequencies[j] = static_cast<double>(j - nZeroBin) / a_nFftLength * a_dSampleRate;
  return pArray;
}

// The name-value pairs after the positional arguments.
CWelchOptions ReadOptions(int nrhs, const mxArray* prhs[]) {
  std::vector<KwMex::CArrayDescription> vOptions;
  for (int i = IN_OPTIONS; i < nrhs; ++i) vOptions.push_back(KwMex::DescribeArray(prhs[i]));
  return CWelchOptions(nrhs - IN_OPTIONS, vOptions.data(), IN_OPTIONS + 1);
}

void WelchSpectrum(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  // ---- Check arguments
  if (nrhs < IN_OPTIONS || nlhs > OUT_COUNT) throw KwMex::CUsageError(kUsage);

  // ---- Read inputs
  const KwMex::CArrayDescription signalArray = KwMex::DescribeArray(prhs[IN_SIGNAL]);
  const KwMex::CSignalReader signal(signalArray, "x");
  const int nSegmentLength = KwMex::ReadIntScalar(prhs[IN_SEGMENT_LENGTH], "L");
  const int nWindowCode = KwMex::ReadIntScalar(prhs[IN_WINDOW_CODE], "windowCode");
  const double dOverlap = KwMex::ReadRealScalar(prhs[IN_OVERLAP], "overlap");
  const int nFftLength = KwMex::ReadIntScalar(prhs[IN_FFT_LENGTH], "N");
  const CWelchOptions options = ReadOptions(nrhs, prhs);
  const SignalLayout layout = LayoutOf(signalArray, options.m_bChannels);

  // ---- Compute
  CVectorIpp<float> vSpectra;
  CPWelch welch;
  SizeRing(nSegmentLength, dOverlap, nFftLength, welch);
  welch.Init(nSegmentLength, dOverlap, nFftLength);
  options.CheckForSegmentLength(nSegmentLength);
  CheckSignalFitsSegmentation(layout, welch);
  ApplyOptions(options, WindowForCode(nWindowCode, options), welch);
  EstimateSpectra(signal, layout, options, welch, vSpectra);

  // ---- Write outputs
  plhs[OUT_SPECTRUM] = CreateSingleMatrix(vSpectra.m_pData, layout.nChannels, nFftLength);
  if (nlhs > OUT_FREQUENCIES)
    plhs[OUT_FREQUENCIES] = CreateFrequencyRow(nFftLength, options.m_dSampleRate);
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  KwMex::RunGateway("welchspec", [&] { WelchSpectrum(nlhs, plhs, nrhs, prhs); });
}
