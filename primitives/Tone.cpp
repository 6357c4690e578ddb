// Tone generation: magn * cos(2 pi f n + phase) or magn * exp(i (2 pi f n + phase)).
//
// Every sample is the product of two unit phasors evaluated directly in
// double precision: the anchor exp(i theta(b)) at the start b of its block,
// and the step exp(i 2 pi f j) for its place j in the block, from a table
// built once per call. A block of about sqrt(len) samples balances the
// direct evaluations of table and anchors. The phase theta(n) = 2 pi frac(f n) +
// phase is reduced without loss (see CyclesOf), so the error stays at a few
// double roundings whatever the length: float samples are correctly rounded
// to within an ulp, double samples exact to about 1e-15 of the magnitude. The
// products are independent, so the block loops vectorise. All hints take
// this one path.
//
// Checks, in order: null pointers, length, NaN arguments, hint, magnitude,
// frequency, phase. Real tones take frequencies in [0, 0.5), complex tones in
// [0, 1).
#include <algorithm>
#include <cmath>

#include "Checks.h"

using KwPrimitives::CheckVectors;
using KwPrimitives::IsValidHint;

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr int kMinBlock = 16;
constexpr int kMaxBlock = 512;
// The high part of a frequency is a multiple of 2^-22, so that its product
// with any int has at most 53 significant bits and is exact.
constexpr double kHighPartScale = 4194304.0;

struct Phasor {
  double re;
  double im;
};

inline Phasor UnitAt(double angle) { return {std::cos(angle), std::sin(angle)}; }

// frac(f n) in [0, 1), with f split into a high part whose product with n is
// exact and a remainder below 2^-22 whose product carries only the rounding
// of a small number.
inline double CyclesOf(double freq, int n) {
  const double high = std::floor(freq * kHighPartScale) / kHighPartScale;
  const double highCycles = high * n;
  const double cycles = (highCycles - std::floor(highCycles)) + (freq - high) * n;
  return cycles - std::floor(cycles);
}

