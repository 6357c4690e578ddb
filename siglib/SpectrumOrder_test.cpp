#include "SpectrumOrder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "ipps.h"

using namespace KwSigLib;
using ::testing::ElementsAreArray;

namespace {

struct Case {
  std::vector<float> vDft;
  std::vector<float> vCentred;
};

// Bin values are their frequencies: DFT order 0, 1, ..., then the negative
// ones; centred order from the most negative up.
const Case kCases[] = {
    {{0}, {0}},
    {{0, 1}, {1, 0}},  // the Nyquist bin of an even length counts as negative
    {{0, 1, -1}, {-1, 0, 1}},
    {{0, 1, 2, -1}, {2, -1, 0, 1}},
    {{0, 1, 2, -2, -1}, {-2, -1, 0, 1, 2}},
    {{0, 1, 2, 3, -2, -1}, {3, -2, -1, 0, 1, 2}},
};

TEST(SpectrumOrder, PutsZeroFrequencyAtHalfTheLengthAndBack) {
  for (const Case& c : kCases) {
    const int n = static_cast<int>(c.vDft.size());
    SCOPED_TRACE(::testing::Message() << "length " << n);
    std::vector<float> vOut(n, 99.0f);
    DftToCentredOrder(c.vDft.data(), vOut.data(), n);
    EXPECT_THAT(vOut, ElementsAreArray(c.vCentred));
    CentredToDftOrder(c.vCentred.data(), vOut.data(), n);
    EXPECT_THAT(vOut, ElementsAreArray(c.vDft));
    std::vector<float> vData = c.vDft;
    RotateToCentredOrder(vData.data(), n);
    EXPECT_THAT(vData, ElementsAreArray(c.vCentred));
    RotateToDftOrder(vData.data(), n);
    EXPECT_THAT(vData, ElementsAreArray(c.vDft));
  }
}

TEST(SpectrumOrder, MovesComplexElementsWholeAndLeavesEmptyRangesAlone) {
  const std::vector<Ipp32fc> vDft = {{0, 10}, {1, 11}, {2, 12}, {-2, 8}, {-1, 9}};
  std::vector<Ipp32fc> vCentred(5);
  DftToCentredOrder(vDft.data(), vCentred.data(), 5);
  const float afExpected[][2] = {{-2, 8}, {-1, 9}, {0, 10}, {1, 11}, {2, 12}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(vCentred[i].re, afExpected[i][0]) << i;
    EXPECT_EQ(vCentred[i].im, afExpected[i][1]) << i;
  }
  std::vector<Ipp64fc> vData = {{1, 2}};
  RotateToDftOrder(vData.data(), 0);
  RotateToCentredOrder(vData.data(), -3);
  CentredToDftOrder<Ipp64fc>(nullptr, nullptr, 0);
  DftToCentredOrder<double>(nullptr, nullptr, -1);
  EXPECT_EQ(vData[0].re, 1.0);
  EXPECT_EQ(vData[0].im, 2.0);
}

}  // namespace
