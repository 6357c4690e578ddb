// _core.welchspec and _core.WelchStream: the plug-in's run, and its stream
// form, on numpy arrays the Python layer has checked and laid out, with the
// GIL released while they compute; and the partial runs whose states merge.
#include <pybind11/numpy.h>

#include <algorithm>
#include <complex>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "ArrayReaders.h"
#include "Calls.h"
#include "NumpyArrays.h"
#include "SignalReader.h"
#include "WelchOptions.h"
#include "WelchRun.h"

namespace py = pybind11;

namespace KwPython {

namespace {

using KwSigLib::CWelchOptions;
using KwSigLib::CWelchRequest;
using KwSigLib::CWelchRun;

// The positional scalars, read and named as the Python call writes them.
CWelchRequest ReadRequest(const py::array& a_SegmentLength, const py::array& a_WindowCode,
                          const py::array& a_Overlap, const py::array& a_FftLength) {
  CWelchRequest request;
  request.nSegmentLength = KwMex::ReadIntScalar(DescribeArray(a_SegmentLength), "L");
  request.nWindowCode = KwMex::ReadIntScalar(DescribeArray(a_WindowCode), "window_code");
  request.dOverlap = KwMex::ReadRealScalar(DescribeArray(a_Overlap), "overlap");
  request.nFftLength = KwMex::ReadIntScalar(DescribeArray(a_FftLength), "N");
  return request;
}

// The plug-in's name-value options, names and values one after the other
// (str names, values str or numpy arrays).
CWelchOptions ReadOptions(const py::list& a_Options) {
  std::vector<KwMex::CArrayDescription> vOptions;
  for (const py::handle& item : a_Options) vOptions.push_back(DescribeValue(item));
  return CWelchOptions(static_cast<int>(vOptions.size()), vOptions.data(), 1);
}

py::array_t<double> Frequencies(const CWelchRun& a_Run) {
  py::array_t<double> axis(a_Run.GetBinCount());
  a_Run.GetFrequencies(axis.mutable_data());
  return axis;
}

py::array_t<double> Times(const CWelchRun& a_Run) {
  py::array_t<double> times(a_Run.GetSegmentCount());
  a_Run.GetTimes(times.mutable_data());
  return times;
}

// The run's spectra as a (signals, segments, bins) array: complex64 where
// 'Cross' gives complex spectra, float32 otherwise.
py::array Spectra(const CWelchRun& a_Run, int a_nSignals) {
  const std::vector<py::ssize_t> vShape = {a_nSignals, a_Run.GetSegmentCount(),
                                           a_Run.GetBinCount()};
  if (a_Run.HasComplexSpectra()) {
    py::array_t<std::complex<float>> spectra(vShape);
    const Ipp32fc* pFirst = a_Run.GetCrossSpectra();
    std::transform(pFirst, pFirst + spectra.size(), spectra.mutable_data(),
                   [](const Ipp32fc& a_c) { return std::complex<float>(a_c.re, a_c.im); });
    return std::move(spectra);
  }
  py::array_t<float> spectra(vShape);
  std::copy(a_Run.GetSpectra(), a_Run.GetSpectra() + spectra.size(), spectra.mutable_data());
  return std::move(spectra);
}

// A call's arguments as a run takes them: the signal x (a C-contiguous
// array of numeric elements, or a 1-D view of them with any stride; for
// runs that only hold states, a C-contiguous 1-D template of the signal's
// realness and at least L samples), the positional scalars and the
// name-value pairs, read and checked.
struct CCallArguments {
  CCallArguments(const py::array& a_Signal, const py::array& a_SegmentLength,
                 const py::array& a_WindowCode, const py::array& a_Overlap,
                 const py::array& a_FftLength, const py::list& a_Options)
      : signalArray(DescribeSignal(a_Signal, nStride)),
        signal(signalArray, "x", KwMex::SC_NUMERIC, nStride),
        request(ReadRequest(a_SegmentLength, a_WindowCode, a_Overlap, a_FftLength)),
        options(ReadOptions(a_Options)) {}
  std::unique_ptr<CWelchRun> MakeRun() const {
    return std::make_unique<CWelchRun>(signal, signalArray, request, options);
  }