// Phase of sample n, in [0, 4 pi).
inline double PhaseOfSample(double freq, double phase, int n) {
  return kTwoPi * CyclesOf(freq, n) + phase;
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

// The steps exp(i 2 pi f j) for j < count, as separate real and imaginary
// parts so that the block loops read them with plain vector loads.
struct StepTable {
  double re[kMaxBlock];
  double im[kMaxBlock];
};

void FillSteps(double freq, int count, StepTable& steps) {
  for (int j = 0; j < count; ++j) {
    const Phasor step = UnitAt(kTwoPi * CyclesOf(freq, j));
    steps.re[j] = step.re;
    steps.im[j] = step.im;
  }
}

// dst[j - from] = anchor * step[j] for from <= j < to, anchor already scaled
// by magn.
void WriteBlock(Ipp32f* __restrict dst, int from, int to, Phasor anchor, const StepTable& steps) {
  for (int j = from; j < to; ++j)
    dst[j - from] = static_cast<Ipp32f>(anchor.re * steps.re[j] - anchor.im * steps.im[j]);
}

void WriteBlock(Ipp64f* __restrict dst, int from, int to, Phasor anchor, const StepTable& steps) {
  for (int j = from; j < to; ++j) dst[j - from] = anchor.re * steps.re[j] - anchor.im * steps.im[j];
}

void WriteBlock(Ipp32fc* __restrict dst, int from, int to, Phasor anchor, const StepTable& steps) {
  for (int j = from; j < to; ++j) {
    dst[j - from].re = static_cast<Ipp32f>(anchor.re * steps.re[j] - anchor.im * steps.im[j]);
    dst[j - from].im = static_cast<Ipp32f>(anchor.re * steps.im[j] + anchor.im * steps.re[j]);
  }
}

void WriteBlock(Ipp64fc* __restrict dst, int from, int to, Phasor anchor, const StepTable& steps) {
  for (int j = from; j < to; ++j) {
    dst[j - from].re = anchor.re * steps.re[j] - anchor.im * steps.im[j];
    dst[j - from].im = anchor.re * steps.im[j] + anchor.im * steps.re[j];
  }
}

// The power of two nearest above sqrt(len), within [kMinBlock, kMaxBlock].
int BlockLength(int len) {
  int block = kMinBlock;
  while (block < kMaxBlock && static_cast<long long>(block) * block < len) block *= 2;
  return block;
}

// Samples first .. first + count - 1 of the len-sample tone into pDst: each
// from the anchor of its block of the whole tone and its step, so that a
// part is bit for bit that stretch of the whole.
template <typename Sample>
void Generate(Sample* pDst, int first, int count, int len, double magn, double freq, double phase) {
  const int block = BlockLength(len);
  StepTable steps;
  FillSteps(freq, std::min(len, block), steps);
  const int end = first + count;
  for (int start = first - first % block; start < end; start += block) {
    const Phasor anchor = UnitAt(PhaseOfSample(freq, phase, start));
    const int from = std::max(start, first);
    const int to = std::min(start + block, end);
    WriteBlock(pDst + (from - first), from - start, to - start,
               {magn * anchor.re, magn * anchor.im}, steps);
  }
}

// The phase of sample len in [0, 2 pi), also once stored as Real: a value
// that rounds up to 2 pi becomes 0.
template <typename Real>
Real PhaseAfter(int len, double freq, double phase) {
  double next = PhaseOfSample(freq, phase, len);
  if (next >= kTwoPi) next -= kTwoPi;
  const Real stored = static_cast<Real>(next);
  return static_cast<double>(stored) < kTwoPi ? stored : Real(0);
}

template <typename Real, typename Sample>
IppStatus Tone(Sample* pDst, int len, Real magn, Real rFreq, Real maxFreq, Real* pPhase,
               IppHintAlgorithm hint) {
  if (IppStatus status = CheckTone(len, magn, rFreq, maxFreq, pPhase, hint, pDst)) return status;
  Generate(pDst, 0, len, len, magn, rFreq, *pPhase);
  *pPhase = PhaseAfter<Real>(len, rFreq, *pPhase);
  return ippStsNoErr;
}

}  // namespace

KW_VECTOR_CLONES IppStatus ippsTone_Direct_32f(Ipp32f* pDst, int len, Ipp32f magn, Ipp32f rFreq,
                                               Ipp32f* pPhase, IppHintAlgorithm hint) {
  return Tone(pDst, len, magn, rFreq, 0.5f, pPhase, hint);
}

KW_VECTOR_CLONES IppStatus ippsTone_Direct_32fc(Ipp32fc* pDst, int len, Ipp32f magn, Ipp32f rFreq,
                                                Ipp32f* pPhase, IppHintAlgorithm hint) {
  return Tone(pDst, len, magn, rFreq, 1.0f, pPhase, hint);
}

KW_VECTOR_CLONES IppStatus ippsTone_Direct_64f(Ipp64f* pDst, int len, Ipp64f magn, Ipp64f rFreq,
                                               Ipp64f* pPhase, IppHintAlgorithm hint) {
  return Tone(pDst, len, magn, rFreq, 0.5, pPhase, hint);
}

KW_VECTOR_CLONES IppStatus ippsTone_Direct_64fc(Ipp64fc* pDst, int len, Ipp64f magn, Ipp64f rFreq,
                                                Ipp64f* pPhase, IppHintAlgorithm hint) {
  return Tone(pDst, len, magn, rFreq, 1.0, pPhase, hint);
}

KW_VECTOR_CLONES IppStatus ippsTonePart_Direct_32fc(Ipp32fc* pDst, int first, int count, int len,
                                                    Ipp32f magn, Ipp32f rFreq, const Ipp32f* pPhase,
                                                    IppHintAlgorithm hint) {
  if (IppStatus status = CheckTone(count, magn, rFreq, 1.0f, pPhase, hint, pDst)) return status;
  if (first < 0 || first > len - count) return ippStsSizeErr;
  Generate(pDst, first, count, len, magn, rFreq, *pPhase);
  return ippStsNoErr;
}
