// What the argument readers need to know of a host array: its class, shape,
// complexity and data, or the text of a char array. MexArguments.h builds one
// from an mxArray; the readers themselves never see the host's headers, so
// that they can be exercised with arrays of any class, shape and content
// without a host.
#ifndef KW_MEXSUPPORT_ARRAYDESCRIPTION_H
#define KW_MEXSUPPORT_ARRAYDESCRIPTION_H

#include <cstddef>
#include <string>

namespace KwMex {

// Classes of host arrays (mxClassID); the element type of each numeric class
// follows its name.
enum ARRAY_CLASS : int {
  AC_DOUBLE,
  AC_SINGLE,
  AC_INT8,
  AC_UINT8,
  AC_INT16,
  AC_UINT16,
  AC_INT32,
  AC_UINT32,
  AC_INT64,
  AC_UINT64,
  AC_LOGICAL,  // one byte per element, 0 or 1
  AC_CHAR,     // characters, given as sText
  AC_OTHER,    // cell, struct, function handle, ...: no data the readers use
};

// A host array as the readers see it. The description refers to the host's
// data and must not outlive the array.
struct CArrayDescription {
  int eClass = AC_OTHER;        // ARRAY_CLASS
  std::size_t nRows = 0;        // mxGetM
  std::size_t nCols = 0;        // mxGetN: the product of all trailing dimensions
  std::size_t nDimensions = 2;  // mxGetNumberOfDimensions: 2 or more
  bool bComplex = false;
  bool bSparse = false;
  // The nRows x nCols elements of a full numeric or logical array in storage
  // order, null for an empty array or any other class. A complex array holds
  // interleaved (real, imaginary) pairs here unless pImag is set.
  const void* pReal = nullptr;
  // Imaginary parts of a complex array held as two separate parts (the
  // separate-complex API); null otherwise.
  const void* pImag = nullptr;
  // All characters of a char array in storage order, one byte each as
  // mxGetString converts them, NULs included; empty for any other class.
  std::string sText;

  // Number of elements (mxGetNumberOfElements).
  std::size_t ElementCount() const { return nRows * nCols; }
  // double, single or one of the integer classes.
  bool IsNumeric() const { return eClass >= AC_DOUBLE && eClass <= AC_UINT64; }
};

}  // namespace KwMex

#endif
