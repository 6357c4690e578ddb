// Host arrays as the fuzz targets of the gateways' readers draw them: a
// description of the array and the storage behind it.
#ifndef KW_FUZZ_FUZZEDARRAY_H
#define KW_FUZZ_FUZZEDARRAY_H

#include <fuzzer/FuzzedDataProvider.h>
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

// Draws the bytes of a_nCount elements of a_Array's class (pairs, or two
// parts when a_bSeparate, for a complex array), logical ones 0 or 1, and
// points the description at them.
inline void ConsumeElements(FuzzedDataProvider& a_Data, std::size_t a_nCount, bool a_bSeparate,
                            FuzzedArray& a_Array) {
  KwMex::CArrayDescription& d = a_Array.description;
  const std::size_t nBytes = a_nCount * ElementSize(d.eClass);
  const std::size_t nRealBytes = nBytes * (d.bComplex && !a_bSeparate ? 2 : 1);
  a_Array.vReal = a_Data.ConsumeBytes<uint8_t>(nRealBytes);
  a_Array.vReal.resize(nRealBytes);
  if (a_bSeparate) {
    a_Array.vImag = a_Data.ConsumeBytes<uint8_t>(nBytes);
    a_Array.vImag.resize(nBytes);
  }
  if (d.eClass == KwMex::AC_LOGICAL)
    for (uint8_t& b : a_Array.vReal) b &= 1;
  d.pReal = a_Array.vReal.data();
  d.pImag = a_bSeparate ? a_Array.vImag.data() : nullptr;
}

}  // namespace KwFuzz

#endif
