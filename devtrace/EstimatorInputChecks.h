// The checks of the deviation estimator's inputs and the texts of their
// errors, which name the inputs as the caller writes them.
#ifndef KW_DEVTRACE_ESTIMATORINPUTCHECKS_H
#define KW_DEVTRACE_ESTIMATORINPUTCHECKS_H

#include "KwExport.h"

#include <string>

namespace KwSigLib {

// The names by which the error texts refer to the estimator's inputs. The
// defaults are the parameter names of CInstFreqPhaseEst::Configure, and
// every text begins with "CInstFreqPhaseEst::<method>: ". A plug-in passes
// the names its users write, without that prefix (the host already names the
// plug-in).
struct KW_EXPORT CEstimatorInputNames {
  std::string sSignal = "a_pSignal";
  std::string sSymbols = "a_pSymbols";
  std::string sNumSymbols = "a_nNumSymbols";
  std::string sFftLength = "a_nFftLength";
  std::string sCpLengths = "a_pCpLengths";
  std::string sSampleRateOffset = "a_fSampleRateOffset";
  std::string sBinWeights = "a_pBinWeights";
  std::string sMeasNoiseVar = "a_fMeasNoiseVar";
  std::string sFreqNoiseVar = "a_fFreqNoiseVar";
  std::string sPhaseNoiseVar = "a_fPhaseNoiseVar";
  bool bMethodPrefix = true;
};

// Symbols the reference is built from, min(a_nNumSymbols + 1, a_nRows),
// written so that the increment cannot overflow.
KW_EXPORT int GeneratedSymbolCount(int a_nNumSymbols, int a_nRows);

// Each check throws std::out_of_range naming the first input it refuses.
// Refers to the names it is given, which must outlive it.
class KW_EXPORT CEstimatorInputChecks {
 public:
  explicit CEstimatorInputChecks(const CEstimatorInputNames& a_Names) : m_Names(a_Names) {}

  // The counts of Configure: all >= 0.
  void CheckCounts(int a_nSignalLength, int a_nRows, int a_nCols, int a_nNumSymbols,
                   int a_nNumCpLengths, int a_nNumBinWeights) const;
  // The layout of the a_nCount > 0 generated symbols: a cyclic-prefix list,
  // a bin per column for each of the a_nFftLength DFT bins, every prefix used
  // in [0, a_nFftLength], and a whole reference that fits an int. Returns
  // the reference length.
  int CheckSymbols(int a_nCount, int a_nCols, int a_nFftLength, const int* a_pCpLengths,
                   int a_nNumCpLengths) const;
  // The relative sample-rate offset: the resampling ratio 1 - offset must not
  // be negative, and the a_nTotal resampled reference samples must fit an
  // int.
  void CheckSampleRateOffset(double a_fSampleRateOffset, int a_nTotal) const;

  // What the comparison relies on: one weight per DFT bin, a reference filter
  // that reaches a_nFilterReach = c0 + k samples from its origin within the
  // DFT length (c0 = a_nCp0, the first cyclic prefix), and variances the
  // tracker can use as floats.
  void CheckComparisonSettings(int a_nNumBinWeights, int a_nFftLength, int a_nCp0,
                               int a_nFilterReach, double a_fMeasNoiseVar, double a_fFreqNoiseVar,
                               double a_fPhaseNoiseVar) const;
  // The samples compared: the measured signal (a_nSignalLength) and the
  // resampled reference (a_nProduced) must each hold the a_nTraceLength
  // samples of the traces of the a_nEvaluated symbols of a_nFftLength bins
  // and prefixes a_pCpLengths, and the a_nInitialLength samples of the
  // initial estimate.
  void CheckComparedLengths(int a_nSignalLength, int a_nProduced, int a_nTraceLength,
                            int a_nInitialLength, int a_nEvaluated, int a_nFftLength,
                            const int* a_pCpLengths, int a_nNumCpLengths,
                            double a_fSampleRateOffset) const;

 private:
  // Throws std::out_of_range with a_sWhat, after "CInstFreqPhaseEst::<method>: "
  // unless the names leave that prefix out.
  [[noreturn]] void ThrowInvalid(const char* a_szMethod, const std::string& a_sWhat) const;
  // "<count> symbols of nfft <n> and cpLengths [...]", in the caller's names.
  std::string DescribeSymbols(int a_nCount, int a_nFftLength, const int* a_pCpLengths,
                              int a_nNumCpLengths) const;

  const CEstimatorInputNames& m_Names;
};

}  // namespace KwSigLib

#endif