  std::ptrdiff_t nStride = 1;
  const KwMex::CArrayDescription signalArray;
  const KwMex::CSignalReader signal;
  const CWelchRequest request;
  const CWelchOptions options;
};

// The spectra of x's signals, a (signals, segments, bins) array (segments 1
// unless 'Average' is 'none'), the frequency axis and the times. x is a
// C-contiguous array of numeric elements (with Channels its last axis holds
// the samples of each signal), or a 1-D view of them with any stride.
py::tuple WelchSpectrum(const py::array& a_Signal, const py::array& a_SegmentLength,
                        const py::array& a_WindowCode, const py::array& a_Overlap,
                        const py::array& a_FftLength, const py::list& a_Options) {
  const CCallArguments call(a_Signal, a_SegmentLength, a_WindowCode, a_Overlap, a_FftLength,
                            a_Options);
  std::unique_ptr<CWelchRun> pRun;
  {
    py::gil_scoped_release released;
    pRun = call.MakeRun();
    pRun->Estimate();
  }
  return py::make_tuple(Spectra(*pRun, pRun->GetChannelCount()), Frequencies(*pRun), Times(*pRun));
}

// A stream of one signal fed complex64 blocks; once a 'lastsegment'
// spectrum has ended it, only its spectrum and a reset remain. Its calls
// run one at a time (the GIL is released while they compute, so threads
// that share a stream would otherwise meet inside it); the lock is taken
// with the GIL released and let go before the GIL is taken back.
class CWelchStream {
 public:
  CWelchStream(const py::array& a_SegmentLength, const py::array& a_WindowCode,
               const py::array& a_Overlap, const py::array& a_FftLength, const py::list& a_Options)
      : m_Options(ReadOptions(a_Options)),
        m_Run(ReadRequest(a_SegmentLength, a_WindowCode, a_Overlap, a_FftLength), m_Options),
        m_bEnded(false),
        m_bFinished(false) {}

  // a_Block: a C-contiguous 1-D complex64 array.
  void Feed(const py::array& a_Block) {
    const Ipp32fc* pSamples = static_cast<const Ipp32fc*>(a_Block.data());
    const long long nCount = a_Block.size();
    py::gil_scoped_release released;
    const std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_bEnded)
      throw std::invalid_argument(
          "the stream ended with its last segment (remainder='lastsegment'); reset() it to "
          "start anew");
    m_Run.Feed(pSamples, nCount);
    m_bFinished = false;
  }

  py::array_t<float> Spectrum() {
    std::vector<float> vSpectrum;
    {
      py::gil_scoped_release released;
      const std::lock_guard<std::mutex> lock(m_Mutex);
      if (!m_bFinished) {
        m_Run.FinishStream();
        m_bEnded = m_Options.m_eEndMode == KwSigLib::EM_LAST_SEGMENT;
        m_bFinished = true;
      }
      vSpectrum.assign(m_Run.GetSpectra(), m_Run.GetSpectra() + m_Run.GetBinCount());
    }
    py::array_t<float> spectrum(static_cast<py::ssize_t>(vSpectrum.size()));
    std::copy(vSpectrum.begin(), vSpectrum.end(), spectrum.mutable_data());
    return spectrum;
  }

  // The axis and the count depend on the configuration alone, or are read
  // under the lock.
  py::array_t<double> GetFrequencies() const { return Frequencies(m_Run); }
  int GetSegmentCount() {
    py::gil_scoped_release released;
    const std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Run.GetCombinedSegmentCount();
  }

  void Reset() {
    py::gil_scoped_release released;
    const std::lock_guard<std::mutex> lock(m_Mutex);
    m_Run.Restart();
    m_bEnded = false;
    m_bFinished = false;
  }

