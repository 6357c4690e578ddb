#include "Fft.h"

#include <stdexcept>

#include "Allocation.h"

namespace KwSigLib {

// A destructor cannot report a failed release; everything held is released.
template <typename S>
CFft<S>::~CFft() {
  ReleaseSpec();
  ReleaseWorkBuffer();
}

template <typename S>
void CFft<S>::Init(int a_nOrder, int a_nFlag, IppHintAlgorithm a_eHint) {
  Free();
  if (ippsFFTInitAlloc_C_32fc(&m_pSpec, a_nOrder, a_nFlag, a_eHint) != ippStsNoErr) {
    throw std::runtime_error("CFft::Init(): Ipp error.");
  }
  AllocWorkBuffer();
}

template <typename S>
void CFft<S>::AllocWorkBuffer() {
  if (ippsFFTGetBufSize_C_32fc(m_pSpec, &m_nBufSize) != ippStsNoErr) {
    throw std::runtime_error("CFft::AllocWorkBuffer(): Ipp error.");
  }
  ReplaceWorkBuffer(m_pWorkBuf, m_nBufSize);
}

template <typename S>
void CFft<S>::Free() {
  if (ReleaseSpec() != ippStsNoErr) throw std::runtime_error("CFft::Free(): Ipp error.");
  ReleaseWorkBuffer();
}

template <typename S>
IppStatus CFft<S>::ReleaseSpec() {
  if (m_pSpec == nullptr) return ippStsNoErr;
  const IppStatus nStatus = ippsFFTFree_C_32fc(m_pSpec);
  m_pSpec = nullptr;
  return nStatus;
}

template <typename S>
void CFft<S>::ReleaseWorkBuffer() {
  ippsFree(m_pWorkBuf);
  m_pWorkBuf = nullptr;
  m_nBufSize = 0;
}

template <typename S>
void CFftC<S>::FFTFwd(const Ipp32fc* a_pSrc, Ipp32fc* a_pDst) {
  if (ippsFFTFwd_CToC_32fc(a_pSrc, a_pDst, this->m_pSpec, this->m_pWorkBuf) != ippStsNoErr) {
    throw std::runtime_error("CFftC::FFTFwd(): Ipp error.");
  }
}

template <typename S>
void CFftC<S>::FFTInv(const Ipp32fc* a_pSrc, Ipp32fc* a_pDst) {
  if (ippsFFTInv_CToC_32fc(a_pSrc, a_pDst, this->m_pSpec, this->m_pWorkBuf) != ippStsNoErr) {
    throw std::runtime_error("CFftC::FFTInv(): Ipp error.");
  }
}

template class CFft<FFTSpec_C_32fc>;
template class CFftC<FFTSpec_C_32fc>;

}  // namespace KwSigLib
