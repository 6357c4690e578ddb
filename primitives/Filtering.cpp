// Convolution, the streaming complex FIR filter and the block FIR.
//
// The block FIR filters one whole block from silence. Short filters take the
// direct form; from kFastFirMinTaps taps on (the measured crossover) it
// switches to overlap-save through the layer's double-precision DFT: the
// taps' spectrum is computed once, every block of N inputs is widened,
// transformed, multiplied by it and transformed back, and the last
// N - tapsLen + 1 outputs of each block are rounded to float. Each output is
// then the exact sum rounded once, up to about 1e-15 of the RMS of the block.
// Single-precision transforms were faster but not fit: their error, spread
// evenly over a block, is large beside the outputs where the signal is
// locally weak (measured: 8.8 eps of the RMS at worst for 164 taps, where
// the direct form reaches 25, yet 20 times the direct form's error in the
// phase of a weak sample).
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "Checks.h"
#include "UnscaledInverse.h"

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
// the input j samples before x[0], or are 0 when history is null.
Ipp32fc FirOutput(const Ipp32fc* x, int n, const Ipp32fc* history, const Ipp32fc* pTaps,
                  int tapsLen) {
  Ipp32fc acc = {0.0f, 0.0f};
  const int last = history != nullptr || n >= tapsLen - 1 ? tapsLen - 1 : n;
  for (int m = 0; m <= last; ++m)
    acc = MultiplyAdd(acc, pTaps[m], m <= n ? x[n - m] : history[tapsLen + n - m]);
  return acc;
}

// Direct form in place over numIters samples, from the last block backwards
// so that every input is read before its place is overwritten.
void DirectFir(Ipp32fc* pSrcDst, int numIters, const Ipp32fc* pTaps, int tapsLen,
               const Ipp32fc* history) {
  int end = numIters;
  for (; end - kFirBlock >= tapsLen - 1; end -= kFirBlock)
    FirBlock(pSrcDst, end - kFirBlock, pTaps, tapsLen);
  for (int n = end - 1; n >= 0; --n) pSrcDst[n] = FirOutput(pSrcDst, n, history, pTaps, tapsLen);
}

// Taps from which overlap-save is taken. Measured on AVX2 over 307200
// samples, the two forms cost the same at 40 taps (5.5 ns a sample);
// overlap-save is 1.15 times faster at 48 taps and 3.3 times at 164 (6.8
// against 22.5 ns), while the direct form is 1.3 to 2.5 times faster at 32
// to 16 taps.
constexpr int kFastFirMinTaps = 48;
constexpr int kMaxFastFirOrder = 20;

// The transform order of overlap-save: the first power of two of at least
// 4 tapsLen points (three quarters or more of each block are new outputs,
// and the four arrays of a block stay in the first-level cache, which
// measured faster than the larger blocks of fewer operations), or the one
// block that holds all len outputs when that is smaller.
int FastFirOrder(int len, int tapsLen) {
  const long long wanted = std::min(4LL * tapsLen, len + tapsLen - 1LL);
  int order = 1;
  while ((1LL << order) < wanted) ++order;
  return order;
}

// The transform and the four arrays of overlap-save, in double precision,
// filtering one stream: the first tapsLen - 1 places of the block carry the
// inputs before the next call's. valid() is false when any of them could not
// be had.
class COverlapSave {
 public:
  COverlapSave(int order, const Ipp32fc* pTaps, int tapsLen)
      : m_nLength(1 << order),
        m_nOverlap(tapsLen - 1),
        m_pSpec(nullptr),
        m_pBuffer(nullptr),
        m_pTapsSpectrum(Allocate(m_nLength)),
        m_pBlock(Allocate(m_nLength)),
        m_pSpectrum(Allocate(m_nLength)),
        m_pOutput(Allocate(m_nLength)) {
    int bufferSize = 0;
    if (ippsDFTInitAlloc_C_64fc(&m_pSpec, m_nLength, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone) !=
            ippStsNoErr ||
        ippsDFTGetBufSize_C_64fc(m_pSpec, &bufferSize) != ippStsNoErr)
      return;
    if (bufferSize > 0) m_pBuffer = ippsMalloc_8u(bufferSize);
    m_bValid = (bufferSize == 0 || m_pBuffer != nullptr) && m_pTapsSpectrum != nullptr &&
               m_pBlock != nullptr && m_pSpectrum != nullptr && m_pOutput != nullptr;
    if (!m_bValid) return;
    Widen(pTaps, tapsLen, m_pBlock);
    Clear(m_pBlock + tapsLen, m_nLength - tapsLen);
    ippsDFTFwd_CToC_64fc(m_pBlock, m_pTapsSpectrum, m_pSpec, m_pBuffer);
    // The inverse transform's 1/N, a power of two, is carried by the taps'
    // spectrum: the products and the transform then round as they would
    // before the scaling, which changes no output bit and saves its pass.
    const double scale = 1.0 / m_nLength;
    for (int i = 0; i < m_nLength; ++i)
      m_pTapsSpectrum[i] = {m_pTapsSpectrum[i].re * scale, m_pTapsSpectrum[i].im * scale};
    // The stream starts from silence.
    Clear(m_pBlock, m_nOverlap);
  }
  ~COverlapSave() {
    if (m_pSpec != nullptr) ippsDFTFree_C_64fc(m_pSpec);
    ippsFree(m_pBuffer);
    ippsFree(m_pTapsSpectrum);
    ippsFree(m_pBlock);
    ippsFree(m_pSpectrum);
    ippsFree(m_pOutput);
  }
  COverlapSave(const COverlapSave&) = delete;
  COverlapSave& operator=(const COverlapSave&) = delete;

