#include "NumpyArrays.h"

#include <stdexcept>
#include <string>

namespace py = pybind11;

namespace KwPython {

namespace {

int IntegerClass(bool a_bSigned, py::ssize_t a_nItemSize) {
  switch (a_nItemSize) {
    case 1:
      return a_bSigned ? KwMex::AC_INT8 : KwMex::AC_UINT8;
    case 2:
      return a_bSigned ? KwMex::AC_INT16 : KwMex::AC_UINT16;
    case 4:
      return a_bSigned ? KwMex::AC_INT32 : KwMex::AC_UINT32;
    case 8:
      return a_bSigned ? KwMex::AC_INT64 : KwMex::AC_UINT64;
    default:
      return KwMex::AC_OTHER;
  }
}

// The host class of a dtype, and whether its elements are complex.
int ClassOf(const py::dtype& a_Type, bool& a_bComplex) {
  a_bComplex = false;
  if (a_Type.byteorder() == '>') return KwMex::AC_OTHER;
  py::ssize_t nSize = a_Type.itemsize();
  switch (a_Type.kind()) {
    case 'c':
      a_bComplex = true;
      nSize /= 2;
      [[fallthrough]];
    case 'f':
      if (nSize == 8) return KwMex::AC_DOUBLE;
      if (nSize == 4) return KwMex::AC_SINGLE;
      return KwMex::AC_OTHER;
    case 'i':
      return IntegerClass(true, nSize);
    case 'u':
      return IntegerClass(false, nSize);
    case 'b':
      return KwMex::AC_LOGICAL;
    default:
      return KwMex::AC_OTHER;
  }
}

}  // namespace

KwMex::CArrayDescription DescribeArray(const py::array& a_Array) {
  if ((a_Array.flags() & py::array::c_style) == 0)
    throw std::logic_error("kwsiglib._core: an array reached the core not C-contiguous");
  KwMex::CArrayDescription array;
  array.eClass = ClassOf(a_Array.dtype(), array.bComplex);
  const py::ssize_t nDimensions = a_Array.ndim();
  array.nDimensions = nDimensions < 2 ? 2 : static_cast<std::size_t>(nDimensions);
  array.nRows = nDimensions == 0 ? 1 : static_cast<std::size_t>(a_Array.shape(nDimensions - 1));
  array.nCols = 1;
  for (py::ssize_t d = 0; d + 1 < nDimensions; ++d)
    array.nCols *= static_cast<std::size_t>(a_Array.shape(d));
  if (array.eClass != KwMex::AC_OTHER && a_Array.size() > 0) array.pReal = a_Array.data();
  return array;
}

KwMex::CArrayDescription DescribeSignal(const py::array& a_Array, std::ptrdiff_t& a_nStride) {
  a_nStride = 1;
  const py::ssize_t nItemSize = a_Array.itemsize();
  if (a_Array.ndim() != 1 || a_Array.size() < 2 || a_Array.strides(0) == nItemSize)
    return DescribeArray(a_Array);
  if (a_Array.strides(0) % nItemSize != 0)
    throw std::logic_error("kwsiglib._core: a signal's stride is not a whole number of elements");
  KwMex::CArrayDescription array;
  array.eClass = ClassOf(a_Array.dtype(), array.bComplex);
  array.nRows = static_cast<std::size_t>(a_Array.shape(0));
  array.nCols = 1;
  if (array.eClass != KwMex::AC_OTHER) array.pReal = a_Array.data();
  a_nStride = a_Array.strides(0) / nItemSize;
  return array;
}

KwMex::CArrayDescription DescribeValue(const py::handle& a_Value) {
  if (py::isinstance<py::str>(a_Value)) {
    KwMex::CArrayDescription text;
    text.eClass = KwMex::AC_CHAR;
    text.sText = a_Value.cast<std::string>();
    text.nRows = 1;
    text.nCols = text.sText.size();
    return text;
  }
  if (!py::isinstance<py::array>(a_Value))
    throw std::logic_error(
        "kwsiglib._core: an option value reached the core as neither str nor array");
  return DescribeArray(py::reinterpret_borrow<py::array>(a_Value));
}

}  // namespace KwPython
