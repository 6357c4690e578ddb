// welchspec: the Welch power spectrum of a complex signal, centred on zero
// frequency, as a host plug-in.
//
//   P = welchspec(x, L, windowCode, overlap, N)
//   [P, f] = welchspec(x, L, windowCode, overlap, N)
#include <mex.h>

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>

#include "MexArguments.h"
#include "MexGateway.h"
#include "PWelch.h"
#include "SignalReader.h"
#include "VectorIpp.h"
#include "Window.h"

namespace {

using namespace KwSigLib;

enum { IN_SIGNAL, IN_SEGMENT_LENGTH, IN_WINDOW_CODE, IN_OVERLAP, IN_FFT_LENGTH, IN_COUNT };
enum { OUT_SPECTRUM, OUT_FREQUENCIES, OUT_COUNT };

const char kUsage[] =
    "usage: P = welchspec(x, L, windowCode, overlap, N)\n"
    "       [P, f] = welchspec(x, L, windowCode, overlap, N)";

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
// takes alpha 2.5 and Dolph-Chebyshev 80 dB. Any other code is rectangular.
WindowChoice WindowForCode(int a_nCode) {
  switch (a_nCode) {
    case WT_GAUSSIAN:
      return {WT_GAUSSIAN, 2.5};
    case WT_CHEBYSHEV:
      return {WT_CHEBYSHEV, 80.0};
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

// A signal that completes no segment has no spectrum.
void CheckSignalFitsSegmentation(int a_nSignalLength, const CPWelch& a_Welch) {
  const int nSegmentLength = a_Welch.m_nWindowLength;
  if (a_nSignalLength < nSegmentLength)
    throw std::invalid_argument("x has " + std::to_string(a_nSignalLength) +
                                " samples, fewer than the segment length L = " +
                                std::to_string(nSegmentLength) + ": no segment is complete");
}

// The signal streams through the estimator in chunks that fit its ring: read
// where it lies when the host's storage already holds single complex samples,
// otherwise converted a block at a time into one reused buffer, so that a
// call never holds a converted copy of the whole signal.
void StreamSignal(const KwMex::CSignalReader& a_Signal, CPWelch& a_Welch) {
  const int nLength = a_Signal.GetLength();
  const bool bInPlace = a_Signal.InPlaceSamples() != nullptr;
  const int nBlockLimit = bInPlace ? nLength : std::min(nLength, kConversionBlock);
  CVectorIpp<Ipp32fc> vBlock(bInPlace ? 0 : nBlockLimit);
  for (int nDone = 0; nDone < nLength;) {
    const int nChunk = std::min({a_Welch.GetFreeSpace(), nLength - nDone, nBlockLimit});
    a_Welch.Process(a_Signal.Read(nDone, nChunk, vBlock.m_pData), nChunk);
    nDone += nChunk;
  }
  a_Welch.Flush();
}

mxArray* CreateSingleRow(const float* a_pValues, int a_nLength) {
  const mwSize aDims[2] = {1, static_cast<mwSize>(a_nLength)};
  mxArray* pArray = mxCreateNumericArray(2, aDims, mxSINGLE_CLASS, mxREAL);
  std::copy(a_pValues, a_pValues + a_nLength, static_cast<float*>(mxGetData(pArray)));
  return pArray;
}

// The normalised frequency (j - floor(N/2)) / N of each output bin j.
mxArray* CreateFrequencyRow(int a_nFftLength) {
  mxArray* pArray = mxCreateDoubleMatrix(1, a_nFftLength, mxREAL);
  double* pFrequencies = mxGetPr(pArray);
  const int nZeroBin = a_nFftLength / 2;
  for (int j = 0; j < a_nFftLength; ++j)
    pFrequencies[j] = static_cast<double>(j - nZeroBin) / a_nFftLength;
  return pArray;
}

void WelchSpectrum(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  // ---- Check arguments
  if (nrhs != IN_COUNT || nlhs > OUT_COUNT) throw KwMex::CUsageError(kUsage);

  // ---- Read inputs
  const KwMex::CSignalReader signal(prhs[IN_SIGNAL], "x");
  const int nSegmentLength = KwMex::ReadIntScalar(prhs[IN_SEGMENT_LENGTH], "L");
  const WindowChoice window =
      WindowForCode(KwMex::ReadIntScalar(prhs[IN_WINDOW_CODE], "windowCode"));
  const double dOverlap = KwMex::ReadRealScalar(prhs[IN_OVERLAP], "overlap");
  const int nFftLength = KwMex::ReadIntScalar(prhs[IN_FFT_LENGTH], "N");

  // ---- Compute
  CVectorIpp<float> vSpectrum;
  CPWelch welch;
  SizeRing(nSegmentLength, dOverlap, nFftLength, welch);
  welch.Init(nSegmentLength, dOverlap, nFftLength);
  CheckSignalFitsSegmentation(signal.GetLength(), welch);
  welch.SetAverageMode(AM_LINEAR, 0.0, 0);
  welch.SetEndMode(EM_DISCARD);
  welch.SetWindow(window.eType, window.dParameter);
  StreamSignal(signal, welch);
  vSpectrum.SetLength(nFftLength);
  welch.GetResult(vSpectrum.m_pData);

  // ---- Write outputs
  plhs[OUT_SPECTRUM] = CreateSingleRow(vSpectrum.m_pData, nFftLength);
  if (nlhs > OUT_FREQUENCIES) plhs[OUT_FREQUENCIES] = CreateFrequencyRow(nFftLength);
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  KwMex::RunGateway("welchspec", [&] { WelchSpectrum(nlhs, plhs, nrhs, prhs); });
}
