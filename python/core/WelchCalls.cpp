// _core.welchspec and _core.WelchStream: the plug-in's run, and its stream
// form, on numpy arrays the Python layer has checked and laid out, with the
// GIL released while they compute.
#include <pybind11/numpy.h>

#include <memory>
#include <mutex>
#include <stdexcept>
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

// The spectra of x's signals, a (signals, segments, bins) array (segments 1
// unless 'Average' is 'none'), the frequency axis and the times. x is a
// C-contiguous array of numeric elements (with Channels its last axis holds
// the samples of each signal), or a 1-D view of them with any stride.
py::tuple WelchSpectrum(const py::array& a_Signal, const py::array& a_SegmentLength,
                        const py::array& a_WindowCode, const py::array& a_Overlap,
                        const py::array& a_FftLength, const py::list& a_Options) {
  std::ptrdiff_t nStride = 1;
  const KwMex::CArrayDescription signalArray = DescribeSignal(a_Signal, nStride);
  const KwMex::CSignalReader signal(signalArray, "x", KwMex::SC_NUMERIC, nStride);
  const CWelchRequest request = ReadRequest(a_SegmentLength, a_WindowCode, a_Overlap, a_FftLength);
  const CWelchOptions options = ReadOptions(a_Options);
  std::unique_ptr<CWelchRun> pRun;
  {
    py::gil_scoped_release released;
    pRun = std::make_unique<CWelchRun>(signal, signalArray, request, options);
    pRun->Estimate();
  }
  py::array_t<float> spectra(
      {pRun->GetChannelCount(), pRun->GetSegmentCount(), pRun->GetBinCount()});
  std::copy(pRun->GetSpectra(), pRun->GetSpectra() + static_cast<std::size_t>(spectra.size()),
            spectra.mutable_data());
  return py::make_tuple(std::move(spectra), Frequencies(*pRun), Times(*pRun));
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

}  // namespace

void BindWelch(py::module_& a_Module) {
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
