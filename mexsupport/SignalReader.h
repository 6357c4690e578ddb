// Reading a host signal array as single-precision complex samples, without
// copying the whole signal.
#ifndef KW_MEXSUPPORT_SIGNALREADER_H
#define KW_MEXSUPPORT_SIGNALREADER_H

#include <cstddef>

#include "ArrayDescription.h"
#include "ipps.h"

namespace KwMex {

// The classes a reader accepts.
enum SIGNAL_CLASSES {
  SC_FLOATING = 0,  // single and double
  SC_NUMERIC = 1,   // single, double and the integer classes
};

// A full single or double array (with SC_NUMERIC also any integer class),
// real or complex, read as a stream of single-precision complex samples in
// storage order (all nRows x nCols elements), each value rounded once to
// single precision. A single complex array with interleaved parts (the
// interleaved-complex array API) already holds such samples and is read where
// it lies; every other class, and every complex array held as two separate
// parts, is converted on request, a block at a time, into storage the caller
// provides. So a
// caller that streams the signal holds at most one block beside the host's
// array.
//
// The reader refers to the host's array (MexArguments.h describes one) and
// must not outlive it. It checks
// the class and the size when it is built and throws std::invalid_argument
// with a text naming the argument.
class CSignalReader {
 public:
  // a_nStride: the signal's consecutive samples lie a_nStride elements
  // (complex: pairs) apart, negative for reversed storage, in a 1-D array
  // described as an nRows x 1 column from its first sample on, complex
  // elements interleaved: a strided view of another binding's array. Read in
  // place only for a stride of 1.
  CSignalReader(const CArrayDescription& a_Array, const char* a_szName,
                int a_eClasses = SC_FLOATING, std::ptrdiff_t a_nStride = 1);
  CSignalReader(const CSignalReader&) = delete;
  CSignalReader& operator=(const CSignalReader&) = delete;

  // Number of samples, below 2^31.
  int GetLength() const { return m_nLength; }
  // The array's own samples when they are read in place; null otherwise.
  const Ipp32fc* InPlaceSamples() const { return m_pInPlace; }
  // Samples a_nStart ... a_nStart + a_nCount - 1 (within 0 ... length - 1):
  // where they lie when read in place, otherwise converted into a_pBlock,
  // which has room for a_nCount samples. The pointer is valid while the array
  // and the block are.
  const Ipp32fc* Read(int a_nStart, int a_nCount, Ipp32fc* a_pBlock) const;
  // Samples a_nStart ... a_nStart + a_nCount - 1 converted or copied into
  // a_pDst.
  void CopyTo(int a_nStart, int a_nCount, Ipp32fc* a_pDst) const;
  // The array's own samples when they are single real ones read with a
  // stride of 1; null otherwise.
  const float* InPlaceReals() const { return m_pInPlaceReals; }
  // The real parts of samples a_nStart ... a_nStart + a_nCount - 1, rounded
  // as Read rounds them: where they lie for InPlaceReals, otherwise
  // converted into a_pBlock (room for a_nCount values) in one pass, for a
  // consumer of real signals that needs no imaginary parts.
  const float* ReadReals(int a_nStart, int a_nCount, float* a_pBlock) const;

 private:
  int m_eClass;  // ARRAY_CLASS, a numeric one
  bool m_bComplex;
  int m_nLength;
  const void* m_pReal;  // real parts, or interleaved pairs under the interleaved API
  const void* m_pImag;  // imaginary parts under the separate API; null otherwise
  const Ipp32fc* m_pInPlace;
  const float* m_pInPlaceReals;
  std::ptrdiff_t m_nStride;  // elements from one sample to the next
};

}  // namespace KwMex

#endif
