// Test-only module: what CSignalReader reads from a host array.
//
//   [re, im, inPlace] = signalreader_probe(x, start, count)
//   signalreader_probe(x, "mark")
//
// The first form returns samples start ... start + count - 1 (zero-based) as
// read through a block of count samples, and whether the reader reads the
// array where it lies. The second negates the real part of the first sample
// through the reader's in-place pointer, which the test sees in its own
// variable only when that pointer is the array's own storage.
#include <mex.h>

#include <stdexcept>

#include "MexArguments.h"
#include "MexGateway.h"
#include "SignalReader.h"
#include "VectorIpp.h"

namespace {

using namespace KwSigLib;

enum { IN_SIGNAL, IN_START, IN_COUNT };
enum { OUT_REAL, OUT_IMAG, OUT_IN_PLACE };

mxArray* CreateSingleRow(int a_nLength) {
  const mwSize aDims[2] = {1, static_cast<mwSize>(a_nLength)};
  return mxCreateNumericArray(2, aDims, mxSINGLE_CLASS, mxREAL);
}

void MarkFirstSample(const KwMex::CSignalReader& a_Signal) {
  if (a_Signal.InPlaceSamples() == nullptr || a_Signal.GetLength() == 0)
    throw std::invalid_argument("x is not read in place");
  Ipp32fc* pSamples = const_cast<Ipp32fc*>(a_Signal.InPlaceSamples());
  pSamples[0].re = -pSamples[0].re;
}

void Probe(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs < 2) throw KwMex::CUsageError("usage: signalreader_probe(x, ...)");
  const KwMex::CSignalReader signal(KwMex::DescribeArray(prhs[IN_SIGNAL]), "x", KwMex::SC_NUMERIC);
  if (nrhs == 2 && mxIsChar(prhs[IN_START])) {
    MarkFirstSample(signal);
    return;
  }
  if (nrhs != 3 || nlhs != 3)
    throw KwMex::CUsageError("usage: [re, im, inPlace] = signalreader_probe(x, start, count)");
  const int nStart = KwMex::ReadIntScalar(prhs[IN_START], "start");
  const int nCount = KwMex::ReadIntScalar(prhs[IN_COUNT], "count");
  if (nStart < 0 || nCount < 0 || nStart + nCount > signal.GetLength())
    throw std::invalid_argument("start and count must lie within x");
  CVectorIpp<Ipp32fc> vBlock(nCount);
  const Ipp32fc* pSamples = signal.Read(nStart, nCount, vBlock.m_pData);
  plhs[OUT_REAL] = CreateSingleRow(nCount);
  plhs[OUT_IMAG] = CreateSingleRow(nCount);
  float* pReal = static_cast<float*>(mxGetData(plhs[OUT_REAL]));
  float* pImag = static_cast<float*>(mxGetData(plhs[OUT_IMAG]));
  for (int i = 0; i < nCount; ++i) {
    pReal[i] = pSamples[i].re;
    pImag[i] = pSamples[i].im;
  }
  plhs[OUT_IN_PLACE] = mxCreateLogicalScalar(signal.InPlaceSamples() != nullptr);
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  KwMex::RunGateway("signalreader_probe", [&] { Probe(nlhs, plhs, nrhs, prhs); });
}
