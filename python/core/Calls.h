// The calls the extension module offers, each bound by a function of its own
// source file.
#ifndef KW_PYTHON_CALLS_H
#define KW_PYTHON_CALLS_H

#include <pybind11/pybind11.h>

namespace KwPython {

void BindDevTrace(pybind11::module_& a_Module);
void BindWelch(pybind11::module_& a_Module);
void BindWisdom(pybind11::module_& a_Module);

}  // namespace KwPython

#endif
