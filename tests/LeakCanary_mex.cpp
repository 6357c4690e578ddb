// A module that leaks on purpose, for the sanitizer build only: the leak
// canary test loads it into the host to show that the in-host leak check
// reports a leak of plug-in code despite the suppressions for the host.
#include <mex.h>

#include "VectorIpp.h"

// A block from the primitive allocator whose owner forgets it, the way a
// container with a lost release would leak one.
void mexFunction(int, mxArray*[], int, const mxArray*[]) {
  KwSigLib::CVectorIpp<float> vForgotten(1000);
  vForgotten.m_pData[0] = 1.0f;
  vForgotten.m_pData = nullptr;
  vForgotten.m_nCapacity = 0;
}
