#include "EstimatorInputChecks.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "NumberText.h"

namespace KwSigLib {

namespace {

// "1 symbol", "2 symbols".
std::string Counted(long long a_nCount, const char* a_szNoun) {
  return std::to_string(a_nCount) + " " + a_szNoun + (a_nCount == 1 ? "" : "s");
}

// "[20 18]"; a list of more than kShownEntries ends in "...".
std::string FormatList(const int* a_pValues, int a_nCount) {
  constexpr int kShownEntries = 8;
  std::string sText = "[";
  for (int i = 0; i < std::min(a_nCount, kShownEntries); ++i)
    sText += (i > 0 ? " " : "") + std::to_string(a_pValues[i]);
  return sText + (a_nCount > kShownEntries ? " ...]" : "]");
}

// A variance the tracking filter can use as a float: finite, and >= 0, or > 0
// when a_bPositive.
bool IsValidVariance(double a_dVariance, bool a_bPositive) {
  const float fVariance = static_cast<float>(a_dVariance);
  return std::isfinite(fVariance) && (a_bPositive ? fVariance > 0 : fVariance >= 0);
}

}  // namespace

int GeneratedSymbolCount(int a_nNumSymbols, int a_nRows) {
  return a_nNumSymbols < a_nRows ? a_nNumSymbols + 1 : a_nRows;
}

void CEstimatorInputChecks::ThrowInvalid(const char* a_szMethod, const std::string& a_sWhat) const {
  if (!m_Names.bMethodPrefix) throw std::out_of_range(a_sWhat);
  throw std::out_of_range(std::string("CInstFreqPhaseEst::") + a_szMethod + ": " + a_sWhat);
}

std::string CEstimatorInputChecks::DescribeSymbols(int a_nCount, int a_nFftLength,
                                                   const int* a_pCpLengths,
                                                   int a_nNumCpLengths) const {
  return Counted(a_nCount, "symbol") + " of " + m_Names.sFftLength + " " +
         std::to_string(a_nFftLength) + " and " + m_Names.sCpLengths + " " +
         FormatList(a_pCpLengths, a_nNumCpLengths);
}

void CEstimatorInputChecks::CheckCounts(int a_nSignalLength, int a_nRows, int a_nCols,
                                        int a_nNumSymbols, int a_nNumCpLengths,
                                        int a_nNumBinWeights) const {
  // The counts that only a C++ caller can get wrong keep their parameter
  // names; the number of symbols is a user's input.
  const auto require = [&](bool a_bValid, const char* a_szWhat) {
    if (!a_bValid) ThrowInvalid("Configure", a_szWhat);
  };
  require(a_nSignalLength >= 0, "a_nSignalLength must be >= 0");
  require(a_nRows >= 0, "a_nRows must be >= 0");
  require(a_nCols >= 0, "a_nCols must be >= 0");
  if (a_nNumSymbols < 0)
    ThrowInvalid("Configure", m_Names.sNumSymbols + " is " + std::to_string(a_nNumSymbols) +
                                  "; it must be 0 or more");
  require(a_nNumCpLengths >= 0, "a_nNumCpLengths must be >= 0");
  require(a_nNumBinWeights >= 0, "a_nNumBinWeights must be >= 0");
}

int CEstimatorInputChecks::CheckSymbols(int a_nCount, int a_nCols, int a_nFftLength,
                                        const int* a_pCpLengths, int a_nNumCpLengths) const {
  if (a_nNumCpLengths == 0)
    ThrowInvalid("Configure",
                 m_Names.sCpLengths +
                     " is empty; at least one cyclic-prefix length is needed for the " +
                     Counted(a_nCount, "symbol") + " the reference is built from");
  if (a_nCols < a_nFftLength)
    ThrowInvalid("Configure", m_Names.sSymbols + " has " + Counted(a_nCols, "column") +
                                  "; at least " + m_Names.sFftLength + " = " +
                                  std::to_string(a_nFftLength) + " are needed, one per DFT bin");
  long long nTotal = 0;
  for (int i = 0; i < a_nCount; ++i) {
    const int nCp = a_pCpLengths[i % a_nNumCpLengths];
    if (nCp < 0 || nCp > a_nFftLength)
      ThrowInvalid("Configure", m_Names.sCpLengths + " holds " + std::to_string(nCp) +
                                    "; every cyclic prefix used must lie in [0, " +
                                    m_Names.sFftLength + "] = [0, " + std::to_string(a_nFftLength) +
                                    "]");
    nTotal += static_cast<long long>(nCp) + a_nFftLength;
    if (nTotal > INT_MAX)
      ThrowInvalid("Configure",
                   "the reference built from " +
                       DescribeSymbols(a_nCount, a_nFftLength, a_pCpLengths, a_nNumCpLengths) +
                       " exceeds " + std::to_string(INT_MAX) + " samples, the most it can hold");
  }
  return static_cast<int>(nTotal);
}

void CEstimatorInputChecks::CheckSampleRateOffset(double a_fSampleRateOffset, int a_nTotal) const {
  const std::string sIs = m_Names.sSampleRateOffset + " is " + FormatNumber(a_fSampleRateOffset);
  if (!(a_fSampleRateOffset <= 1.0)) ThrowInvalid("Configure", sIs + "; it must be <= 1");
  if (std::floor(a_nTotal * (1.0 - a_fSampleRateOffset)) > INT_MAX)
    ThrowInvalid("Configure", sIs + "; it must be above " +
                                  FormatNumber(1.0 - (INT_MAX + 1.0) / a_nTotal, 10) +
                                  ", so that the " + Counted(a_nTotal, "reference sample") +
                                  ", resampled by 1 - " + m_Names.sSampleRateOffset +
                                  ", stay within " + std::to_string(INT_MAX));
}

void CEstimatorInputChecks::CheckComparisonSettings(int a_nNumBinWeights, int a_nFftLength,
                                                    int a_nCp0, int a_nFilterReach,
                                                    double a_fMeasNoiseVar, double a_fFreqNoiseVar,
                                                    double a_fPhaseNoiseVar) const {
  if (a_nNumBinWeights != a_nFftLength)
    ThrowInvalid("Calc", m_Names.sBinWeights + " has " + Counted(a_nNumBinWeights, "weight") +
                             "; " + m_Names.sFftLength + " = " + std::to_string(a_nFftLength) +
                             " are needed, one per DFT bin");
  if (a_nFilterReach > a_nFftLength)
    ThrowInvalid("Calc", "the first entry of " + m_Names.sCpLengths + " is " +
                             std::to_string(a_nCp0) + "; it must be at most " + m_Names.sFftLength +
                             " - 2 = " + std::to_string(a_nFftLength - 2) + " when even and " +
                             m_Names.sFftLength + " - 3 = " + std::to_string(a_nFftLength - 3) +
                             " when odd");
  const char szPositive[] = "> 0 and finite in single precision (1.4e-45 to 3.4e+38)";
  const char szNonNegative[] = ">= 0 and finite in single precision (at most 3.4e+38)";
  const struct {
    double dValue;
    const std::string& sName;
    const char* szRange;
    bool bPositive;
  } aVariances[] = {{a_fMeasNoiseVar, m_Names.sMeasNoiseVar, szPositive, true},
                    {a_fFreqNoiseVar, m_Names.sFreqNoiseVar, szNonNegative, false},
                    {a_fPhaseNoiseVar, m_Names.sPhaseNoiseVar, szNonNegative, false}};
  for (const auto& variance : aVariances)
    if (!IsValidVariance(variance.dValue, variance.bPositive))
      ThrowInvalid("Calc", variance.sName + " is " + FormatNumber(variance.dValue) +
                               "; it must be " + variance.szRange);
}

void CEstimatorInputChecks::CheckComparedLengths(int a_nSignalLength, int a_nProduced,
                                                 int a_nTraceLength, int a_nInitialLength,
                                                 int a_nEvaluated, int a_nFftLength,
                                                 const int* a_pCpLengths, int a_nNumCpLengths,
                                                 double a_fSampleRateOffset) const {
  const std::string sTraces =
      DescribeSymbols(a_nEvaluated, a_nFftLength, a_pCpLengths, a_nNumCpLengths);
  const struct {
    int nNeeded;
    std::string sPurpose;
  } aNeeds[] = {{a_nTraceLength, sTraces},
                {a_nInitialLength, "the initial frequency and phase estimate"}};
  for (const auto& need : aNeeds) {
    const std::string sNeeded =
        "; at least " + std::to_string(need.nNeeded) + " are needed for " + need.sPurpose;
    if (a_nSignalLength < need.nNeeded)
      ThrowInvalid("Calc",
                   m_Names.sSignal + " has " + Counted(a_nSignalLength, "sample") + sNeeded);
    if (a_nProduced < need.nNeeded)
      ThrowInvalid("Calc", m_Names.sSampleRateOffset + " " + FormatNumber(a_fSampleRateOffset) +
                               " leaves " + Counted(a_nProduced, "sample") +
                               " of the resampled reference" + sNeeded);
  }
}

}  // namespace KwSigLib
