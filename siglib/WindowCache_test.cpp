#include "WindowCache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

using namespace KwSigLib;

namespace {

struct CSettings {
  int eType;
  int nTaps;
  int eNormalization;
  double dParameter;
};

void Configure(CWindow& a_Window, const CSettings& a_Settings) {
  a_Window.m_eWindowType = a_Settings.eType;
  a_Window.m_nNumTaps = a_Settings.nTaps;
  a_Window.m_eNormalizationMethod = a_Settings.eNormalization;
  a_Window.m_dParameter = a_Settings.dParameter;
}

// Both tap vectors of a window set through the cache, byte for byte those
// generated afresh, with its settings left as they were.
void ExpectSameAsGenerated(const CSettings& a_Settings) {
  CWindow fresh, cached;
  Configure(fresh, a_Settings);
  Configure(cached, a_Settings);
  fresh.SetTaps();
  CWindowCache::SetTaps(cached);
  const int nTaps = a_Settings.nTaps;
  ASSERT_EQ(cached.m_vTaps.GetLength(), nTaps);
  ASSERT_EQ(cached.m_vTapsCplx.GetLength(), nTaps);
  if (nTaps > 0) {
    EXPECT_EQ(std::memcmp(cached.m_vTaps.m_pData, fresh.m_vTaps.m_pData, nTaps * sizeof(float)), 0);
    EXPECT_EQ(
        std::memcmp(cached.m_vTapsCplx.m_pData, fresh.m_vTapsCplx.m_pData, nTaps * sizeof(Ipp32fc)),
        0);
  }
  EXPECT_EQ(cached.m_eNormalizationMethod, a_Settings.eNormalization);
}

// More windows than the cache holds, differing in one setting at a time, so
// that a key that ignored a setting, or an entry overwritten in place, shows.
const CSettings kWindows[] = {
    {WT_HANN, 256, NM_RMS, 0.0},        {WT_HANN, 256, NM_NONE, 0.0},
    {WT_HANN, 255, NM_RMS, 0.0},        {WT_HAMMING, 256, NM_RMS, 0.0},
    {WT_GAUSSIAN, 64, NM_RMS, 2.5},     {WT_GAUSSIAN, 64, NM_RMS, 3.5},
    {WT_CHEBYSHEV, 33, NM_MEAN, 80.0},  {WT_CHEBYSHEV, 33, NM_MEAN, 60.0},
    {WT_BLACKMAN_HARRIS, 7, NM_RMS, 0}, {WT_RECTANGULAR, 1, NM_RMS, 0.0},
    {WT_FLATTOP, 0, NM_RMS, 0.0},
};

TEST(WindowCacheTest, GivesTheGeneratedTapsWhateverWasSetBefore) {
  for (int nRound = 0; nRound < 3; ++nRound)
    for (const CSettings& settings : kWindows) {
      SCOPED_TRACE(::testing::Message() << "type " << settings.eType << ", " << settings.nTaps
                                        << " taps, round " << nRound);
      ExpectSameAsGenerated(settings);
      ExpectSameAsGenerated(settings);
    }
  // A window past the cache's limit, generated each time.
  ExpectSameAsGenerated({WT_HANN, CWindowCache::kMostTaps + 1, NM_RMS, 0.0});
}

TEST(WindowCacheTest, ARefusedWindowThrowsEveryTimeAndKeepsNothing) {
  for (int i = 0; i < 2; ++i) {
    CWindow window;
    Configure(window, {WT_CHEBYSHEV, 16, NM_RMS, -3.0});
    EXPECT_THROW(CWindowCache::SetTaps(window), std::out_of_range);
  }
  ExpectSameAsGenerated({WT_CHEBYSHEV, 16, NM_RMS, 80.0});
}

}  // namespace
