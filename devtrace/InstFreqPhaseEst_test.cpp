#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "InstFreqPhaseEst.h"
#include "PolylinCoefficients.h"
#include "TestTolerances.h"

namespace KwSigLib {

// Reaches the derived members and the first stage of the estimation.
class CInstFreqPhaseEstTestPeer {
 public:
  explicit CInstFreqPhaseEstTestPeer(CInstFreqPhaseEst& a_Est) : m_Est(a_Est) {}

  std::vector<int> CpPerSymbol() const { return Elements(m_Est.m_vCpPerSymbol); }
  std::vector<int> SymbolLengths() const { return Elements(m_Est.m_vSymbolLengths); }
  bool ConstCp() const { return m_Est.m_bConstCp; }

  // The first stage as the estimation runs it; returns the samples produced.
  int SynthesizeReference(CVectorIpp<Ipp32fc>& a_vWork, CVectorIpp<Ipp32fc>& a_vResampled) {
    CDftC<DFTSpec_C_32fc> dft;
    return m_Est.SynthesizeReference(m_Est.GetLengthOfDeviationVector(), a_vWork, dft,
                                     a_vResampled);
  }

 private:
  static std::vector<int> Elements(const CVectorIpp<int>& a_v) {
    return std::vector<int>(a_v.m_pData, a_v.m_pData + a_v.GetLength());
  }

  CInstFreqPhaseEst& m_Est;
};

}  // namespace KwSigLib

using namespace KwSigLib;
using ::testing::ElementsAreArray;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

using Complex = std::complex<double>;
const double kTwoPi = 2 * std::acos(-1.0);
const char* kNotConfigured =
    "CInstFreqPhaseEst::GetLengthOfDeviationVector: CInstFreqPhaseEst::Configure not yet called";

// Arguments of Configure; the counts are passed as given, so that a case may
// contradict the vectors.
struct Inputs {
  std::vector<Ipp32fc> vSignal = std::vector<Ipp32fc>(64, Ipp32fc{1.0f, 0.5f});
  int nSignalLength = 64;
  std::vector<Ipp32fc> vSymbols;  // column-major, nRows x nCols
  int nRows = 0, nCols = 0, nNumSymbols = 0, nFftLength = 0;
  std::vector<int> vCp;
  int nNumCpLengths = 0;
  double fFreqOffset = 0.0, fSampleRateOffset = 0.0;
  std::vector<Ipp32fc> vWeights;
  int nNumBinWeights = 0;

  // nRows symbols of nCols bins (distinct, deterministic values), nFftLength
  // bins used, nNumSymbols evaluated, cyclic prefixes a_vCp.
  static Inputs Make(int a_nFftLength, int a_nRows, int a_nNumSymbols, std::vector<int> a_vCp,
                     int a_nCols = -1) {
    Inputs in;
    in.nFftLength = a_nFftLength;
    in.nRows = a_nRows;
    in.nCols = a_nCols < 0 ? a_nFftLength : a_nCols;
    in.nNumSymbols = a_nNumSymbols;
    in.vCp = std::move(a_vCp);
    in.nNumCpLengths = static_cast<int>(in.vCp.size());
    for (int i = 0; i < in.nCols; ++i)
      for (int j = 0; j < in.nRows; ++j)
        in.vSymbols.push_back({static_cast<float>(std::cos(0.37 * j + 1.3 * i)),
                               static_cast<float>(std::sin(0.11 * j * i + 0.5))});
    in.vWeights.assign(std::max(a_nFftLength, 0), Ipp32fc{1.0f, 0.0f});
    in.nNumBinWeights = static_cast<int>(in.vWeights.size());
    return in;
  }

  void ConfigureInto(CInstFreqPhaseEst& a_Est) const {
    a_Est.Configure(vSignal.data(), nSignalLength, vSymbols.data(), nRows, nCols, nNumSymbols,
                    nFftLength, vCp.data(), nNumCpLengths, fFreqOffset, fSampleRateOffset,
                    vWeights.data(), nNumBinWeights, 1e-2, 1e-6, 1e-5);
  }
};

