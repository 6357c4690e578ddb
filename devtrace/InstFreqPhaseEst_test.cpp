#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "EstFrqPhiNda.h"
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
    CVectorIpp<Ipp32fc> vReference;
    return m_Est.SynthesizeReference(m_Est.GetLengthOfDeviationVector(), false, a_vWork, dft,
                                     vReference, a_vResampled);
  }

  // The comparison as it was computed before the fast paths: both filters in
  // direct form through the streaming FIR, moved into alignment, the product
  // over all compared samples and the tracker over all of them; the traces
  // of GetLengthOfDeviationVector() entries each.
  void DirectFormTraces(std::vector<float>& a_vFreq, std::vector<float>& a_vPhase) {
    CInstFreqPhaseEst& e = m_Est;
    const int nLength = e.GetLengthOfDeviationVector();
    CVectorIpp<Ipp32fc> vWork, vReference, vResampled;
    CDftC<DFTSpec_C_32fc> dft;
    const int nProduced = e.SynthesizeReference(nLength, false, vWork, dft, vReference, vResampled);
    const int nCp0 = e.m_vCpLengths.m_pData[0];
    const int nTaps = nCp0 + (nCp0 % 2 == 1 ? 3 : 2) + 2, nHalf = nTaps / 2;
    const int nCompared = std::min(e.m_nSignalLength, nProduced);
    CVectorIpp<float> vTaper(e.m_nFftLength);
    e.SetOccupiedBandTaper(vTaper);
    CVectorIpp<Ipp32fc> vReferenceTaps(nTaps), vMeasurementTaps(nTaps);
    e.SetFilterTaps(vTaper, true, 2, vWork, dft, vReferenceTaps);
    e.SetFilterTaps(vTaper, false, nHalf, vWork, dft, vMeasurementTaps);
    std::vector<Ipp32fc> vMeasured(e.m_vSignal.m_pData, e.m_vSignal.m_pData + nCompared);
    const auto filterAndMove = [&](const CVectorIpp<Ipp32fc>& a_vTaps, int a_nShift,
                                   Ipp32fc* a_pData) {
      std::vector<Ipp32fc> vDelay(2 * nTaps, Ipp32fc{0, 0});
      int nIndex = 0;
      ippsFIR_Direct_32fc_I(a_pData, nCompared, a_vTaps.m_pData, nTaps, vDelay.data(), &nIndex);
      ippsMove_32fc(a_pData + a_nShift, a_pData, nCompared - a_nShift);
    };
    filterAndMove(vReferenceTaps, nCp0 + nHalf + 2, vResampled.m_pData);
    filterAndMove(vMeasurementTaps, nTaps, vMeasured.data());
    std::vector<Ipp32fc> vProduct(nCompared);
    ippsConj_32fc_I(vResampled.m_pData, nCompared);
    ippsMul_32fc(vResampled.m_pData, vMeasured.data(), vProduct.data(), nCompared);
    CEstFrqPhiNda initial(32, 128);
    float fFreq0 = 0, fPhase0 = 0;
    initial.Estimate(vProduct.data(), 3, &fFreq0, &fPhase0);
    std::vector<float> vPhase(nCompared), vFreq(nCompared);
    e.TrackPhaseAndFrequency(
        vPhase.data(), vFreq.data(), vProduct.data(), nCompared, fPhase0,
        static_cast<float>(e.m_fPhaseNoiseVar), static_cast<float>(fFreq0 * 6.283185307179586),
        static_cast<float>(e.m_fFreqNoiseVar), static_cast<float>(e.m_fMeasNoiseVar));
    const int nTrace = nLength - nHalf;
    float fMean = 0;
    ippsMean_32f(vPhase.data(), nTrace, &fMean, ippAlgHintNone);
    a_vFreq.assign(nLength, 0.0f);
    a_vPhase.assign(nLength, 0.0f);
    for (int i = 0; i < nTrace; ++i) {
      a_vFreq[nHalf + i] = vFreq[i];
      a_vPhase[nHalf + i] = vPhase[i] - fMean;
    }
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
  const std::string kCpRange = "; every cyclic prefix used must lie in [0, a_nFftLength] = [0, ";
  const std::string kRateOffset = "; it must be <= 1";
  const std::string kStretched =
      "; it must be above -53687090.2, so that the 40 reference samples, resampled by 1 - "
      "a_fSampleRateOffset, stay within 2147483647";
  struct Case {
    std::function<void(Inputs&)> change;
    std::string sText;
  };
  const std::vector<Case> vCases = {
      {[](Inputs& in) { in.nSignalLength = -1; }, "a_nSignalLength must be >= 0"},
      {[](Inputs& in) { in.nRows = -1; }, "a_nRows must be >= 0"},
      {[](Inputs& in) { in.nCols = -1; }, "a_nCols must be >= 0"},
      {[](Inputs& in) { in.nNumSymbols = -1; }, "a_nNumSymbols is -1; it must be 0 or more"},
      {[](Inputs& in) { in.nNumCpLengths = -1; }, "a_nNumCpLengths must be >= 0"},
      {[](Inputs& in) { in.nNumBinWeights = -1; }, "a_nNumBinWeights must be >= 0"},
      {[](Inputs& in) { in.nNumCpLengths = 0; },
       "a_pCpLengths is empty; at least one cyclic-prefix length is needed for the 4 symbols the "
       "reference is built from"},
      {[](Inputs& in) { in.nCols = 7; },
       "a_pSymbols has 7 columns; at least a_nFftLength = 8 are needed, one per DFT bin"},
      {[](Inputs& in) {
         in.vCp = {2, -1}, in.nNumCpLengths = 2;
       },
       "a_pCpLengths holds -1" + kCpRange + "8]"},
      {[](Inputs& in) {
         in.vCp = {2, 2, 9}, in.nNumCpLengths = 3;
       },
       "a_pCpLengths holds 9" + kCpRange + "8]"},
      {[](Inputs& in) { in.nFftLength = -4; }, "a_pCpLengths holds 2" + kCpRange + "-4]"},
      {[](Inputs& in) {
         in.nFftLength = in.nCols = in.vCp[0] = 1 << 30;
         in.nRows = 1;
       },
       "the reference built from 1 symbol of a_nFftLength 1073741824 and a_pCpLengths "
       "[1073741824] exceeds 2147483647 samples, the most it can hold"},
      {[](Inputs& in) {
         in.nFftLength = in.nCols = 1 << 29;
         in.vCp = {1, 2, 3, 4, 5, 6, 7, 8, 9}, in.nNumCpLengths = 9;
       },
       "the reference built from 4 symbols of a_nFftLength 536870912 and a_pCpLengths "
       "[1 2 3 4 5 6 7 8 ...] exceeds 2147483647 samples, the most it can hold"},
      {[](Inputs& in) { in.fSampleRateOffset = 1.5; }, "a_fSampleRateOffset is 1.5" + kRateOffset},
      {[](Inputs& in) { in.fSampleRateOffset = std::nan(""); },
       "a_fSampleRateOffset is NaN" + kRateOffset},
      {[](Inputs& in) { in.fSampleRateOffset = std::numeric_limits<double>::infinity(); },
       "a_fSampleRateOffset is Inf" + kRateOffset},
      {[](Inputs& in) { in.fSampleRateOffset = -53687091; },
       "a_fSampleRateOffset is -5.36871e+07" + kStretched},
      {[](Inputs& in) { in.fSampleRateOffset = -std::numeric_limits<double>::infinity(); },
       "a_fSampleRateOffset is -Inf" + kStretched},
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

// A caller's own names replace the parameter names in the texts, without
// the method prefix when the caller asks, and stay through Configure.
TEST(InstFreqPhaseEst, ErrorTextsUseTheCallersNames) {
  CInstFreqPhaseEst::CInputNames names;
  names.sNumSymbols = "count";
  names.sFftLength = "n";
  names.sBinWeights = "w";
  names.bMethodPrefix = false;
  CInstFreqPhaseEst est;
  est.SetInputNames(names);
  Inputs in = Inputs::Make(8, 4, 3, {2});
  in.nNumSymbols = -1;
  EXPECT_THAT([&] { in.ConfigureInto(est); },
              ThrowsMessage<std::out_of_range>(StrEq("count is -1; it must be 0 or more")));
  in.nNumSymbols = 3;
  in.nNumBinWeights = 7;
  in.ConfigureInto(est);
  std::vector<float> vFreq(30), vPhase(30);
  EXPECT_THAT([&] { est.Calc(vFreq.data(), vPhase.data()); },
              ThrowsMessage<std::out_of_range>(
                  StrEq("w has 7 weights; n = 8 are needed, one per DFT bin")));
}

TEST(InstFreqPhaseEst, ConfigureAcceptsWhatIsNeverRead) {
  const std::vector<std::function<void(Inputs&)>> vChanges = {
      [](Inputs& in) { in.nRows = 0, in.nNumCpLengths = 0; },  // no symbols, no prefixes
      [](Inputs& in) { in.nRows = 0, in.nCols = 3; },          // no symbols to read bins of
      [](Inputs& in) { in.vCp = {2, 2, 2, 2, -5, 99}, in.nNumCpLengths = 6; },  // beyond count
      [](Inputs& in) { in.fSampleRateOffset = 1.0; },        // fails when resampling
      [](Inputs& in) { in.fSampleRateOffset = -53687090; },  // resampled, 2^31 - 7 samples
      [](Inputs& in) { in.nFftLength = 0, in.vCp = {0}; },   // fails at the transform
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

// Deviation extraction (HalfSwap, tracking filter) and the band-limited
// comparison of the second stage.
namespace {

using Trace = std::vector<float>;

std::vector<Ipp32fc> ToSamples(const std::vector<Complex>& a_vValues) {
  std::vector<Ipp32fc> vSamples;
  for (const Complex& z : a_vValues)
    vSamples.push_back({static_cast<float>(z.real()), static_cast<float>(z.imag())});
  return vSamples;
}

TEST(InstFreqPhaseEstHalfSwap, RotatesByHalfTheLength) {
  struct Case {
    std::vector<float> vIn;
    bool bInverse;
    std::vector<float> vOut;
  };
  const std::vector<Case> vCases = {
      {{0, 1, 2, 3, 4}, false, {3, 4, 0, 1, 2}},
      {{0, 1, 2, 3, 4}, true, {2, 3, 4, 0, 1}},
      {{0, 1, 2, 3}, false, {2, 3, 0, 1}},
      {{0, 1, 2, 3}, true, {2, 3, 0, 1}},
      {{7}, false, {7}},
      {{7}, true, {7}},
  };
  CInstFreqPhaseEst est;
  for (const Case& c : vCases) {
    std::vector<Ipp32fc> vData;
    for (float f : c.vIn) vData.push_back({f, -f});
    est.HalfSwap(vData.data(), static_cast<int>(vData.size()), c.bInverse);
    for (size_t i = 0; i < vData.size(); ++i) {
      EXPECT_EQ(vData[i].re, c.vOut[i]) << "inverse " << c.bInverse << " index " << i;
      EXPECT_EQ(vData[i].im, -c.vOut[i]) << "inverse " << c.bInverse << " index " << i;
    }
  }
  est.HalfSwap(nullptr, 0, false);
}

// The centring shift moves zero frequency from index 0 to floor(n / 2); the
// inverse brings it back, for every length.
TEST(InstFreqPhaseEstHalfSwap, InverseUndoesTheCentringShift) {
  CInstFreqPhaseEst est;
  for (int n = 1; n <= 12; ++n) {
    std::vector<Ipp32fc> vData;
    for (int i = 0; i < n; ++i) vData.push_back({static_cast<float>(i), 0.0f});
    est.HalfSwap(vData.data(), n, false);
    EXPECT_EQ(vData[n / 2].re, 0.0f) << n;
    est.HalfSwap(vData.data(), n, true);
    for (int i = 0; i < n; ++i) EXPECT_EQ(vData[i].re, static_cast<float>(i)) << n;
  }
}

struct TrackingSettings {
  float fPhase0, fPhaseNoiseVar, fFreq0, fFreqNoiseVar, fMeasNoiseVar;
};

void Track(const std::vector<Ipp32fc>& a_vSamples, const TrackingSettings& a_s, Trace& a_vPhase,
           Trace& a_vFreq) {
  a_vPhase.assign(a_vSamples.size(), NAN);
  a_vFreq.assign(a_vSamples.size(), NAN);
  CInstFreqPhaseEst est;
  est.TrackPhaseAndFrequency(a_vPhase.data(), a_vFreq.data(), a_vSamples.data(),
                             static_cast<int>(a_vSamples.size()), a_s.fPhase0, a_s.fPhaseNoiseVar,
                             a_s.fFreq0, a_s.fFreqNoiseVar, a_s.fMeasNoiseVar);
}

// The same Kalman filter in matrix form (x = F x, P = F P F' + Q, H = [1 0]),
// fed with phases that are already continuous, so that it needs no wrapping.
void TrackUnwrapped(const std::vector<double>& a_vPhases, const TrackingSettings& a_s,
                    std::vector<double>& a_vPhase, std::vector<double>& a_vFreq) {
  double x[2] = {a_s.fPhase0, a_s.fFreq0};
  double P[2][2] = {{0, 0}, {0, 0}};
  const double F[2][2] = {{1, 1}, {0, 1}};
  const double Q[2][2] = {{a_s.fPhaseNoiseVar, 0}, {0, a_s.fFreqNoiseVar}};
  a_vPhase.clear();
  a_vFreq.clear();
  for (double z : a_vPhases) {
    const double K[2] = {P[0][0] / (P[0][0] + a_s.fMeasNoiseVar),
                         P[1][0] / (P[0][0] + a_s.fMeasNoiseVar)};
    const double y = z - x[0];
    double Pu[2][2];
    for (int r = 0; r < 2; ++r) {
      x[r] += K[r] * y;
      for (int c = 0; c < 2; ++c) Pu[r][c] = P[r][c] - K[r] * P[0][c];
    }
    const double xp[2] = {F[0][0] * x[0] + F[0][1] * x[1], F[1][0] * x[0] + F[1][1] * x[1]};
    x[0] = xp[0], x[1] = xp[1];
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 2; ++c) {
        double s = Q[r][c];
        for (int i = 0; i < 2; ++i)
          for (int j = 0; j < 2; ++j) s += F[r][i] * Pu[i][j] * F[c][j];
        P[r][c] = s;
      }
    a_vPhase.push_back(x[0]);
    a_vFreq.push_back(x[1]);
  }
}

// Single-precision rounding of a phase or increment of the given size, with
// room for the few roundings of the measurement and the output.
double TrackingTolerance(double a_dMagnitude) {
  return 8.0 * KwTest::kFloatEpsilon * std::max(1.0, a_dMagnitude);
}

TEST(InstFreqPhaseEstTracking, HoldsAConstantPhaseAndFollowsAConstantIncrement) {
  const int nLength = 300;  // the phase 0.01 * i stays below pi
  std::vector<Complex> vConstant, vRamp;
  for (int i = 0; i < nLength; ++i) {
    vConstant.push_back(std::polar(1.0, 0.3));
    vRamp.push_back(std::polar(1.0, 0.01 * i));
  }
  Trace vPhase, vFreq;
  Track(ToSamples(vConstant), {0.3f, 1e-4f, 0.0f, 1e-6f, 1e-2f}, vPhase, vFreq);
  for (int i = 0; i < nLength; ++i) {
    EXPECT_NEAR(vPhase[i], 0.3, TrackingTolerance(0.3)) << i;
    EXPECT_NEAR(vFreq[i], 0.0, TrackingTolerance(0.3)) << i;
  }
  Track(ToSamples(vRamp), {0.0f, 1e-4f, 0.01f, 1e-6f, 1e-2f}, vPhase, vFreq);
  for (int i = 0; i < nLength; ++i) {
    EXPECT_NEAR(vPhase[i], 0.01 * (i + 1), TrackingTolerance(0.01 * (i + 1))) << i;
    EXPECT_NEAR(vFreq[i], 0.01, TrackingTolerance(0.01 * (i + 1))) << i;
  }
}

TEST(InstFreqPhaseEstTracking, FirstOutputIsThePredictionFromTheStart) {
  const std::vector<Ipp32fc> vSample = {{0.0f, 1.0f}};
  Trace vPhase, vFreq;
  Track(vSample, {0.5f, 1e-4f, 0.25f, 1e-6f, 1e-2f}, vPhase, vFreq);
  EXPECT_EQ(vPhase[0], 0.75f);
  EXPECT_EQ(vFreq[0], 0.25f);
  // Without process noise the gain stays zero: the outputs only predict.
  std::vector<Complex> vAny;
  for (int i = 0; i < 50; ++i) vAny.push_back(std::polar(1.0 + i % 3, 2.7 * i));
  Track(ToSamples(vAny), {0.5f, 0.0f, 0.25f, 0.0f, 1e-2f}, vPhase, vFreq);
  for (int i = 0; i < 50; ++i) {
    EXPECT_FLOAT_EQ(vPhase[i], 0.5f + 0.25f * (i + 1)) << i;
    EXPECT_EQ(vFreq[i], 0.25f) << i;
  }
  // Nothing is written for a length of 0.
  float fPhase = 7.0f, fFreq = 7.0f;
  CInstFreqPhaseEst().TrackPhaseAndFrequency(&fPhase, &fFreq, vSample.data(), 0, 0.5f, 1e-4f, 0.25f,
                                             1e-6f, 1e-2f);
  EXPECT_EQ(fPhase, 7.0f);
  EXPECT_EQ(fFreq, 7.0f);
}

// The measured phase wraps at +-pi; the filter must then behave as if it had
// been given the continuous phase. Each case gives that continuous phase.
TEST(InstFreqPhaseEstTracking, TracksLikeTheFilterOnTheContinuousPhase) {
  const double kPi = kTwoPi / 2;
  struct Case {
    const char* szName;
    std::function<double(int)> phase;
    TrackingSettings settings;
  };
  const std::vector<Case> vCases = {
      // Inside (-pi, pi) nothing wraps: a random walk of the phase.
      {"RandomWalkInside",
       [](int i) { return 1.5 * std::sin(0.013 * i) + 0.05 * std::sin(1.7 * i); },
       {0.0f, 1e-4f, 0.0f, 1e-6f, 1e-2f}},
      // Constant rotations next to +-pi with small alternating excursions, so
      // that the measured phase jumps between about +pi and -pi.
      {"NextToPlusPi",
       [kPi](int i) { return kPi - 0.01 + 0.02 * (i % 2); },
       {static_cast<float>(kPi - 0.01), 1e-4f, 0.0f, 1e-6f, 1e-2f}},
      {"NextToMinusPi",
       [kPi](int i) { return -kPi + 0.01 - 0.02 * (i % 2); },
       {static_cast<float>(-kPi + 0.01), 1e-4f, 0.0f, 1e-6f, 1e-2f}},
      // A slow ramp through more than six turns, and one downwards.
      {"RampUp", [](int i) { return 0.02 * i; }, {0.0f, 1e-4f, 0.02f, 1e-6f, 1e-2f}},
      {"RampDownFromAnEstimateOff",
       [](int i) { return 1.0 - 0.015 * i; },
       {0.9f, 1e-3f, -0.01f, 1e-5f, 1e-2f}},
  };
  const int nLength = 2000;
  for (const Case& c : vCases) {
    std::vector<double> vContinuous;
    std::vector<Complex> vSamples;
    for (int i = 0; i < nLength; ++i) {
      vContinuous.push_back(c.phase(i));
      vSamples.push_back(std::polar(1.0, vContinuous.back()));
    }
    // The measurement the filter sees is the angle of each sample rounded to
    // single precision; give the reference the same rounding, unwrapped back
    // onto the continuous phase.
    const std::vector<Ipp32fc> vMeasured = ToSamples(vSamples);
    std::vector<double> vUnwrapped;
    for (int i = 0; i < nLength; ++i) {
      const double dAngle =
          static_cast<float>(std::atan2(double(vMeasured[i].im), double(vMeasured[i].re)));
      vUnwrapped.push_back(dAngle + kTwoPi * std::round((vContinuous[i] - dAngle) / kTwoPi));
    }
    Trace vPhase, vFreq;
    Track(vMeasured, c.settings, vPhase, vFreq);
    std::vector<double> vExpectedPhase, vExpectedFreq;
    TrackUnwrapped(vUnwrapped, c.settings, vExpectedPhase, vExpectedFreq);
    for (int i = 0; i < nLength; ++i) {
      const double dTolerance = TrackingTolerance(vExpectedPhase[i]);
      ASSERT_NEAR(vPhase[i], vExpectedPhase[i], dTolerance) << c.szName << " sample " << i;
      ASSERT_NEAR(vFreq[i], vExpectedFreq[i], dTolerance) << c.szName << " sample " << i;
    }
  }
}

// An OFDM signal like the one of the plug-in's users: random QPSK on the bins
// -100..100 of 256 except zero frequency, weights 1 over that span, cyclic
// prefixes 20 and 18, eleven symbols of which ten are evaluated. c0 = 20 is
// even, so the filters have 24 taps, G = 12 and L = 5 * 276 + 5 * 274.
class OfdmComparison : public ::testing::Test {
 protected:
  static constexpr int kFftLength = 256;
  static constexpr int kRows = 11;
  static constexpr int kNumSymbols = 10;
  static constexpr int kHalfBand = 100;
  static constexpr int kHalf = 12;
  static constexpr int kLength = 2750;
  static constexpr double kMeasNoiseVar = 1e-2, kFreqNoiseVar = 1e-6, kPhaseNoiseVar = 1e-4;

  OfdmComparison() : m_vCp{20, 18}, m_vWeights(kFftLength, Ipp32fc{0, 0}) {
    std::mt19937 random(1);
    std::bernoulli_distribution coin;
    const int nZero = kFftLength / 2;
    std::vector<std::vector<Complex>> vBins(kRows, std::vector<Complex>(kFftLength));
    for (auto& vSymbol : vBins)
      for (int k = nZero - kHalfBand; k <= nZero + kHalfBand; ++k)
        if (k != nZero)
          vSymbol[k] = Complex(coin(random) ? 1 : -1, coin(random) ? 1 : -1) / std::sqrt(2.0);
    for (int k = nZero - kHalfBand; k <= nZero + kHalfBand; ++k) m_vWeights[k] = {1, 0};
    for (int i = 0; i < kFftLength; ++i)
      for (int j = 0; j < kRows; ++j)
        m_vSymbols.push_back(
            {static_cast<float>(vBins[j][i].real()), static_cast<float>(vBins[j][i].imag())});
    // The reference in double precision, from the start of the first prefix.
    for (int s = 0; s < kRows; ++s) {
      std::vector<Complex> vBlock(kFftLength);
      for (int n = 0; n < kFftLength; ++n)
        for (int k = 0; k < kFftLength; ++k)
          vBlock[n] += vBins[s][k] * std::polar(1.0, kTwoPi * (k - nZero) * n / kFftLength);
      const int nCp = m_vCp[s % 2];
      for (int n = kFftLength - nCp; n < kFftLength; ++n) m_vReference.push_back(vBlock[n] / 256.0);
      for (int n = 0; n < kFftLength; ++n) m_vReference.push_back(vBlock[n] / 256.0);
    }
  }

  // The measured signal: the reference after its first prefix, sample m
  // multiplied by a_impair(m).
  std::vector<Ipp32fc> Measured(const std::function<Complex(int)>& a_impair) const {
    std::vector<Complex> vSignal;
    for (size_t m = 0; m + m_vCp[0] < m_vReference.size(); ++m)
      vSignal.push_back(m_vReference[m + m_vCp[0]] * a_impair(static_cast<int>(m)));
    return ToSamples(vSignal);
  }

  void Configure(CInstFreqPhaseEst& a_Est, const std::vector<Ipp32fc>& a_vSignal) const {
    a_Est.Configure(a_vSignal.data(), static_cast<int>(a_vSignal.size()), m_vSymbols.data(), kRows,
                    kFftLength, kNumSymbols, kFftLength, m_vCp.data(), 2, 0.0, 0.0,
                    m_vWeights.data(), kFftLength, kMeasNoiseVar, kFreqNoiseVar, kPhaseNoiseVar);
  }

  // Runs the estimation and checks the form every result has: L entries,
  // the first G zero, the phase of zero mean over the rest.
  void Calc(const std::vector<Ipp32fc>& a_vSignal, Trace& a_vFreq, Trace& a_vPhase) const {
    CInstFreqPhaseEst est;
    Configure(est, a_vSignal);
    ASSERT_EQ(est.GetLengthOfDeviationVector(), kLength);
    a_vFreq.assign(kLength, NAN);
    a_vPhase.assign(kLength, NAN);
    est.Calc(a_vFreq.data(), a_vPhase.data());
    double dSum = 0, dLargest = 0;
    for (int m = 0; m < kLength; ++m) {
      if (m < kHalf) {
        EXPECT_EQ(a_vFreq[m], 0.0f);
        EXPECT_EQ(a_vPhase[m], 0.0f);
      } else {
        dSum += a_vPhase[m];
        dLargest = std::max(dLargest, std::abs(static_cast<double>(a_vPhase[m])));
      }
    }
    EXPECT_LT(std::abs(dSum / (kLength - kHalf)), TrackingTolerance(dLargest));
  }

  static double Rms(const Trace& a_v) {
    double dSum = 0;
    for (int m = kHalf; m < kLength; ++m) dSum += a_v[m] * static_cast<double>(a_v[m]);
    return std::sqrt(dSum / (kLength - kHalf));
  }

  static double MaxAbs(const Trace& a_v) {
    double dMax = 0;
    for (float f : a_v) dMax = std::max(dMax, std::abs(static_cast<double>(f)));
    return dMax;
  }

  std::vector<int> m_vCp;
  std::vector<Ipp32fc> m_vWeights;
  std::vector<Ipp32fc> m_vSymbols;  // column-major, kRows x kFftLength
  std::vector<Complex> m_vReference;
};

// The signal against its own reference. The two filters truncate the taper's
// response differently (2 taps before its origin for the reference, G for the
// measurement), which leaves about 0.011 rad RMS and 0.064 rad at most; the
// bounds allow about twice that.
TEST_F(OfdmComparison, OwnReferenceGivesTracesNearZero) {
  const std::vector<Ipp32fc> vSignal = Measured([](int) { return Complex(1); });
  Trace vFreq, vPhase;
  Calc(vSignal, vFreq, vPhase);
  EXPECT_LT(Rms(vPhase), 0.02);
  EXPECT_LT(MaxAbs(vPhase), 0.13);
  EXPECT_LT(MaxAbs(vFreq), 0.007);
  // The estimation changes nothing it keeps: a second run gives the same.
  CInstFreqPhaseEst est;
  Configure(est, vSignal);
  Trace vFreq2(kLength), vPhase2(kLength);
  est.Calc(vFreq2.data(), vPhase2.data());
  est.Calc(vFreq2.data(), vPhase2.data());
  EXPECT_EQ(vFreq2, vFreq);
  EXPECT_EQ(vPhase2, vPhase);
}

// A constant rotation, also one that puts the product's phase next to +-pi,
// enters only the initial phase and the mean. The rotated samples round
// differently in single precision: the traces move by up to 5e-7 rad and
// 2e-8 rad/sample (measured); the bounds sit far above that rounding and far
// below the effect of a wrap left unmended (a jump of 2 pi in the innovation).
TEST_F(OfdmComparison, ConstantRotationLeavesTheTraces) {
  Trace vFreq0, vPhase0;
  Calc(Measured([](int) { return Complex(1); }), vFreq0, vPhase0);
  for (double dAngle : {0.5, 2.0, 3.1, -3.1}) {
    Trace vFreq, vPhase;
    Calc(Measured([dAngle](int) { return std::polar(1.0, dAngle); }), vFreq, vPhase);
    for (int m = 0; m < kLength; ++m) {
      ASSERT_NEAR(vPhase[m], vPhase0[m], 1e-4) << "rotation " << dAngle << " entry " << m;
      ASSERT_NEAR(vFreq[m], vFreq0[m], 1e-6) << "rotation " << dAngle << " entry " << m;
    }
  }
}

// A sinusoidal phase modulation of 0.1 rad and a period of 500 samples comes
// back within 1 % (0.101 rad measured); the bound is 3 %.
TEST_F(OfdmComparison, RecoversASinusoidalPhaseModulation) {
  const double dAmplitude = 0.1, dPeriod = 500;
  Trace vFreq, vPhase;
  Calc(
      Measured([&](int m) { return std::polar(1.0, dAmplitude * std::sin(kTwoPi * m / dPeriod)); }),
      vFreq, vPhase);
  // Correlation with sine and cosine over whole periods after the first 100
  // samples: the amplitude and the lag of the recovered modulation.
  const int nFirst = kHalf + 100;
  const int nCount = static_cast<int>((kLength - nFirst) / dPeriod) * static_cast<int>(dPeriod);
  double dSin = 0, dCos = 0;
  for (int m = nFirst; m < nFirst + nCount; ++m) {
    dSin += vPhase[m] * std::sin(kTwoPi * m / dPeriod);
    dCos += vPhase[m] * std::cos(kTwoPi * m / dPeriod);
  }
  EXPECT_NEAR(2 * std::hypot(dSin, dCos) / nCount, dAmplitude, 0.03 * dAmplitude);
  EXPECT_LT(std::abs(std::atan2(dCos, dSin)), 0.05);
}

// A residual frequency offset of 0.001 cycles/sample turns the product's
// phase through 2.75 turns; the frequency trace settles on 2 pi times it.
// Measured within 0.14 % and the ramp within 0.003 rad; the bounds of 1 % and
// 0.1 rad leave room for the residue of the filters at the two ends of the
// ramp (up to 0.064 rad each, see OwnReferenceGivesTracesNearZero).
TEST_F(OfdmComparison, ResidualFrequencyOffsetGivesAConstantFrequencyDeviation) {
  for (double dOffset : {1e-3, -2e-4}) {
    Trace vFreq, vPhase;
    Calc(Measured([dOffset](int m) { return std::polar(1.0, kTwoPi * dOffset * m); }), vFreq,
         vPhase);
    const int nSettled = kHalf + 200;
    double dMean = 0;
    for (int m = nSettled; m < kLength; ++m) dMean += vFreq[m];
    dMean /= kLength - nSettled;
    EXPECT_NEAR(dMean, kTwoPi * dOffset, 0.01 * kTwoPi * std::abs(dOffset)) << dOffset;
    // The phase ramps with that slope: first and last settled entries.
    EXPECT_NEAR(vPhase[kLength - 1] - vPhase[nSettled], kTwoPi * dOffset * (kLength - 1 - nSettled),
                0.1)
        << dOffset;
  }
}

// Band-limited interpolation of a_vSequence (element 0 at time 0) at time
// a_dTime: a Kaiser-windowed sinc of 128 taps, beta 8.
Complex Interpolate(const std::vector<Complex>& a_vSequence, double a_dTime) {
  const int nHalf = 64;
  const double dBeta = 8.0;
  const int nBase = static_cast<int>(std::floor(a_dTime));
  Complex sum = 0;
  for (int n = nBase - nHalf + 1; n <= nBase + nHalf; ++n) {
    if (n < 0 || n >= static_cast<int>(a_vSequence.size())) continue;
    const double d = a_dTime - n;
    const double dSinc = d == 0 ? 1.0 : std::sin(kTwoPi / 2 * d) / (kTwoPi / 2 * d);
    const double dRatio = d / (nHalf + 1);
    const double dWindow = std::cyl_bessel_i(0.0, dBeta * std::sqrt(1 - dRatio * dRatio)) /
                           std::cyl_bessel_i(0.0, dBeta);
    sum += a_vSequence[n] * dSinc * dWindow;
  }
  return sum;
}

// A frequency offset and a sample-rate offset applied to the measured signal
// (the shifted reference, resampled by band-limited interpolation at
// 1 - e times its rate) cancel when they are configured: the traces are about
// as small as against the own reference (measured up to 0.015 rad RMS), while
// without the configuration they are far off.
TEST_F(OfdmComparison, ConfiguredFrequencyAndSampleRateOffsetsCancel) {
  for (const auto& offsets : {std::pair<double, double>{0.3, 2e-4}, {-1.7, -3e-4}}) {
    const double dBins = offsets.first, dRate = offsets.second;
    std::vector<Complex> vShifted = m_vReference;
    for (size_t n = 0; n < vShifted.size(); ++n)
      vShifted[n] *= std::polar(1.0, kTwoPi * dBins / kFftLength * static_cast<double>(n));
    std::vector<Complex> vSignal;
    for (int m = 0; m <= 2900; ++m)
      vSignal.push_back(Interpolate(vShifted, (m + m_vCp[0]) / (1 - dRate)));
    const std::vector<Ipp32fc> vMeasured = ToSamples(vSignal);
    Trace vFreq(kLength), vPhase(kLength);
    CInstFreqPhaseEst est;
    est.Configure(vMeasured.data(), static_cast<int>(vMeasured.size()), m_vSymbols.data(), kRows,
                  kFftLength, kNumSymbols, kFftLength, m_vCp.data(), 2, dBins, dRate,
                  m_vWeights.data(), kFftLength, kMeasNoiseVar, kFreqNoiseVar, kPhaseNoiseVar);
    est.Calc(vFreq.data(), vPhase.data());
    EXPECT_LT(Rms(vPhase), 0.03) << dBins << " bins, " << dRate;
    EXPECT_LT(Rms(vFreq), 0.003) << dBins << " bins, " << dRate;
    Trace vFreqOff, vPhaseOff;
    Calc(vMeasured, vFreqOff, vPhaseOff);
    EXPECT_GT(Rms(vPhaseOff), 0.1) << dBins << " bins, " << dRate;
  }
}

// Inputs the comparison relies on are refused with their texts before
// anything is written.
TEST_F(OfdmComparison, RejectsInputsTheComparisonCannotUse) {
  const std::string kPrefix = "CInstFreqPhaseEst::Calc: ";
  const std::string kCp =
      "; it must be at most a_nFftLength - 2 = 254 when even and a_nFftLength - 3 = 253 when odd";
  const std::string kPositive =
      "; it must be > 0 and finite in single precision (1.4e-45 to 3.4e+38)";
  const std::string kNonNegative =
      "; it must be >= 0 and finite in single precision (at most 3.4e+38)";
  const std::string kTraces =
      "; at least 2738 are needed for 10 symbols of a_nFftLength 256 and a_pCpLengths [20 18]";
  const std::vector<Ipp32fc> vSignal = Measured([](int) { return Complex(1); });
  struct Case {
    std::function<void(CInstFreqPhaseEst&)> configure;
    std::string sText;
  };
  auto with = [&](int a_nSignal, int a_nWeights, std::vector<int> a_vCp, double a_dRateOffset,
                  double a_dMeas, double a_dFreq, double a_dPhase) {
    return [=](CInstFreqPhaseEst& a_Est) {
      a_Est.Configure(vSignal.data(), a_nSignal, m_vSymbols.data(), kRows, kFftLength, kNumSymbols,
                      kFftLength, a_vCp.data(), 2, 0.0, a_dRateOffset, m_vWeights.data(),
                      a_nWeights, a_dMeas, a_dFreq, a_dPhase);
    };
  };
  const int nAll = static_cast<int>(vSignal.size());
  const double dNaN = std::nan("");
  const double dInf = std::numeric_limits<double>::infinity();
  const std::vector<Case> vCases = {
      {with(nAll, 255, {20, 18}, 0, 1e-2, 0, 0),
       "a_pBinWeights has 255 weights; a_nFftLength = 256 are needed, one per DFT bin"},
      {with(nAll, 0, {20, 18}, 0, 1e-2, 0, 0),
       "a_pBinWeights has 0 weights; a_nFftLength = 256 are needed, one per DFT bin"},
      {with(nAll, 256, {255, 18}, 0, 1e-2, 0, 0), "the first entry of a_pCpLengths is 255" + kCp},
      {with(nAll, 256, {256, 18}, 0, 1e-2, 0, 0), "the first entry of a_pCpLengths is 256" + kCp},
      {with(nAll, 256, {20, 18}, 0, 0, 0, 0), "a_fMeasNoiseVar is 0" + kPositive},
      {with(nAll, 256, {20, 18}, 0, 1e-46, 0, 0), "a_fMeasNoiseVar is 1e-46" + kPositive},
      {with(nAll, 256, {20, 18}, 0, dNaN, 0, 0), "a_fMeasNoiseVar is NaN" + kPositive},
      {with(nAll, 256, {20, 18}, 0, dInf, 0, 0), "a_fMeasNoiseVar is Inf" + kPositive},
      {with(nAll, 256, {20, 18}, 0, 1e-2, -1e-9, 0), "a_fFreqNoiseVar is -1e-09" + kNonNegative},
      {with(nAll, 256, {20, 18}, 0, 1e-2, dNaN, 0), "a_fFreqNoiseVar is NaN" + kNonNegative},
      {with(nAll, 256, {20, 18}, 0, 1e-2, 0, -1), "a_fPhaseNoiseVar is -1" + kNonNegative},
      {with(nAll, 256, {20, 18}, 0, 1e-2, 0, 1e39), "a_fPhaseNoiseVar is 1e+39" + kNonNegative},
      {with(2737, 256, {20, 18}, 0, 1e-2, 0, 0), "a_pSignal has 2737 samples" + kTraces},
      {with(nAll, 256, {20, 18}, 0.9, 1e-2, 0, 0),
       "a_fSampleRateOffset 0.9 leaves 302 samples of the resampled reference" + kTraces},
  };
  for (const Case& c : vCases) {
    CInstFreqPhaseEst est;
    c.configure(est);
    Trace vFreq(kLength, 7.0f), vPhase(kLength, 7.0f);
    EXPECT_THAT([&] { est.Calc(vFreq.data(), vPhase.data()); },
                ThrowsMessage<std::out_of_range>(StrEq(kPrefix + c.sText)));
    EXPECT_EQ(vFreq, Trace(kLength, 7.0f)) << c.sText;
    EXPECT_EQ(vPhase, Trace(kLength, 7.0f)) << c.sText;
  }
}

// A trace shorter than the initial estimate's 32 samples: one symbol of 16
// bins with a prefix of 4 gives L = 20 and G = 4; 20 measured samples cover
// the 16 trace samples but not the estimate.
TEST(InstFreqPhaseEstComparison, RejectsFewerSamplesThanTheInitialEstimateReads) {
  const std::vector<Ipp32fc> vSignal(20, Ipp32fc{1, 0}), vSymbols(2 * 16, Ipp32fc{1, 0}),
      vWeights(16, Ipp32fc{1, 0});
  const int nCp = 4;
  CInstFreqPhaseEst est;
  est.Configure(vSignal.data(), 20, vSymbols.data(), 2, 16, 1, 16, &nCp, 1, 0.0, 0.0,
                vWeights.data(), 16, 1e-2, 0.0, 0.0);
  ASSERT_EQ(est.GetLengthOfDeviationVector(), 20);
  Trace vFreq(20), vPhase(20);
  EXPECT_THAT([&] { est.Calc(vFreq.data(), vPhase.data()); },
              ThrowsMessage<std::out_of_range>(
                  StrEq("CInstFreqPhaseEst::Calc: a_pSignal has 20 samples; at least 32 are "
                        "needed for the initial frequency and phase estimate")));
}

// With fewer than two symbols there is nothing to write.
TEST(InstFreqPhaseEstComparison, WritesNothingForAnEmptyTrace) {
  const std::vector<Ipp32fc> vSignal(64, Ipp32fc{1, 0}), vSymbols(16, Ipp32fc{1, 0});
  const int nCp = 4;
  CInstFreqPhaseEst est;
  est.Configure(vSignal.data(), 64, vSymbols.data(), 1, 16, 5, 16, &nCp, 1, 0.0, 0.0,
                vSymbols.data(), 3, 0.0, -1.0, -1.0);
  ASSERT_EQ(est.GetLengthOfDeviationVector(), 0);
  EXPECT_NO_THROW(est.Calc(nullptr, nullptr));
}

}  // namespace

namespace {

// Filters long enough for the fast convolution (the LTE-like first prefix of
// 160 gives 164 taps, 61 gives 66, and the WLAN-like 16 gives 20, 43 with
// the fixed resampler folded in) and the short ones of the WLAN-like
// signal, with and without offsets: the traces, aligned and tracked the
// short way, stay those of the direct form within 1e-5 rad and 1e-6
// rad/sample. The fast form's outputs lie within 128 eps of each sum's own
// magnitude, so what remains is rounding, which the tracker amplifies where
// the product is weak (measured here at most 1.7e-6 rad and 1.0e-7
// rad/sample).
TEST(InstFreqPhaseEstComparison, LongAndShortFiltersGiveTheTracesOfTheDirectForm) {
  struct Case {
    int nFftLength, nCp, nHalfBand;
    double fFreqOffset, fSampleRateOffset;
  };
  const Case aCases[] = {{2048, 160, 600, 0.0, 0.0},
                         {2048, 160, 600, 0.3, 2e-5},
                         {64, 16, 26, 0.0, 0.0},
                         {256, 61, 100, 0.3, -2e-5}};
  for (const Case& c : aCases) {
    const int nRows = 9;
    std::mt19937 random(7);
    std::bernoulli_distribution coin;
    const int nZero = c.nFftLength / 2;
    std::vector<Ipp32fc> vSymbols(static_cast<size_t>(nRows) * c.nFftLength, Ipp32fc{0, 0});
    std::vector<Ipp32fc> vWeights(c.nFftLength, Ipp32fc{0, 0});
    for (int k = nZero - c.nHalfBand; k <= nZero + c.nHalfBand; ++k) {
      vWeights[k] = {1, 0};
      for (int j = 0; j < nRows && k != nZero; ++j)
        vSymbols[j + static_cast<size_t>(k) * nRows] = {coin(random) ? 0.7f : -0.7f,
                                                        coin(random) ? 0.7f : -0.7f};
    }
    const std::vector<int> vCp = {c.nCp};
    CInstFreqPhaseEst est;
    const auto configure = [&](const std::vector<Ipp32fc>& a_vSignal) {
      est.Configure(a_vSignal.data(), static_cast<int>(a_vSignal.size()), vSymbols.data(), nRows,
                    c.nFftLength, nRows - 1, c.nFftLength, vCp.data(), 1, c.fFreqOffset,
                    c.fSampleRateOffset, vWeights.data(), c.nFftLength, 1e-2, 1e-6, 1e-5);
    };
    // The measured signal: the reference with its offsets, from the sample
    // after the first prefix on, with a slow phase wobble, so that the
    // product's phase moves and its magnitude has the weak samples of any
    // OFDM signal.
    configure(std::vector<Ipp32fc>(1, Ipp32fc{1, 0}));
    CVectorIpp<Ipp32fc> vWork, vReference;
    const int nProduced = CInstFreqPhaseEstTestPeer(est).SynthesizeReference(vWork, vReference);
    std::vector<Ipp32fc> vSignal;
    for (int m = 0; m + c.nCp < nProduced; ++m) {
      const Ipp32fc r = vReference.m_pData[m + c.nCp];
      const Complex z = Complex(r.re, r.im) * std::polar(1.0, 0.2 * std::sin(1e-3 * m));
      vSignal.push_back({static_cast<float>(z.real()), static_cast<float>(z.imag())});
    }
    // Whole, and cut to two samples more than the traces need: the aligned
    // signals then end before the traces do, and the last entries of the
    // product take filtered samples that the alignment did not move.
    const int nLength = est.GetLengthOfDeviationVector();
    const int nTraceLength = nLength - (c.nCp + (c.nCp % 2 == 1 ? 3 : 2) + 2) / 2;
    for (size_t nKept : {vSignal.size(), static_cast<size_t>(nTraceLength + 2)}) {
      configure(std::vector<Ipp32fc>(vSignal.begin(), vSignal.begin() + nKept));
      Trace vFreq(nLength), vPhase(nLength), vDirectFreq, vDirectPhase;
      est.Calc(vFreq.data(), vPhase.data());
      CInstFreqPhaseEstTestPeer(est).DirectFormTraces(vDirectFreq, vDirectPhase);
      for (int m = 0; m < nLength; ++m) {
        ASSERT_NEAR(vPhase[m], vDirectPhase[m], 1e-5)
            << c.nFftLength << " " << c.nCp << " " << nKept << " at " << m;
        ASSERT_NEAR(vFreq[m], vDirectFreq[m], 1e-6)
            << c.nFftLength << " " << c.nCp << " " << nKept << " at " << m;
      }
    }
  }
}

}  // namespace

namespace {

// The measurement floor: an OFDM signal modulated in double precision (a
// direct inverse DFT of QPSK on 52 of 64 bins, prefix 16), measured from the
// sample after the first prefix on with no impairment, traced against its
// own symbols. Matched filters and amplitude weighting bring the phase to
// rounding level; the specified pair and equal trust leave bursts of tenths
// of a radian where the product nearly vanishes.
TEST(InstFreqPhaseEstOptions, BothOptionsTraceACleanSignalAtTheRoundingFloor) {
  constexpr int kFft = 64, kCp = 16, kSymbols = 40, kRows = kSymbols + 1;
  std::mt19937 engine(8);
  std::uniform_int_distribution<int> bit(0, 1);
  const double a = std::sqrt(0.5);
  std::vector<Complex> vBins(static_cast<size_t>(kRows) * kFft, 0.0);
  std::vector<Ipp32fc> vWeights(kFft, Ipp32fc{0, 0});
  for (int k = -26; k <= 26; ++k) {
    if (k == 0) continue;
    vWeights[kFft / 2 + k] = {1, 0};
    for (int r = 0; r < kRows; ++r)
      vBins[static_cast<size_t>(r) * kFft + kFft / 2 + k] = {bit(engine) ? a : -a,
                                                             bit(engine) ? a : -a};
  }
  std::vector<Complex> vReference;
  for (int r = 0; r < kRows; ++r) {
    std::vector<Complex> vBlock(kFft, 0.0);
    for (int n = 0; n < kFft; ++n)
      for (int i = 0; i < kFft; ++i)
        vBlock[n] += vBins[static_cast<size_t>(r) * kFft + i] *
                     std::polar(1.0, kTwoPi * (i - kFft / 2) * n / kFft) / double(kFft);
    vReference.insert(vReference.end(), vBlock.end() - kCp, vBlock.end());
    vReference.insert(vReference.end(), vBlock.begin(), vBlock.end());
  }
  std::vector<Ipp32fc> vSignal, vSymbols(vBins.size());
  for (size_t m = kCp; m < vReference.size(); ++m)
    vSignal.push_back(
        {static_cast<float>(vReference[m].real()), static_cast<float>(vReference[m].imag())});
  for (int r = 0; r < kRows; ++r)  // column-major: row r, column i at r + i * rows
    for (int i = 0; i < kFft; ++i) {
      const Complex z = vBins[static_cast<size_t>(r) * kFft + i];
      vSymbols[r + static_cast<size_t>(i) * kRows] = {static_cast<float>(z.real()),
                                                      static_cast<float>(z.imag())};
    }
  const int aCp[] = {kCp};
  auto trace = [&](int a_eFilters, int a_eWeighting, double& a_dRms, double& a_dMax) {
    CInstFreqPhaseEst est;
    CInstFreqPhaseEst::CSettings settings;
    settings.eFilters = a_eFilters;
    settings.eWeighting = a_eWeighting;
    est.SetSettings(settings);
    est.Configure(vSignal.data(), static_cast<int>(vSignal.size()), vSymbols.data(), kRows, kFft,
                  kSymbols, kFft, aCp, 1, 0.0, 0.0, vWeights.data(), kFft, 1e-2, 1e-6, 1e-5);
    const int nLength = est.GetLengthOfDeviationVector();
    std::vector<float> vFreq(nLength), vPhase(nLength);
    est.Calc(vFreq.data(), vPhase.data());
    constexpr int kHalf = (kCp + 2 + 2) / 2;
    double dSquares = 0;
    a_dMax = 0;
    for (int i = kHalf; i < nLength; ++i) {
      dSquares += double(vPhase[i]) * vPhase[i];
      a_dMax = std::max(a_dMax, std::fabs(double(vPhase[i])));
    }
    a_dRms = std::sqrt(dSquares / (nLength - kHalf));
  };
  double dRms = 0, dMax = 0;
  trace(FM_MATCHED, WM_AMPLITUDE, dRms, dMax);
  EXPECT_LE(dRms, 1e-3);
  EXPECT_LE(dMax, 1e-2);
  double dDefaultRms = 0, dDefaultMax = 0;
  trace(FM_SPECIFIED, WM_NONE, dDefaultRms, dDefaultMax);
  EXPECT_GT(dDefaultMax, 1e-2) << "the default's floor; the capture no longer shows it";
}

}  // namespace

namespace {

// Every count of threads gives the traces of one thread bit for bit: QPSK
// symbols on 100 of 128 bins, a measured signal of noise (the traces need
// not be small for the comparison), several blocks of every stage and ends
// that are no multiple of any block. A first prefix of 9 samples gives
// filters of the direct form, one of 40 fast convolution; no offsets give
// the resampler folded into the reference filter; a negative frequency
// offset the mixer's conjugated tone.
TEST(InstFreqPhaseEstThreads, EveryCountGivesTheTracesOfOneThread) {
  struct SCase {
    int nCp0;
    int nSymbols;
    double dFreqOffset, dRateOffset;
    int nSignalExtra;  // measured samples beyond the trace length, or fewer
  };
  const SCase aCases[] = {
      {9, 1500, 0.3, 2e-5, 700}, {40, 1300, -0.7, -3e-4, -5}, {9, 1400, 0.0, 0.0, 3001},
      {40, 1250, 0.0, 0.0, 31},  {9, 90, 0.3, 2e-5, 200},  // shorter than one block
  };
  constexpr int kFft = 128;
  for (const SCase& c : aCases) {
    const int nRows = c.nSymbols + 1;
    std::mt19937 engine(c.nCp0 + c.nSymbols);
    std::uniform_int_distribution<int> bit(0, 1);
    std::normal_distribution<float> noise;
    std::vector<Ipp32fc> vSymbols(static_cast<size_t>(nRows) * kFft, Ipp32fc{0, 0});
    std::vector<Ipp32fc> vWeights(kFft, Ipp32fc{0, 0});
    for (int k = -50; k <= 50; ++k) {
      if (k == 0) continue;
      vWeights[kFft / 2 + k] = {1.0f, 0.25f};
      for (int r = 0; r < nRows; ++r)
        vSymbols[r + static_cast<size_t>(kFft / 2 + k) * nRows] = {bit(engine) ? 0.7f : -0.7f,
                                                                   bit(engine) ? 0.7f : -0.7f};
    }
    const std::vector<int> vCp = {c.nCp0, 10, 11};
    int nLength = 0;
    for (int s = 0; s < c.nSymbols; ++s) nLength += vCp[s % 3] + kFft;
    std::vector<Ipp32fc> vSignal(nLength + c.nSignalExtra);
    for (Ipp32fc& z : vSignal) z = {noise(engine), noise(engine)};
    for (int eFilters : {FM_SPECIFIED, FM_MATCHED})
      for (int eWeighting : {WM_NONE, WM_AMPLITUDE}) {
        auto trace = [&](int a_nThreads) {
          CInstFreqPhaseEst est;
          est.SetSettings({eFilters, eWeighting, a_nThreads});
          est.Configure(vSignal.data(), static_cast<int>(vSignal.size()), vSymbols.data(), nRows,
                        kFft, c.nSymbols, kFft, vCp.data(), 3, c.dFreqOffset, c.dRateOffset,
                        vWeights.data(), kFft, 1e-2, 1e-6, 1e-5);
          EXPECT_EQ(est.GetLengthOfDeviationVector(), nLength);
          std::vector<float> vTraces(2 * nLength);
          est.Calc(vTraces.data(), vTraces.data() + nLength);
          return vTraces;
        };
        const std::vector<float> vOne = trace(1);
        for (int nThreads : {2, 3, 4, 7, 0})
          EXPECT_EQ(trace(nThreads), vOne)
              << "cp0 " << c.nCp0 << ", offsets " << c.dFreqOffset << " and " << c.dRateOffset
              << ", filters " << eFilters << ", weighting " << eWeighting << ", " << nThreads
              << " threads";
      }
  }
}

}  // namespace
