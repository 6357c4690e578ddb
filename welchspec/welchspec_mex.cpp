// welchspec: the Welch power spectrum of a complex signal, centred on zero
// frequency, as a host plug-in.
//
//   P = welchspec(x, L, windowCode, overlap, N)
//   [P, f] = welchspec(x, L, windowCode, overlap, N, Name, Value, ...)
//   [P, f, t] = welchspec(x, L, windowCode, overlap, N, 'Average', 'none', ...)
//   [P, f, Pc] = welchspec(x, L, windowCode, overlap, N, 'Confidence', c, ...)
//
// The name-value options are those of WelchOptions.h.
#include <mex.h>

#include <cstddef>
#include <new>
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
    "       [P, f, t] = welchspec(x, L, windowCode, overlap, N, 'Average', 'none', ...)\n"
    "       [P, f, Pc] = welchspec(x, L, windowCode, overlap, N, 'Confidence', c, ...)";

// The array of the run's real spectra, made before the run so that its
// rows go straight into it: C x N' (one row per signal), S x N' (one row per
// segment) with 'Average', 'none', and C x S x N' for both with 'Channels'.
// Row s of signal c is element (c, s) of the leading C x S extents. Every
// element is written by the run, so the host need not clear it first.
mxArray* CreateSpectrumArray(CWelchRun& a_Run, const CWelchOptions& a_Options) {
  const mwSize nChannels = a_Run.GetChannelCount();
  const mwSize nSegments = a_Run.GetSegmentCount();
  const bool bChannels = a_Options.m_bChannels;
  const bool bCube = bChannels && a_Options.m_bSegmentSpectra;
  const mwSize nBins = a_Run.GetBinCount();
  const mwSize aDims[3] = {bChannels ? nChannels : nSegments, bCube ? nSegments : nBins, nBins};
  mxArray* pArray = mxCreateUninitNumericArray(bCube ? 3 : 2, aDims, mxSINGLE_CLASS, mxREAL);
  a_Run.SetSpectraDestination(static_cast<float*>(mxGetData(pArray)), 1,
                              static_cast<size_t>(nChannels),
                              static_cast<size_t>(nChannels * nSegments));
  return pArray;
}

// The run's complex spectra (cross spectra or transfer functions) as a C x
// N' complex single array, one row per signal. Octave 7.3 gives a complex
// array made by a plug-in of the interleaved API room for its real parts
// only: the parts are made as real arrays and joined by the host's complex,
// the same for both APIs.
mxArray* CreateComplexSpectrumArray(const CWelchRun& a_Run) {
  const int nRows = a_Run.GetRowCount();
  const int nBins = a_Run.GetBinCount();
  mxArray* apIn[] = {mxCreateString("complex"),
                     mxCreateNumericMatrix(nRows, nBins, mxSINGLE_CLASS, mxREAL),
                     mxCreateNumericMatrix(nRows, nBins, mxSINGLE_CLASS, mxREAL)};
  float* pReal = static_cast<float*>(mxGetData(apIn[1]));
  float* pImag = static_cast<float*>(mxGetData(apIn[2]));
  const Ipp32fc* pSpectra = a_Run.GetCrossSpectra();
  for (int r = 0; r < nRows; ++r)
    for (int j = 0; j < nBins; ++j) {
      const Ipp32fc& c = pSpectra[static_cast<size_t>(r) * nBins + j];
      pReal[r + static_cast<size_t>(j) * nRows] = c.re;
      pImag[r + static_cast<size_t>(j) * nRows] = c.im;
    }
  mxArray* pArray = nullptr;
  mxArray* pError = mexCallMATLABWithTrap(1, &pArray, 3, apIn, "builtin");
  for (mxArray* pIn : apIn) mxDestroyArray(pIn);
  if (pError != nullptr) {
    mxDestroyArray(pError);
    throw std::bad_alloc();
  }
  return pArray;
}

// The confidence bounds as a 2 x N' x C single array: page c holds signal
// c's lower row and upper row (2 x N' for one signal).
mxArray* CreateBoundsArray(const CWelchRun& a_Run) {
  const int nChannels = a_Run.GetChannelCount();
  const int nBins = a_Run.GetBinCount();
  const mwSize aDims[3] = {2, static_cast<mwSize>(nBins), static_cast<mwSize>(nChannels)};
  mxArray* pArray = mxCreateNumericArray(nChannels > 1 ? 3 : 2, aDims, mxSINGLE_CLASS, mxREAL);
  float* pData = static_cast<float*>(mxGetData(pArray));
  const float* pBounds = a_Run.GetBounds();
  for (int c = 0; c < nChannels; ++c)
    for (int r = 0; r < 2; ++r)
      for (int j = 0; j < nBins; ++j)
        pData[(static_cast<size_t>(c) * nBins + j) * 2 + r] =
            pBounds[(static_cast<size_t>(2 * c) + r) * nBins + j];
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
  // The third output is the segment times of the per-segment spectra or the
  // confidence bounds; the options allow no call with both.
  if (nlhs > OUT_TIMES && !options.m_bSegmentSpectra && !options.m_bConfidence)
    throw KwMex::CUsageError(kUsage);

  // ---- Compute
  CWelchRun run(signal, signalArray, request, options);
  mxArray* pSpectra = run.HasComplexSpectra() ? nullptr : CreateSpectrumArray(run, options);
  try {
    run.Estimate();
  } catch (...) {
    if (pSpectra != nullptr) mxDestroyArray(pSpectra);
    throw;
  }

  // ---- Write outputs
  plhs[OUT_SPECTRUM] = pSpectra != nullptr ? pSpectra : CreateComplexSpectrumArray(run);
  if (nlhs > OUT_FREQUENCIES) plhs[OUT_FREQUENCIES] = CreateFrequencyRow(run);
  if (nlhs > OUT_TIMES)
    plhs[OUT_TIMES] = options.m_bConfidence ? CreateBoundsArray(run) : CreateTimeRow(run);
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  KwMex::RunGateway("welchspec", [&] { WelchSpectrum(nlhs, plhs, nrhs, prhs); });
}
