#include "Dft.h"

#include <stdexcept>

#include "Allocation.h"

namespace KwSigLib {

namespace {

// The primitives of each description type under one name.
IppStatus InitAlloc(DFTSpec_C_32fc** a_ppSpec, int a_nLength, int a_nFlag,
                    IppHintAlgorithm a_eHint) {
  return ippsDFTInitAlloc_C_32fc(a_ppSpec, a_nLength, a_nFlag, a_eHint);
}
IppStatus InitAlloc(DFTSpec_C_64fc** a_ppSpec, int a_nLength, int a_nFlag,
                    IppHintAlgorithm a_eHint) {
  return ippsDFTInitAlloc_C_64fc(a_ppSpec, a_nLength, a_nFlag, a_eHint);
}
IppStatus GetBufSize(const DFTSpec_C_32fc* a_pSpec, int* a_pSize) {
  return ippsDFTGetBufSize_C_32fc(a_pSpec, a_pSize);
}
IppStatus GetBufSize(const DFTSpec_C_64fc* a_pSpec, int* a_pSize) {
  return ippsDFTGetBufSize_C_64fc(a_pSpec, a_pSize);
}
IppStatus InitAlloc(DFTSpec_R_32f** a_ppSpec, int a_nLength, int a_nFlag,
                    IppHintAlgorithm a_eHint) {
  return ippsDFTInitAlloc_R_32f(a_ppSpec, a_nLength, a_nFlag, a_eHint);
}
IppStatus InitAlloc(DFTSpec_R_64f** a_ppSpec, int a_nLength, int a_nFlag,
                    IppHintAlgorithm a_eHint) {
  return ippsDFTInitAlloc_R_64f(a_ppSpec, a_nLength, a_nFlag, a_eHint);
}
IppStatus GetBufSize(const DFTSpec_R_32f* a_pSpec, int* a_pSize) {
  return ippsDFTGetBufSize_R_32f(a_pSpec, a_pSize);
}
IppStatus GetBufSize(const DFTSpec_R_64f* a_pSpec, int* a_pSize) {
  return ippsDFTGetBufSize_R_64f(a_pSpec, a_pSize);
}
IppStatus Release(DFTSpec_C_32fc* a_pSpec) { return ippsDFTFree_C_32fc(a_pSpec); }
IppStatus Release(DFTSpec_C_64fc* a_pSpec) { return ippsDFTFree_C_64fc(a_pSpec); }
IppStatus Release(DFTSpec_R_32f* a_pSpec) { return ippsDFTFree_R_32f(a_pSpec); }
IppStatus Release(DFTSpec_R_64f* a_pSpec) { return ippsDFTFree_R_64f(a_pSpec); }
IppStatus Forward(const Ipp32fc* a_pSrc, Ipp32fc* a_pDst, const DFTSpec_C_32fc* a_pSpec,
                  Ipp8u* a_pBuf) {
  return ippsDFTFwd_CToC_32fc(a_pSrc, a_pDst, a_pSpec, a_pBuf);
}
IppStatus Forward(const Ipp64fc* a_pSrc, Ipp64fc* a_pDst, const DFTSpec_C_64fc* a_pSpec,
                  Ipp8u* a_pBuf) {
  return ippsDFTFwd_CToC_64fc(a_pSrc, a_pDst, a_pSpec, a_pBuf);
}
IppStatus Inverse(const Ipp32fc* a_pSrc, Ipp32fc* a_pDst, const DFTSpec_C_32fc* a_pSpec,
                  Ipp8u* a_pBuf) {
  return ippsDFTInv_CToC_32fc(a_pSrc, a_pDst, a_pSpec, a_pBuf);
}
IppStatus Inverse(const Ipp64fc* a_pSrc, Ipp64fc* a_pDst, const DFTSpec_C_64fc* a_pSpec,
                  Ipp8u* a_pBuf) {
  return ippsDFTInv_CToC_64fc(a_pSrc, a_pDst, a_pSpec, a_pBuf);
}

}  // namespace

// Delegating to the default constructor makes the object complete before the
// body runs, so a failure after the description exists releases it.
template <typename S>
CDft<S>::CDft(int a_nLength, int a_nFlag, IppHintAlgorithm a_eHint) : CDft() {
  CreateSpec(a_nLength, a_nFlag, a_eHint, "CDft::CDft(): Ipp error.");
  AllocWorkBuffer();
}

// A destructor cannot report a failed release; everything held is released.
template <typename S>
CDft<S>::~CDft() {
  ReleaseSpec();
  ReleaseWorkBuffer();
}

template <typename S>
void CDft<S>::Init(int a_nLength, int a_nFlag, IppHintAlgorithm a_eHint) {
  Free();
  CreateSpec(a_nLength, a_nFlag, a_eHint, "CDft::Init(): Ipp error.");
  AllocWorkBuffer();
}

template <typename S>
void CDft<S>::AllocWorkBuffer() {
  m_nIppStatus = GetBufSize(m_pSpec, &m_nBufSize);
  if (m_nIppStatus != ippStsNoErr) throw std::runtime_error("CDft::AllocWorkBuffer(): Ipp error.");
  ReplaceWorkBuffer(m_pWorkBuf, m_nBufSize);
}

template <typename S>
void CDft<S>::Free() {
  if (ReleaseSpec() != ippStsNoErr) throw std::runtime_error("CDft::Free(): Ipp error.");
  ReleaseWorkBuffer();
}

template <typename S>
void CDft<S>::CreateSpec(int a_nLength, int a_nFlag, IppHintAlgorithm a_eHint,
                         const char* a_pError) {
  m_nIppStatus = InitAlloc(&m_pSpec, a_nLength, a_nFlag, a_eHint);
  if (m_nIppStatus != ippStsNoErr) throw std::runtime_error(a_pError);
}

template <typename S>
IppStatus CDft<S>::ReleaseSpec() {
  if (m_pSpec == nullptr) return ippStsNoErr;
  m_nIppStatus = Release(m_pSpec);
  m_pSpec = nullptr;
  return m_nIppStatus;
}

template <typename S>
void CDft<S>::ReleaseWorkBuffer() {
  ippsFree(m_pWorkBuf);
  m_pWorkBuf = nullptr;
  m_nBufSize = 0;
}

template <typename S>
CDftC<S>::CDftC(int a_nLength, int a_nFlag, IppHintAlgorithm a_eHint)
    : CDft<S>(a_nLength, a_nFlag, a_eHint) {}

template <typename S>
void CDftC<S>::DFTFwd(const T* a_pSrc, T* a_pDst) {
  this->m_nIppStatus = Forward(a_pSrc, a_pDst, this->m_pSpec, this->m_pWorkBuf);
  if (this->m_nIppStatus != ippStsNoErr) throw std::runtime_error("CDftC::DFTFwd(): Ipp error.");
}

template <typename S>
void CDftC<S>::DFTInv(const T* a_pSrc, T* a_pDst) {
  this->m_nIppStatus = Inverse(a_pSrc, a_pDst, this->m_pSpec, this->m_pWorkBuf);
  if (this->m_nIppStatus != ippStsNoErr) throw std::runtime_error("CDftC::DFTInv(): Ipp error.");
}

template class CDft<DFTSpec_C_32fc>;
template class CDft<DFTSpec_C_64fc>;
template class CDft<DFTSpec_R_32f>;
template class CDft<DFTSpec_R_64f>;
template class CDftC<DFTSpec_C_32fc>;
template class CDftC<DFTSpec_C_64fc>;

}  // namespace KwSigLib
