// The confidence sums and bounds of Welch estimates against a two-pass
// computation in double precision, with erfinv found by bisection on
// std::erf.
#include "ConfidenceSums.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ResultOrder.h"
#include "TestTolerances.h"

using namespace KwSigLib;

namespace {

// erfinv(a_dValue) for 0 < a_dValue < 1 by bisection on erfc(x) = 1 - c,
// which keeps its relative precision where erf(x) nears 1.
double ReferenceInverseErf(double a_dValue) {
  const double dTail = 1.0 - a_dValue;
  double dLow = 0.0, dHigh = 10.0;
  for (int i = 0; i < 200; ++i) {
    const double dMiddle = 0.5 * (dLow + dHigh);
    (std::erfc(dMiddle) > dTail ? dLow : dHigh) = dMiddle;
  }
  return 0.5 * (dLow + dHigh);
}

constexpr int kBins = 6;
constexpr int kSegments = 5;

// Segment s's DFT: bin k holds the whole number (s + 1) (k + 2) + (s * k) % 3
// as its real part, so that its power is exact in single precision.
std::vector<Ipp32fc> SegmentDft(int a_nSegment) {
  std::vector<Ipp32fc> v(kBins);
  for (int k = 0; k < kBins; ++k)
    v[k] = {static_cast<float>((a_nSegment + 1) * (k + 2) + (a_nSegment * k) % 3), 0.0f};
  return v;
}

// Mean and spread (normalised by K - 1) of bin k's powers over the segments
// a_nFirst ... a_nEnd - 1, in two passes.
void MeanAndSpread(int a_nFirst, int a_nEnd, int a_nBin, double* a_pMean, double* a_pSpread) {
  const int nCount = a_nEnd - a_nFirst;
  double dSum = 0.0;
  for (int s = a_nFirst; s < a_nEnd; ++s) dSum += std::pow(SegmentDft(s)[a_nBin].re, 2);
  *a_pMean = dSum / nCount;
  double dSquares = 0.0;
  for (int s = a_nFirst; s < a_nEnd; ++s)
    dSquares += std::pow(std::pow(SegmentDft(s)[a_nBin].re, 2) - *a_pMean, 2);
  *a_pSpread = std::sqrt(dSquares / (nCount - 1));
}

CConfidenceSums SumsOf(int a_nFirst, int a_nEnd) {
  CConfidenceSums sums;
  sums.SetLength(kBins);
  for (int s = a_nFirst; s < a_nEnd; ++s) sums.Add(SegmentDft(s).data());
  return sums;
}

// Bounds of the sums over all segments against P -/+ sqrt(2) erfinv(c) s /
// sqrt(K) / W per bin (one side: the half-widths of k and N - k added), at
// levels from both branches of the erfinv approximation (its tail from c
// near 0.9966 on).
void ExpectBounds(CConfidenceSums& a_Sums, const char* a_szWhere) {
  const float fScale = 3.0f;
  for (int eRange : {SR_TWOSIDED, SR_ONESIDED})
    for (double dLevel : {1e-3, 0.5, 0.9, 0.99, 0.999, 0.999999}) {
      std::vector<double> vMean(kBins), vHalfWidth(kBins);
      for (int k = 0; k < kBins; ++k) {
        double dSpread = 0.0;
        MeanAndSpread(0, kSegments, k, &vMean[k], &dSpread);
        vHalfWidth[k] = std::sqrt(2.0) * ReferenceInverseErf(dLevel) * dSpread /
                        std::sqrt(double(kSegments)) / fScale;
      }
      const int n = ResultLength(eRange, kBins);
      std::vector<float> vLower(n), vUpper(n);
      for (int j = 0; j < n; ++j) vLower[j] = static_cast<float>(vMean[j] / fScale);
      const std::vector<float> vCentre = vLower;
      a_Sums.Bounds(dLevel, kSegments, fScale, eRange, vLower.data(), vUpper.data());
      for (int j = 0; j < n; ++j) {
        const bool bFolded = eRange == SR_ONESIDED && j > 0 && 2 * j < kBins;
        const double dWidth = vHalfWidth[j] + (bFolded ? vHalfWidth[kBins - j] : 0.0);
        const double dBound = 4.0 * KwTest::kFloatEpsilon * (std::fabs(vCentre[j]) + dWidth);
        EXPECT_NEAR(vLower[j], vCentre[j] - dWidth, dBound) << a_szWhere << dLevel << " " << j;
        EXPECT_NEAR(vUpper[j], vCentre[j] + dWidth, dBound) << a_szWhere << dLevel << " " << j;
      }
    }
}

}  // namespace

TEST(ConfidenceSumsTest, BoundsAreTheNormalApproximationOfTheMean) {
  CConfidenceSums sums = SumsOf(0, kSegments);
  ExpectBounds(sums, "one pass, level ");
}

// Sums of consecutive stretches merged, and sums carried through a state,
// give the bounds of one pass; Reset empties them.
TEST(ConfidenceSumsTest, MergedSavedAndResetSumsAreThoseOfOnePass) {
  CConfidenceSums merged = SumsOf(0, 2);
  merged.Merge(SumsOf(2, kSegments));
  ExpectBounds(merged, "merged, level ");

  CStateWriter writer;
  merged.Save(writer);
  const std::vector<unsigned char> vState = writer.Framed();
  CStateReader body = CStateReader::Body(vState.data(), vState.size());
  ASSERT_EQ(body.Left(), merged.StateBytes());
  CConfidenceSums loaded = SumsOf(0, 1);
  loaded.Load(body);
  EXPECT_EQ(body.Left(), 0u);
  ExpectBounds(loaded, "loaded, level ");

  loaded.Reset();
  for (int s = 0; s < kSegments; ++s) loaded.Add(SegmentDft(s).data());
  ExpectBounds(loaded, "after Reset, level ");
}
