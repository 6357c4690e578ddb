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

#include "DevtraceOptions.h"
#include "InstFreqPhaseEst.h"
#include "MatrixIpp.h"
#include "MexArguments.h"
#include "MexGateway.h"
#include "MexOutputs.h"
#include "SignalReader.h"
#include "VectorIpp.h"

namespace {

using namespace KwSigLib;

enum {
  IN_SIGNAL,
  IN_SYMBOLS,
  IN_NUM_SYMBOLS,
  IN_FFT_LENGTH,
  IN_CP_LENGTHS,
  IN_FREQ_OFFSET,
  IN_SAMPLE_RATE_OFFSET,
  IN_BIN_WEIGHTS,
  IN_MEAS_NOISE_VAR,
  IN_FREQ_NOISE_VAR,
  IN_PHASE_NOISE_VAR,
  IN_COUNT,
  IN_OPTIONS = IN_COUNT  // the name-value options follow the positional arguments
};
enum { OUT_FREQ_DEVIATION, OUT_PHASE_DEVIATION, OUT_COUNT };

const char kUsage[] =
    "usage: [freqDev, phaseDev] = devtrace(x, symbols, numSymbols, nfft, cpLengths, "
    "freqOffsetBins, sampleRateOffset, binWeights, measNoiseVar, freqNoiseVar, phaseNoiseVar), "
    "optionally followed by 'Filters', 'specified' | 'matched' and 'Weighting', 'none' | "
    "'amplitude'";

// The estimator's error texts name the arguments as the call writes them.
CInstFreqPhaseEst::CInputNames ArgumentNames() {
  CInstFreqPhaseEst::CInputNames names;
  names.sSignal = "x";
  names.sSymbols = "symbols";
  names.sNumSymbols = "numSymbols";
  names.sFftLength = "nfft";
  names.sCpLengths = "cpLengths";
  names.sSampleRateOffset = "sampleRateOffset";
  names.sBinWeights = "binWeights";
  names.sMeasNoiseVar = "measNoiseVar";
  names.sFreqNoiseVar = "freqNoiseVar";
  names.sPhaseNoiseVar = "phaseNoiseVar";
  names.bMethodPrefix = false;
  return names;
}

// The settings the options after the positional arguments select. A
// twelfth argument that is no text is taken for a call that got the
// positional arguments wrong.
CInstFreqPhaseEst::CSettings ReadOptions(int nrhs, const mxArray* prhs[]) {
  std::vector<KwMex::CArrayDescription> vOptions;
  for (int i = IN_OPTIONS; i < nrhs; ++i) vOptions.push_back(KwMex::DescribeArray(prhs[i]));
  if (!vOptions.empty() && vOptions[0].eClass != KwMex::AC_CHAR) throw KwMex::CUsageError(kUsage);
  return ReadDevtraceOptions(static_cast<int>(vOptions.size()), vOptions.data(), IN_OPTIONS + 1);
}

void DeviationTraces(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  // ---- Check arguments
  if (nrhs < IN_COUNT || nlhs > OUT_COUNT) throw KwMex::CUsageError(kUsage);
  const CInstFreqPhaseEst::CSettings settings = ReadOptions(nrhs, prhs);

  // ---- Read inputs
  // x is read where it lies when the host holds it as single complex
  // samples; otherwise it is converted once. Configure keeps its own copy.
  const KwMex::CSignalReader signal(KwMex::DescribeArray(prhs[IN_SIGNAL]), "x");
  CVectorIpp<Ipp32fc> vConverted(signal.InPlaceSamples() == nullptr ? signal.GetLength() : 0);
  signal.CopyTo(0, vConverted.GetLength(), vConverted.m_pData);
  const Ipp32fc* pSignal =
      signal.InPlaceSamples() != nullptr ? signal.InPlaceSamples() : vConverted.m_pData;
  CMatrixIpp<Ipp32fc, 0> mSymbols;
  KwMex::ReadComplexMatrix(prhs[IN_SYMBOLS], "symbols", mSymbols);
  const int nNumSymbols = KwMex::ReadTruncatedIntScalar(prhs[IN_NUM_SYMBOLS], "numSymbols");
  const int nFftLength = KwMex::ReadTruncatedIntScalar(prhs[IN_FFT_LENGTH], "nfft");
  CVectorIpp<int> vCpLengths;
  KwMex::ReadTruncatedIntList(prhs[IN_CP_LENGTHS], "cpLengths", vCpLengths);
  const double dFreqOffset = KwMex::ReadRealScalar(prhs[IN_FREQ_OFFSET], "freqOffsetBins");
  const double dSampleRateOffset =
      KwMex::ReadRealScalar(prhs[IN_SAMPLE_RATE_OFFSET], "sampleRateOffset");
  CVectorIpp<Ipp32fc> vBinWeights;
  KwMex::ReadComplexSignal(prhs[IN_BIN_WEIGHTS], "binWeights", vBinWeights);
  const double dMeasNoiseVar = KwMex::ReadRealScalar(prhs[IN_MEAS_NOISE_VAR], "measNoiseVar");
  const double dFreqNoiseVar = KwMex::ReadRealScalar(prhs[IN_FREQ_NOISE_VAR], "freqNoiseVar");
  const double dPhaseNoiseVar = KwMex::ReadRealScalar(prhs[IN_PHASE_NOISE_VAR], "phaseNoiseVar");

  // ---- Compute
  // The estimator holds copies of the signal and the symbols: it and the
  // converted inputs are released before the outputs are made, so that the
  // double outputs never sit beside them.
  CVectorIpp<float> vFreqDeviation;
  CVectorIpp<float> vPhaseDeviation;
  {
    CInstFreqPhaseEst estimator;
    estimator.SetInputNames(ArgumentNames());
    estimator.SetSettings(settings);
    estimator.Configure(pSignal, signal.GetLength(), mSymbols.m_pData, mSymbols.m_aSize[0],
                        mSymbols.m_aSize[1], nNumSymbols, nFftLength, vCpLengths.m_pData,
                        vCpLengths.GetLength(), dFreqOffset, dSampleRateOffset, vBinWeights.m_pData,
                        vBinWeights.GetLength(), dMeasNoiseVar, dFreqNoiseVar, dPhaseNoiseVar);
    vConverted.Release();
    mSymbols.Release();
    const int nLength = estimator.GetLengthOfDeviationVector();
    vFreqDeviation.SetLength(nLength);
    vPhaseDeviation.SetLength(nLength);
    if (nLength > 0) estimator.Calc(vFreqDeviation.m_pData, vPhaseDeviation.m_pData);
  }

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
