// Complex DFT objects of any length over the vector-primitive layer.
//
// Scaling: every object in the system is set up with flag 2
// (IPP_FFT_DIV_INV_BY_N) and hint 0 (ippAlgHintNone). The forward transform is
// unscaled, X[k] = sum_n x[n] e^(-2 pi i k n / N); the inverse carries the
// 1/N, x[n] = (1/N) sum_k X[k] e^(+2 pi i k n / N), so that a forward
// transform followed by an inverse one returns the input.
#ifndef KW_SIGLIB_DFT_H
#define KW_SIGLIB_DFT_H

#include "ipps.h"

namespace KwSigLib {

// Element type of the samples a description transforms.
template <typename S>
struct DftElement;
template <>
struct DftElement<DFTSpec_C_32fc> {
  typedef Ipp32fc Type;
};
template <>
struct DftElement<DFTSpec_C_64fc> {
  typedef Ipp64fc Type;
};

// Owns a DFT description of one length (S = DFTSpec_C_32fc for Ipp32fc
// samples, DFTSpec_C_64fc for Ipp64fc; DFTSpec_R_32f and DFTSpec_R_64f for
// the real-input transforms of CDftR) and the work buffer it asks for. Set
// up once, it runs any number of transforms without allocating. Empty after
// default construction, Free or a failed Init; ready after a successful Init
// or the three-argument constructor. Not copyable. Every failed primitive
// throws std::runtime_error naming class and method; a work buffer that
// cannot be had throws std::bad_alloc.
template <typename S>
class KW_EXPORT CDft {
 public:
  CDft() = default;
  // Ready for a_nLength-point transforms (a_nLength >= 1); a_nFlag is the
  // normalisation flag, a_eHint the algorithm hint of the primitives.
  CDft(int a_nLength, int a_nFlag, IppHintAlgorithm a_eHint);
  virtual ~CDft();
  CDft(const CDft&) = delete;
  CDft& operator=(const CDft&) = delete;

  // Releases what the object holds, then sets it up as the constructor does.
  void Init(int a_nLength, int a_nFlag, IppHintAlgorithm a_eHint);
  // Obtains the work buffer the description asks for (none for size 0).
  void AllocWorkBuffer();
  // Releases description and buffer; on an empty object it only zeroes the
  // size. Throws only when releasing the description fails, after clearing
  // the handle, so that nothing is ever released twice.
  void Free();

 protected:
  S* m_pSpec = nullptr;         // the description; null when none
  int m_nBufSize = 0;           // work-buffer size in bytes
  int m_nIppStatus = 0;         // status of the latest primitive call
  Ipp8u* m_pWorkBuf = nullptr;  // from ippsMalloc_8u; null when none

 private:
  void CreateSpec(int a_nLength, int a_nFlag, IppHintAlgorithm a_eHint, const char* a_pError);
  // Releases the description, if any, and returns the release's status.
  IppStatus ReleaseSpec();
  void ReleaseWorkBuffer();
};

// Complex-to-complex transforms of a_nLength elements (the length set up);
// source and destination may be the same array.
template <typename S>
class KW_EXPORT CDftC : public CDft<S> {
 public:
  typedef typename DftElement<S>::Type T;

  CDftC() = default;
  CDftC(int a_nLength, int a_nFlag, IppHintAlgorithm a_eHint);

  void DFTFwd(const T* a_pSrc, T* a_pDst);
  void DFTInv(const T* a_pSrc, T* a_pDst);
};

}  // namespace KwSigLib

#endif
