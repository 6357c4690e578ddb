// numpy arrays described the way the plug-ins' argument readers see host
// arrays (ArrayDescription.h), so that the Python calls go through the same
// readers, checks and error texts as the plug-ins.
#ifndef KW_PYTHON_NUMPYARRAYS_H
#define KW_PYTHON_NUMPYARRAYS_H

#include <pybind11/numpy.h>

#include "ArrayDescription.h"

namespace KwPython {

// The class, shape and data of a_Array, whose elements must lie contiguously
// in C or Fortran order (the Python layer makes them so). A Fortran-ordered
// array keeps its shape (column-major, as the host stores arrays); a
// C-ordered one of two or more dimensions is described with its dimensions
// reversed, so that its storage order is read the same way. A 0-d array is
// a 1 x 1 scalar, a 1-D one a column. Element types the readers do not know
// (float16, non-native byte order, strings, objects) are AC_OTHER, which
// every reader refuses. The description refers to a_Array's data and must
// not outlive it.
KwMex::CArrayDescription DescribeArray(const pybind11::array& a_Array);

// An option value: a Python str as a character row, anything else as the
// numpy array it must already be.
KwMex::CArrayDescription DescribeValue(const pybind11::handle& a_Value);

}  // namespace KwPython

#endif
