// numpy arrays described the way the plug-ins' argument readers see host
// arrays (ArrayDescription.h), so that the Python calls go through the same
// readers, checks and error texts as the plug-ins.
#ifndef KW_PYTHON_NUMPYARRAYS_H
#define KW_PYTHON_NUMPYARRAYS_H

#include <pybind11/numpy.h>

#include <cstddef>

#include "ArrayDescription.h"

namespace KwPython {

// The class, shape and data of a_Array, whose elements must lie contiguously
// in C order (the Python layer makes them so). The host stores arrays
// column-major, so the dimensions are reversed: the last one gives the rows,
// the others the columns (an (n, m) array is an m x n matrix, whose columns
// are its rows). A 0-d array is a 1 x 1 scalar, a 1-D one a column. Element types the readers do
// not know (float16, non-native byte order, strings, objects) are AC_OTHER, which every reader
// refuses. The description refers to a_Array's data and must not outlive it.
KwMex::CArrayDescription DescribeArray(const pybind11::array& a_Array);

// A signal for a CSignalReader: a C-contiguous array as DescribeArray gives
// it (a_nStride 1), or any 1-D array whose stride is a whole number of
// elements, described as a column from its first sample on with that stride
// in elements in a_nStride.
KwMex::CArrayDescription DescribeSignal(const pybind11::array& a_Array, std::ptrdiff_t& a_nStride);

// An option value: a Python str as a character row, anything else as the
// numpy array it must already be.
KwMex::CArrayDescription DescribeValue(const pybind11::handle& a_Value);

}  // namespace KwPython

#endif
