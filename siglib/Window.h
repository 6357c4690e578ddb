// Data windows of N taps, as real taps and as complex taps with imaginary
// part 0, so that either a real or a complex segment can be multiplied by
// them.
//
// The cosine-sum shapes are the periodic form: the N-point period
// w[n] = a0 + a1 cos(2 pi n / N) + ... + aK cos(2 pi K n / N), not the
// symmetric window of N points. Gaussian and Dolph-Chebyshev are symmetric.
//
// Normalisation divides the real taps after generation:
// - NM_RMS by their RMS value, so that their squares sum to N;
// - NM_MEAN by their mean, so that they sum to N.
// A window whose divisor is 0 (such as the one-tap Hann window, tap 0) is
// not guarded against.
#ifndef KW_SIGLIB_WINDOW_H
#define KW_SIGLIB_WINDOW_H

#include "VectorIpp.h"

namespace KwSigLib {

// Window shapes (n = 0 .. N-1).
enum WINDOW_TYPE : int {
  WT_RECTANGULAR = 0,      // all taps 1
  WT_GAUSSIAN = 1,         // exp(-((n - h) alpha / h)^2 / 2), h = (N - 1) / 2
  WT_CHEBYSHEV = 2,        // Dolph-Chebyshev: all sidelobes the parameter (dB) below the main lobe
  WT_FLATTOP = 3,          // five-term cosine sum with a flat main lobe
  WT_HAMMING = 4,          // 0.54 - 0.46 cos(2 pi n / N)
  WT_HANN = 5,             // 0.5 - 0.5 cos(2 pi n / N)
  WT_BLACKMAN_HARRIS = 6,  // four-term cosine sum, sidelobes 92 dB down
};

// Normalisations of the real taps.
enum NORMALIZATION_METHOD : int {
  NM_NONE = 0,  // taps as generated
  NM_RMS = 1,   // squares sum to N
  NM_MEAN = 2,  // taps sum to N
};

// The owner writes the four settings, calls SetTaps() and reads m_vTaps and
// m_vTapsCplx (N elements each) directly. Settings:
// - m_eWindowType: a WINDOW_TYPE code;
// - m_nNumTaps: N, 0 or more;
// - m_eNormalizationMethod: a NORMALIZATION_METHOD code;
// - m_dParameter: alpha for WT_GAUSSIAN (any value; the outer taps are
//   exp(-alpha^2 / 2), so 0 gives all taps 1), the sidelobe attenuation in dB
//   for WT_CHEBYSHEV (finite and above 0); ignored by the other shapes.
// Owns its two tap vectors; not copyable.
class KW_EXPORT CWindow {
 public:
  CVectorIpp<float> m_vTaps;
  CVectorIpp<Ipp32fc> m_vTapsCplx;
  int m_eWindowType;
  int m_nNumTaps;
  int m_eNormalizationMethod;
  double m_dParameter;

  // Rectangular, 0 taps, no normalisation, parameter 0; both vectors empty.
  CWindow();
  CWindow(const CWindow&) = delete;
  CWindow& operator=(const CWindow&) = delete;

  // Regenerates both tap vectors from the settings, reusing their storage
  // when it is large enough. Throws std::out_of_range for a negative N
  // (before anything changes), for an invalid window type (m_vTaps then has
  // length N with undefined taps), for an invalid normalisation method when
  // N >= 1, and for an invalid Dolph-Chebyshev attenuation.
  void SetTaps();
  // The same with the N taps at a_pTaps (when N >= 1) in place of a
  // generated shape, whatever m_eWindowType says; normalised as set.
  void SetTaps(const float* a_pTaps);

 private:
  // Both vectors from the N real taps in m_vTaps: normalised, then copied
  // as complex taps.
  void FinishTaps();
  // Each writes N taps into m_vTaps, whose length is already N.
  void SetTapsGaussian(double a_dAlpha);
  // Design by frequency sampling in double precision; the centre tap (odd N)
  // or the two centre taps (even N) are exactly 1.
  void SetTapsChebyshev(double a_dAttenuation);
  // a_pCoefficients holds a0 .. aK.
  void SetTapsCosineSum(const float* a_pCoefficients, int a_nOrder);
  void Normalize();
};

}  // namespace KwSigLib

#endif
