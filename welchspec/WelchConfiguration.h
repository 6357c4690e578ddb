// The configuration that a Welch estimator's merges and saved states
// require to be the same: the settings as integers, the averaging factor,
// the DM_OFFSET offset and the window taps, compared bit for bit.
#ifndef KW_WELCHSPEC_WELCHCONFIGURATION_H
#define KW_WELCHSPEC_WELCHCONFIGURATION_H

#include <vector>

#include "KwExport.h"
#include "WelchState.h"
#include "ipps.h"

namespace KwSigLib {

// A view of an estimator's configuration: owns its words, refers to the
// estimator's taps.
class KW_EXPORT CWelchConfiguration {
 public:
  std::vector<int> m_vWords;  // the settings that decide what a segment contributes and how
                              // it combines (CPWelch::StateWords)
  double m_dAverageFactor;    // f
  Ipp64fc m_cOffset;          // what DM_OFFSET removes
  const float* m_pTaps;       // the window's taps
  int m_nTaps;                // their count

  bool SameAs(const CWelchConfiguration& a_Other) const;
  // In a state's body: the words (int each), the factor, the offset, the tap
  // count (int) and the taps.
  void Save(CStateWriter& a_Body) const;
  // Reads what Save wrote and whether it is this configuration; the taps are
  // read only when everything before them agrees.
  bool Matches(CStateReader& a_Body) const;
};

}  // namespace KwSigLib

#endif
