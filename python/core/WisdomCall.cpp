// _core.wisdom: the wisdom writer in the Python process, as kwsiglib_wisdom
// runs it in the host's, with the GIL released while it plans and writes.
#include <pybind11/stl.h>

#include <string>
#include <vector>

#include "Calls.h"
#include "WisdomWriter.h"

namespace py = pybind11;

namespace KwPython {

namespace {

// The lengths come checked by the Python layer; the writer checks them
// again and throws what WisdomWriter.h says.
void WriteWisdom(const std::string& a_sPath, const std::vector<int>& a_vLengths, bool a_bPatient) {
  py::gil_scoped_release released;
  const KwSigLib::CWisdomWriter writer(a_bPatient);
  for (int nLength : a_vLengths) writer.Plan(nLength);
  writer.Write(a_sPath);
}

}  // namespace

void BindWisdom(py::module_& a_Module) {
  a_Module.def("wisdom", &WriteWisdom, py::arg("path"), py::arg("lengths"), py::arg("patient"),
               "Plans every transform of the layer for each length with FFTW_MEASURE "
               "(FFTW_PATIENT when patient) and writes the process's wisdom to path.");
  a_Module.def("wisdom_default_lengths", &KwSigLib::CWisdomWriter::DefaultLengths,
               "The lengths the wisdom writer plans when the caller names none.");
  a_Module.attr("WISDOM_MAX_LENGTH") = KwSigLib::CWisdomWriter::kMaxLength;
}

}  // namespace KwPython
