// Contract tests of the tone generators, written against ipps.h alone: long
// tones against a long-double reference whose phase is reduced exactly, the
// returned phase (accuracy, and its range once stored in the argument's
// type), and the argument errors with their order.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ipps.h"

namespace {

// A correctly rounded sample is within half a unit of roundoff of the
// magnitude; the bound allows twice that.
constexpr double kFloatTone = FLT_EPSILON;
// Double tones: a few tens of units of roundoff of the magnitude (the
// reduction, two phasors and their product), far below the 1e-12 the window
// design needs.
constexpr double kDoubleTone = 32 * DBL_EPSILON;
// A returned phase is one rounding of a value below 2 pi.
constexpr double kFloatPhase = 2.0 * M_PI * FLT_EPSILON;
constexpr double kDoublePhase = 2.0 * M_PI * 16 * DBL_EPSILON;
// The fast hint may trade accuracy for speed: it is held only to the shape of
// the tone, 1e-4 of a unit magnitude (about 13 bits).
constexpr double kFastTone = 1e-4;

constexpr long double kTwoPiL = 6.283185307179586476925286766559005768L;

// The phase 2 pi f n + phase reduced to [0, 2 pi), in long double. f is split
// into a part of 24 significant bits, whose product with n is exact in long
// double, and a remainder whose product is tiny, so that the cycle count is
// reduced without loss.
long double ExactPhase(double a_dFreq, double a_dPhase, long long a_nSample) {
  const long double fHi = static_cast<float>(a_dFreq);
  const long double fLo = a_dFreq - static_cast<double>(static_cast<float>(a_dFreq));
  long double cycles = std::fmod(fHi * a_nSample, 1.0L) + fLo * a_nSample + a_dPhase / kTwoPiL;
  cycles -= std::floor(cycles);
  return kTwoPiL * cycles;
}

double CircularDistance(long double a_A, long double a_B) {
  const long double d = std::fabs(a_A - a_B);
  return static_cast<double>(std::fmin(d, kTwoPiL - d));
}

// The four generators behind one interface: Real is the scalar type, Sample
// the element type; Re and Im read a sample's parts (Im is 0 for real tones).
template <typename R, typename S>
struct STone {
  typedef R Real;
  typedef S Sample;
  typedef IppStatus (*Function)(Sample*, int, Real, Real, Real*, IppHintAlgorithm);
};

struct Tone32f : STone<Ipp32f, Ipp32f> {
  static constexpr const char* kName = "ippsTone_Direct_32f";
  static constexpr Function kCall = ippsTone_Direct_32f;
  static constexpr double kMaxFreq = 0.5;
  static constexpr double kTolerance = kFloatTone;
  static constexpr double kPhaseTolerance = kFloatPhase;
  static double Re(Sample a_s) { return a_s; }
  static double Im(Sample) { return 0.0; }
  static constexpr bool kComplex = false;
};

struct Tone32fc : STone<Ipp32f, Ipp32fc> {
  static constexpr const char* kName = "ippsTone_Direct_32fc";
  static constexpr Function kCall = ippsTone_Direct_32fc;
  static constexpr double kMaxFreq = 1.0;
  static constexpr double kTolerance = kFloatTone;
  static constexpr double kPhaseTolerance = kFloatPhase;
  static double Re(Sample a_s) { return a_s.re; }
  static double Im(Sample a_s) { return a_s.im; }
  static constexpr bool kComplex = true;
};

struct Tone64f : STone<Ipp64f, Ipp64f> {
  static constexpr const char* kName = "ippsTone_Direct_64f";
  static constexpr Function kCall = ippsTone_Direct_64f;
  static constexpr double kMaxFreq = 0.5;
  static constexpr double kTolerance = kDoubleTone;
  static constexpr double kPhaseTolerance = kDoublePhase;
  static double Re(Sample a_s) { return a_s; }
  static double Im(Sample) { return 0.0; }
  static constexpr bool kComplex = false;
};

struct Tone64fc : STone<Ipp64f, Ipp64fc> {
  static constexpr const char* kName = "ippsTone_Direct_64fc";
  static constexpr Function kCall = ippsTone_Direct_64fc;
  static constexpr double kMaxFreq = 1.0;
  static constexpr double kTolerance = kDoubleTone;
  static constexpr double kPhaseTolerance = kDoublePhase;
  static double Re(Sample a_s) { return a_s.re; }
  static double Im(Sample a_s) { return a_s.im; }
  static constexpr bool kComplex = true;
};

template <typename T>
class IppsTone : public ::testing::Test {};

typedef ::testing::Types<Tone32f, Tone32fc, Tone64f, Tone64fc> ToneTypes;
TYPED_TEST_SUITE(IppsTone, ToneTypes);

struct SToneCase {
  double m_dFreq;
  double m_dPhase;
  int m_nLength;
};

// Frequencies with long binary expansions, the limits of the range, the
// window design's 1 / (2 N), and phases across [0, 2 pi).
template <typename T>
std::vector<SToneCase> AccuracyCases() {
  const bool bFloat = sizeof(typename T::Real) == sizeof(float);
  const int nLong = bFloat ? 1000000 : 100000;
  std::vector<SToneCase> vCases = {
      {0.1234567, 1.0, nLong},  {1.0 / 3.0, 6.2, nLong}, {0.4999999, 0.0, nLong}, {0.0, 2.5, 1000},
      {1.0 / 2e5, 0.0, 100000}, {1.0 / 2e4, 0.0, 10000}, {0.01, 3.0, 7},          {0.3, 0.5, 1},
  };
  if (T::kComplex) vCases.push_back({0.7654321, 4.0, nLong});
  return vCases;
}

TYPED_TEST(IppsTone, LongTonesAgainstExactPhase) {
  typedef typename TypeParam::Real Real;
  typedef typename TypeParam::Sample Sample;
  const Real magn = static_cast<Real>(2.5);
  for (const SToneCase& c : AccuracyCases<TypeParam>()) {
    for (IppHintAlgorithm eHint : {ippAlgHintNone, ippAlgHintAccurate}) {
      // The generator sees the frequency and phase in its own type.
      const Real freq = static_cast<Real>(c.m_dFreq);
      Real phase = static_cast<Real>(c.m_dPhase);
      std::vector<Sample> vTone(c.m_nLength);
      ASSERT_EQ(TypeParam::kCall(vTone.data(), c.m_nLength, magn, freq, &phase, eHint), 0)
          << c.m_dFreq;
      double dWorst = 0.0;
      int nWorst = 0;
      for (int n = 0; n < c.m_nLength; ++n) {
        const long double theta = ExactPhase(freq, static_cast<Real>(c.m_dPhase), n);
        const double dError = std::fmax(
            std::fabs(TypeParam::Re(vTone[n]) - static_cast<double>(magn * std::cos(theta))),
            TypeParam::kComplex
                ? std::fabs(TypeParam::Im(vTone[n]) - static_cast<double>(magn * std::sin(theta)))
                : 0.0);
        if (dError > dWorst) {
          dWorst = dError;
          nWorst = n;
        }
      }
      EXPECT_LE(dWorst, TypeParam::kTolerance * magn)
          << TypeParam::kName << " f " << c.m_dFreq << " phase " << c.m_dPhase << " length "
          << c.m_nLength << " hint " << eHint << " worst at " << nWorst;
      const long double next = ExactPhase(freq, static_cast<Real>(c.m_dPhase), c.m_nLength);
      EXPECT_LE(CircularDistance(phase, next), TypeParam::kPhaseTolerance)
          << TypeParam::kName << " f " << c.m_dFreq << " length " << c.m_nLength;
    }
  }
}

// The fast hint is accepted and still gives the tone.
TYPED_TEST(IppsTone, FastHintGivesTheTone) {
  typedef typename TypeParam::Real Real;
  typedef typename TypeParam::Sample Sample;
  const Real freq = static_cast<Real>(0.1234567);
  Real phase = static_cast<Real>(1.0);
  std::vector<Sample> vTone(4096);
  ASSERT_EQ(TypeParam::kCall(vTone.data(), 4096, 1, freq, &phase, ippAlgHintFast), 0);
  for (int n = 0; n < 4096; ++n) {
    const long double theta = ExactPhase(freq, 1.0, n);
    EXPECT_NEAR(TypeParam::Re(vTone[n]), static_cast<double>(std::cos(theta)), kFastTone) << n;
  }
}

// Every returned phase, stored in the argument's type, is accepted as the
// next call's phase: it never rounds up to 2 pi. The phases just below 2 pi
// and the tiny frequencies provoke that rounding.
TYPED_TEST(IppsTone, ReturnedPhaseStaysBelowTwoPi) {
  typedef typename TypeParam::Real Real;
  typedef typename TypeParam::Sample Sample;
  const Real kBelowTwoPi =
      std::nextafter(static_cast<Real>(2.0 * M_PI), static_cast<Real>(0));  // largest below
  const Real aPhases[] = {0, kBelowTwoPi, std::nextafter(kBelowTwoPi, Real(0))};
  const double aFreqs[] = {0.0, 1e-9, 4.5e-8, 1e-7, 0.25, 0.4999999};
  std::vector<Sample> vTone(64);
  for (Real startPhase : aPhases) {
    for (double dFreq : aFreqs) {
      for (int nLength : {1, 2, 4, 64}) {
        Real phase = startPhase;
        const Real freq = static_cast<Real>(dFreq);
        ASSERT_EQ(TypeParam::kCall(vTone.data(), nLength, 1, freq, &phase, ippAlgHintNone), 0);
        EXPECT_GE(phase, Real(0)) << dFreq << " " << nLength;
        EXPECT_LT(static_cast<double>(phase), 2.0 * M_PI) << dFreq << " " << nLength;
        EXPECT_LE(CircularDistance(phase, ExactPhase(freq, startPhase, nLength)),
                  TypeParam::kPhaseTolerance)
            << dFreq << " " << nLength;
        Real again = phase;
        EXPECT_EQ(TypeParam::kCall(vTone.data(), 1, 1, freq, &again, ippAlgHintNone), 0);
      }
    }
  }
}

struct SInvalidTone {
  std::string m_sWhat;
  IppStatus m_nExpected;
  int m_nLength;
  double m_dMagn;
  double m_dFreq;
  double m_dPhase;
  IppHintAlgorithm m_eHint;
  bool m_bNullDst;
  bool m_bNullPhase;
};

// Checks, in order: pointers, length, not-a-number arguments, hint,
// magnitude, frequency, phase.
template <typename T>
std::vector<SInvalidTone> InvalidTones() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const IppHintAlgorithm eBadHint = static_cast<IppHintAlgorithm>(3);
  const IppHintAlgorithm eNone = ippAlgHintNone;
  const double dTwoPi = static_cast<typename T::Real>(2.0 * M_PI);
  return {
      {"null destination", ippStsNullPtrErr, 4, 1, 0.1, 0, eNone, true, false},
      {"null phase", ippStsNullPtrErr, 4, 1, 0.1, 0, eNone, false, true},
      {"null destination, length 0", ippStsNullPtrErr, 0, 1, 0.1, 0, eNone, true, false},
      {"length 0", ippStsSizeErr, 0, 1, 0.1, 0, eNone, false, false},
      {"length -1", ippStsSizeErr, -1, 1, 0.1, 0, eNone, false, false},
      {"length 0, magnitude 0", ippStsSizeErr, 0, 0, 0.1, 0, eNone, false, false},
      {"NaN magnitude", ippStsNanArg, 4, nan, 0.1, 0, eNone, false, false},
      {"NaN frequency", ippStsNanArg, 4, 1, nan, 0, eNone, false, false},
      {"NaN phase", ippStsNanArg, 4, 1, 0.1, nan, eNone, false, false},
      {"NaN frequency, magnitude 0", ippStsNanArg, 4, 0, nan, 0, eNone, false, false},
      {"invalid hint", ippStsHintErr, 4, 1, 0.1, 0, eBadHint, false, false},
      {"magnitude 0", ippStsToneMagnErr, 4, 0, 0.1, 0, eNone, false, false},
      {"negative magnitude", ippStsToneMagnErr, 4, -1, 0.1, 0, eNone, false, false},
      {"magnitude 0, frequency 2", ippStsToneMagnErr, 4, 0, 2, 0, eNone, false, false},
      {"negative frequency", ippStsToneFreqErr, 4, 1, -1e-6, 0, eNone, false, false},
      {"frequency at the limit", ippStsToneFreqErr, 4, 1, T::kMaxFreq, 0, eNone, false, false},
      {"infinite frequency", ippStsToneFreqErr, 4, 1, HUGE_VAL, 0, eNone, false, false},
      {"frequency 2, phase 7", ippStsToneFreqErr, 4, 1, 2, 7, eNone, false, false},
      {"negative phase", ippStsTonePhaseErr, 4, 1, 0.1, -1e-6, eNone, false, false},
      {"phase 2 pi", ippStsTonePhaseErr, 4, 1, 0.1, dTwoPi, eNone, false, false},
  };
}

