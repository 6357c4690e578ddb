#include "DftR.h"

#include <stdexcept>

namespace KwSigLib {

namespace {

IppStatus Forward(const Ipp32f* a_pSrc, Ipp32fc* a_pDst, const DFTSpec_R_32f* a_pSpec,
                  Ipp8u* a_pBuf) {
  return ippsDFTFwd_RToCCS_32f(a_pSrc, reinterpret_cast<Ipp32f*>(a_pDst), a_pSpec, a_pBuf);
}
IppStatus Forward(const Ipp64f* a_pSrc, Ipp64fc* a_pDst, const DFTSpec_R_64f* a_pSpec,
                  Ipp8u* a_pBuf) {
  return ippsDFTFwd_RToCCS_64f(a_pSrc, reinterpret_cast<Ipp64f*>(a_pDst), a_pSpec, a_pBuf);
}

}  // namespace

template <typename S>
CDftR<S>::CDftR(int a_nLength, int a_nFlag, IppHintAlgorithm a_eHint)
    : CDft<S>(a_nLength, a_nFlag, a_eHint) {}

template <typename S>
void CDftR<S>::DFTFwd(const R* a_pSrc, C* a_pDst) {
  this->m_nIppStatus = Forward(a_pSrc, a_pDst, this->m_pSpec, this->m_pWorkBuf);
  if (this->m_nIppStatus != ippStsNoErr) throw std::runtime_error("CDftR::DFTFwd(): Ipp error.");
}

template class CDftR<DFTSpec_R_32f>;
template class CDftR<DFTSpec_R_64f>;

}  // namespace KwSigLib
