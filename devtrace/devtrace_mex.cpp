// devtrace: the instantaneous frequency and phase deviation of a measured
// OFDM-like signal against the reference built from its symbols, as a host
// plug-in.
//
//   [freqDev, phaseDev] = devtrace(x, symbols, numSymbols, nfft, cpLengths,
//       freqOffsetBins, sampleRateOffset, binWeights, measNoiseVar,
//       freqNoiseVar, phaseNoiseVar)
#include <mex.h>

#include "DevTraceRun.h"
#include "MexArguments.h"
#include "MexGateway.h"
#include "MexOutputs.h"
#include "VectorIpp.h"

namespace {

using namespace KwSigLib;

enum { OUT_FREQ_DEVIATION, OUT_PHASE_DEVIATION, OUT_COUNT };

const char kUsage[] =
    "usage: [freqDev, phaseDev] = devtrace(x, symbols, numSymbols, nfft, cpLengths, "
    "freqOffsetBins, sampleRateOffset, binWeights, measNoiseVar, freqNoiseVar, phaseNoiseVar)";

// The error texts name the arguments as the call writes them.
const char* const kArgumentNames[DI_COUNT] = {"x",
                                              "symbols",
                                              "numSymbols",
                                              "nfft",
                                              "cpLengths",
                                              "freqOffsetBins",
                                              "sampleRateOffset",
                                              "binWeights",
                                              "measNoiseVar",
                                              "freqNoiseVar",
                                              "phaseNoiseVar"};

void DeviationTraces(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  // ---- Check arguments
  if (nrhs != DI_COUNT || nlhs > OUT_COUNT) throw KwMex::CUsageError(kUsage);

  // ---- Read inputs
  KwMex::CArrayDescription aInputs[DI_COUNT];
  for (int i = 0; i < DI_COUNT; ++i) aInputs[i] = KwMex::DescribeArray(prhs[i]);

  // ---- Compute
  CVectorIpp<float> vFreqDeviation;
  CVectorIpp<float> vPhaseDeviation;
  RunDevTrace(aInputs, kArgumentNames, vFreqDeviation, vPhaseDeviation);

  // ---- Write outputs
  const int nLength = vFreqDeviation.GetLength();
  plhs[OUT_FREQ_DEVIATION] = KwMex::CreateDoubleRow(vFreqDeviation.m_pData, nLength);
  if (nlhs > OUT_PHASE_DEVIATION)
    plhs[OUT_PHASE_DEVIATION] = KwMex::CreateDoubleRow(vPhaseDeviation.m_pData, nLength);
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  KwMex::RunGateway("devtrace", [&] { DeviationTraces(nlhs, plhs, nrhs, prhs); });
}
