// Complex single-precision FFT objects of length 2^order over the
// vector-primitive layer.
//
// Scaling: every object in the system is set up with flag 2
// (IPP_FFT_DIV_INV_BY_N) and hint 0 (ippAlgHintNone). The forward transform is
// unscaled, X[k] = sum_n x[n] e^(-2 pi i k n / N); the inverse carries the
// 1/N, x[n] = (1/N) sum_k X[k] e^(+2 pi i k n / N), so that a forward
// transform followed by an inverse one returns the input.
#ifndef KW_SIGLIB_FFT_H
#define KW_SIGLIB_FFT_H

#include "ipps.h"

namespace KwSigLib {

// Owns an FFT description (S = FFTSpec_C_32fc) and the work buffer it asks
// for. Set up once by Init, it runs any number of transforms without
// allocating. Empty after construction, Free or a failed Init. Not copyable.
// Every failed primitive throws std::runtime_error naming class and method; a
// work buffer that cannot be had throws std::bad_alloc.
template <typename S>
class KW_EXPORT CFft {
 public:
  CFft() = default;
  virtual ~CFft();
  CFft(const CFft&) = delete;
  CFft& operator=(const CFft&) = delete;

  // Releases what the object holds, then sets it up for 2^a_nOrder-point
  // transforms (a_nOrder in 0..27); a_nFlag is the normalisation flag,
  // a_eHint the algorithm hint of the primitives.
  void Init(int a_nOrder, int a_nFlag, IppHintAlgorithm a_eHint);
  // Obtains the work buffer the description asks for (none for size 0).
  void AllocWorkBuffer();
  // Releases description and buffer; on an empty object it only zeroes the
  // size. Throws only when releasing the description fails, after clearing
  // the handle, so that nothing is ever released twice.
  void Free();

 protected:
  S* m_pSpec = nullptr;         // the description; null when none
  int m_nBufSize = 0;           // work-buffer size in bytes; 0 when none
  Ipp8u* m_pWorkBuf = nullptr;  // from ippsMalloc_8u; null when none

 private:
  // Releases the description, if any, and returns the release's status.
  IppStatus ReleaseSpec();
  void ReleaseWorkBuffer();
};

// Complex-to-complex transforms of 2^order elements (the order set up);
// source and destination may be the same array.
template <typename S>
class KW_EXPORT CFftC : public CFft<S> {
 public:
  void FFTFwd(const Ipp32fc* a_pSrc, Ipp32fc* a_pDst);
  void FFTInv(const Ipp32fc* a_pSrc, Ipp32fc* a_pDst);
};

}  // namespace KwSigLib

#endif
