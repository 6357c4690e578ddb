// Complex mixer: a numerically controlled oscillator and the products that
// shift a complex signal in frequency.
//
// Frequencies are in cycles per sample (1.0 = the sampling rate), phases in
// radians. Any frequency and phase is accepted: both are mapped onto the
// ranges of the tone primitive first, a frequency in (-0.5, 0) by generating
// its magnitude and conjugating the result.
#ifndef KW_DEVTRACE_CPLXMIXER_H
#define KW_DEVTRACE_CPLXMIXER_H

#include "VectorIpp.h"
#include "ipps.h"

namespace KwSigLib {

// Holds the tone of its last Init (T = Ipp32fc). Owns the tone storage, which
// only grows; not copyable.
template <typename T>
class KW_EXPORT CCplxMixer {
 public:
  CCplxMixer() = default;
  CCplxMixer(const CCplxMixer&) = delete;
  CCplxMixer& operator=(const CCplxMixer&) = delete;
  virtual ~CCplxMixer();

  // Generates a_nLength samples a_fMagn * exp(j (2 pi a_fFreq n + a_fPhase))
  // into m_vTone with the accurate tone hint and returns the phase of sample
  // a_nLength, so that a later Init with that phase continues the oscillator.
  // Throws std::runtime_error when the tone primitive fails (a length or a
  // magnitude of 0 or less, or an argument that is not a number).
  float Init(int a_nLength, float a_fFreq, float a_fPhase, float a_fMagn);

  // The tone of the last Init; its length is that call's length.
  CVectorIpp<T> m_vTone;
};

// Writes len samples magn * exp(j (2 pi freq n + *pPhase)) to pDst for any
// real freq and phase, leaves the phase of sample len in *pPhase (in
// [0, 2 pi]) and returns the tone primitive's status.
KW_EXPORT int GenerateTone(Ipp32fc* pDst, int len, float magn, float freq, float* pPhase,
                           IppHintAlgorithm hint);

// pSrcDst[i] *= pSrc[i] for i < len; returns the primitive's status. Two
// elements go through two single-element products (status 0, or -8 for a
// null pointer, in which case nothing is touched).
KW_EXPORT int MulCplxInPlace(const Ipp32fc* pSrc, Ipp32fc* pSrcDst, int len);

// Multiplies len samples in place by the tone of freq, phase and magn.
// Throws the error of CCplxMixer::Init before the signal is touched.
KW_EXPORT void MixInPlace(Ipp32fc* pSrcDst, int len, float freq, float phase, float magn);

// Samples first .. first + count - 1 of pSrcDst mixed as MixInPlace over
// its len samples mixes them, bit for bit, with a tone of count samples
// made in pTone: the parts of a signal mixed side by side. Throws the error
// of CCplxMixer::Init before pSrcDst is touched.
KW_EXPORT void MixPartInPlace(Ipp32fc* pSrcDst, int first, int count, int len, float freq,
                              float phase, float magn, Ipp32fc* pTone);

// pDst[i] = pSrc[i] * tone[i] for i < len; pSrc may be pDst. Throws the error
// of CCplxMixer::Init before pDst is touched.
KW_EXPORT void Mix(const Ipp32fc* pSrc, Ipp32fc* pDst, int len, float freq, float phase,
                   float magn);

}  // namespace KwSigLib

#endif