// A failing call leaves the destination and the phase as they were.
TYPED_TEST(IppsTone, InvalidArguments) {
  typedef typename TypeParam::Real Real;
  typedef typename TypeParam::Sample Sample;
  for (const SInvalidTone& c : InvalidTones<TypeParam>()) {
    std::vector<Sample> vDst(4);
    std::memset(vDst.data(), 0x3F, sizeof(Sample) * 4);
    const std::vector<Sample> vBefore = vDst;
    Real phase = static_cast<Real>(c.m_dPhase);
    const IppStatus nStatus = TypeParam::kCall(
        c.m_bNullDst ? nullptr : vDst.data(), c.m_nLength, static_cast<Real>(c.m_dMagn),
        static_cast<Real>(c.m_dFreq), c.m_bNullPhase ? nullptr : &phase, c.m_eHint);
    EXPECT_EQ(nStatus, c.m_nExpected) << TypeParam::kName << ": " << c.m_sWhat;
    if (!std::isnan(c.m_dPhase)) {
      EXPECT_EQ(phase, static_cast<Real>(c.m_dPhase)) << TypeParam::kName << ": " << c.m_sWhat;
    }
    EXPECT_EQ(std::memcmp(vDst.data(), vBefore.data(), sizeof(Sample) * 4), 0)
        << TypeParam::kName << ": " << c.m_sWhat;
  }
}

