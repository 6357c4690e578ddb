// Host arrays as the fuzz targets of the gateways' readers draw them: a
// description of the array and the storage behind it.
#ifndef KW_FUZZ_FUZZEDARRAY_H
#define KW_FUZZ_FUZZEDARRAY_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ArrayDescription.h"

namespace KwFuzz {

struct FuzzedArray {
  KwMex::CArrayDescription description;
  std::vector<uint8_t> vReal;  // elements, or interleaved pairs
  std::vector<uint8_t> vImag;  // separate imaginary parts
};

// Bytes per element (per part of a complex element) of an ARRAY_CLASS.
inline std::size_t ElementSize(int a_eClass) {
  switch (a_eClass) {
    case KwMex::AC_DOUBLE:
    case KwMex::AC_INT64:
    case KwMex::AC_UINT64:
      return 8;
    case KwMex::AC_SINGLE:
    case KwMex::AC_INT32:
    case KwMex::AC_UINT32:
      return 4;
    case KwMex::AC_INT16:
    case KwMex::AC_UINT16:
      return 2;
    default:
      return 1;
  }
}

}  // namespace KwFuzz

#endif