  bool valid() const { return m_bValid; }

  // The next len samples of the stream from pSrc into pDst, which may be
  // the same array.
  void Filter(const Ipp32fc* pSrc, Ipp32fc* pDst, int len) {
    const int step = m_nLength - m_nOverlap;
    for (int begin = 0; begin < len; begin += step) {
      const int count = len - begin < step ? len - begin : step;
      Widen(pSrc + begin, count, m_pBlock + m_nOverlap);
      Clear(m_pBlock + m_nOverlap + count, step - count);
      ippsDFTFwd_CToC_64fc(m_pBlock, m_pSpectrum, m_pSpec, m_pBuffer);
      std::memmove(m_pBlock, m_pBlock + count, sizeof(Ipp64fc) * m_nOverlap);
      ippsMul_64fc_I(m_pTapsSpectrum, m_pSpectrum, m_nLength);
      // Out of place: the transform then needs no staging copy.
      KwPrimitives::DftInvUnscaled_64fc(m_pSpectrum, m_pOutput, m_pSpec, m_pBuffer);
      Narrow(m_pOutput + m_nOverlap, count, pDst + begin);
    }
  }

 private:
  static Ipp64fc* Allocate(int count) {
    return reinterpret_cast<Ipp64fc*>(ippsMalloc_8u(static_cast<int>(sizeof(Ipp64fc)) * count));
  }
  static void Widen(const Ipp32fc* __restrict from, int count, Ipp64fc* __restrict to) {
    for (int i = 0; i < count; ++i) to[i] = {from[i].re, from[i].im};
  }
  static void Narrow(const Ipp64fc* __restrict from, int count, Ipp32fc* __restrict to) {
    for (int i = 0; i < count; ++i)
      to[i] = {static_cast<Ipp32f>(from[i].re), static_cast<Ipp32f>(from[i].im)};
  }
  static void Clear(Ipp64fc* to, int count) {
    for (int i = 0; i < count; ++i) to[i] = {0.0, 0.0};
  }

  int m_nLength;
  int m_nOverlap;
  DFTSpec_C_64fc* m_pSpec;
  Ipp8u* m_pBuffer;
  Ipp64fc* m_pTapsSpectrum;
  Ipp64fc* m_pBlock;
  Ipp64fc* m_pSpectrum;
  Ipp64fc* m_pOutput;
  bool m_bValid = false;
};

Ipp32fc* AllocateComplex(int count) {
  return reinterpret_cast<Ipp32fc*>(ippsMalloc_8u(static_cast<int>(sizeof(Ipp32fc)) * count));
}

bool TakesOverlapSave(int tapsLen) {
  return tapsLen >= kFastFirMinTaps && tapsLen <= (1 << (kMaxFastFirOrder - 1));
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

  DirectFir(pSrcDst, numIters, pTaps, tapsLen, history);

  // The new state: the last tapsLen inputs of history followed by this call's.
  if (kept == tapsLen) {
    std::memmove(pDlyLine, pDlyLine + tapsLen, stateBytes);
    *pDlyLineIndex = 0;
  } else {
    *pDlyLineIndex = kept;
  }
  return ippStsNoErr;
}

