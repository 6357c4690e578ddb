// What the argument readers need to know of a host array: its class, shape,
// complexity and data, or the text of a char array. MexArguments.h builds one
// from an mxArray; the readers themselves never see the host's headers, so
// that they can be exercised with arrays of any class, shape and content
// without a host.
#ifndef KW_MEXSUPPORT_ARRAYDESCRIPTION_H
#define KW_MEXSUPPORT_ARRAYDESCRIPTION_H

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// Element a_nIndex of numeric data whose elements are Source, converted to
// Target in one step (so rounded once); copied byte-wise, since host data
// need not be aligned for Source.
template <typename Target, typename Source>
Target ElementAs(const void* a_pData, std::size_t a_nIndex) {
  Source value;
  std::memcpy(&value, static_cast<const char*>(a_pData) + a_nIndex * sizeof(Source), sizeof value);
  return static_cast<Target>(value);
}

// a_Visit(Source()) for the element type Source of the numeric class
// a_eClass, and what it returns. A class past the integers counts as uint64:
// the callers have checked IsNumeric().
template <typename Visitor>
decltype(auto) WithElementType(int a_eClass, Visitor&& a_Visit) {
  switch (a_eClass) {
    case AC_DOUBLE:
      return a_Visit(double());
    case AC_SINGLE:
      return a_Visit(float());
    case AC_INT8:
      return a_Visit(std::int8_t());
    case AC_UINT8:
      return a_Visit(std::uint8_t());
    case AC_INT16:
      return a_Visit(std::int16_t());
    case AC_UINT16:
      return a_Visit(std::uint16_t());
    case AC_INT32:
      return a_Visit(std::int32_t());
    case AC_UINT32:
      return a_Visit(std::uint32_t());
    case AC_INT64:
      return a_Visit(std::int64_t());
    default:
      return a_Visit(std::uint64_t());
  }
}

}  // namespace KwMex

#endif
