#include "WindowCache.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace KwSigLib {

namespace {

// A window's settings, the parameter by its bits: a NaN parameter then
// finds its own taps too, and -0 and 0 stay apart.
struct CWindowKey {
  int eType = -1;
  int nTaps = -1;
  int eNormalization = -1;
  std::uint64_t nParameterBits = 0;

  bool operator==(const CWindowKey& a_Other) const {
    return eType == a_Other.eType && nTaps == a_Other.nTaps &&
           eNormalization == a_Other.eNormalization && nParameterBits == a_Other.nParameterBits;
  }
};

CWindowKey KeyOf(const CWindow& a_Window) {
  CWindowKey key;
  key.eType = a_Window.m_eWindowType;
  key.nTaps = a_Window.m_nNumTaps;
  key.eNormalization = a_Window.m_eNormalizationMethod;
  std::memcpy(&key.nParameterBits, &a_Window.m_dParameter, sizeof key.nParameterBits);
  return key;
}

struct CEntry {
  bool bValid = false;
  CWindowKey key;
  std::vector<float> vTaps;  // normalised
};

// Enough for the few windows a program alternates between; the oldest
// entry makes room.
const int kEntries = 4;
std::mutex g_Mutex;
CEntry g_aEntries[kEntries];
int g_nOldest = 0;

// a_Window's real taps given as they are, already normalised.
void CopyTaps(const std::vector<float>& a_vTaps, CWindow& a_Window) {
  const int eNormalization = a_Window.m_eNormalizationMethod;
  a_Window.m_eNormalizationMethod = NM_NONE;
  try {
    a_Window.SetTaps(a_vTaps.data());
  } catch (...) {
    a_Window.m_eNormalizationMethod = eNormalization;
    throw;
  }
  a_Window.m_eNormalizationMethod = eNormalization;
}

}  // namespace

void CWindowCache::SetTaps(CWindow& a_Window) {
  if (a_Window.m_nNumTaps < 1 || a_Window.m_nNumTaps > kMostTaps) {
    a_Window.SetTaps();
    return;
  }
  const CWindowKey key = KeyOf(a_Window);
  const std::lock_guard<std::mutex> lock(g_Mutex);
  for (const CEntry& entry : g_aEntries)
    if (entry.bValid && entry.key == key) {
      CopyTaps(entry.vTaps, a_Window);
      return;
    }
  a_Window.SetTaps();
  CEntry& entry = g_aEntries[g_nOldest];
  entry.bValid = false;
  entry.vTaps.assign(a_Window.m_vTaps.m_pData, a_Window.m_vTaps.m_pData + key.nTaps);
  entry.key = key;
  entry.bValid = true;
  g_nOldest = (g_nOldest + 1) % kEntries;
}

}  // namespace KwSigLib
