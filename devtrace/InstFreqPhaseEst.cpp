#include "InstFreqPhaseEst.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <stdexcept>
#include <string>

#include "Allocation.h"
#include "CplxMixer.h"
#include "EstFrqPhiNda.h"
#include "Polylin.h"
#include "PolylinCoefficients.h"
#include "Window.h"

namespace KwSigLib {

namespace {

using CInputNames = CInstFreqPhaseEst::CInputNames;

// Throws std::out_of_range with a_sWhat, after "CInstFreqPhaseEst::<method>: "
// unless the names leave that prefix out.
[[noreturn]] void ThrowInvalid(const CInputNames& a_Names, const char* a_szMethod,
                               const std::string& a_sWhat) {
  if (!a_Names.bMethodPrefix) throw std::out_of_range(a_sWhat);
  throw std::out_of_range(std::string("CInstFreqPhaseEst::") + a_szMethod + ": " + a_sWhat);
}

// The counts of Configure that only a C++ caller can get wrong.
void RequireCount(const CInputNames& a_Names, bool a_bValid, const char* a_szWhat) {
  if (!a_bValid) ThrowInvalid(a_Names, "Configure", a_szWhat);
}

// A double as a host would show it: a_nDigits significant digits, NaN and
// Inf by name.
std::string FormatNumber(double a_dValue, int a_nDigits = 6) {
  if (std::isnan(a_dValue)) return "NaN";
  if (std::isinf(a_dValue)) return a_dValue > 0 ? "Inf" : "-Inf";
  char aText[32];
  std::snprintf(aText, sizeof aText, "%.*g", a_nDigits, a_dValue);
  return aText;
}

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

// "<count> symbols of nfft <n> and cpLengths [...]", in the caller's names.
std::string DescribeSymbols(const CInputNames& a_Names, int a_nCount, int a_nFftLength,
                            const int* a_pCpLengths, int a_nNumCpLengths) {
  return Counted(a_nCount, "symbol") + " of " + a_Names.sFftLength + " " +
         std::to_string(a_nFftLength) + " and " + a_Names.sCpLengths + " " +
         FormatList(a_pCpLengths, a_nNumCpLengths);
}

// Symbols the reference is built from, min(a_nNumSymbols + 1, a_nRows),
// written so that the increment cannot overflow.
int GeneratedSymbolCount(int a_nNumSymbols, int a_nRows) {
  return a_nNumSymbols < a_nRows ? a_nNumSymbols + 1 : a_nRows;
}

// The layout of the a_nCount > 0 generated symbols: every bin and prefix
// read lies inside its symbol, and the whole reference fits an int. Returns
// the reference length.
int CheckSymbols(const CInputNames& a_Names, int a_nCount, int a_nCols, int a_nFftLength,
                 const int* a_pCpLengths, int a_nNumCpLengths) {
  if (a_nNumCpLengths == 0)
    ThrowInvalid(a_Names, "Configure",
                 a_Names.sCpLengths +
                     " is empty; at least one cyclic-prefix length is needed for the " +
                     Counted(a_nCount, "symbol") + " the reference is built from");
  if (a_nCols < a_nFftLength)
    ThrowInvalid(a_Names, "Configure",
                 a_Names.sSymbols + " has " + Counted(a_nCols, "column") + "; at least " +
                     a_Names.sFftLength + " = " + std::to_string(a_nFftLength) +
                     " are needed, one per DFT bin");
  long long nTotal = 0;
  for (int i = 0; i < a_nCount; ++i) {
    const int nCp = a_pCpLengths[i % a_nNumCpLengths];
    if (nCp < 0 || nCp > a_nFftLength)
      ThrowInvalid(a_Names, "Configure",
                   a_Names.sCpLengths + " holds " + std::to_string(nCp) +
                       "; every cyclic prefix used must lie in [0, " + a_Names.sFftLength +
                       "] = [0, " + std::to_string(a_nFftLength) + "]");
    nTotal += static_cast<long long>(nCp) + a_nFftLength;
    if (nTotal > INT_MAX)
      ThrowInvalid(
          a_Names, "Configure",
          "the reference built from " +
              DescribeSymbols(a_Names, a_nCount, a_nFftLength, a_pCpLengths, a_nNumCpLengths) +
              " exceeds " + std::to_string(INT_MAX) + " samples, the most it can hold");
  }
  return static_cast<int>(nTotal);
}

// The relative sample-rate offset: the resampling ratio 1 - offset must not
// be negative, and the a_nTotal resampled reference samples must fit an int.
void CheckSampleRateOffset(const CInputNames& a_Names, double a_fSampleRateOffset, int a_nTotal) {
  const std::string sIs = a_Names.sSampleRateOffset + " is " + FormatNumber(a_fSampleRateOffset);
  if (!(a_fSampleRateOffset <= 1.0)) ThrowInvalid(a_Names, "Configure", sIs + "; it must be <= 1");
  if (std::floor(a_nTotal * (1.0 - a_fSampleRateOffset)) > INT_MAX)
    ThrowInvalid(a_Names, "Configure",
                 sIs + "; it must be above " + FormatNumber(1.0 - (INT_MAX + 1.0) / a_nTotal, 10) +
                     ", so that the " + Counted(a_nTotal, "reference sample") +
                     ", resampled by 1 - " + a_Names.sSampleRateOffset + ", stay within " +
                     std::to_string(INT_MAX));
}

// a_pTo[j * a_nCols + i] = a_pFrom[i * a_nRows + j], in tiles, so that both
// sides are read and written a cache line at a time. Kept out of line: inlined
// into Configure, its loops lose their registers to the caller's.
[[gnu::noinline]] void TransposeSymbols(const Ipp32fc* a_pFrom, int a_nRows, int a_nCols,
                                        Ipp32fc* a_pTo) {
  constexpr int kTile = 16;
  for (int i0 = 0; i0 < a_nCols; i0 += kTile)
    for (int j0 = 0; j0 < a_nRows; j0 += kTile)
      for (int j = j0; j < std::min(j0 + kTile, a_nRows); ++j)
        for (int i = i0; i < std::min(i0 + kTile, a_nCols); ++i)
          a_pTo[static_cast<size_t>(j) * a_nCols + i] =
              a_pFrom[static_cast<size_t>(i) * a_nRows + j];
}

constexpr double kTwoPi = 6.283185307179586;

// Samples read by the initial frequency and phase estimate, its transform
// length and its refinement passes.
constexpr int kInitialBlockLength = 32;
constexpr int kInitialFftLength = 128;
constexpr int kInitialPasses = 3;

// a_dAngle reduced into [-pi, pi); unchanged when it already lies there:
// a_dAngle - 2 pi floor((a_dAngle + pi) / (2 pi)). Inside (-3, 3) the
// reduction subtracts exactly 0. Elsewhere the quotient is formed by a
// product with 1 / (2 pi), which is within a few ulp of the division's, and
// so has the same floor unless it lies that close to a whole number; only
// then is the division made.
double WrapToPi(double a_dAngle) {
  if (std::fabs(a_dAngle) < 3.0) return a_dAngle;
  const double dShifted = a_dAngle + 0.5 * kTwoPi;
  const double dTurns = dShifted * (1.0 / kTwoPi);
  double dWhole = std::floor(dTurns);
  if (dTurns - dWhole < 1e-12 * (1.0 + std::fabs(dTurns)) ||
      dWhole + 1.0 - dTurns < 1e-12 * (1.0 + std::fabs(dTurns)))
    dWhole = std::floor(dShifted / kTwoPi);
  return a_dAngle - kTwoPi * dWhole;
}

// Measured samples filtered per call of the streaming filter: a few
// hundred kilobytes, whose partial transform block at the end of each call
// costs about 1 % more than one call over all.
constexpr int kMeasuredBlock = 1 << 16;

// The layer's streaming block filter over taps a_vTaps, for calls of up to
// a_nMaxLength samples; CBadAllocation when it cannot be set up.
class CFirStream {
 public:
  CFirStream(const CVectorIpp<Ipp32fc>& a_vTaps, int a_nMaxLength) {
    if (ippsFIRBlockInitAlloc_32fc(&m_pState, a_vTaps.m_pData, a_vTaps.GetLength(), a_nMaxLength) !=
        ippStsNoErr)
      throw CBadAllocation();
  }
  ~CFirStream() { ippsFIRBlockFree_32fc(m_pState); }
  CFirStream(const CFirStream&) = delete;
  CFirStream& operator=(const CFirStream&) = delete;