TEST(InstFreqPhaseEst, DerivesSymbolLengthsAndTraceLength) {
  struct Case {
    std::vector<int> vCp;
    int nFftLength, nNumSymbols, nRows;
    std::vector<int> vCpPerSymbol, vSymbolLengths;
    int nLength;
    bool bConstCp;
  };
  const std::vector<Case> vCases = {
      {{16}, 64, 5, 10, std::vector<int>(6, 16), std::vector<int>(6, 80), 400, true},
      {{20, 18}, 128, 3, 4, {20, 18, 20, 18}, {148, 146, 148, 146}, 442, false},
      {{16}, 64, 10, 3, {16, 16, 16}, {80, 80, 80}, 160, true},
      {{16}, 64, 0, 10, {16}, {80}, 0, true},
      {{16}, 64, 5, 1, {16}, {80}, 0, true},
      {{3, 1, 4, 1, 5, 9}, 8, 2, 5, {3, 1, 4}, {11, 9, 12}, 20, false},
      {{16, 16}, 64, 2, 3, {16, 16, 16}, {80, 80, 80}, 160, false},
      {{}, 8, 4, 0, {}, {}, 0, false},
      {{7}, 8, INT_MAX, 2, {7, 7}, {15, 15}, 15, true},
  };
  // One estimator for all cases: every Configure overwrites what came before.
  CInstFreqPhaseEst est;
  CInstFreqPhaseEstTestPeer peer(est);
  for (const Case& c : vCases) {
    Inputs::Make(c.nFftLength, c.nRows, c.nNumSymbols, c.vCp).ConfigureInto(est);
    SCOPED_TRACE(::testing::Message()
                 << "Nfft " << c.nFftLength << " symbols " << c.nNumSymbols << " rows " << c.nRows);
    EXPECT_THAT(peer.CpPerSymbol(), ElementsAreArray(c.vCpPerSymbol));
    EXPECT_THAT(peer.SymbolLengths(), ElementsAreArray(c.vSymbolLengths));
    EXPECT_EQ(est.GetLengthOfDeviationVector(), c.nLength);
    EXPECT_EQ(peer.ConstCp(), c.bConstCp);
  }
}

TEST(InstFreqPhaseEst, IsUnconfiguredUntilConfiguredWithASignal) {
  CInstFreqPhaseEst est;
  EXPECT_THAT([&] { est.GetLengthOfDeviationVector(); },
              ThrowsMessage<std::runtime_error>(StrEq(kNotConfigured)));
  Inputs in = Inputs::Make(8, 4, 3, {2});
  in.ConfigureInto(est);
  EXPECT_EQ(est.GetLengthOfDeviationVector(), 30);
  in.nSignalLength = 0;
  in.ConfigureInto(est);
  EXPECT_THAT([&] { est.GetLengthOfDeviationVector(); },
              ThrowsMessage<std::runtime_error>(StrEq(kNotConfigured)));
}

