// kwsiglib._core: the extension module under the Python package. It only
// converts numpy arrays into the library's inputs and calls the same host-free
// runs as the plug-ins; every check and default lives in those runs or in the
// Python layer.
#include <pybind11/pybind11.h>

#include <exception>
#include <stdexcept>
#include <system_error>

#include "Calls.h"

namespace py = pybind11;

namespace {

// The library reports a value it cannot use with std::out_of_range (the
// estimators) or std::length_error (the containers): both are ValueErrors to
// a Python caller. A failure of the system (a file it cannot write) is an
// OSError with its errno, so that Python picks the fitting subclass
// (FileNotFoundError, PermissionError). pybind11 already maps
// std::invalid_argument to ValueError and std::bad_alloc to MemoryError.
void TranslateLibraryErrors(std::exception_ptr a_pError) {
  try {
    if (a_pError) std::rethrow_exception(a_pError);
  } catch (const std::system_error& error) {
    PyErr_SetObject(PyExc_OSError, py::make_tuple(error.code().value(), error.what()).ptr());
  } catch (const std::out_of_range& error) {
    PyErr_SetString(PyExc_ValueError, error.what());
  } catch (const std::length_error& error) {
    PyErr_SetString(PyExc_ValueError, error.what());
  }
}

}  // namespace

PYBIND11_MODULE(_core, a_Module) {
  a_Module.doc() = "kwsiglib's compiled core; use the functions of the package kwsiglib.";
  a_Module.attr("__version__") = KW_VERSION;
  py::register_exception_translator(&TranslateLibraryErrors);
  KwPython::BindDevTrace(a_Module);
  KwPython::BindWelch(a_Module);
  KwPython::BindWisdom(a_Module);
}
