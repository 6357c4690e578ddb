// devtrace: the instantaneous frequency and phase deviation of a measured
// OFDM-like signal against the reference built from its symbols, as a host
// plug-in.
//
//   [freqDev, phaseDev] = devtrace(x, symbols, numSymbols, nfft, cpLengths,
//       freqOffsetBins, sampleRateOffset, binWeights, measNoiseVar,
//       freqNoiseVar, phaseNoiseVar, name, value, ...)
//
// The name-value options are those of DevtraceOptions.h.
#include <mex.h>

#include <vector>

#include "DevTraceRun.h"
#include "DevtraceOptions.h"
#include "MexArguments.h"
#include "MexGateway.h"
#include "MexOutputs.h"
#include "VectorIpp.h"

namespace {

using namespace KwSigLib;

// The name-value options follow the positional arguments (DEVTRACE_INPUT).
enum { IN_OPTIONS = DI_COUNT };
enum { OUT_FREQ_DEVIATION, OUT_PHASE_DEVIATION, OUT_COUNT };

const char kUsage[] =
    "usage: [freqDev, phaseDev] = devtrace(x, symbols, numSymbols, nfft, cpLengths, "
    "freqOffsetBins, sampleRateOffset, binWeights, measNoiseVar, freqNoiseVar, phaseNoiseVar), "
    "optionally followed by 'Filters', 'specified' | 'matched', 'Weighting', 'none' | "
    "'amplitude', 'Planning', 'estimate' | 'measure' and 'Threads', n";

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

// What the options after the positional arguments select. A
// twelfth argument that is no text is taken for a call that got the
// positional arguments wrong.
CDevtraceOptions ReadOptions(int nrhs, const mxArray* prhs[]) {
  std::vector<KwMex::CArrayDescription> vOptions;
  for (int i = IN_OPTIONS; i < nrhs; ++i) vOptions.push_back(KwMex::DescribeArray(prhs[i]));
  if (!vOptions.empty() && vOptions[0].eClass != KwMex::AC_CHAR) throw KwMex::CUsageError(kUsage);
  return ReadDevtraceOptions(static_cast<int>(vOptions.size()), vOptions.data(), IN_OPTIONS + 1);
}

void DeviationTraces(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  // ---- Check arguments
  if (nrhs < DI_COUNT || nlhs > OUT_COUNT) throw KwMex::CUsageError(kUsage);
  const CDevtraceOptions options = ReadOptions(nrhs, prhs);

  // ---- Read inputs
  KwMex::CArrayDescription aInputs[DI_COUNT];
  for (int i = 0; i < DI_COUNT; ++i) aInputs[i] = KwMex::DescribeArray(prhs[i]);

  // ---- Compute
  CVectorIpp<float> vFreqDeviation;
  CVectorIpp<float> vPhaseDeviation;
  RunDevTrace(aInputs, kArgumentNames, options, vFreqDeviation, vPhaseDeviation);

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