// Invalid arguments are refused before anything is read beyond the given
// data, and the estimator keeps its previous configuration.
TEST(InstFreqPhaseEst, ConfigureRejectsInvalidArguments) {
  const std::string kPrefix = "CInstFreqPhaseEst::Configure: ";
  const std::string kCpRange = "a_pCpLengths entries must lie in [0, a_nFftLength]";
  const std::string kTooLong =
      "the symbols of a_nNumSymbols, a_nFftLength and a_pCpLengths exceed INT_MAX samples";
  const std::string kRateOffset = "a_fSampleRateOffset must be a number <= 1";
  struct Case {
    std::function<void(Inputs&)> change;
    std::string sText;
  };
  const std::vector<Case> vCases = {
      {[](Inputs& in) { in.nSignalLength = -1; }, "a_nSignalLength must be >= 0"},
      {[](Inputs& in) { in.nRows = -1; }, "a_nRows must be >= 0"},
      {[](Inputs& in) { in.nCols = -1; }, "a_nCols must be >= 0"},
      {[](Inputs& in) { in.nNumSymbols = -1; }, "a_nNumSymbols must be >= 0"},
      {[](Inputs& in) { in.nNumCpLengths = -1; }, "a_nNumCpLengths must be >= 0"},
      {[](Inputs& in) { in.nNumBinWeights = -1; }, "a_nNumBinWeights must be >= 0"},
      {[](Inputs& in) { in.nNumCpLengths = 0; },
       "a_nNumCpLengths must be > 0 when symbols are generated"},
      {[](Inputs& in) { in.nCols = 7; },
       "a_nCols must be >= a_nFftLength when symbols are generated"},
      {[](Inputs& in) {
         in.vCp = {2, -1}, in.nNumCpLengths = 2;
       },
       kCpRange},
      {[](Inputs& in) {
         in.vCp = {2, 2, 9}, in.nNumCpLengths = 3;
       },
       kCpRange},
      {[](Inputs& in) { in.nFftLength = -4; }, kCpRange},
      {[](Inputs& in) {
         in.nFftLength = in.nCols = in.vCp[0] = 1 << 30;
         in.nRows = 1;
       },
       kTooLong},
      {[](Inputs& in) { in.nFftLength = in.nCols = in.vCp[0] = 1 << 28; }, kTooLong},
      {[](Inputs& in) { in.fSampleRateOffset = 1.5; }, kRateOffset},
      {[](Inputs& in) { in.fSampleRateOffset = std::nan(""); }, kRateOffset},
      {[](Inputs& in) { in.fSampleRateOffset = std::numeric_limits<double>::infinity(); },
       kRateOffset},
  };
  const Inputs valid = Inputs::Make(8, 4, 3, {2});
  for (const Case& c : vCases) {
    CInstFreqPhaseEst est;
    valid.ConfigureInto(est);
    Inputs in = valid;
    c.change(in);
    EXPECT_THAT([&] { in.ConfigureInto(est); },
                ThrowsMessage<std::out_of_range>(StrEq(kPrefix + c.sText)));
    EXPECT_EQ(est.GetLengthOfDeviationVector(), 30) << c.sText;
  }
}

TEST(InstFreqPhaseEst, ConfigureAcceptsWhatIsNeverRead) {
  const std::vector<std::function<void(Inputs&)>> vChanges = {
      [](Inputs& in) { in.nRows = 0, in.nNumCpLengths = 0; },  // no symbols, no prefixes
      [](Inputs& in) { in.nRows = 0, in.nCols = 3; },          // no symbols to read bins of
      [](Inputs& in) { in.vCp = {2, 2, 2, 2, -5, 99}, in.nNumCpLengths = 6; },  // beyond count
      [](Inputs& in) { in.fSampleRateOffset = 1.0; },       // fails when resampling
      [](Inputs& in) { in.fSampleRateOffset = -1e300; },    // fails when resampling
      [](Inputs& in) { in.nFftLength = 0, in.vCp = {0}; },  // fails at the transform
  };
  for (const auto& change : vChanges) {
    CInstFreqPhaseEst est;
    Inputs in = Inputs::Make(8, 4, 3, {2});
    change(in);
    EXPECT_NO_THROW(in.ConfigureInto(est));
  }
}

// The first stage's failures, in the order the stage meets them.
TEST(InstFreqPhaseEst, SynthesisReportsFailuresInOrder) {
  struct Case {
    std::function<void(Inputs&)> change;
    const char* pText;
  };
  const std::vector<Case> vCases = {
      {[](Inputs& in) { in.nSignalLength = 0, in.nFftLength = 0, in.vCp = {0}; }, kNotConfigured},
      {[](Inputs& in) { in.nFftLength = 0, in.vCp = {0}, in.fSampleRateOffset = 1.0; },
       "CDft::Init(): Ipp error."},
      {[](Inputs& in) { in.nRows = 0, in.nFftLength = -4, in.fSampleRateOffset = 1.0; },
       "CDft::Init(): Ipp error."},
      {[](Inputs& in) { in.nRows = 0, in.fSampleRateOffset = 1.0; },
       "CCplxMixer::Init(): Tone init not possible."},
      {[](Inputs& in) { in.fFreqOffset = std::nan(""), in.fSampleRateOffset = 1.0; },
       "CCplxMixer::Init(): Tone init not possible."},
      {[](Inputs& in) { in.fSampleRateOffset = 1.0; },
       "CPolylin::GetEstimateOfNumberOfOutputSamples: Configure not yet called"},
      {[](Inputs& in) { in.fSampleRateOffset = -1e12; },
       "CPolylin::GetEstimateOfNumberOfOutputSamples: the output count for a_nInLength does not "
       "fit an int"},
  };
  for (const Case& c : vCases) {
    CInstFreqPhaseEst est;
    Inputs in = Inputs::Make(8, 4, 3, {2});
    c.change(in);
    in.ConfigureInto(est);
    CInstFreqPhaseEstTestPeer peer(est);
    CVectorIpp<Ipp32fc> vWork, vResampled;
    EXPECT_THAT([&] { peer.SynthesizeReference(vWork, vResampled); },
                ThrowsMessage<std::exception>(StrEq(c.pText)));
  }
}

