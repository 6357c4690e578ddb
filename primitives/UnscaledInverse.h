// The layer's own access to its transforms beyond the public interface.
#ifndef KW_PRIMITIVES_UNSCALEDINVERSE_H
#define KW_PRIMITIVES_UNSCALEDINVERSE_H

#include "ipps.h"

namespace KwPrimitives {

// The inverse DFT of pSpec without its 1/N, for callers that fold the
// factor into data they scale anyway. The arguments are those of
// ippsDFTInv_CToC_32fc or _64fc and are not checked.
void DftInvUnscaled_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, const DFTSpec_C_32fc* pSpec,
                         Ipp8u* pBuffer);
void DftInvUnscaled_64fc(const Ipp64fc* pSrc, Ipp64fc* pDst, const DFTSpec_C_64fc* pSpec,
                         Ipp8u* pBuffer);

}  // namespace KwPrimitives

#endif
