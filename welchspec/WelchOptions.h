// The name-value options of the welchspec plug-in, read from the host's
// arguments after the five positional ones:
//
//   'Average'        'mean' | 'maxhold' | 'minhold' | 'exponential'
//   'AverageFactor'  f, 0 <= f < 1 (only with 'exponential'; default 0.9)
//   'Normalization'  'noise' | 'peak'
//   'SampleRate'     fs > 0 in Hz
//   'Remainder'      'discard' | 'lastsegment'
//   'Window'         L real finite taps, not all zero
//   'Attenuation'    Dolph-Chebyshev sidelobe attenuation in dB (default 80)
//   'Alpha'          Gaussian alpha > 0 (default 2.5)
//   'Channels'       true: every column of x is a signal of its own
//
// Names and text values match case-insensitively; each name may appear once.
// Every fault throws std::invalid_argument with a text that names the option
// and says what it accepts. The arguments come as descriptions of the host's
// arrays (ArrayDescription.h), so that the reader never sees the host.
#ifndef KW_WELCHSPEC_WELCHOPTIONS_H
#define KW_WELCHSPEC_WELCHOPTIONS_H

#include <vector>

#include "ArrayDescription.h"

namespace KwSigLib {

// The settings the options select; without options, the plug-in's fixed
// behaviour. Reads the host arrays once and keeps no reference to them.
class CWelchOptions {
 public:
  // Reads the a_nCount arguments described at a_pArgs as name-value pairs;
  // a_nFirstPosition is the one-based position of the first of them in the
  // call, for the texts.
  CWelchOptions(int a_nCount, const KwMex::CArrayDescription* a_pArgs, int a_nFirstPosition);

  // The checks that need the segment length L (1 or more): the caller's
  // window must have L taps.
  void CheckForSegmentLength(int a_nSegmentLength) const;

  int m_eAverageMode;          // AVERAGE_MODE: linear, exponential, max or min hold
  double m_dAverageFactor;     // f of the exponential mode
  int m_eNormalization;        // SPECTRUM_NORMALIZATION
  bool m_bSampleRate;          // a sample rate was given
  double m_dSampleRate;        // fs in Hz; 1 when none was given
  int m_eEndMode;              // END_MODE
  std::vector<float> m_vTaps;  // the caller's window x 4^k, largest in [1, 4); empty: the code's
  double m_dAttenuation;       // Dolph-Chebyshev sidelobe attenuation, dB
  double m_dAlpha;             // Gaussian alpha
  bool m_bChannels;            // every column of x is its own signal

 private:
  void ReadOption(int a_nOption, const KwMex::CArrayDescription& a_Value);
  void ReadWindow(const KwMex::CArrayDescription& a_Value);
};

}  // namespace KwSigLib

#endif