// The reference computed independently in double: each symbol by a direct
// inverse DFT of its centred bins (bin i at frequency i - floor(N/2)), scaled
// by 1/N, its last c samples in front, symbols back to back, then the
// frequency offset.
std::vector<Complex> ExpectedReference(const Inputs& a_In) {
  const int nFft = a_In.nFftLength;
  const int nCount = std::min(a_In.nNumSymbols + 1, a_In.nRows);
  std::vector<Complex> vReference;
  for (int s = 0; s < nCount; ++s) {
    std::vector<Complex> vBlock(nFft);
    for (int n = 0; n < nFft; ++n) {
      for (int i = 0; i < nFft; ++i) {
        const Ipp32fc bin = a_In.vSymbols[s + i * a_In.nRows];
        vBlock[n] += Complex(bin.re, bin.im) * std::polar(1.0, kTwoPi * (i - nFft / 2) * n / nFft);
      }
      vBlock[n] /= nFft;
    }
    const int nCp = a_In.vCp[s % a_In.vCp.size()];
    vReference.insert(vReference.end(), vBlock.end() - nCp, vBlock.end());
    vReference.insert(vReference.end(), vBlock.begin(), vBlock.end());
  }
  const double fFreq = static_cast<float>(a_In.fFreqOffset / nFft);
  for (size_t n = 0; n < vReference.size(); ++n)
    vReference[n] *= std::polar(1.0, kTwoPi * fFreq * n);
  return vReference;
}

// What the resampler makes of it at ratio 1: phase 0 of the interpolator,
// its tap 11 on the sample itself.
std::vector<Complex> ThroughPhase0(const std::vector<Complex>& a_vIn) {
  const int nLength = static_cast<int>(a_vIn.size());
  std::vector<Complex> vOut(nLength);
  for (int j = 0; j < nLength; ++j)
    for (int t = 0; t < POLYLIN_NUM_TAPS; ++t)
      if (j + t - 11 >= 0 && j + t - 11 < nLength)
        vOut[j] += double(g_afPolylinCoef[t]) * a_vIn[j + t - 11];
  return vOut;
}

// Single-precision transform (about log2 N roundings per sample), tone and
// interpolation (a few more each) against double, relative to the largest
// sample.
double ReferenceTolerance(int a_nFftLength) {
  return KwTest::kFloatEpsilon * (std::log2(static_cast<double>(a_nFftLength)) + 8.0);
}

struct SynthesisCase {
  int nFftLength, nRows, nNumSymbols;
  std::vector<int> vCp;
  double fFreqOffset;
  int nCols;
};

