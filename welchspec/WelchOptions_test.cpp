#include "WelchOptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "PWelch.h"

using namespace KwSigLib;

namespace {

constexpr int kSegmentLength = 48;
constexpr int kStreamLength = 4 * kSegmentLength;

KwMex::CArrayDescription DescribeText(const std::string& a_sText) {
  KwMex::CArrayDescription text;
  text.eClass = KwMex::AC_CHAR;
  text.nRows = 1;
  text.nCols = a_sText.size();
  text.sText = a_sText;
  return text;
}

KwMex::CArrayDescription DescribeRow(const std::vector<double>& a_vValues) {
  KwMex::CArrayDescription row;
  row.eClass = KwMex::AC_DOUBLE;
  row.nRows = 1;
  row.nCols = a_vValues.size();
  row.pReal = a_vValues.data();
  return row;
}

// The spectrum of a fixed noise signal through the caller's taps, scaled by
// a_dScale, under a_szNormalization.
std::vector<float> SpectrumWithTaps(double a_dScale, const char* a_szNormalization) {
  std::vector<double> vTaps(kSegmentLength);
  for (int n = 0; n < kSegmentLength; ++n) vTaps[n] = a_dScale * (n + 1);
  const KwMex::CArrayDescription aArgs[] = {DescribeText("Window"), DescribeRow(vTaps),
                                            DescribeText("Normalization"),
                                            DescribeText(a_szNormalization)};
  const CWelchOptions options(4, aArgs, 6);

  CPWelch welch;
  welch.Init(kSegmentLength, 0.5, kSegmentLength);
  welch.m_nNormalization = options.m_eNormalization;
  welch.SetWindowTaps(options.m_vTaps.data());
  std::mt19937 generator(7);
  std::normal_distribution<float> noise;
  std::vector<Ipp32fc> vSignal(kStreamLength);
  for (Ipp32fc& sample : vSignal) sample = {noise(generator), noise(generator)};
  welch.Process(vSignal.data(), kStreamLength);
  std::vector<float> vSpectrum(kSegmentLength);
  welch.GetResult(vSpectrum.data());
  return vSpectrum;
}

// Both normalisations are free of the taps' scale. Taps whose RMS or sum
// lies outside single precision's range (subnormal taps, or a sum of
// squares past its largest value) once gave a skewed, infinite or zero
// spectrum, or were refused as summing to 0; scaled by powers of 2 that
// leave their values exact, they give the spectrum of taps of unit scale
// bit for bit.
TEST(WelchOptionsTest, CallerTapsOfAnyScaleGiveTheSpectrumOfTheirShape) {
  const double aScales[] = {std::ldexp(1.0, -140), std::ldexp(1.0, -100), 0.25, 0.5,
                            std::ldexp(1.0, 100),  std::ldexp(1.0, 120)};
  for (const char* szNormalization : {"noise", "peak"}) {
    const std::vector<float> vReference = SpectrumWithTaps(1.0, szNormalization);
    for (double dScale : aScales) {
      const std::vector<float> vSpectrum = SpectrumWithTaps(dScale, szNormalization);
      EXPECT_EQ(vSpectrum, vReference)
          << szNormalization << " normalisation, taps scaled by 2^" << std::log2(dScale);
    }
  }
}

}  // namespace