// A tone written in parts of any sizes, side by side, is the tone written
// at once, bit for bit; the phase is only read; bad parts are refused.
TEST(IppsTonePart, PartsAreTheWholeToneBitForBit) {
  const struct {
    float fFreq, fPhase;
    int nLength;
  } aCases[] = {{0.1234567f, 1.0f, 300007}, {0.7654321f, 6.0f, 5000}, {0.0f, 2.5f, 17}};
  for (const auto& c : aCases) {
    std::vector<Ipp32fc> vWhole(c.nLength);
    float fPhase = c.fPhase;
    ASSERT_EQ(
        ippsTone_Direct_32fc(vWhole.data(), c.nLength, 1.5f, c.fFreq, &fPhase, ippAlgHintAccurate),
        ippStsNoErr);
    for (int nPart : {1, 5, 511, 65536}) {
      std::vector<Ipp32fc> vParts(c.nLength);
      for (int nFirst = 0; nFirst < c.nLength; nFirst += nPart) {
        const float fStart = c.fPhase;
        ASSERT_EQ(
            ippsTonePart_Direct_32fc(&vParts[nFirst], nFirst, std::min(nPart, c.nLength - nFirst),
                                     c.nLength, 1.5f, c.fFreq, &fStart, ippAlgHintAccurate),
            ippStsNoErr);
        ASSERT_EQ(fStart, c.fPhase);
      }
      for (int i = 0; i < c.nLength; ++i)
        ASSERT_TRUE(vParts[i].re == vWhole[i].re && vParts[i].im == vWhole[i].im)
            << c.fFreq << ", parts of " << nPart << ", sample " << i;
    }
  }
  Ipp32fc aOut[4];
  const float fPhase = 0.0f;
  EXPECT_EQ(ippsTonePart_Direct_32fc(aOut, 7, 4, 10, 1.0f, 0.1f, &fPhase, ippAlgHintNone),
            ippStsSizeErr);
  EXPECT_EQ(ippsTonePart_Direct_32fc(aOut, -1, 4, 10, 1.0f, 0.1f, &fPhase, ippAlgHintNone),
            ippStsSizeErr);
  EXPECT_EQ(ippsTonePart_Direct_32fc(aOut, 0, 0, 10, 1.0f, 0.1f, &fPhase, ippAlgHintNone),
            ippStsSizeErr);
  EXPECT_EQ(ippsTonePart_Direct_32fc(aOut, 0, 4, 10, 1.0f, 1.0f, &fPhase, ippAlgHintNone),
            ippStsToneFreqErr);
  EXPECT_EQ(ippsTonePart_Direct_32fc(nullptr, 0, 4, 10, 1.0f, 0.1f, &fPhase, ippAlgHintNone),
            ippStsNullPtrErr);
}

}  // namespace