TEST(InstFreqPhaseEst, SynthesizesTheReferenceSymbolBySymbol) {
  const std::vector<SynthesisCase> vCases = {
      {8, 4, 3, {2}, 0.0, 8},         // even length, constant prefix
      {8, 4, 3, {2, 2}, 0.0, 8},      // the same as a list
      {7, 5, 10, {3, 0, 7}, 0.0, 7},  // odd length; no prefix and a whole-symbol prefix
      {64, 6, 4, {16, 8}, 1.5, 64},   // alternating prefixes, offset of 1.5 bins
      {5, 3, 2, {1}, -2.25, 5},       // negative offset (conjugated tone)
      {16, 3, 5, {4}, 0.0, 21},       // extra bins per symbol are not read
      {1, 3, 2, {0, 1}, 0.0, 1},      // one-point transform
  };
  for (const SynthesisCase& c : vCases) {
    SCOPED_TRACE(::testing::Message() << "Nfft " << c.nFftLength << " offset " << c.fFreqOffset);
    CInstFreqPhaseEst est;
    Inputs in = Inputs::Make(c.nFftLength, c.nRows, c.nNumSymbols, c.vCp, c.nCols);
    in.fFreqOffset = c.fFreqOffset;
    in.ConfigureInto(est);
    const std::vector<Complex> vExpected = ThroughPhase0(ExpectedReference(in));
    // Configure keeps copies: the caller's buffers may change afterwards.
    std::fill(in.vSymbols.begin(), in.vSymbols.end(), Ipp32fc{NAN, NAN});
    std::fill(in.vCp.begin(), in.vCp.end(), -1);

    CInstFreqPhaseEstTestPeer peer(est);
    CVectorIpp<Ipp32fc> vWork, vResampled;
    const int nProduced = peer.SynthesizeReference(vWork, vResampled);
    EXPECT_EQ(vWork.GetLength(), c.nFftLength);
    const int nTotal = static_cast<int>(vExpected.size());
    ASSERT_EQ(vResampled.GetLength(), nTotal);
    ASSERT_EQ(nProduced, nTotal);
    double fLargest = 0.0;
    for (const Complex& z : vExpected) fLargest = std::max(fLargest, std::abs(z));
    for (int n = 0; n < nTotal; ++n)
      EXPECT_LT(
          std::abs(Complex(vResampled.m_pData[n].re, vResampled.m_pData[n].im) - vExpected[n]),
          ReferenceTolerance(c.nFftLength) * fLargest)
          << "sample " << n;
  }
}

TEST(InstFreqPhaseEst, OneEntryAndARepeatedEntryGiveTheSameReference) {
  CVectorIpp<Ipp32fc> vWork, vConstant, vList;
  CInstFreqPhaseEst constant, list;
  Inputs::Make(16, 4, 3, {4}).ConfigureInto(constant);
  Inputs::Make(16, 4, 3, {4, 4}).ConfigureInto(list);
  CInstFreqPhaseEstTestPeer(constant).SynthesizeReference(vWork, vConstant);
  CInstFreqPhaseEstTestPeer(list).SynthesizeReference(vWork, vList);
  ASSERT_EQ(vConstant.GetLength(), vList.GetLength());
  for (int n = 0; n < vList.GetLength(); ++n) {
    EXPECT_EQ(vConstant.m_pData[n].re, vList.m_pData[n].re) << n;
    EXPECT_EQ(vConstant.m_pData[n].im, vList.m_pData[n].im) << n;
  }
}

// The resampled reference has floor(total * (1 - offset)) samples, all
// written, and starts on the reference's first sample.
TEST(InstFreqPhaseEst, SampleRateOffsetResamplesByOneMinusTheOffset) {
  for (double fOffset : {1e-4, -1e-4, 0.25, -0.5}) {
    CInstFreqPhaseEst est;
    Inputs in = Inputs::Make(64, 6, 4, {16, 8});
    in.fSampleRateOffset = fOffset;
    in.ConfigureInto(est);
    const std::vector<Complex> vExpected = ThroughPhase0(ExpectedReference(in));
    const int nTotal = static_cast<int>(vExpected.size());
    CInstFreqPhaseEstTestPeer peer(est);
    CVectorIpp<Ipp32fc> vWork, vResampled;
    const int nProduced = peer.SynthesizeReference(vWork, vResampled);
    const int nExpectedCount = static_cast<int>(std::floor(nTotal * (1.0 - fOffset)));
    EXPECT_EQ(vResampled.GetLength(), nExpectedCount) << fOffset;
    EXPECT_EQ(nProduced, nExpectedCount) << fOffset;
    EXPECT_LT(std::abs(Complex(vResampled.m_pData[0].re, vResampled.m_pData[0].im) - vExpected[0]),
              ReferenceTolerance(64) * std::abs(vExpected[0]) + 1e-7)
        << fOffset;
  }
}

}  // namespace
