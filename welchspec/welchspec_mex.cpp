// welchspec: the Welch power spectrum of a complex signal, centred on zero
// frequency, as a host plug-in.
//
//   P = welchspec(x, L, windowCode, overlap, N)
//   [P, f] = welchspec(x, L, windowCode, overlap, N, Name, Value, ...)
//
// The name-value options are those of WelchOptions.h.
#include <mex.h>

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
enum { OUT_SPECTRUM, OUT_FREQUENCIES, OUT_COUNT };

const char kUsage[] =
    "usage: P = welchspec(x, L, windowCode, overlap, N)\n"
    "       [P, f] = welchspec(x, L, windowCode, overlap, N, Name, Value, ...)";

// a_nRows x a_nColumns single matrix from a_nRows rows of a_nColumns values.
mxArray* CreateSingleMatrix(const float* a_pRows, int a_nRows, int a_nColumns) {
  const mwSize aDims[2] = {static_cast<mwSize>(a_nRows), static_cast<mwSize>(a_nColumns)};
  mxArray* pArray = mxCreateNumericArray(2, aDims, mxSINGLE_CLASS, mxREAL);
  float* pData = static_cast<float*>(mxGetData(pArray));
  for (int r = 0; r < a_nRows; ++r)
    for (int j = 0; j < a_nColumns; ++j) pData[r + j * a_nRows] = a_pRows[r * a_nColumns + j];
  return pArray;
}

// The run's frequency axis as a 1 x N double row.
mxArray* CreateFrequencyRow(const CWelchRun& a_Run) {
  mxArray* pArray = mxCreateDoubleMatrix(1, a_Run.GetBinCount(), mxREAL);
  a_Run.GetFrequencies(mxGetPr(pArray));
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
  CWelchRequest request;
  request.nSegmentLength = KwMex::ReadIntScalar(prhs[IN_SEGMENT_LENGTH], "L");
  request.nWindowCode = KwMex::ReadIntScalar(prhs[IN_WINDOW_CODE], "windowCode");
  request.dOverlap = KwMex::ReadRealScalar(prhs[IN_OVERLAP], "overlap");
  request.nFftLength = KwMex::ReadIntScalar(prhs[IN_FFT_LENGTH], "N");
  const CWelchOptions options = ReadOptions(nrhs, prhs);

  // ---- Compute
  CWelchRun run(signal, signalArray, request, options);
  run.Estimate();

  // ---- Write outputs
  plhs[OUT_SPECTRUM] = CreateSingleMatrix(run.GetSpectra(), run.GetRowCount(), run.GetBinCount());
  if (nlhs > OUT_FREQUENCIES) plhs[OUT_FREQUENCIES] = CreateFrequencyRow(run);
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  KwMex::RunGateway("welchspec", [&] { WelchSpectrum(nlhs, plhs, nrhs, prhs); });
}
