// Real-input DFT objects of any length over the vector-primitive layer.
//
// The forward transform of N real samples is unscaled, X[k] = sum_n x[n]
// e^(-2 pi i k n / N), as CDftC's; since X[N - k] = conj(X[k]) for real
// input, only the bins X[0] ... X[N/2] are computed and written, N/2 + 1
// complex values (the primitive layer's CCS format). Even lengths from 18
// on run as one complex transform of N/2 points on the samples taken as
// complex values and one pass that separates the bins, measured at 0.47 to
// 0.72 of the complex transform's time from 1000 to 8192 points (0.52 at
// 1000, 0.72 at 1024); other lengths use FFTW's real-to-complex plans, slower
// than the complex transform at odd and prime lengths (docs/performance.md).
// X[0], and X[N/2] for even N, are real.
#ifndef KW_SIGLIB_DFTR_H
#define KW_SIGLIB_DFTR_H

#include "Dft.h"

namespace KwSigLib {

// Sample and bin types of a real-input description.
template <typename S>
struct DftRealElement;
template <>
struct DftRealElement<DFTSpec_R_32f> {
  typedef Ipp32f Real;
  typedef Ipp32fc Complex;
};
template <>
struct DftRealElement<DFTSpec_R_64f> {
  typedef Ipp64f Real;
  typedef Ipp64fc Complex;
};

// Real-to-complex forward transforms of the length set up (S =
// DFTSpec_R_32f for Ipp32f samples, DFTSpec_R_64f for Ipp64f). Life cycle,
// set-up errors ("CDft::Init(): Ipp error.", "CDft::CDft(): Ipp error.") and
// ownership as CDft; not copyable.
template <typename S>
class KW_EXPORT CDftR : public CDft<S> {
 public:
  typedef typename DftRealElement<S>::Real R;
  typedef typename DftRealElement<S>::Complex C;

  CDftR() = default;
  CDftR(int a_nLength, int a_nFlag, IppHintAlgorithm a_eHint);

  // Number of bins a forward transform of a_nLength samples writes.
  static int SpectrumLength(int a_nLength) { return a_nLength / 2 + 1; }

  // a_pSrc: the N samples; a_pDst: the N/2 + 1 bins X[0] ... X[N/2]. The
  // destination may be the source's array when that holds N/2 + 1 complex
  // values (the samples in its first N reals). Throws std::runtime_error
  // "CDftR::DFTFwd(): Ipp error." for a null array or an empty object.
  void DFTFwd(const R* a_pSrc, C* a_pDst);
};

}  // namespace KwSigLib

#endif
