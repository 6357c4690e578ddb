#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "TestTolerances.h"
#include "Window.h"

using namespace KwSigLib;

namespace {

// Values quoted to six decimals are off by up to half a unit of the sixth.
constexpr double kSixDecimals = 5e-7;

// Sidelobe level measured on a grid of this many points per DFT bin; the
// highest grid point of the equal sidelobes then lies within a small fraction
// of a dB of their true peak.
constexpr int kGridPointsPerBin = 32;
// Allowed difference between the measured sidelobe level and the attenuation:
// grid sampling and single-precision taps.
constexpr double kSidelobeToleranceDb = 0.05;

// Against a double-precision design: the rounding of each tap to single
// precision (half an ulp of the largest tap) and the double DFT's error.
constexpr double kReferenceTolerance = KwTest::kFloatEpsilon;

std::vector<float> Chebyshev(int a_nNumTaps, double a_dAttenuation) {
  CWindow window;
  window.m_eWindowType = WT_CHEBYSHEV;
  window.m_nNumTaps = a_nNumTaps;
  window.m_dParameter = a_dAttenuation;
  window.SetTaps();
  return std::vector<float>(window.m_vTaps.m_pData, window.m_vTaps.m_pData + a_nNumTaps);
}

struct TapExample {
  double dAttenuation;
  std::vector<double> aTaps;
};

class TapExampleTest : public ::testing::TestWithParam<TapExample> {};

INSTANTIATE_TEST_SUITE_P(
    Chebyshev, TapExampleTest,
    ::testing::Values(
        TapExample{40.0, {0.510101, 1, 0.510101}},
        TapExample{40.0, {0.241081, 0.726406, 1, 0.726406, 0.241081}},
        TapExample{50.0, {0.155909, 0.575353, 1, 1, 0.575353, 0.155909}},
        TapExample{80.0, {0.064942, 0.336240, 0.771466, 1, 0.771466, 0.336240, 0.064942}},
        TapExample{80.0, {0.045336, 0.250529, 0.646087, 1, 1, 0.646087, 0.250529, 0.045336}},
        TapExample{0.1, {1, 1}}, TapExample{50.0, {1, 1}}, TapExample{300.0, {1, 1}}));

TEST_P(TapExampleTest, GivesListedTaps) {
  const TapExample& example = GetParam();
  const int nNumTaps = static_cast<int>(example.aTaps.size());
  const std::vector<float> aTaps = Chebyshev(nNumTaps, example.dAttenuation);
  for (int n = 0; n < nNumTaps; ++n)
    EXPECT_NEAR(aTaps[n], example.aTaps[n], kSixDecimals) << "N = " << nNumTaps << ", tap " << n;
}

TEST(Chebyshev, SymmetricWithCentreTapsExactlyOne) {
  for (double dAttenuation : {20.0, 50.0, 80.0, 100.0, 120.0}) {
    for (int nNumTaps = 2; nNumTaps <= 200; ++nNumTaps) {
      const std::vector<float> aTaps = Chebyshev(nNumTaps, dAttenuation);
      for (int n = 0; n < nNumTaps / 2; ++n)
        ASSERT_EQ(aTaps[n], aTaps[nNumTaps - 1 - n])
            << "A = " << dAttenuation << ", N = " << nNumTaps << ", tap " << n;
      ASSERT_EQ(aTaps[nNumTaps / 2], 1.0f) << "A = " << dAttenuation << ", N = " << nNumTaps;
      ASSERT_EQ(aTaps[(nNumTaps - 1) / 2], 1.0f) << "A = " << dAttenuation << ", N = " << nNumTaps;
    }
  }
}

// Amplitude spectrum |W(f)| of the taps on a_nPoints frequencies from 0 to
// 0.5 inclusive, by a direct double-precision sum (a zero-padded DFT).
std::vector<double> AmplitudeSpectrum(const std::vector<float>& a_aTaps, int a_nPoints) {
  std::vector<double> aAmplitude(a_nPoints);
  for (int j = 0; j < a_nPoints; ++j) {
    const double dOmega = M_PI * j / (a_nPoints - 1);
    std::complex<double> sum = 0.0;
    for (size_t n = 0; n < a_aTaps.size(); ++n)
      sum += static_cast<double>(a_aTaps[n]) * std::polar(1.0, -dOmega * static_cast<double>(n));
    aAmplitude[j] = std::abs(sum);
  }
  return aAmplitude;
}

// Highest sidelobe relative to the spectrum at zero frequency, in dB: the
// maximum beyond the first minimum of the main lobe.
double SidelobeLevelDb(const std::vector<float>& a_aTaps) {
  const int nPoints = kGridPointsPerBin * static_cast<int>(a_aTaps.size()) / 2 + 1;
  const std::vector<double> aAmplitude = AmplitudeSpectrum(a_aTaps, nPoints);
  int j = 1;
  while (j < nPoints && aAmplitude[j] < aAmplitude[j - 1]) ++j;
  const double dSidelobe = *std::max_element(aAmplitude.begin() + j - 1, aAmplitude.end());
  return 20.0 * std::log10(dSidelobe / aAmplitude[0]);
}

TEST(Chebyshev, SidelobesLieTheAttenuationBelowTheMainLobe) {
  for (double dAttenuation : {30.0, 50.0, 80.0, 100.0}) {
    for (int nNumTaps : {7, 8, 31, 64, 101, 256}) {
      EXPECT_NEAR(SidelobeLevelDb(Chebyshev(nNumTaps, dAttenuation)), -dAttenuation,
                  kSidelobeToleranceDb)
          << "A = " << dAttenuation << ", N = " << nNumTaps;
    }
  }
}

struct ReferenceCase {
  int nNumTaps;
  double dAttenuation;
};

const ReferenceCase kReferenceCases[] = {
    {7, 30.0},   {7, 100.0},  {8, 30.0},   {8, 80.0},    {31, 50.0},   {64, 50.0},   {64, 100.0},
    {255, 30.0}, {255, 80.0}, {256, 50.0}, {256, 100.0}, {1000, 30.0}, {1000, 80.0}, {1001, 100.0}};

// scipy.signal.windows.chebwin for every case, one line of taps per case, or
// an empty list when the interpreter or scipy is missing.
std::vector<std::vector<double>> ScipyChebwin() {
  std::ostringstream command;
  command << "/usr/bin/python3 -c 'import sys, warnings; warnings.simplefilter(\"ignore\"); "
             "from scipy.signal.windows import chebwin; args = sys.argv[1:]; "
             "[print(\" \".join(repr(float(v)) for v in chebwin(int(n), float(a)))) "
             "for n, a in zip(args[0::2], args[1::2])]'";
  for (const ReferenceCase& c : kReferenceCases)
    command << ' ' << c.nNumTaps << ' ' << c.dAttenuation;
  command << " 2>/dev/null";
  FILE* pPipe = popen(command.str().c_str(), "r");
  if (pPipe == nullptr) return {};
  std::string output;
  char aBuffer[4096];
  for (size_t nRead; (nRead = fread(aBuffer, 1, sizeof aBuffer, pPipe)) > 0;)
    output.append(aBuffer, nRead);
  if (pclose(pPipe) != 0) return {};
  std::vector<std::vector<double>> aWindows;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream values(line);
    aWindows.emplace_back(std::istream_iterator<double>(values), std::istream_iterator<double>());
  }
  return aWindows;
}

