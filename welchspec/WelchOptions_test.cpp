#include "WelchOptions.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <random>
#include <stdexcept>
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

// A value of another kind than an option takes, for each kind.
KwMex::CArrayDescription ValueOfAnotherKind(int a_eKind, const std::vector<double>& a_vPair) {
  return a_eKind == OK_TEXT ? DescribeRow({a_vPair[0]}) : DescribeText("text");
}

std::string ErrorOf(const std::vector<KwMex::CArrayDescription>& a_vArgs) {
  try {
    const CWelchOptions options(static_cast<int>(a_vArgs.size()), a_vArgs.data(), 6);
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "";
}

// Every entry of the table reads its own option: a value of the wrong kind
// is refused with a text that begins with the entry's name, whatever the
// case of the name as given.
TEST(WelchOptionsTest, EveryOptionOfTheTableRefusesAValueOfAnotherKindByItsName) {
  const std::vector<double> vPair = {2.0, 3.0};
  ASSERT_GT(CWelchOptions::GetOptionCount(), 0);
  for (int i = 0; i < CWelchOptions::GetOptionCount(); ++i) {
    const CWelchOptions::COption& option = CWelchOptions::GetOption(i);
    ASSERT_NE(option.pRead, nullptr) << option.szName;
    std::string sLower = option.szName;
    for (char& c : sLower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string sError =
        ErrorOf({DescribeText(sLower), ValueOfAnotherKind(option.eKind, vPair)});
    EXPECT_EQ(sError.rfind(std::string(option.szName) + " ", 0), 0u)
        << option.szName << ": " << sError;
  }
}

// Offending texts are quoted to their first 60 characters, then an
// ellipsis; a NUL is part of a name or value (shown as \0), never its end.
TEST(WelchOptionsTest, ErrorsQuoteAShortFormOfTheCallersText) {
  const std::string sEllipsis = "\u2026";
  const std::string sOptions = "; the options are " + [] {
    std::string sList;
    for (int i = 0; i < CWelchOptions::GetOptionCount(); ++i)
      sList += (i == 0                                     ? ""
                : i + 1 == CWelchOptions::GetOptionCount() ? " and "
                                                           : ", ") +
               std::string(CWelchOptions::GetOption(i).szName);
    return sList;
  }();
  const std::string sAverages =
      "Average must be 'mean', 'maxhold', 'minhold', 'exponential', 'median' or 'none', not ";
  const std::string sLong(1 << 20, 'a');
  const std::string sUtf8 = std::string(59, 'b') + "\xc3\xa9xyz";  // e-acute across the cut
  struct Case {
    std::vector<KwMex::CArrayDescription> vArgs;
    std::string sError;
  };
  const Case aCases[] = {
      {{DescribeText(sLong), DescribeText("mean")},
       "unknown option '" + sLong.substr(0, 60) + sEllipsis + "'" + sOptions},
      {{DescribeText("Average"), DescribeText(sLong)},
       sAverages + "'" + sLong.substr(0, 60) + sEllipsis + "'"},
      {{DescribeText("Average"), DescribeText(sLong.substr(0, 60))},
       sAverages + "'" + sLong.substr(0, 60) + "'"},
      {{DescribeText("Average"), DescribeText(sUtf8)},
       sAverages + "'" + std::string(59, 'b') + sEllipsis + "'"},
      {{DescribeText(std::string("Average\0xyz", 11)), DescribeText("mean")},
       "unknown option 'Average\\0xyz'" + sOptions},
      {{DescribeText(std::string("Average\0", 8)), DescribeText("mean")},
       "unknown option 'Average\\0'" + sOptions},
      {{DescribeText("Average"), DescribeText(std::string("mean\0", 5))}, sAverages + "'mean\\0'"},
  };
  for (const Case& c : aCases) EXPECT_EQ(ErrorOf(c.vArgs), c.sError);
}

}  // namespace