// Overlap-save where it pays and the memory for it can be had, the direct
// form otherwise.
KW_VECTOR_CLONES IppStatus ippsFIRBlock_32fc_I(Ipp32fc* pSrcDst, int len, const Ipp32fc* pTaps,
                                               int tapsLen) {
  if (AnyNull(pSrcDst, pTaps)) return ippStsNullPtrErr;
  if (len <= 0 || tapsLen <= 0) return ippStsSizeErr;
  if (TakesOverlapSave(tapsLen)) {
    COverlapSave overlapSave(FastFirOrder(len, tapsLen), pTaps, tapsLen);
    if (overlapSave.valid()) {
      overlapSave.Filter(pSrcDst, pSrcDst, len);
      return ippStsNoErr;
    }
  }
  DirectFir(pSrcDst, len, pTaps, tapsLen, nullptr);
  return ippStsNoErr;
}

// The block FIR as a stream: overlap-save where it pays and its memory can
// be had, otherwise the streaming direct form over a copy of the taps.
struct FIRBlockState_32fc {
  COverlapSave* pOverlapSave;
  Ipp32fc* pTaps;
  Ipp32fc* pDlyLine;
  int tapsLen;
  int dlyLineIndex;
};

IppStatus ippsFIRBlockInitAlloc_32fc(FIRBlockState_32fc** ppState, const Ipp32fc* pTaps,
                                     int tapsLen, int maxLen) {
  if (AnyNull(ppState)) return ippStsNullPtrErr;
  *ppState = nullptr;
  if (AnyNull(pTaps)) return ippStsNullPtrErr;
  if (tapsLen <= 0 || maxLen <= 0) return ippStsSizeErr;
  auto* pState = static_cast<FIRBlockState_32fc*>(
      static_cast<void*>(ippsMalloc_8u(static_cast<int>(sizeof(FIRBlockState_32fc)))));
  if (pState == nullptr) return ippStsMemAllocErr;
  *pState = {nullptr, nullptr, nullptr, tapsLen, 0};
  if (TakesOverlapSave(tapsLen)) {
    auto* pOverlapSave =
        new (std::nothrow) COverlapSave(FastFirOrder(maxLen, tapsLen), pTaps, tapsLen);
    if (pOverlapSave != nullptr && pOverlapSave->valid()) {
      pState->pOverlapSave = pOverlapSave;
      *ppState = pState;
      return ippStsNoErr;
    }
    delete pOverlapSave;
  }
  // The direct form's copy of the taps and its delay line of twice as many.
  if (tapsLen > INT_MAX / (2 * static_cast<int>(sizeof(Ipp32fc)))) {
    ippsFIRBlockFree_32fc(pState);
    return ippStsMemAllocErr;
  }
  pState->pTaps = AllocateComplex(tapsLen);
  pState->pDlyLine = AllocateComplex(2 * tapsLen);
  if (pState->pTaps == nullptr || pState->pDlyLine == nullptr) {
    ippsFIRBlockFree_32fc(pState);
    return ippStsMemAllocErr;
  }
  std::memcpy(pState->pTaps, pTaps, sizeof(Ipp32fc) * tapsLen);
  std::memset(pState->pDlyLine, 0, 2 * sizeof(Ipp32fc) * tapsLen);
  *ppState = pState;
  return ippStsNoErr;
}

KW_VECTOR_CLONES IppStatus ippsFIRBlockStream_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, int len,
                                                   FIRBlockState_32fc* pState) {
  if (AnyNull(pSrc, pDst, pState)) return ippStsNullPtrErr;
  if (len <= 0) return ippStsSizeErr;
  if (pState->pOverlapSave != nullptr) {
    pState->pOverlapSave->Filter(pSrc, pDst, len);
    return ippStsNoErr;
  }
  if (pDst != pSrc) std::memcpy(pDst, pSrc, sizeof(Ipp32fc) * len);
  return ippsFIR_Direct_32fc_I(pDst, len, pState->pTaps, pState->tapsLen, pState->pDlyLine,
                               &pState->dlyLineIndex);
}

IppStatus ippsFIRBlockFree_32fc(FIRBlockState_32fc* pState) {
  if (pState == nullptr) return ippStsNoErr;
  delete pState->pOverlapSave;
  ippsFree(pState->pTaps);
  ippsFree(pState->pDlyLine);
  ippsFree(pState);
  return ippStsNoErr;
}
