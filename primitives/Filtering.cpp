// Convolution and the streaming complex FIR filter.
#include <climits>
#include <cstring>

#include "Checks.h"

using KwPrimitives::AnyNull;

namespace {

// Outputs computed per pass of the FIR; a block lives on the stack.
constexpr int kFirBlock = 64;

inline Ipp32fc MultiplyAdd(Ipp32fc acc, Ipp32fc a, Ipp32fc b) {
  return {acc.re + a.re * b.re - a.im * b.im, acc.im + a.re * b.im + a.im * b.re};
}

// y[n] for n in [first, first + count) from inputs that lie entirely in x
// (first >= taps - 1), written to out[0 .. count - 1].
void FirBlockFromSignal(const Ipp32fc* __restrict x, int first, int count,
                        const Ipp32fc* __restrict pTaps, int tapsLen, Ipp32fc* __restrict out) {
  for (int i = 0; i < count; ++i) out[i] = {0.0f, 0.0f};
  for (int m = 0; m < tapsLen; ++m) {
    const Ipp32fc tap = pTaps[m];
    const Ipp32fc* __restrict src = x + first - m;
    for (int i = 0; i < count; ++i) out[i] = MultiplyAdd(out[i], tap, src[i]);
  }
}

// y[n] for an n whose inputs reach back into the history: history[T - j] is
// the input j samples before x[0].
Ipp32fc FirOutputWithHistory(const Ipp32fc* x, int n, const Ipp32fc* history, const Ipp32fc* pTaps,
                             int tapsLen) {
  Ipp32fc acc = {0.0f, 0.0f};
  for (int m = 0; m <= n; ++m) acc = MultiplyAdd(acc, pTaps[m], x[n - m]);
  for (int m = n + 1; m < tapsLen; ++m) acc = MultiplyAdd(acc, pTaps[m], history[tapsLen + n - m]);
  return acc;
}

}  // namespace

KW_VECTOR_CLONES IppStatus ippsConv_32f(const Ipp32f* pSrc1, int src1Len, const Ipp32f* pSrc2,
                                        int src2Len, Ipp32f* pDst) {
  if (AnyNull(pSrc1, pSrc2, pDst)) return ippStsNullPtrErr;
  if (src1Len <= 0 || src2Len <= 0) return ippStsSizeErr;
  // The output length src1Len + src2Len - 1 must be an int.
  if (src1Len - 1 > INT_MAX - src2Len) return ippStsSizeErr;
  const bool firstIsShorter = src1Len <= src2Len;
  const Ipp32f* __restrict shortSrc = firstIsShorter ? pSrc1 : pSrc2;
  const Ipp32f* __restrict longSrc = firstIsShorter ? pSrc2 : pSrc1;
  const int shortLen = firstIsShorter ? src1Len : src2Len;
  const int longLen = firstIsShorter ? src2Len : src1Len;
  Ipp32f* __restrict dst = pDst;
  std::memset(dst, 0, sizeof(Ipp32f) * (static_cast<std::size_t>(shortLen) + longLen - 1));
  for (int i = 0; i < shortLen; ++i) {
    const Ipp32f weight = shortSrc[i];
    Ipp32f* __restrict row = dst + i;
    for (int j = 0; j < longLen; ++j) row[j] += weight * longSrc[j];
  }
  return ippStsNoErr;
}

// Delay line: the tapsLen most recent inputs before this call, oldest first,
// at pDlyLine[*pDlyLineIndex .. *pDlyLineIndex + tapsLen - 1]; the other half
// of the 2 * tapsLen elements is room for the next state. The outputs are
// computed from the last block backwards, so that every input is read before
// its place is overwritten.
KW_VECTOR_CLONES IppStatus ippsFIR_Direct_32fc_I(Ipp32fc* pSrcDst, int numIters,
                                                 const Ipp32fc* pTaps, int tapsLen,
                                                 Ipp32fc* pDlyLine, int* pDlyLineIndex) {
  if (AnyNull(pSrcDst, pTaps, pDlyLine, pDlyLineIndex)) return ippStsNullPtrErr;
  if (numIters <= 0 || tapsLen <= 0) return ippStsSizeErr;
  if (*pDlyLineIndex < 0 || *pDlyLineIndex >= tapsLen) return ippStsDlyLineIndexErr;

  const std::size_t stateBytes = sizeof(Ipp32fc) * static_cast<std::size_t>(tapsLen);
  Ipp32fc* history = pDlyLine;
  std::memmove(history, pDlyLine + *pDlyLineIndex, stateBytes);
  const int kept = numIters < tapsLen ? numIters : tapsLen;
  std::memcpy(pDlyLine + tapsLen, pSrcDst + numIters - kept, sizeof(Ipp32fc) * kept);

  Ipp32fc block[kFirBlock];
  int end = numIters;
  const int firstFromSignal = tapsLen - 1;
  while (end > firstFromSignal) {
    const int first = end - kFirBlock > firstFromSignal ? end - kFirBlock : firstFromSignal;
    FirBlockFromSignal(pSrcDst, first, end - first, pTaps, tapsLen, block);
    std::memcpy(pSrcDst + first, block, sizeof(Ipp32fc) * (end - first));
    end = first;
  }
  for (int n = end - 1; n >= 0; --n)
    pSrcDst[n] = FirOutputWithHistory(pSrcDst, n, history, pTaps, tapsLen);

  // The new state: the last tapsLen inputs of history followed by this call's.
  if (kept == tapsLen) {
    std::memmove(pDlyLine, pDlyLine + tapsLen, stateBytes);
    *pDlyLineIndex = 0;
  } else {
    *pDlyLineIndex = kept;
  }
  return ippStsNoErr;
}