// scipy scales the largest tap to 1, this design the centre tap(s); the
// comparison rescales scipy's taps by their centre value.
TEST(Chebyshev, MatchesScipyChebwin) {
  const std::vector<std::vector<double>> aReferences = ScipyChebwin();
  if (aReferences.size() != std::size(kReferenceCases))
    GTEST_SKIP() << "/usr/bin/python3 with scipy is not available";
  double dLargestDeviation = 0.0;
  for (size_t i = 0; i < aReferences.size(); ++i) {
    const ReferenceCase& c = kReferenceCases[i];
    const std::vector<double>& aReference = aReferences[i];
    ASSERT_EQ(aReference.size(), static_cast<size_t>(c.nNumTaps));
    const double dCentre = aReference[c.nNumTaps / 2];
    const std::vector<float> aTaps = Chebyshev(c.nNumTaps, c.dAttenuation);
    double dLargestTap = 0.0;
    double dDeviation = 0.0;
    for (int n = 0; n < c.nNumTaps; ++n) {
      const double dExpected = aReference[n] / dCentre;
      dLargestTap = std::max(dLargestTap, std::fabs(dExpected));
      dDeviation = std::max(dDeviation, std::fabs(aTaps[n] - dExpected));
    }
    EXPECT_LE(dDeviation, kReferenceTolerance * dLargestTap)
        << "N = " << c.nNumTaps << ", A = " << c.dAttenuation;
    dLargestDeviation = std::max(dLargestDeviation, dDeviation / dLargestTap);
  }
  std::ostringstream deviation;
  deviation << std::scientific << dLargestDeviation;
  RecordProperty("largest_relative_deviation", deviation.str());
}

}  // namespace
