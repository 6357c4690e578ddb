// Convolution and the streaming complex FIR filter.
#include <climits>
#include <cstring>

#include "Checks.h"

using KwPrimitives::AnyNull;

namespace {

// Outputs of the convolution per pass over the taps: the block stays in the
// first-level cache while every tap adds its share.
constexpr int kConvBlock = 2048;
// Outputs of the FIR computed per pass over the taps; their sums stay in the
// first-level cache.
constexpr int kFirBlock = 32;

// dst[n] for n in [begin, end): the sum over k of taps[k] * signal[n - k]
// for 0 <= n - k < signalLen, added in the order of k.
void ConvBlock(const Ipp32f* __restrict taps, int tapsLen, const Ipp32f* __restrict signal,
               int signalLen, int begin, int end, Ipp32f* __restrict dst) {
  for (int n = begin; n < end; ++n) dst[n] = 0.0f;
  for (int k = 0; k < tapsLen; ++k) {
    const int first = begin > k ? begin : k;
    const int last = end < k + signalLen ? end : k + signalLen;
    const Ipp32f weight = taps[k];
    const Ipp32f* __restrict src = signal + (first - k);
    Ipp32f* __restrict out = dst + first;
    for (int j = 0; j < last - first; ++j) out[j] += weight * src[j];
  }
}

inline Ipp32fc MultiplyAdd(Ipp32fc acc, Ipp32fc a, Ipp32fc b) {
  return {acc.re + a.re * b.re - a.im * b.im, acc.im + a.re * b.im + a.im * b.re};
}

// y[first .. first + kFirBlock - 1] from inputs that lie entirely in x
// (first >= tapsLen - 1), stored over those inputs: blocks run from the end
// of the data backwards, and no output before first reads them. Per tap,
// the real part of the tap is applied to the block first and its imaginary
// part (times the partner of each part) second; each sum thus takes the same
// roundings in the same order as MultiplyAdd, and both loops vectorise
// without deinterleaving.
inline void FirBlock(Ipp32fc* x, int first, const Ipp32fc* __restrict pTaps, int tapsLen) {
  Ipp32f acc[2 * kFirBlock] = {};
  for (int m = 0; m < tapsLen; ++m) {
    const Ipp32f tapRe = pTaps[m].re;
    const Ipp32f tapIm = pTaps[m].im;
    const Ipp32f* __restrict src = &x[first - m].re;
    for (int k = 0; k < 2 * kFirBlock; ++k) acc[k] += tapRe * src[k];
    for (int k = 0; k < 2 * kFirBlock; k += 2) {
      acc[k] -= tapIm * src[k + 1];
      acc[k + 1] += tapIm * src[k];
    }
  }
  for (int i = 0; i < kFirBlock; ++i) x[first + i] = {acc[2 * i], acc[2 * i + 1]};
}

// y[n] alone; inputs before x[0] come from the history, history[T - j] being
// the input j samples before x[0].
Ipp32fc FirOutput(const Ipp32fc* x, int n, const Ipp32fc* history, const Ipp32fc* pTaps,
                  int tapsLen) {
  Ipp32fc acc = {0.0f, 0.0f};
  for (int m = 0; m < tapsLen; ++m)
    acc = MultiplyAdd(acc, pTaps[m], m <= n ? x[n - m] : history[tapsLen + n - m]);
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
  const int outLen = shortLen + longLen - 1;
  for (int begin = 0; begin < outLen; begin += kConvBlock) {
    const int end = outLen - begin < kConvBlock ? outLen : begin + kConvBlock;
    ConvBlock(shortSrc, shortLen, longSrc, longLen, begin, end, pDst);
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

  int end = numIters;
  for (; end - kFirBlock >= tapsLen - 1; end -= kFirBlock)
    FirBlock(pSrcDst, end - kFirBlock, pTaps, tapsLen);
  for (int n = end - 1; n >= 0; --n) pSrcDst[n] = FirOutput(pSrcDst, n, history, pTaps, tapsLen);

  // The new state: the last tapsLen inputs of history followed by this call's.
  if (kept == tapsLen) {
    std::memmove(pDlyLine, pDlyLine + tapsLen, stateBytes);
    *pDlyLineIndex = 0;
  } else {
    *pDlyLineIndex = kept;
  }
  return ippStsNoErr;
}
