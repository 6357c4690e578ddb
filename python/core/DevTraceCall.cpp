// _core.devtrace: the plug-in's run on numpy arrays the Python layer has made
// contiguous, with the GIL released while it computes.
#include <pybind11/numpy.h>

#include <utility>
#include <vector>

#include "Calls.h"
#include "DevTraceRun.h"
#include "DevtraceOptions.h"
#include "NumpyArrays.h"
#include "VectorIpp.h"

namespace py = pybind11;

namespace KwPython {

namespace {

using KwSigLib::DI_COUNT;

// The error texts name the arguments as the Python call writes them.
const char* const kArgumentNames[DI_COUNT] = {"x",
                                              "symbols",
                                              "num_symbols",
                                              "nfft",
                                              "cp_lengths",
                                              "freq_offset_bins",
                                              "sample_rate_offset",
                                              "bin_weights",
                                              "meas_noise_var",
                                              "freq_noise_var",
                                              "phase_noise_var"};

py::array_t<double> DoubleArray(const KwSigLib::CVectorIpp<float>& a_vValues) {
  const int nLength = a_vValues.GetLength();
  py::array_t<double> result(nLength);
  double* pResult = result.mutable_data();
  for (int i = 0; i < nLength; ++i) pResult[i] = a_vValues.m_pData[i];
  return result;
}

// The arrays stay referenced by the caller's tuple while the GIL is
// released, so their data stay where the descriptions point.
// The options as the plug-in's name-value pairs, read by its reader.
KwSigLib::CDevtraceOptions ReadOptions(const py::list& a_Options) {
  std::vector<KwMex::CArrayDescription> vOptions;
  for (const py::handle& item : a_Options) vOptions.push_back(DescribeValue(item));
  return KwSigLib::ReadDevtraceOptions(static_cast<int>(vOptions.size()), vOptions.data(), 1);
}

std::pair<py::array_t<double>, py::array_t<double>> DevTrace(const py::tuple& a_Inputs,
                                                             const py::list& a_Options) {
  if (a_Inputs.size() != DI_COUNT)
    throw py::type_error("kwsiglib._core.devtrace: takes a tuple of 11 arrays");
  KwMex::CArrayDescription aInputs[DI_COUNT];
  for (int i = 0; i < DI_COUNT; ++i) aInputs[i] = DescribeValue(a_Inputs[i]);
  const KwSigLib::CDevtraceOptions options = ReadOptions(a_Options);
  KwSigLib::CVectorIpp<float> vFreqDeviation;
  KwSigLib::CVectorIpp<float> vPhaseDeviation;
  {
    py::gil_scoped_release released;
    KwSigLib::RunDevTrace(aInputs, kArgumentNames, options, vFreqDeviation, vPhaseDeviation);
  }
  return {DoubleArray(vFreqDeviation), DoubleArray(vPhaseDeviation)};
}

}  // namespace

void BindDevTrace(py::module_& a_Module) {
  a_Module.def("devtrace", &DevTrace, py::arg("inputs"), py::arg("options"),
               "The devtrace plug-in's run on a tuple of its 11 inputs as contiguous numpy "
               "arrays and a list of its name-value options; returns (freq_dev, phase_dev) as "
               "float64 arrays.");
}

}  // namespace KwPython
