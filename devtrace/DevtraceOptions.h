// The name-value options of the devtrace plug-in, read from the host's
// arguments after the eleven positional ones:
//
//   'Filters'    'specified' (default) | 'matched'
//   'Weighting'  'none' (default) | 'amplitude'
//   'Planning'   'estimate' (default) | 'measure': how the run plans its
//                transforms (see Planning.h)
//   'Threads'    n, 0 (one per core) or 1 ... 1024 (default 1: no thread)
//
// Names and values match case-insensitively; each name may appear once.
// Every fault throws std::invalid_argument with a text that names the option
// and says what it accepts. The arguments come as descriptions of the host's
// arrays (ArrayDescription.h), so that the reader never sees the host.
#ifndef KW_DEVTRACE_DEVTRACEOPTIONS_H
#define KW_DEVTRACE_DEVTRACEOPTIONS_H

#include "ArrayDescription.h"
#include "InstFreqPhaseEst.h"
#include "Planning.h"

namespace KwSigLib {

// What the options select: the estimator's settings, and beside them what
// the run itself takes.
struct CDevtraceOptions : CInstFreqPhaseEst::CSettings {
  int ePlanning = KwPrimitives::PR_ESTIMATE;  // PlanningRigour of the run's transforms
};

// Reads the a_nCount arguments described at a_pArgs as name-value pairs
// (the defaults without options); a_nFirstPosition is the one-based
// position of the first of them in the call, for the texts. Keeps no
// reference to the arrays.
CDevtraceOptions ReadDevtraceOptions(int a_nCount, const KwMex::CArrayDescription* a_pArgs,
                                     int a_nFirstPosition);

}  // namespace KwSigLib

#endif