 private:
  const CWelchOptions m_Options;
  CWelchRun m_Run;
  bool m_bEnded;     // a 'lastsegment' spectrum was taken
  bool m_bFinished;  // the spectrum of the samples fed so far is in the run
  std::mutex m_Mutex;
};

// Partial estimates of one signal (the Python layer's Dask calls); see
// CWelchRun's SaveState. The bytes objects are read with the GIL released:
// they cannot change, and the caller's list keeps them alive.
py::bytes AsBytes(const std::vector<unsigned char>& a_vState) {
  return py::bytes(reinterpret_cast<const char*>(a_vState.data()), a_vState.size());
}

// The accumulation of a run over the 1-D signal x (any stride).
py::bytes WelchState(const py::array& a_Signal, const py::array& a_SegmentLength,
                     const py::array& a_WindowCode, const py::array& a_Overlap,
                     const py::array& a_FftLength, const py::list& a_Options) {
  const CCallArguments call(a_Signal, a_SegmentLength, a_WindowCode, a_Overlap, a_FftLength,
                            a_Options);
  std::vector<unsigned char> vState;
  {
    py::gil_scoped_release released;
    CWelchRun run(call.signal, call.signalArray, call.request, call.options);
    run.Estimate();
    vState = run.SaveState();
  }
  return AsBytes(vState);
}

std::string_view BytesView(const py::handle& a_Bytes) {
  char* pData = nullptr;
  py::ssize_t nSize = 0;
  if (PyBytes_AsStringAndSize(a_Bytes.ptr(), &pData, &nSize) != 0) throw py::error_already_set();
  return {pData, static_cast<std::size_t>(nSize)};
}

void LoadInto(CWelchRun& a_Run, std::string_view a_State) {
  a_Run.LoadState(reinterpret_cast<const unsigned char*>(a_State.data()), a_State.size());
}

// One or more states (bytes), in stream order, merged into one.
py::bytes MergeStates(const py::list& a_States, const py::array& a_Template,
                      const py::array& a_SegmentLength, const py::array& a_WindowCode,
                      const py::array& a_Overlap, const py::array& a_FftLength,
                      const py::list& a_Options) {
  std::vector<std::string_view> vStates;
  for (const py::handle& state : a_States) vStates.push_back(BytesView(state));
  if (vStates.empty()) throw std::invalid_argument("no state to merge");
  const CCallArguments runs(a_Template, a_SegmentLength, a_WindowCode, a_Overlap, a_FftLength,
                            a_Options);
  std::vector<unsigned char> vMerged;
  {
    py::gil_scoped_release released;
    const std::unique_ptr<CWelchRun> pFirst = runs.MakeRun();
    const std::unique_ptr<CWelchRun> pLater = runs.MakeRun();
    LoadInto(*pFirst, vStates[0]);
    for (std::size_t i = 1; i < vStates.size(); ++i) {
      LoadInto(*pLater, vStates[i]);
      pFirst->Merge(*pLater);
    }
    vMerged = pFirst->SaveState();
  }
  return AsBytes(vMerged);
}

// The spectra of a signal of a_nLength samples from its merged state, as
// welchspec gives them for one signal: ((1, segments, bins), frequencies,
// times).
py::tuple DeliverState(const py::bytes& a_State, int a_nLength, const py::array& a_Template,
                       const py::array& a_SegmentLength, const py::array& a_WindowCode,
                       const py::array& a_Overlap, const py::array& a_FftLength,
                       const py::list& a_Options) {
  const std::string_view state = BytesView(a_State);
  const CCallArguments runs(a_Template, a_SegmentLength, a_WindowCode, a_Overlap, a_FftLength,
                            a_Options);
  std::unique_ptr<CWelchRun> pRun;
  {
    py::gil_scoped_release released;
    pRun = runs.MakeRun();
    LoadInto(*pRun, state);
    pRun->DeliverState(a_nLength);
  }
  return py::make_tuple(Spectra(*pRun, 1), Frequencies(*pRun), Times(*pRun));
}

}  // namespace

void BindWelch(py::module_& a_Module) {
  a_Module.def("welch_state", &WelchState, py::arg("x"), py::arg("L"), py::arg("window_code"),
               py::arg("overlap"), py::arg("N"), py::arg("options"),
               "The accumulation of the run over the 1-D signal x, as bytes.");
  a_Module.def("welch_merge_states", &MergeStates, py::arg("states"), py::arg("template"),
               py::arg("L"), py::arg("window_code"), py::arg("overlap"), py::arg("N"),
               py::arg("options"), "States of consecutive stretches, in order, merged into one.");
  a_Module.def("welch_deliver_state", &DeliverState, py::arg("state"), py::arg("length"),
               py::arg("template"), py::arg("L"), py::arg("window_code"), py::arg("overlap"),
               py::arg("N"), py::arg("options"),
               "The run's spectra of a signal of `length` samples from its merged state.");
  a_Module.def("segment_shift", &KwSigLib::CPWelch::SegmentShift, py::arg("L"), py::arg("overlap"),
               "Samples between the starts of consecutive segments.");
  a_Module.def("welchspec", &WelchSpectrum, py::arg("x"), py::arg("L"), py::arg("window_code"),
               py::arg("overlap"), py::arg("N"), py::arg("options"),
               "The welchspec plug-in's run: (spectra as (signals, segments, bins) float32, "
               "frequencies, times).");
  py::class_<CWelchStream>(a_Module, "WelchStream")
      .def(py::init<const py::array&, const py::array&, const py::array&, const py::array&,
                    const py::list&>(),
           py::arg("L"), py::arg("window_code"), py::arg("overlap"), py::arg("N"),
           py::arg("options"))
      .def("feed", &CWelchStream::Feed, py::arg("block"))
      .def("spectrum", &CWelchStream::Spectrum)
      .def("frequencies", &CWelchStream::GetFrequencies)
      .def_property_readonly("segments", &CWelchStream::GetSegmentCount)
      .def("reset", &CWelchStream::Reset);
}

}  // namespace KwPython
