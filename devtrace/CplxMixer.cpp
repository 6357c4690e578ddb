#include "CplxMixer.h"

#include <cmath>
#include <stdexcept>

namespace KwSigLib {

namespace {

// 2 pi in single precision; every phase the mixer stores is a float.
constexpr float kTwoPi = 6.2831855f;

// The alias of a_fPhase in [0, 2 pi); 0 when rounding leaves it outside.
float WrapPhase(float a_fPhase) {
  const float fWrapped =
      a_fPhase < 0 ? kTwoPi - std::fmod(-a_fPhase, kTwoPi) : std::fmod(a_fPhase, kTwoPi);
  return fWrapped < 0 || fWrapped >= kTwoPi ? 0.0f : fWrapped;
}

}  // namespace

template <typename T>
CCplxMixer<T>::~CCplxMixer() = default;

template <typename T>
float CCplxMixer<T>::Init(int a_nLength, float a_fFreq, float a_fPhase, float a_fMagn) {
  m_vTone.SetLength(a_nLength);
  float fPhase = a_fPhase;
  if (GenerateTone(m_vTone.m_pData, a_nLength, a_fMagn, a_fFreq, &fPhase, ippAlgHintAccurate) !=
      ippStsNoErr)
    throw std::runtime_error("CCplxMixer::Init(): Tone init not possible.");
  return fPhase;
}

namespace {

// A tone of any frequency and phase as the tone primitive takes it: a
// frequency in [0, 1) and a phase in [0, 2 pi), conjugated afterwards for
// a frequency in (-0.5, 0).
struct SMappedTone {
  float fFreq;
  float fPhase;
  bool bConjugate;
};

SMappedTone MapTone(float a_fFreq, float a_fPhase) {
  SMappedTone tone = {0.0f, a_fPhase, false};
  if (a_fFreq < 0) {
    const float fMagnitude = -a_fFreq;
    if (fMagnitude < 0.5f) {
      tone.fFreq = fMagnitude;
      tone.fPhase = -a_fPhase;
      tone.bConjugate = true;
    } else {
      tone.fFreq = 1.0f - std::fmod(fMagnitude, 1.0f);
    }
  } else {
    tone.fFreq = std::fmod(a_fFreq, 1.0f);
  }
  if (tone.fFreq < 0 || tone.fFreq >= 1) tone.fFreq = 0;
  tone.fPhase = WrapPhase(tone.fPhase);
  return tone;
}

}  // namespace

int GenerateTone(Ipp32fc* pDst, int len, float magn, float freq, float* pPhase,
                 IppHintAlgorithm hint) {
  SMappedTone tone = MapTone(freq, *pPhase);
  const int nStatus = ippsTone_Direct_32fc(pDst, len, magn, tone.fFreq, &tone.fPhase, hint);
  if (tone.bConjugate) {
    ippsConj_32fc_I(pDst, len);
    tone.fPhase = kTwoPi - tone.fPhase;
  }
  *pPhase = tone.fPhase;
  return nStatus;
}

void MixPartInPlace(Ipp32fc* pSrcDst, int first, int count, int len, float freq, float phase,
                    float magn, Ipp32fc* pTone) {
  const SMappedTone tone = MapTone(freq, phase);
  if (ippsTonePart_Direct_32fc(pTone, first, count, len, magn, tone.fFreq, &tone.fPhase,
                               ippAlgHintAccurate) != ippStsNoErr)
    throw std::runtime_error("CCplxMixer::Init(): Tone init not possible.");
  if (tone.bConjugate) ippsConj_32fc_I(pTone, count);
  MulCplxInPlace(pTone, pSrcDst + first, count);
}

int MulCplxInPlace(const Ipp32fc* pSrc, Ipp32fc* pSrcDst, int len) {
  if (len != 2) return ippsMul_32fc_I(pSrc, pSrcDst, len);
  if (pSrc == nullptr || pSrcDst == nullptr) return ippStsNullPtrErr;
  ippsMul_32fc_I(pSrc, pSrcDst, 1);
  ippsMul_32fc_I(pSrc + 1, pSrcDst + 1, 1);
  return ippStsNoErr;
}

void MixInPlace(Ipp32fc* pSrcDst, int len, float freq, float phase, float magn) {
  CCplxMixer<Ipp32fc> mixer;
  mixer.Init(len, freq, phase, magn);
  MulCplxInPlace(mixer.m_vTone.m_pData, pSrcDst, len);
}

void Mix(const Ipp32fc* pSrc, Ipp32fc* pDst, int len, float freq, float phase, float magn) {
  CCplxMixer<Ipp32fc> mixer;
  mixer.Init(len, freq, phase, magn);
  if (pSrc == pDst)
    ippsMul_32fc_I(mixer.m_vTone.m_pData, pDst, len);
  else
    ippsMul_32fc(mixer.m_vTone.m_pData, pSrc, pDst, len);
}

template class CCplxMixer<Ipp32fc>;

}  // namespace KwSigLib
