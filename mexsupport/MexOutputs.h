// Making the plug-ins' output arrays.
#ifndef KW_MEXSUPPORT_MEXOUTPUTS_H
#define KW_MEXSUPPORT_MEXOUTPUTS_H

#include <mex.h>

namespace KwMex {

// A 1-by-a_nLength real double row holding a_pValues. A long row is made by
// the host's built-in zeros and filled in place: a row the plug-in creates
// itself is copied by Octave (when built without polymorphic allocators)
// into an array of its own on return, and for long rows that copy and its
// zeroing cost more than filling the host's array. Where the host's call
// fails or gives anything but a row of that shape and class (only a user
// function that shadows builtin could), the row is created here instead.
mxArray* CreateDoubleRow(const float* a_pValues, int a_nLength);

}  // namespace KwMex

#endif