  void Next(const Ipp32fc* a_pSrc, Ipp32fc* a_pDst, int a_nLength) {
    ippsFIRBlockStream_32fc(a_pSrc, a_pDst, a_nLength, m_pState);
  }

 private:
  FIRBlockState_32fc* m_pState = nullptr;
};

// Phases measured per call of the phase primitive by the tracking filter.
constexpr int kPhaseBlock = 1024;

// A variance the tracking filter can use as a float: finite, and >= 0, or > 0
// when a_bPositive.
bool IsValidVariance(double a_dVariance, bool a_bPositive) {
  const float fVariance = static_cast<float>(a_dVariance);
  return std::isfinite(fVariance) && (a_bPositive ? fVariance > 0 : fVariance >= 0);
}

// Lengths of the band-limited comparison, all derived from the first cyclic
// prefix c0: both filters have d = c0 + k + 2 taps (k = 3 for odd c0, else
// 2, so that d is even) and the traces start G = d / 2 samples in.
struct ComparisonGeometry {
  int nCp0;
  int nK;
  int nTaps;
  int nHalf;
};

ComparisonGeometry GeometryForCp(int a_nCp0) {
  const int nK = static_cast<int>(std::fmod(a_nCp0, 2.0)) == 1 ? 3 : 2;
  const int nTaps = a_nCp0 + nK + 2;
  return {a_nCp0, nK, nTaps, nTaps / 2};
}

// Where the band-limited reference is read: reference sample i + c0 + G + 2
// comes to index i of the product, and measured sample i + d.
int ReferenceShift(const ComparisonGeometry& a_Geometry) {
  return a_Geometry.nCp0 + a_Geometry.nHalf + 2;
}

// Samples of the product the traces need: the tracker is causal, so up to
// their length, and the initial estimate its first 32.
int ProductLength(int a_nCompared, int a_nTraceLength) {
  return std::min(a_nCompared, std::max(a_nTraceLength, kInitialBlockLength));
}

// Without a sample-rate offset the resampler is one fixed filter, its phase
// 0: resampled sample j is sum_t c[t] reference[j + t - (T/2 - 1)] over the
// zero-extended reference, so it reads up to T/2 samples past j.
constexpr int kResamplerLookAhead = POLYLIN_NUM_TAPS / 2;

// The reference filter a_vTaps (d taps) applied after that fixed filter, as
// one filter of d + T - 1 taps whose output n + T/2 is the band-limited
// resampled sample n: h * reversed(c), each tap summed in double and rounded
// once.
void FoldFixedResampler(const CVectorIpp<Ipp32fc>& a_vTaps, CVectorIpp<Ipp32fc>& a_vFolded) {
  const float* pResampler = g_afPolylinCoef;
  const int nTaps = a_vTaps.GetLength();
  const int nFolded = nTaps + POLYLIN_NUM_TAPS - 1;
  CVectorIpp<Ipp64fc> vSums(nFolded);
  for (int u = 0; u < nFolded; ++u) vSums.m_pData[u] = {0.0, 0.0};
  for (int m = 0; m < nTaps; ++m)
    for (int t = 0; t < POLYLIN_NUM_TAPS; ++t) {
      Ipp64fc& sum = vSums.m_pData[m + POLYLIN_NUM_TAPS - 1 - t];
      sum.re += static_cast<double>(a_vTaps.m_pData[m].re) * pResampler[t];
      sum.im += static_cast<double>(a_vTaps.m_pData[m].im) * pResampler[t];
    }
  a_vFolded.SetLength(nFolded);
  for (int u = 0; u < nFolded; ++u)
    a_vFolded.m_pData[u] = {static_cast<float>(vSums.m_pData[u].re),
                            static_cast<float>(vSums.m_pData[u].im)};
}

}  // namespace

CInstFreqPhaseEst::CInstFreqPhaseEst()
    : m_nSignalLength(0),
      m_nNumSymbolRows(0),
      m_nNumBins(0),
      m_nNumSymbols(0),
      m_nFftLength(0),
      m_fFreqOffset(0.0),
      m_fSampleRateOffset(0.0),
      m_nNumBinWeights(0),
      m_fMeasNoiseVar(0.0),
      m_fFreqNoiseVar(0.0),
      m_fPhaseNoiseVar(0.0),
      m_bConstCp(false),
      m_nIppStatus(ippStsNoErr) {}

void CInstFreqPhaseEst::Configure(const Ipp32fc* a_pSignal, int a_nSignalLength,
                                  const Ipp32fc* a_pSymbols, int a_nRows, int a_nCols,
                                  int a_nNumSymbols, int a_nFftLength, const int* a_pCpLengths,
                                  int a_nNumCpLengths, double a_fFreqOffset,
                                  double a_fSampleRateOffset, const Ipp32fc* a_pBinWeights,
                                  int a_nNumBinWeights, double a_fMeasNoiseVar,
                                  double a_fFreqNoiseVar, double a_fPhaseNoiseVar) {
  const CInputNames& names = m_InputNames;
  RequireCount(names, a_nSignalLength >= 0, "a_nSignalLength must be >= 0");
  RequireCount(names, a_nRows >= 0, "a_nRows must be >= 0");
  RequireCount(names, a_nCols >= 0, "a_nCols must be >= 0");
  if (a_nNumSymbols < 0)
    ThrowInvalid(
        names, "Configure",
        names.sNumSymbols + " is " + std::to_string(a_nNumSymbols) + "; it must be 0 or more");
  RequireCount(names, a_nNumCpLengths >= 0, "a_nNumCpLengths must be >= 0");
  RequireCount(names, a_nNumBinWeights >= 0, "a_nNumBinWeights must be >= 0");
  const int nCount = GeneratedSymbolCount(a_nNumSymbols, a_nRows);
  const int nTotal =
      nCount > 0 ? CheckSymbols(names, nCount, a_nCols, a_nFftLength, a_pCpLengths, a_nNumCpLengths)
                 : 0;
  CheckSampleRateOffset(names, a_fSampleRateOffset, nTotal);

  m_nNumSymbolRows = a_nRows;
  m_nFftLength = a_nFftLength;
  m_nNumSymbols = a_nNumSymbols;
  m_nSignalLength = a_nSignalLength;

  m_vSignal.SetLength(a_nSignalLength);
  m_nIppStatus = ippsCopy_32fc(a_pSignal, m_vSignal.m_pData, a_nSignalLength);

  m_vCpLengths.SetLength(a_nNumCpLengths);
  m_nIppStatus = ippsCopy_8u(reinterpret_cast<const Ipp8u*>(a_pCpLengths),
                             reinterpret_cast<Ipp8u*>(m_vCpLengths.m_pData),
                             a_nNumCpLengths * static_cast<int>(sizeof(int)));

  // Transposed, so that the bins of each symbol are contiguous.
  m_mSymbols.SetSize(a_nCols, a_nRows);
  TransposeSymbols(a_pSymbols, a_nRows, a_nCols, m_mSymbols.m_pData);

  m_fFreqOffset = a_fFreqOffset;
  m_fSampleRateOffset = a_fSampleRateOffset;
  m_nNumBins = a_nCols;

  m_vBinWeights.SetLength(a_nNumBinWeights);
  m_nIppStatus = ippsCopy_32fc(a_pBinWeights, m_vBinWeights.m_pData, a_nNumBinWeights);
  m_nNumBinWeights = a_nNumBinWeights;

  m_fMeasNoiseVar = a_fMeasNoiseVar;
  m_fFreqNoiseVar = a_fFreqNoiseVar;
  m_fPhaseNoiseVar = a_fPhaseNoiseVar;

  SetupSymbolLengths();
}

void CInstFreqPhaseEst::SetInputNames(const CInputNames& a_Names) { m_InputNames = a_Names; }

void CInstFreqPhaseEst::SetupSymbolLengths() {
  const int nCount = GeneratedSymbolCount(m_nNumSymbols, m_nNumSymbolRows);
  const int nNumCp = m_vCpLengths.GetLength();
  m_vCpPerSymbol.SetLength(nCount);
  m_vSymbolLengths.SetLength(nCount);
  m_bConstCp = nNumCp == 1;
  for (int i = 0; i < nCount; ++i) {
    m_vCpPerSymbol.m_pData[i] = m_vCpLengths.m_pData[i % nNumCp];
    m_vSymbolLengths.m_pData[i] = m_vCpPerSymbol.m_pData[i] + m_nFftLength;
  }
}

int CInstFreqPhaseEst::GetLengthOfDeviationVector() const {
  if (m_nSignalLength == 0)
    throw std::runtime_error(
        "CInstFreqPhaseEst::GetLengthOfDeviationVector: CInstFreqPhaseEst::Configure not yet "
        "called");
  const int nEvaluated = std::max(m_vSymbolLengths.GetLength() - 1, 0);
  return std::accumulate(m_vSymbolLengths.m_pData, m_vSymbolLengths.m_pData + nEvaluated, 0);
}

int CInstFreqPhaseEst::ReferenceLength(int a_nLength) const {
  const int nCount = m_vSymbolLengths.GetLength();
  return nCount > 0 ? a_nLength + m_vSymbolLengths.m_pData[nCount - 1] : 0;
}

bool CInstFreqPhaseEst::FoldsResampler(int a_nLength) const {
  const int nTotal = ReferenceLength(a_nLength);
  if (1.0 - m_fSampleRateOffset != 1.0 || nTotal > INT_MAX - POLYLIN_NUM_TAPS) return false;
  // The folded filter's outputs equal the plain one's from its d - 1st on;
  // the alignment must not bring an earlier one into the product.
  const ComparisonGeometry geometry = GeometryForCp(m_vCpLengths.m_pData[0]);
  const int nCompared = std::min(m_nSignalLength, nTotal);
  return nCompared - ReferenceShift(geometry) >=
         std::min(ProductLength(nCompared, a_nLength - geometry.nHalf), geometry.nTaps - 1);
}

int CInstFreqPhaseEst::SynthesizeReference(int a_nLength, bool a_bFoldResampler,
                                           CVectorIpp<Ipp32fc>& a_vWork,
                                           CDftC<DFTSpec_C_32fc>& a_Dft,
                                           CVectorIpp<Ipp32fc>& a_vReference,
                                           CVectorIpp<Ipp32fc>& a_vResampled) {
  const int nTotal = ReferenceLength(a_nLength);
  const int nLookAhead = a_bFoldResampler ? kResamplerLookAhead : 0;
  a_vWork.SetLength(m_nFftLength);
  a_vReference.SetLength(nTotal + nLookAhead);
  a_Dft.Init(m_nFftLength, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
  PlaceSymbols(a_vWork, a_Dft, a_vReference.m_pData);
  if (a_bFoldResampler) m_nIppStatus = ippsZero_32fc(a_vReference.m_pData + nTotal, nLookAhead);
  // A tone of frequency 0 is exactly 1 (the mixer's errors are still raised
  // for an empty reference).
  const float fShift = static_cast<float>(m_fFreqOffset / m_nFftLength);
  if (fShift != 0.0f || nTotal < 1) MixInPlace(a_vReference.m_pData, nTotal, fShift, 0.0f, 1.0f);
  return a_bFoldResampler ? nTotal : Resample(a_vReference, a_vResampled);
}

void CInstFreqPhaseEst::PlaceSymbols(CVectorIpp<Ipp32fc>& a_vWork, CDftC<DFTSpec_C_32fc>& a_Dft,
                                     Ipp32fc* a_pReference) {
  // Centred bins into DFT order: work[k] = bins[(k + floor(Nfft / 2)) mod Nfft].
  const int nNegative = m_nFftLength / 2;
  const int nNonNegative = m_nFftLength - nNegative;
  Ipp32fc* pSymbol = a_pReference;
  for (int s = 0; s < m_vSymbolLengths.GetLength(); ++s) {
    const Ipp32fc* pBins = m_mSymbols.m_pData + s * m_nNumBins;
    const int nCp = m_vCpPerSymbol.m_pData[s];
    m_nIppStatus = ippsCopy_32fc(pBins + nNegative, a_vWork.m_pData, nNonNegative);
    m_nIppStatus = ippsCopy_32fc(pBins, a_vWork.m_pData + nNonNegative, nNegative);
    a_Dft.DFTInv(a_vWork.m_pData, pSymbol + nCp);
    m_nIppStatus = ippsCopy_32fc(pSymbol + m_nFftLength, pSymbol, nCp);
    pSymbol += m_vSymbolLengths.m_pData[s];
  }
}

int CInstFreqPhaseEst::Resample(const CVectorIpp<Ipp32fc>& a_vReference,
                                CVectorIpp<Ipp32fc>& a_vResampled) {
  CPolylin resampler;
  resampler.InitCoefMatrix(g_afPolylinCoef, POLYLIN_NUM_TAPS, POLYLIN_NUM_PHASES);
  resampler.Configure(1.0 - m_fSampleRateOffset, 0.0, true);
  const int nTotal = a_vReference.GetLength();
  const int nOut = resampler.GetEstimateOfNumberOfOutputSamples(nTotal);
  a_vResampled.SetLength(nOut);
  int nProduced = 0;
  resampler.Calc(a_vResampled.m_pData, nOut, a_vReference.m_pData, nTotal, &nProduced);
  // Only the samples the resampler did not write are zeroed.
  m_nIppStatus = ippsZero_32fc(a_vResampled.m_pData + nProduced, nOut - nProduced);
  return nProduced;
}

void CInstFreqPhaseEst::Calc(float* a_pFreqDeviation, float* a_pPhaseDeviation) {
  const int nLength = GetLengthOfDeviationVector();
  if (nLength == 0) return;
  CheckComparisonSettings();
  CVectorIpp<Ipp32fc> vWork;
  CDftC<DFTSpec_C_32fc> dft;
  CVectorIpp<Ipp32fc> vReference;
  CVectorIpp<Ipp32fc> vResampled;
  const bool bFold = FoldsResampler(nLength);
  const int nProduced = SynthesizeReference(nLength, bFold, vWork, dft, vReference, vResampled);
  // A folded resampler leaves the reference where it was synthesised;
  // otherwise the reference is done with once resampled. The compared
  // reference's storage then takes the product.
  if (!bFold) vReference.Release();
  CompareWithReference(nLength, bFold, vWork, dft, bFold ? vReference : vResampled, nProduced,
                       a_pFreqDeviation, a_pPhaseDeviation);
}

void CInstFreqPhaseEst::HalfSwap(Ipp32fc* a_pData, int a_nLength, bool a_bInverse) {
  if (a_nLength < 1) return;
  const int nCeil = a_nLength - a_nLength / 2;
  const int nShift = a_bInverse ? a_nLength / 2 : nCeil;
  CVectorIpp<Ipp32fc> vHead(nCeil);
  m_nIppStatus = ippsCopy_32fc(a_pData, vHead.m_pData, nShift);
  m_nIppStatus = ippsMove_32fc(a_pData + nShift, a_pData, a_nLength - nShift);
  m_nIppStatus = ippsCopy_32fc(vHead.m_pData, a_pData + a_nLength - nShift, nShift);
}

void CInstFreqPhaseEst::TrackPhaseAndFrequency(float* a_pPhase, float* a_pFreq,
                                               const Ipp32fc* a_pSrc, int a_nLength,
                                               float a_fPhase0, float a_fPhaseNoiseVar,
                                               float a_fFreq0, float a_fFreqNoiseVar,
                                               float a_fMeasNoiseVar) {
  const double dQ00 = a_fPhaseNoiseVar;
  const double dQ11 = a_fFreqNoiseVar;
  const double dR = a_fMeasNoiseVar;
  double dX0 = a_fPhase0, dX1 = a_fFreq0;
  double dP00 = 0, dP01 = 0, dP10 = 0, dP11 = 0;
  double dK0 = 0, dK1 = 0;
  // The covariance does not depend on the data, and in double precision it
  // reaches a fixed point exactly after a few hundred samples (175 to 549
  // for the variances of the tests and benchmarks): from then on the gains
  // are constant and the recursion is left out, with the same results.
  bool bSteady = false;
  // The phases are measured a block at a time; the recursion stays scalar.
  float afMeasured[kPhaseBlock];
  for (int nBegin = 0; nBegin < a_nLength; nBegin += kPhaseBlock) {
    const int nCount = std::min(kPhaseBlock, a_nLength - nBegin);
    m_nIppStatus = ippsPhase_32fc(a_pSrc + nBegin, afMeasured, nCount);
    float* pPhase = a_pPhase + nBegin;
    float* pFreq = a_pFreq + nBegin;
    int k = 0;
    for (; k < nCount && !bSteady; ++k) {
      const double dInvS = 1.0 / (dP00 + dR);
      dK0 = dP00 * dInvS;
      dK1 = dP10 * dInvS;
      // The measured phase is confined to [-pi, pi] while the state is not.
      const double dInnovation = WrapToPi(afMeasured[k] - dX0);
      const double dXu0 = dX0 + dK0 * dInnovation;
      const double dXu1 = dX1 + dK1 * dInnovation;
      const double dPu00 = (1 - dK0) * dP00;
      const double dPu01 = (1 - dK0) * dP01;
      const double dPu10 = dP10 - dK1 * dP00;
      const double dPu11 = dP11 - dK1 * dP01;
      dX0 = dXu0 + dXu1;
      dX1 = dXu1;
      pPhase[k] = static_cast<float>(dX0);
      pFreq[k] = static_cast<float>(dX1);
      const double dNext00 = dPu00 + dPu10 + dPu01 + dPu11 + dQ00;
      const double dNext01 = dPu01 + dPu11;
      const double dNext10 = dPu10 + dPu11;
      const double dNext11 = dPu11 + dQ11;
      bSteady = dNext00 == dP00 && dNext01 == dP01 && dNext10 == dP10 && dNext11 == dP11;
      dP00 = dNext00;
      dP01 = dNext01;
      dP10 = dNext10;
      dP11 = dNext11;
    }
    // With fixed gains the update and prediction fold into one step, equal
    // to the steps above within double rounding. Where the innovation lies
    // inside (-3, 3) its wrap subtracts nothing, and the step is taken as
    // (1 - K0 - K1) x0 + (x1 + (K0 + K1) m) and (x1 + K1 m) - K1 x0: the
    // chain from one phase to the next is then a product and a sum, the
    // measurement's terms formed beside it.
    const double dKSum = dK0 + dK1;
    const double dKeep = 1.0 - dKSum;
    for (; k < nCount; ++k) {
      const double dMeasured = afMeasured[k];
      const double dRaw = dMeasured - dX0;
      if (std::fabs(dRaw) < 3.0) {
        const double dNext0 = dKeep * dX0 + (dX1 + dKSum * dMeasured);
        dX1 = (dX1 + dK1 * dMeasured) - dK1 * dX0;
        dX0 = dNext0;
      } else {
        const double dInnovation = WrapToPi(dRaw);
        dX0 = (dX0 + dX1) + dKSum * dInnovation;
        dX1 += dK1 * dInnovation;
      }
      pPhase[k] = static_cast<float>(dX0);
      pFreq[k] = static_cast<float>(dX1);
    }
  }
}

void CInstFreqPhaseEst::CheckComparisonSettings() const {
  const CInputNames& names = m_InputNames;
  if (m_nNumBinWeights != m_nFftLength)
    ThrowInvalid(names, "Calc",
                 names.sBinWeights + " has " + Counted(m_nNumBinWeights, "weight") + "; " +
                     names.sFftLength + " = " + std::to_string(m_nFftLength) +
                     " are needed, one per DFT bin");
  const ComparisonGeometry geometry = GeometryForCp(m_vCpLengths.m_pData[0]);
  if (geometry.nCp0 + geometry.nK > m_nFftLength)
    ThrowInvalid(names, "Calc",
                 "the first entry of " + names.sCpLengths + " is " + std::to_string(geometry.nCp0) +
                     "; it must be at most " + names.sFftLength +
                     " - 2 = " + std::to_string(m_nFftLength - 2) + " when even and " +
                     names.sFftLength + " - 3 = " + std::to_string(m_nFftLength - 3) + " when odd");
  const char szPositive[] = "> 0 and finite in single precision (1.4e-45 to 3.4e+38)";
  const char szNonNegative[] = ">= 0 and finite in single precision (at most 3.4e+38)";
  const struct {
    double dValue;
    const std::string& sName;
    const char* szRange;
    bool bPositive;
  } aVariances[] = {{m_fMeasNoiseVar, names.sMeasNoiseVar, szPositive, true},
                    {m_fFreqNoiseVar, names.sFreqNoiseVar, szNonNegative, false},
                    {m_fPhaseNoiseVar, names.sPhaseNoiseVar, szNonNegative, false}};
  for (const auto& variance : aVariances)
    if (!IsValidVariance(variance.dValue, variance.bPositive))
      ThrowInvalid(names, "Calc",
                   variance.sName + " is " + FormatNumber(variance.dValue) + "; it must be " +
                       variance.szRange);
}

void CInstFreqPhaseEst::CheckComparedLengths(int a_nLength, int a_nProduced) const {
  const CInputNames& names = m_InputNames;
  const int nTraceLength = a_nLength - GeometryForCp(m_vCpLengths.m_pData[0]).nHalf;
  const std::string sTraces = DescribeSymbols(names, m_vSymbolLengths.GetLength() - 1, m_nFftLength,
                                              m_vCpLengths.m_pData, m_vCpLengths.GetLength());
  const struct {
    int nNeeded;
    std::string sPurpose;
  } aNeeds[] = {{nTraceLength, sTraces},
                {kInitialBlockLength, "the initial frequency and phase estimate"}};
  for (const auto& need : aNeeds) {
    const std::string sNeeded =
        "; at least " + std::to_string(need.nNeeded) + " are needed for " + need.sPurpose;
    if (m_nSignalLength < need.nNeeded)
      ThrowInvalid(names, "Calc",
                   names.sSignal + " has " + Counted(m_nSignalLength, "sample") + sNeeded);
    if (a_nProduced < need.nNeeded)
      ThrowInvalid(names, "Calc",
                   names.sSampleRateOffset + " " + FormatNumber(m_fSampleRateOffset) + " leaves " +
                       Counted(a_nProduced, "sample") + " of the resampled reference" + sNeeded);
  }
}

void CInstFreqPhaseEst::CompareWithReference(int a_nLength, bool a_bFoldResampler,
                                             CVectorIpp<Ipp32fc>& a_vWork,
                                             CDftC<DFTSpec_C_32fc>& a_Dft,
                                             CVectorIpp<Ipp32fc>& a_vResampled, int a_nProduced,
                                             float* a_pFreqDeviation, float* a_pPhaseDeviation) {
  CheckComparedLengths(a_nLength, a_nProduced);
  const ComparisonGeometry geometry = GeometryForCp(m_vCpLengths.m_pData[0]);
  const int nCompared = std::min(m_nSignalLength, a_nProduced);
  const int nTraceLength = a_nLength - geometry.nHalf;

  CVectorIpp<float> vTaper(m_nFftLength);
  SetOccupiedBandTaper(vTaper);
  CVectorIpp<Ipp32fc> vReferenceTaps(geometry.nTaps);
  CVectorIpp<Ipp32fc> vMeasurementTaps(geometry.nTaps);
  SetFilterTaps(vTaper, true, 2, a_vWork, a_Dft, vReferenceTaps);
  SetFilterTaps(vTaper, false, geometry.nHalf, a_vWork, a_Dft, vMeasurementTaps);
  // The fixed resampler and the reference filter as one filter, whose
  // outputs lie kResamplerLookAhead samples later.
  const int nLookAhead = a_bFoldResampler ? kResamplerLookAhead : 0;
  CVectorIpp<Ipp32fc> vFoldedTaps;
  if (a_bFoldResampler) FoldFixedResampler(vReferenceTaps, vFoldedTaps);
  const CVectorIpp<Ipp32fc>& vBandTaps = a_bFoldResampler ? vFoldedTaps : vReferenceTaps;

  // Reference sample i + c0 + G and measured sample i + G come to index i,
  // each at its filter's origin: measured sample m meets reference sample
  // m + c0, the one after the first cyclic prefix.
  const int nProduct = ProductLength(nCompared, nTraceLength);
  const Ipp32fc* pReference = FilterAndAlign(vBandTaps, ReferenceShift(geometry), nLookAhead,
                                             a_vResampled.m_pData, nCompared, nProduct);
  // The product replaces the reference, read at or ahead of it.
  Ipp32fc* pProduct = a_vResampled.m_pData;
  MultiplyFilteredMeasurement(vMeasurementTaps, geometry.nTaps, nCompared, nProduct, pReference,
                              pProduct);
  TrackProduct(pProduct, nTraceLength, a_pPhaseDeviation + geometry.nHalf,
               a_pFreqDeviation + geometry.nHalf);
  FinishTraces(a_nLength, geometry.nHalf, a_pFreqDeviation, a_pPhaseDeviation);
}

void CInstFreqPhaseEst::SetOccupiedBandTaper(CVectorIpp<float>& a_vTaper) {
  CVectorIpp<float> vMagnitude(m_nNumBinWeights);
  m_nIppStatus = ippsMagnitude_32fc(m_vBinWeights.m_pData, vMagnitude.m_pData, m_nNumBinWeights);
  int nFirst = 0;
  while (nFirst < m_nNumBinWeights && vMagnitude.m_pData[nFirst] == 0) ++nFirst;
  int nLast = m_nNumBinWeights - 1;
  while (nLast >= 0 && vMagnitude.m_pData[nLast] == 0) --nLast;
  if (nFirst == m_nNumBinWeights) {
    nFirst = 0;
    nLast = m_nNumBinWeights - 1;
  }
  CWindow window;
  window.m_eWindowType = WT_HANN;
  window.m_nNumTaps = nLast - nFirst + 1;
  window.m_eNormalizationMethod = NM_NONE;
  window.m_dParameter = 0.0;
  window.SetTaps();
  m_nIppStatus = ippsZero_32f(a_vTaper.m_pData, a_vTaper.GetLength());
  if (window.m_nNumTaps > 0)
    m_nIppStatus =
        ippsCopy_32f(window.m_vTaps.m_pData, a_vTaper.m_pData + nFirst, window.m_nNumTaps);
}

void CInstFreqPhaseEst::SetFilterTaps(const CVectorIpp<float>& a_vTaper, bool a_bWeighted,
                                      int a_nBeforeOrigin, CVectorIpp<Ipp32fc>& a_vWork,
                                      CDftC<DFTSpec_C_32fc>& a_Dft, CVectorIpp<Ipp32fc>& a_vTaps) {
  CVectorIpp<Ipp32fc> vSpectrum(m_nFftLength);
  m_nIppStatus = ippsRealToCplx_32f(a_vTaper.m_pData, nullptr, vSpectrum.m_pData, m_nFftLength);
  if (a_bWeighted)
    m_nIppStatus = ippsMul_32fc_I(m_vBinWeights.m_pData, vSpectrum.m_pData, m_nFftLength);
  HalfSwap(vSpectrum.m_pData, m_nFftLength, true);
  a_Dft.DFTInv(vSpectrum.m_pData, a_vWork.m_pData);
  // taps[m] = response[m - a_nBeforeOrigin], the response periodic in Nfft.
  m_nIppStatus = ippsCopy_32fc(a_vWork.m_pData + m_nFftLength - a_nBeforeOrigin, a_vTaps.m_pData,
                               a_nBeforeOrigin);
  m_nIppStatus = ippsCopy_32fc(a_vWork.m_pData, a_vTaps.m_pData + a_nBeforeOrigin,
                               a_vTaps.GetLength() - a_nBeforeOrigin);
}

const Ipp32fc* CInstFreqPhaseEst::FilterAndAlign(const CVectorIpp<Ipp32fc>& a_vTaps, int a_nShift,
                                                 int a_nLookAhead, Ipp32fc* a_pData, int a_nLength,
                                                 int a_nNeeded) {
  m_nIppStatus =
      ippsFIRBlock_32fc_I(a_pData, a_nLength + a_nLookAhead, a_vTaps.m_pData, a_vTaps.GetLength());
  Ipp32fc* pFiltered = a_pData + a_nLookAhead;
  const int nAligned = a_nLength - a_nShift;
  if (a_nNeeded <= nAligned) return pFiltered + a_nShift;
  m_nIppStatus = ippsMove_32fc(pFiltered + a_nShift, a_pData, nAligned);
  if (a_nLookAhead > 0)
    m_nIppStatus = ippsMove_32fc(pFiltered + nAligned, a_pData + nAligned, a_nNeeded - nAligned);
  return a_pData;
}

void CInstFreqPhaseEst::MultiplyFilteredMeasurement(const CVectorIpp<Ipp32fc>& a_vTaps,
                                                    int a_nShift, int a_nCompared, int a_nProduct,
                                                    const Ipp32fc* a_pReference,
                                                    Ipp32fc* a_pProduct) {
  // Entries below nShifted take filtered sample i + a_nShift; those from
  // nKept on (at most a_nShift of them) filtered sample i, which the stream
  // passes before it ends and which is kept aside until then.
  const int nShifted = std::max(0, std::min(a_nCompared - a_nShift, a_nProduct));
  const int nKept = std::max(0, a_nCompared - a_nShift);
  const int nEnd = std::max(nShifted + a_nShift, a_nProduct);
  CFirStream filter(a_vTaps, std::min(nEnd, kMeasuredBlock));
  CVectorIpp<Ipp32fc> vBlock(std::min(nEnd, kMeasuredBlock));
  CVectorIpp<Ipp32fc> vKept(std::max(a_nProduct - nKept, 0));
  for (int nFirst = 0; nFirst < nEnd; nFirst += kMeasuredBlock) {
    const int nCount = std::min(kMeasuredBlock, nEnd - nFirst);
    filter.Next(m_vSignal.m_pData + nFirst, vBlock.m_pData, nCount);
    const int nFrom = std::max(nFirst - a_nShift, 0);
    const int nTo = std::min(nFirst + nCount - a_nShift, nShifted);
    if (nTo > nFrom)
      ConjugateProduct(a_pReference + nFrom, vBlock.m_pData + (nFrom + a_nShift - nFirst),
                       a_pProduct + nFrom, nTo - nFrom);
    const int nKeepFrom = std::max(nFirst, nKept);
    const int nKeepTo = std::min(nFirst + nCount, a_nProduct);
    if (nKeepTo > nKeepFrom)
      m_nIppStatus = ippsCopy_32fc(vBlock.m_pData + (nKeepFrom - nFirst),
                                   vKept.m_pData + (nKeepFrom - nKept), nKeepTo - nKeepFrom);
  }
  if (a_nProduct > nKept)
    ConjugateProduct(a_pReference + nKept, vKept.m_pData, a_pProduct + nKept, a_nProduct - nKept);
}

void CInstFreqPhaseEst::ConjugateProduct(const Ipp32fc* a_pReference, const Ipp32fc* a_pMeasured,
                                         Ipp32fc* a_pProduct, int a_nLength) {
  for (int i = 0; i < a_nLength; ++i) {
    const Ipp32fc r = a_pReference[i];
    const Ipp32fc m = a_pMeasured[i];
    a_pProduct[i] = {r.re * m.re + r.im * m.im, r.re * m.im - r.im * m.re};
  }
}

void CInstFreqPhaseEst::TrackProduct(const Ipp32fc* a_pProduct, int a_nTraceLength, float* a_pPhase,
                                     float* a_pFreq) {
  CEstFrqPhiNda initialEstimator(kInitialBlockLength, kInitialFftLength);
  float fFreq0 = 0;
  float fPhase0 = 0;
  initialEstimator.Estimate(a_pProduct, kInitialPasses, &fFreq0, &fPhase0);
  const float fOmega0 = static_cast<float>(fFreq0 * kTwoPi);
  TrackPhaseAndFrequency(a_pPhase, a_pFreq, a_pProduct, a_nTraceLength, fPhase0,
                         static_cast<float>(m_fPhaseNoiseVar), fOmega0,
                         static_cast<float>(m_fFreqNoiseVar), static_cast<float>(m_fMeasNoiseVar));
}

void CInstFreqPhaseEst::FinishTraces(int a_nLength, int a_nHalf, float* a_pFreqDeviation,
                                     float* a_pPhaseDeviation) {
  const int nTraceLength = a_nLength - a_nHalf;
  float fMean = 0;
  m_nIppStatus = ippsMean_32f(a_pPhaseDeviation + a_nHalf, nTraceLength, &fMean, ippAlgHintNone);
  m_nIppStatus = ippsSubC_32f_I(fMean, a_pPhaseDeviation + a_nHalf, nTraceLength);
  m_nIppStatus = ippsZero_32f(a_pFreqDeviation, a_nHalf);
  m_nIppStatus = ippsZero_32f(a_pPhaseDeviation, a_nHalf);
}

}  // namespace KwSigLib
