// The name-value options of the welchspec plug-in, read from the host's
// arguments after the five positional ones:
//
//   'Average'        'mean' | 'maxhold' | 'minhold' | 'exponential' | 'median' | 'none'
//   'AverageFactor'  f, 0 <= f < 1 (only with 'exponential'; default 0.9)
//   'Normalization'  'noise' | 'peak'
//   'SampleRate'     fs > 0 in Hz
//   'Remainder'      'discard' | 'lastsegment'
//   'Window'         L real finite taps, not all zero
//   'Attenuation'    Dolph-Chebyshev sidelobe attenuation in dB (default 80)
//   'Alpha'          Gaussian alpha > 0 (default 2.5)
//   'Channels'       true: every column of x is a signal of its own
//   'Detrend'        'none' | 'constant' | 'linear' | 'long-mean'
//   'Range'          'centered' | 'twosided' | 'onesided'
//   'Planning'       'estimate' | 'measure': how the transforms are planned
//   'Cross'          y, a second signal of x's classes: the cross spectrum of x and y
//   'Output'         'psd' | 'transfer' | 'coherence' (the last two need Cross)
//   'Confidence'     c, 0 < c < 1: bounds of the mean spectrum at that level
//   'Threads'        n, 0 (one per core) or 1 ... 1024 (default 1: no thread)
//
// Names and text values match case-insensitively and whole (a NUL inside a
// text is part of it); each name may appear once. Every fault throws
// std::invalid_argument with a text that names the option and says what it
// accepts; an offending name or text is quoted to its first 60 characters.
// The arguments come as descriptions of the host's arrays
// (ArrayDescription.h), so that the reader never sees the host; the
// description of Cross's y refers to the host's array, which must outlive
// the options.
//
// Every option is one entry of the table in WelchOptions.cpp (name, kind of
// value, reader); adding an option is adding its entry and its member.
#ifndef KW_WELCHSPEC_WELCHOPTIONS_H
#define KW_WELCHSPEC_WELCHOPTIONS_H

#include <vector>

#include "ArrayDescription.h"

namespace KwSigLib {

// What an option's value is.
enum OPTION_KIND {
  OK_TEXT = 0,    // one word of a fixed set
  OK_NUMBER = 1,  // a real numeric scalar within a range
  OK_FLAG = 2,    // true or false
  OK_VECTOR = 3,  // a real numeric vector
  OK_SIGNAL = 4,  // a numeric array: a second signal
};

// What the spectrum output P holds.
enum WELCH_OUTPUT {
  WO_PSD = 0,        // the power spectrum of x, or with Cross the cross spectrum of x and y
  WO_TRANSFER = 1,   // Pxy / Pxx
  WO_COHERENCE = 2,  // |Pxy|^2 / (Pxx Pyy)
};

// The settings the options select; without options, the plug-in's fixed
// behaviour. Reads the host arrays once and keeps no reference to them.
class CWelchOptions {
 public:
  // Reads the a_nCount arguments described at a_pArgs as name-value pairs;
  // a_nFirstPosition is the one-based position of the first of them in the
  // call, for the texts.
  CWelchOptions(int a_nCount, const KwMex::CArrayDescription* a_pArgs, int a_nFirstPosition);

  // One entry of the option table: the name as the texts show it, the kind
  // of its value, and the reader that checks the value and sets the members.
  struct COption {
    const char* szName;
    int eKind;  // OPTION_KIND
    void (*pRead)(const KwMex::CArrayDescription& a_Value, const char* a_szName,
                  CWelchOptions& a_Options);
  };
  // The table, every option once, in the order the texts list them.
  static int GetOptionCount();
  static const COption& GetOption(int a_nIndex);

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
  int m_eDetrend;              // DETREND_MODE; DM_OFFSET: the mean of the samples used
  int m_eRange;                // SPECTRUM_RANGE
  bool m_bSegmentSpectra;      // 'Average', 'none': each segment's spectrum, no combination
  int m_ePlanning;             // PlanningRigour of the run's transforms: estimate or measure
  bool m_bCross;               // a second signal y was given
  KwMex::CArrayDescription m_Cross;  // y
  int m_eOutput;                     // WELCH_OUTPUT
  bool m_bConfidence;                // confidence bounds were asked for
  double m_dConfidence;              // their level c
  int m_nThreads;                    // threads that share each signal; 0: one per core
};

}  // namespace KwSigLib

#endif
