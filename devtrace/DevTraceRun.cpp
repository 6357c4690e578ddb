#include "DevTraceRun.h"

#include "ArrayReaders.h"
#include "InstFreqPhaseEst.h"
#include "MatrixIpp.h"
#include "Planning.h"
#include "SignalReader.h"

namespace KwSigLib {

namespace {

// The estimator's error texts name the inputs as the caller writes them.
CInstFreqPhaseEst::CInputNames InputNames(const char* const* a_pNames) {
  CInstFreqPhaseEst::CInputNames names;
  names.sSignal = a_pNames[DI_SIGNAL];
  names.sSymbols = a_pNames[DI_SYMBOLS];
  names.sNumSymbols = a_pNames[DI_NUM_SYMBOLS];
  names.sFftLength = a_pNames[DI_FFT_LENGTH];
  names.sCpLengths = a_pNames[DI_CP_LENGTHS];
  names.sSampleRateOffset = a_pNames[DI_SAMPLE_RATE_OFFSET];
  names.sBinWeights = a_pNames[DI_BIN_WEIGHTS];
  names.sMeasNoiseVar = a_pNames[DI_MEAS_NOISE_VAR];
  names.sFreqNoiseVar = a_pNames[DI_FREQ_NOISE_VAR];
  names.sPhaseNoiseVar = a_pNames[DI_PHASE_NOISE_VAR];
  names.bMethodPrefix = false;
  return names;
}

}  // namespace

void RunDevTrace(const KwMex::CArrayDescription* a_pInputs, const char* const* a_pNames,
                 const CDevtraceOptions& a_Options, CVectorIpp<float>& a_vFreqDeviation,
                 CVectorIpp<float>& a_vPhaseDeviation) {
  const KwMex::CArrayDescription* in = a_pInputs;
  const char* const* name = a_pNames;
  // x is read where it lies when it holds single complex samples; otherwise
  // it is converted once. Configure keeps its own copy.
  const KwMex::CSignalReader signal(in[DI_SIGNAL], name[DI_SIGNAL]);
  CVectorIpp<Ipp32fc> vConverted(signal.InPlaceSamples() == nullptr ? signal.GetLength() : 0);
  signal.CopyTo(0, vConverted.GetLength(), vConverted.m_pData);
  const Ipp32fc* pSignal =
      signal.InPlaceSamples() != nullptr ? signal.InPlaceSamples() : vConverted.m_pData;
  CMatrixIpp<Ipp32fc, 0> mSymbols;
  KwMex::ReadComplexMatrix(in[DI_SYMBOLS], name[DI_SYMBOLS], mSymbols);
  const int nNumSymbols = KwMex::ReadTruncatedIntScalar(in[DI_NUM_SYMBOLS], name[DI_NUM_SYMBOLS]);
  const int nFftLength = KwMex::ReadTruncatedIntScalar(in[DI_FFT_LENGTH], name[DI_FFT_LENGTH]);
  CVectorIpp<int> vCpLengths;
  KwMex::ReadTruncatedIntList(in[DI_CP_LENGTHS], name[DI_CP_LENGTHS], vCpLengths);
  const double dFreqOffset = KwMex::ReadRealScalar(in[DI_FREQ_OFFSET], name[DI_FREQ_OFFSET]);
  const double dSampleRateOffset =
      KwMex::ReadRealScalar(in[DI_SAMPLE_RATE_OFFSET], name[DI_SAMPLE_RATE_OFFSET]);
  CVectorIpp<Ipp32fc> vBinWeights;
  KwMex::ReadComplexSignal(in[DI_BIN_WEIGHTS], name[DI_BIN_WEIGHTS], vBinWeights);
  const double dMeasNoiseVar =
      KwMex::ReadRealScalar(in[DI_MEAS_NOISE_VAR], name[DI_MEAS_NOISE_VAR]);
  const double dFreqNoiseVar =
      KwMex::ReadRealScalar(in[DI_FREQ_NOISE_VAR], name[DI_FREQ_NOISE_VAR]);
  const double dPhaseNoiseVar =
      KwMex::ReadRealScalar(in[DI_PHASE_NOISE_VAR], name[DI_PHASE_NOISE_VAR]);

  // The estimator holds copies of the signal and the symbols: the converted
  // inputs are released once it has them, and it is released before the
  // caller makes its outputs, so that those never sit beside them. Its
  // transforms, made in Calc, are planned with the rigour of the options.
  const KwPrimitives::CPlanningScope planning(
      static_cast<KwPrimitives::PlanningRigour>(a_Options.ePlanning));
  CInstFreqPhaseEst estimator;
  estimator.SetInputNames(InputNames(a_pNames));
  estimator.SetSettings(a_Options);
  estimator.Configure(pSignal, signal.GetLength(), mSymbols.m_pData, mSymbols.m_aSize[0],
                      mSymbols.m_aSize[1], nNumSymbols, nFftLength, vCpLengths.m_pData,
                      vCpLengths.GetLength(), dFreqOffset, dSampleRateOffset, vBinWeights.m_pData,
                      vBinWeights.GetLength(), dMeasNoiseVar, dFreqNoiseVar, dPhaseNoiseVar);
  vConverted.Release();
  mSymbols.Release();
  const int nLength = estimator.GetLengthOfDeviationVector();
  a_vFreqDeviation.SetLength(nLength);
  a_vPhaseDeviation.SetLength(nLength);
  if (nLength > 0) estimator.Calc(a_vFreqDeviation.m_pData, a_vPhaseDeviation.m_pData);
}

}  // namespace KwSigLib
