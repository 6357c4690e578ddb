// welchspec: the Welch power spectrum of a complex signal, centred on zero
// frequency, as a host plug-in.
//
//   P = welchspec(x, L, windowCode, overlap, N)
//   [P, f] = welchspec(x, L, windowCode, overlap, N, Name, Value, ...)
//   [P, f, t] = welchspec(x, L, windowCode, overlap, N, 'Average', 'none', ...)
//
// The name-value options are those of WelchOptions.h.
#include <mex.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "MexArguments.h"
#include "MexGateway.h"
#include "SignalReader.h"
#include "WelchOptions.h"
#include "WelchRun.h"

namespace {

using namespace KwSigLib;

// IN_OPTIONS: the first of the name-value pairs.
enum { IN_SIGNAL, IN_SEGMENT_LENGTH, IN_WINDOW_CODE, IN_OVERLAP, IN_FFT_LENGTH, IN_OPTIONS };
enum { OUT_SPECTRUM, OUT_FREQUENCIES, OUT_TIMES, OUT_COUNT };

const char kUsage[] =
    "usage: P = welchspec(x, L, windowCode, overlap, N)\n"
    "       [P, f] = welchspec(x, L, windowCode, overlap, N, Name, Value, ...)\n"
    "       [P, f, t] = welchspec(x, L, windowCode, overlap, N, 'Average', 'none', ...)";

// Rows and columns of a transposing copy handled together: a tile's rows
// stay in the cache while its columns are written.
constexpr int kTransposeTile = 16;

// The run's spectra as a single array: C x N' (one row per signal), S x N'
// (one row per segment) with 'Average', 'none', and C x S x N' for both
// with 'Channels'. Row r of the run is element (r mod R, r div R) of the
// leading R = C x S extents. Copied tile by tile into the host's column
// order.
mxArray* CreateSpectrumArray(const CWelchRun& a_Run, const CWelchOptions& a_Options) {
  const int nRows = a_Run.GetRowCount();
  const int nBins = a_Run.GetBinCount();
  const bool bChannels = a_Options.m_bChannels;
  const bool bCube = bChannels && a_Options.m_bSegmentSpectra;
  const mwSize aDims[3] = {
      static_cast<mwSize>(bChannels ? a_Run.GetChannelCount() : a_Run.GetSegmentCount()),
      static_cast<mwSize>(bCube ? a_Run.GetSegmentCount() : nBins), static_cast<mwSize>(nBins)};
  mxArray* pArray = mxCreateNumericArray(bCube ? 3 : 2, aDims, mxSINGLE_CLASS, mxREAL);
  float* pData = static_cast<float*>(mxGetData(pArray));
  const float* pRows = a_Run.GetSpectra();
  const int nSegments = a_Run.GetSegmentCount();
  size_t aFirst[kTransposeTile];
  for (int r0 = 0; r0 < nRows; r0 += kTransposeTile) {
    const int nTileRows = std::min(kTransposeTile, nRows - r0);
    // Run rows are channel-major; the array's leading index is the channel.
    for (int i = 0; i < nTileRows; ++i) {
      const int nChannel = (r0 + i) / nSegments, nSegment = (r0 + i) % nSegments;
      aFirst[i] = static_cast<size_t>(nSegment) * (nRows / nSegments) + nChannel;
    }
    for (int j0 = 0; j0 < nBins; j0 += kTransposeTile) {
      const int nColumnEnd = std::min(j0 + kTransposeTile, nBins);
      for (int j = j0; j < nColumnEnd; ++j)
        for (int i = 0; i < nTileRows; ++i)
          pData[aFirst[i] + static_cast<size_t>(j) * nRows] =
              pRows[static_cast<size_t>(r0 + i) * nBins + j];
    }
  }
  return pArray;
}

// The run's frequency axis as a 1 x N' double row.
mxArray* CreateFrequencyRow(const CWelchRun& a_Run) {
  mxArray* pArray = mxCreateDoubleMatrix(1, a_Run.GetBinCount(), mxREAL);
  a_Run.GetFrequencies(mxGetPr(pArray));
  return pArray;
}

// The segments' times as a 1 x S double row.
mxArray* CreateTimeRow(const CWelchRun& a_Run) {
  mxArray* pArray = mxCreateDoubleMatrix(1, a_Run.GetSegmentCount(), mxREAL);
  a_Run.GetTimes(mxGetPr(pArray));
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
  const KwMex::CSignalReader signal(signalArray, "x", KwMex::SC_NUMERIC);
  CWelchRequest request;
  request.nSegmentLength = KwMex::ReadIntScalar(prhs[IN_SEGMENT_LENGTH], "L");
  request.nWindowCode = KwMex::ReadIntScalar(prhs[IN_WINDOW_CODE], "windowCode");
  request.dOverlap = KwMex::ReadRealScalar(prhs[IN_OVERLAP], "overlap");
  request.nFftLength = KwMex::ReadIntScalar(prhs[IN_FFT_LENGTH], "N");
  const CWelchOptions options = ReadOptions(nrhs, prhs);
  // Segment times exist only for the per-segment spectra.
  if (nlhs > OUT_TIMES && !options.m_bSegmentSpectra) throw KwMex::CUsageError(kUsage);

  // ---- Compute
  CWelchRun run(signal, signalArray, request, options);
  run.Estimate();

  // ---- Write outputs
  plhs[OUT_SPECTRUM] = CreateSpectrumArray(run, options);
  if (nlhs > OUT_FREQUENCIES) plhs[OUT_FREQUENCIES] = CreateFrequencyRow(run);
  if (nlhs > OUT_TIMES) plhs[OUT_TIMES] = CreateTimeRow(run);
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  KwMex::RunGateway("welchspec", [&] { WelchSpectrum(nlhs, plhs, nrhs, prhs); });
}
