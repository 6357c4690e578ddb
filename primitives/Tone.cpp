// Tone generation: magn * cos(2 pi f n + phase) or magn * exp(i (2 pi f n + phase)).
//
// The oscillator runs in double precision: every kBlock samples it is
// re-anchored at the exact phase 2 pi frac(f n) + phase (f n is exact in
// double for any float f and any int n), and within a block it advances by
// one complex rotation per sample. The float outputs are thus correctly
// rounded values of the exact tone to within an ulp, whatever the length.
#include <cmath>

#include "Checks.h"

using KwPrimitives::CheckVectors;
using KwPrimitives::IsValidHint;

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr int kBlock = 64;

struct Rotation {
  double re;
  double im;
};

inline Rotation Rotate(Rotation a, Rotation b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

inline Rotation UnitAt(double angle) { return {std::cos(angle), std::sin(angle)}; }

// Phase of sample n, 2 pi frac(f n) + phase, in [0, 4 pi).
inline double PhaseOfSample(double freq, double phase, int n) {
  const double cycles = freq * n;
  return kTwoPi * (cycles - std::floor(cycles)) + phase;
}

inline double ReducedPhase(double phase) {
  const double reduced = std::fmod(phase, kTwoPi);
  return reduced < 0.0 ? reduced + kTwoPi : reduced;
}

// Real tones take frequencies in [0, 0.5), complex tones in [0, 1).
template <typename Real>
IppStatus CheckTone(int len, Real magn, Real rFreq, Real maxFreq, const Real* pPhase,
                    IppHintAlgorithm hint, const void* pDst) {
  if (IppStatus status = CheckVectors(len, pDst, pPhase)) return status;
  if (std::isnan(magn) || std::isnan(rFreq) || std::isnan(*pPhase)) return ippStsNanArg;
  if (!IsValidHint(hint)) return ippStsHintErr;
  if (!(magn > 0)) return ippStsToneMagnErr;
  if (!(rFreq >= 0 && rFreq < maxFreq)) return ippStsToneFreqErr;
  if (!(*pPhase >= 0 && static_cast<double>(*pPhase) < kTwoPi)) return ippStsTonePhaseErr;
  return ippStsNoErr;
}

// Calls emit(n, value) for every sample n < len of the unit tone.
template <typename Emit>
void GenerateUnitTone(int len, double freq, double phase, Emit emit) {
  const Rotation step = UnitAt(kTwoPi * freq);
  for (int start = 0; start < len; start += kBlock) {
    Rotation value = UnitAt(PhaseOfSample(freq, phase, start));
    const int end = len - start < kBlock ? len : start + kBlock;
    for (int n = start; n < end; ++n) {
      emit(n, value);
      value = Rotate(value, step);
    }
  }
}

// The phase after the last sample, in [0, 2 pi) also once stored as Real.
template <typename Real>
Real PhaseAfter(int len, double freq, double phase) {
  const Real next = static_cast<Real>(ReducedPhase(PhaseOfSample(freq, phase, len)));
  return static_cast<double>(next) < kTwoPi ? next : Real(0);
}

template <typename Real, typename Emit>
IppStatus Tone(int len, Real magn, Real rFreq, Real maxFreq, Real* pPhase, IppHintAlgorithm hint,
               const void* pDst, Emit emit) {
  if (IppStatus status = CheckTone(len, magn, rFreq, maxFreq, pPhase, hint, pDst)) return status;
  GenerateUnitTone(len, rFreq, *pPhase, emit);
  *pPhase = PhaseAfter<Real>(len, rFreq, *pPhase);
  return ippStsNoErr;
}

}  // namespace

IppStatus ippsTone_Direct_32f(Ipp32f* pDst, int len, Ipp32f magn, Ipp32f rFreq, Ipp32f* pPhase,
                              IppHintAlgorithm hint) {
  const double m = magn;
  return Tone(len, magn, rFreq, 0.5f, pPhase, hint, pDst,
              [=](int n, Rotation z) { pDst[n] = static_cast<Ipp32f>(m * z.re); });
}

IppStatus ippsTone_Direct_32fc(Ipp32fc* pDst, int len, Ipp32f magn, Ipp32f rFreq, Ipp32f* pPhase,
                               IppHintAlgorithm hint) {
  const double m = magn;
  return Tone(len, magn, rFreq, 1.0f, pPhase, hint, pDst, [=](int n, Rotation z) {
    pDst[n] = {static_cast<Ipp32f>(m * z.re), static_cast<Ipp32f>(m * z.im)};
  });
}

IppStatus ippsTone_Direct_64f(Ipp64f* pDst, int len, Ipp64f magn, Ipp64f rFreq, Ipp64f* pPhase,
                              IppHintAlgorithm hint) {
  return Tone(len, magn, rFreq, 0.5, pPhase, hint, pDst,
              [=](int n, Rotation z) { pDst[n] = magn * z.re; });
}

IppStatus ippsTone_Direct_64fc(Ipp64fc* pDst, int len, Ipp64f magn, Ipp64f rFreq, Ipp64f* pPhase,
                               IppHintAlgorithm hint) {
  return Tone(len, magn, rFreq, 1.0, pPhase, hint, pDst, [=](int n, Rotation z) {
    pDst[n] = {magn * z.re, magn * z.im};
  });
}
