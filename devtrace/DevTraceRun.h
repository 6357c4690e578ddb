// One devtrace estimate, free of any host: the eleven inputs as descriptions
// of the caller's arrays (ArrayDescription.h) in, the two deviation traces
// out. The plug-in's gateway and the Python binding describe their arrays,
// run this and copy the traces into arrays of their own.
#ifndef KW_DEVTRACE_DEVTRACERUN_H
#define KW_DEVTRACE_DEVTRACERUN_H

#include "ArrayDescription.h"
#include "DevtraceOptions.h"
#include "VectorIpp.h"

namespace KwSigLib {

// The inputs in the order of the call (see devtrace.m).
enum DEVTRACE_INPUT {
  DI_SIGNAL,
  DI_SYMBOLS,
  DI_NUM_SYMBOLS,
  DI_FFT_LENGTH,
  DI_CP_LENGTHS,
  DI_FREQ_OFFSET,
  DI_SAMPLE_RATE_OFFSET,
  DI_BIN_WEIGHTS,
  DI_MEAS_NOISE_VAR,
  DI_FREQ_NOISE_VAR,
  DI_PHASE_NOISE_VAR,
  DI_COUNT
};

// Reads the DI_COUNT inputs at a_pInputs, in DEVTRACE_INPUT order, as the
// plug-in does, and writes both traces (single precision, equal lengths,
// possibly 0) to a_vFreqDeviation and a_vPhaseDeviation. a_pNames gives, in
// the same order, the names by which the error texts call the inputs;
// a_Options are what the name-value options select (DevtraceOptions.h
// reads them): the estimator's settings, and the rigour with which the
// run's transforms are planned (kept in the plan cache for later runs). x
// is read where it lies when it holds single complex samples, otherwise
// converted once; the estimator and every converted input are released
// before the call returns. Throws what the readers (std::invalid_argument)
// and CInstFreqPhaseEst (std::out_of_range, std::runtime_error,
// std::bad_alloc) throw.
void RunDevTrace(const KwMex::CArrayDescription* a_pInputs, const char* const* a_pNames,
                 const CDevtraceOptions& a_Options, CVectorIpp<float>& a_vFreqDeviation,
                 CVectorIpp<float>& a_vPhaseDeviation);

}  // namespace KwSigLib

#endif
