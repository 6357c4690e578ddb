#include "WelchConfiguration.h"

#include <cstring>

namespace KwSigLib {

bool CWelchConfiguration::SameAs(const CWelchConfiguration& a_Other) const {
  return m_vWords == a_Other.m_vWords &&
         std::memcmp(&m_dAverageFactor, &a_Other.m_dAverageFactor, sizeof m_dAverageFactor) == 0 &&
         std::memcmp(&m_cOffset, &a_Other.m_cOffset, sizeof m_cOffset) == 0 &&
         m_nTaps == a_Other.m_nTaps &&
         std::memcmp(m_pTaps, a_Other.m_pTaps, sizeof(float) * m_nTaps) == 0;
}

void CWelchConfiguration::Save(CStateWriter& a_Body) const {
  for (int nWord : m_vWords) a_Body.AppendValue(nWord);
  a_Body.AppendValue(m_dAverageFactor);
  a_Body.AppendValue(m_cOffset);
  a_Body.AppendValue(m_nTaps);
  a_Body.Append(m_pTaps, sizeof(float) * m_nTaps);
}

bool CWelchConfiguration::Matches(CStateReader& a_Body) const {
  bool bSame = true;
  for (int nWord : m_vWords) bSame = bSame && a_Body.Value<int>() == nWord;
  const double dFactor = a_Body.Value<double>();
  const Ipp64fc cOffset = a_Body.Value<Ipp64fc>();
  const int nTaps = a_Body.Value<int>();
  bSame = bSame && std::memcmp(&dFactor, &m_dAverageFactor, sizeof dFactor) == 0 &&
          std::memcmp(&cOffset, &m_cOffset, sizeof cOffset) == 0 && nTaps == m_nTaps;
  return bSame &&
         std::memcmp(a_Body.Take(sizeof(float) * nTaps), m_pTaps, sizeof(float) * nTaps) == 0;
}

}  // namespace KwSigLib
