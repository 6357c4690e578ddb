#include "SignalReader.h"

#include <climits>
#include <cstring>
#include <stdexcept>
#include <string>

namespace KwMex {

namespace {

// Loops the compiler vectorises: one pass from the host's layout into
// interleaved single-precision samples.
template <typename Source>
void ConvertReal(const Source* a_pReal, int a_nCount, Ipp32fc* a_pDst) {
  for (int i = 0; i < a_nCount; ++i) {
    a_pDst[i].re = static_cast<float>(a_pReal[i]);
    a_pDst[i].im = 0.0f;
  }
}

template <typename Source>
void ConvertSplit(const Source* a_pReal, const Source* a_pImag, int a_nCount, Ipp32fc* a_pDst) {
  for (int i = 0; i < a_nCount; ++i) {
    a_pDst[i].re = static_cast<float>(a_pReal[i]);
    a_pDst[i].im = static_cast<float>(a_pImag[i]);
  }
}

template <typename Source>
void ConvertInterleaved(const Source* a_pPairs, int a_nCount, Ipp32fc* a_pDst) {
  for (int i = 0; i < a_nCount; ++i) {
    a_pDst[i].re = static_cast<float>(a_pPairs[2 * i]);
    a_pDst[i].im = static_cast<float>(a_pPairs[2 * i + 1]);
  }
}

template <typename Source>
void Convert(const void* a_pReal, const void* a_pImag, bool a_bComplex, int a_nStart, int a_nCount,
             Ipp32fc* a_pDst) {
  const Source* pReal = static_cast<const Source*>(a_pReal);
  if (!a_bComplex)
    ConvertReal(pReal + a_nStart, a_nCount, a_pDst);
  else if (a_pImag != nullptr)
    ConvertSplit(pReal + a_nStart, static_cast<const Source*>(a_pImag) + a_nStart, a_nCount,
                 a_pDst);
  else
    ConvertInterleaved(pReal + 2 * static_cast<size_t>(a_nStart), a_nCount, a_pDst);
}

// The same from elements a_nStride apart (complex: pairs), the start sample
// a_nStart counted in samples.
template <typename Source>
void ConvertStrided(const void* a_pData, bool a_bComplex, std::ptrdiff_t a_nStride, int a_nStart,
                    int a_nCount, Ipp32fc* a_pDst) {
  const std::ptrdiff_t nStep = a_bComplex ? 2 * a_nStride : a_nStride;
  const Source* pSource = static_cast<const Source*>(a_pData) + a_nStart * nStep;
  for (int i = 0; i < a_nCount; ++i, pSource += nStep) {
    a_pDst[i].re = static_cast<float>(pSource[0]);
    a_pDst[i].im = a_bComplex ? static_cast<float>(pSource[1]) : 0.0f;
  }
}

// The real parts alone, from elements a_nStep apart (2 for interleaved
// complex pairs).
template <typename Source>
void ConvertRealParts(const Source* a_pSource, std::ptrdiff_t a_nStep, int a_nCount,
                      float* a_pDst) {
  if (a_nStep == 1) {
    for (int i = 0; i < a_nCount; ++i) a_pDst[i] = static_cast<float>(a_pSource[i]);
    return;
  }
  for (int i = 0; i < a_nCount; ++i) a_pDst[i] = static_cast<float>(a_pSource[i * a_nStep]);
}

}  // namespace

CSignalReader::CSignalReader(const CArrayDescription& a_Array, const char* a_szName, int a_eClasses,
                             std::ptrdiff_t a_nStride)
    : m_eClass(a_Array.eClass),
      m_bComplex(a_Array.bComplex),
      m_nLength(0),
      m_pReal(nullptr),
      m_pImag(nullptr),
      m_pInPlace(nullptr),
      m_pInPlaceReals(nullptr),
      m_nStride(a_nStride) {
  const bool bIntegers = a_eClasses == SC_NUMERIC;
  const bool bFloating = a_Array.eClass == AC_SINGLE || a_Array.eClass == AC_DOUBLE;
  const char* szClasses = bIntegers ? "single, double or integer" : "single or double";
  if (!(bFloating || (bIntegers && a_Array.IsNumeric())) || a_Array.bSparse)
    throw std::invalid_argument(std::string(a_szName) + " must be a full " + szClasses + " array");
  const size_t nCount = a_Array.ElementCount();
  if (nCount > static_cast<size_t>(INT_MAX))
    throw std::invalid_argument(std::string(a_szName) + " must be shorter than 2^31 samples");
  m_nLength = static_cast<int>(nCount);
  if (m_nLength == 0) return;
  m_pReal = a_Array.pReal;
  m_pImag = m_bComplex ? a_Array.pImag : nullptr;
  if (m_eClass == AC_SINGLE && m_bComplex && m_pImag == nullptr && m_nStride == 1)
    m_pInPlace = static_cast<const Ipp32fc*>(m_pReal);
  if (m_eClass == AC_SINGLE && !m_bComplex && m_nStride == 1)
    m_pInPlaceReals = static_cast<const float*>(m_pReal);
}

const Ipp32fc* CSignalReader::Read(int a_nStart, int a_nCount, Ipp32fc* a_pBlock) const {
  if (m_pInPlace != nullptr) return m_pInPlace + a_nStart;
  CopyTo(a_nStart, a_nCount, a_pBlock);
  return a_pBlock;
}

void CSignalReader::CopyTo(int a_nStart, int a_nCount, Ipp32fc* a_pDst) const {
  if (a_nCount <= 0) return;
  if (m_pInPlace != nullptr)
    std::memcpy(a_pDst, m_pInPlace + a_nStart, static_cast<size_t>(a_nCount) * sizeof(Ipp32fc));
  else if (m_nStride != 1)
    WithElementType(m_eClass, [&](auto a_Source) {
      ConvertStrided<decltype(a_Source)>(m_pReal, m_bComplex, m_nStride, a_nStart, a_nCount,
                                         a_pDst);
    });
  else
    WithElementType(m_eClass, [&](auto a_Source) {
      Convert<decltype(a_Source)>(m_pReal, m_pImag, m_bComplex, a_nStart, a_nCount, a_pDst);
    });
}

// Interleaved complex elements hold each real part two values apart; the
// separate parts and real arrays, one apart.
const float* CSignalReader::ReadReals(int a_nStart, int a_nCount, float* a_pBlock) const {
  if (m_pInPlaceReals != nullptr) return m_pInPlaceReals + a_nStart;
  if (a_nCount <= 0) return a_pBlock;
  const bool bPairs = m_bComplex && m_pImag == nullptr;
  const std::ptrdiff_t nStep = (bPairs ? 2 : 1) * m_nStride;
  WithElementType(m_eClass, [&](auto a_Source) {
    typedef decltype(a_Source) Source;
    ConvertRealParts(static_cast<const Source*>(m_pReal) + a_nStart * nStep, nStep, a_nCount,
                     a_pBlock);
  });
  return a_pBlock;
}

}  // namespace KwMex
