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
  const bool bFortran = (a_Array.flags() & py::array::f_style) != 0;
  if (!bFortran && (a_Array.flags() & py::array::c_style) == 0)
    throw std::logic_error("kwsiglib._core: an array reached the core uncontiguous");
  KwMex::CArrayDescription array;
  array.eClass = ClassOf(a_Array.dtype(), array.bComplex);
  const py::ssize_t nDimensions = a_Array.ndim();
  array.nDimensions = nDimensions < 2 ? 2 : static_cast<std::size_t>(nDimensions);
  std::size_t nRows = 1;
  std::size_t nCols = 1;
  for (py::ssize_t d = 0; d < nDimensions; ++d) {
    const std::size_t nExtent = static_cast<std::size_t>(a_Array.shape(d));
    const bool bFirst = bFortran ? d == 0 : d == nDimensions - 1;
    (bFirst ? nRows : nCols) *= nExtent;
  }
  array.nRows = nRows;
  array.nCols = nCols;
  if (array.eClass != KwMex::AC_OTHER && a_Array.size() > 0) array.pReal = a_Array.data();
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
