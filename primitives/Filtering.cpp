// Convolution, the streaming complex FIR filter and the block FIR.
//
// The block FIR filters one whole block from silence. Short filters take the
// direct form; from kFastFirMinTaps taps on (the measured crossover) it
// switches to overlap-save through the layer's DFT: the taps' spectrum is
// computed once, every block of N inputs is transformed, multiplied by it
// and transformed back, and the last N - tapsLen + 1 outputs of each block
// are kept. The transforms run in single precision, whose error is spread
// evenly over a block: a few eps of the block's RMS, which is large beside
// the outputs where the signal is locally weak. Those few outputs are
// recomputed as direct sums in double precision, so that every output is
// close to the exact sum relative to its own magnitude; the phase of a weak
// sample is then as good as that of any other.
#include <algorithm>
#include <climits>
#include <cmath>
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

// y[first .. first + kFirBlock - 1] from inputs that lie entirely in src
// (first >= tapsLen - 1), into dst, which may be src: the block's sums are
// stored only once all of its inputs are read, and with blocks taken from
// the end of the data backwards no later block reads them. Per tap, the
// real part of the tap is applied to the block first and its imaginary part
// (times the partner of each part) second; each sum thus takes the same
// roundings in the same order as MultiplyAdd, and both loops vectorise
// without deinterleaving.
inline void FirBlock(const Ipp32fc* src, Ipp32fc* dst, int first, const Ipp32fc* __restrict pTaps,
                     int tapsLen) {
  Ipp32f acc[2 * kFirBlock] = {};
  for (int m = 0; m < tapsLen; ++m) {
    const Ipp32f tapRe = pTaps[m].re;
    const Ipp32f tapIm = pTaps[m].im;
    const Ipp32f* __restrict parts = &src[first - m].re;
    for (int k = 0; k < 2 * kFirBlock; ++k) acc[k] += tapRe * parts[k];
    for (int k = 0; k < 2 * kFirBlock; k += 2) {
      acc[k] -= tapIm * parts[k + 1];
      acc[k + 1] += tapIm * parts[k];
    }
  }
  for (int i = 0; i < kFirBlock; ++i) dst[first + i] = {acc[2 * i], acc[2 * i + 1]};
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

// Direct form over numIters samples from pSrc into pDst, which may be the
// same array: from the last block backwards, so that in place every input
// is read before its place is overwritten.
void DirectFir(const Ipp32fc* pSrc, Ipp32fc* pDst, int numIters, const Ipp32fc* pTaps, int tapsLen,
               const Ipp32fc* history) {
  int end = numIters;
  for (; end - kFirBlock >= tapsLen - 1; end -= kFirBlock)
    FirBlock(pSrc, pDst, end - kFirBlock, pTaps, tapsLen);
  for (int n = end - 1; n >= 0; --n) pDst[n] = FirOutput(pSrc, n, history, pTaps, tapsLen);
}

// The streaming direct form of FIR_Direct_32fc_I from pSrc into pDst (the
// same array, or one that overlaps neither pSrc nor the delay line), its
// arguments checked by the caller.
void DirectFirStream(const Ipp32fc* pSrc, Ipp32fc* pDst, int numIters, const Ipp32fc* pTaps,
                     int tapsLen, Ipp32fc* pDlyLine, int* pDlyLineIndex) {
  const std::size_t stateBytes = sizeof(Ipp32fc) * static_cast<std::size_t>(tapsLen);
  Ipp32fc* history = pDlyLine;
  std::memmove(history, pDlyLine + *pDlyLineIndex, stateBytes);
  const int kept = numIters < tapsLen ? numIters : tapsLen;
  std::memcpy(pDlyLine + tapsLen, pSrc + numIters - kept, sizeof(Ipp32fc) * kept);

  DirectFir(pSrc, pDst, numIters, pTaps, tapsLen, history);

  // The new state: the last tapsLen inputs of history followed by this call's.
  if (kept == tapsLen) {
    std::memmove(pDlyLine, pDlyLine + tapsLen, stateBytes);
    *pDlyLineIndex = 0;
  } else {
    *pDlyLineIndex = kept;
  }
}

// Taps from which overlap-save is taken. Measured on AVX2 over 307200
// samples of a band-limited signal, the two forms cost the same at 28 taps
// (3.7 ns a sample); overlap-save is 1.1 times faster at 32 taps and 1.7
// times at 44 (3.4 against 5.7 ns), while the direct form is 1.2 to 1.3
// times faster at 24 to 20 taps.
constexpr int kFastFirMinTaps = 32;
// The longest filter taken by overlap-save; longer ones run the direct form.
// This bounds the taps, not the transform: FastFirOrder takes the order from
// 4 tapsLen, up to 21 (2^21 points) for a filter of this length.
constexpr int kMaxFastFirTaps = 1 << 19;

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

// Overlap-save outputs below this fraction of their block's error scale
// (the RMS of the block's inputs times the filter's largest gain) are
// recomputed in double precision. The single-precision transforms' error
// measured below 3.3 eps of that scale, so every output kept from them lies
// within about 32 * 3.3 eps of itself; about 0.3 % of the outputs of an
// in-band signal are recomputed.
constexpr double kWeakOutput = 1.0 / 32;
// Recomputed outputs per block beyond which the whole block is transformed
// in double precision instead (measured for 1024 points: about as much as
// 35 direct sums of 187 taps, 170 ns each).
constexpr int kMaxRecomputed = 24;
// Outputs per chunk of the search for weak ones.
constexpr int kScanChunk = 32;
// The ranges of the filter's largest gain and of a block's RMS within which
// single precision neither overflows nor loses its relative accuracy to
// underflow, in the transforms and in the squared magnitudes that find the
// weak outputs; blocks outside them are transformed in double precision.
constexpr double kMinFloatRange = 1e-8;
constexpr double kMaxFloatRange = 1e8;

bool InFloatRange(double value) { return value >= kMinFloatRange && value <= kMaxFloatRange; }

// Overlap-save of one stream: the first tapsLen - 1 places of the block
// carry the inputs before the next call's. Each block is transformed in
// single precision; an output whose magnitude that precision leaves in
// doubt is then recomputed as a direct sum in double precision, or, where
// there are many of them or the block's scale does not suit single
// precision, the block is transformed again in double precision. Each
// output is thus within 128 eps of its own magnitude of the exact sum, or
// the exact sum rounded once (up to about 1e-15 of the block's RMS).
// valid() is false when any of its arrays or transforms could not be had.
class COverlapSave {
 public:
  COverlapSave(int order, const Ipp32fc* pTaps, int tapsLen)
      : m_nLength(1 << order),
        m_nTaps(tapsLen),
        m_nOverlap(tapsLen - 1),
        m_pBlock(Allocate<Ipp32fc>(m_nLength)),
        m_pSpectrum(Allocate<Ipp32fc>(m_nLength)),
        m_pOutput(Allocate<Ipp32fc>(m_nLength)),
        m_pTapsSpectrum(Allocate<Ipp32fc>(m_nLength)),
        m_pWideBlock(Allocate<Ipp64fc>(m_nLength)),
        m_pWideSpectrum(Allocate<Ipp64fc>(m_nLength)),
        m_pWideTapsSpectrum(Allocate<Ipp64fc>(m_nLength)),
        m_pReversedTaps(Allocate<Ipp64fc>(tapsLen)),
        m_pChunkWeak(Allocate<int>(m_nLength / kScanChunk + 1)) {
    if (m_pChunkWeak == nullptr || m_pBlock == nullptr || m_pSpectrum == nullptr ||
        m_pOutput == nullptr || m_pTapsSpectrum == nullptr || m_pWideBlock == nullptr ||
        m_pWideSpectrum == nullptr || m_pWideTapsSpectrum == nullptr ||
        m_pReversedTaps == nullptr ||
        !InitTransform(ippsDFTInitAlloc_C_32fc, ippsDFTGetBufSize_C_32fc, m_pSpec, m_pBuffer) ||
        !InitTransform(ippsDFTInitAlloc_C_64fc, ippsDFTGetBufSize_C_64fc, m_pWideSpec,
                       m_pWideBuffer))
      return;
    m_bValid = true;
    SetTapsSpectra(pTaps);
    for (int m = 0; m < tapsLen; ++m)
      m_pReversedTaps[m] = {pTaps[tapsLen - 1 - m].re, pTaps[tapsLen - 1 - m].im};
    // The stream starts from silence.
    for (int i = 0; i < m_nOverlap; ++i) m_pBlock[i] = {0.0f, 0.0f};
  }
  ~COverlapSave() {
    if (m_pSpec != nullptr) ippsDFTFree_C_32fc(m_pSpec);
    if (m_pWideSpec != nullptr) ippsDFTFree_C_64fc(m_pWideSpec);
    for (void* p : {static_cast<void*>(m_pBuffer), static_cast<void*>(m_pWideBuffer),
                    static_cast<void*>(m_pBlock), static_cast<void*>(m_pSpectrum),
                    static_cast<void*>(m_pOutput), static_cast<void*>(m_pTapsSpectrum),
                    static_cast<void*>(m_pWideBlock), static_cast<void*>(m_pWideSpectrum),
                    static_cast<void*>(m_pWideTapsSpectrum), static_cast<void*>(m_pReversedTaps),
                    static_cast<void*>(m_pChunkWeak)})
      ippsFree(p);
  }
  COverlapSave(const COverlapSave&) = delete;
  COverlapSave& operator=(const COverlapSave&) = delete;

  bool valid() const { return m_bValid; }

  // The inputs before the next block: the m_nOverlap at pHistory.
  void SetHistory(const Ipp32fc* pHistory) {
    std::memcpy(m_pBlock, pHistory, sizeof(Ipp32fc) * m_nOverlap);
  }
  // New outputs per block.
  int Step() const { return m_nLength - m_nOverlap; }

  // The next len samples of the stream from pSrc into pDst, which may be
  // the same array.
  void Filter(const Ipp32fc* pSrc, Ipp32fc* pDst, int len) {
    const int step = Step();
    for (int begin = 0; begin < len; begin += step) {
      const int count = len - begin < step ? len - begin : step;
      std::memcpy(m_pBlock + m_nOverlap, pSrc + begin, sizeof(Ipp32fc) * count);
      for (int i = m_nOverlap + count; i < m_nLength; ++i) m_pBlock[i] = {0.0f, 0.0f};
      FilterBlock(count, pDst + begin);
      std::memmove(m_pBlock, m_pBlock + count, sizeof(Ipp32fc) * m_nOverlap);
    }
  }

 private:
  template <typename T>
  static T* Allocate(int count) {
    return reinterpret_cast<T*>(ippsMalloc_8u(static_cast<int>(sizeof(T)) * count));
  }

  template <typename Spec, typename InitFn, typename SizeFn>
  bool InitTransform(InitFn init, SizeFn bufferSize, Spec*& pSpec, Ipp8u*& pBuffer) {
    int bytes = 0;
    if (init(&pSpec, m_nLength, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone) != ippStsNoErr ||
        bufferSize(pSpec, &bytes) != ippStsNoErr)
      return false;
    if (bytes > 0) pBuffer = ippsMalloc_8u(bytes);
    return bytes == 0 || pBuffer != nullptr;
  }

  // The taps' spectrum in double precision and rounded to float, both with
  // the inverse transform's 1/N: a power of two, so that the products and
  // the unscaled inverse transform round as a scaled one would, and the
  // scaling pass is saved. Also the filter's largest gain.
  void SetTapsSpectra(const Ipp32fc* pTaps) {
    for (int i = 0; i < m_nLength; ++i)
      m_pWideBlock[i] = i < m_nTaps ? Ipp64fc{pTaps[i].re, pTaps[i].im} : Ipp64fc{0.0, 0.0};
    ippsDFTFwd_CToC_64fc(m_pWideBlock, m_pWideTapsSpectrum, m_pWideSpec, m_pWideBuffer);
    const double scale = 1.0 / m_nLength;
    double maxNorm = 0.0;
    for (int i = 0; i < m_nLength; ++i) {
      const Ipp64fc h = m_pWideTapsSpectrum[i];
      maxNorm = std::max(maxNorm, h.re * h.re + h.im * h.im);
      m_pWideTapsSpectrum[i] = {h.re * scale, h.im * scale};
      m_pTapsSpectrum[i] = {static_cast<Ipp32f>(h.re * scale), static_cast<Ipp32f>(h.im * scale)};
    }
    m_dMaxGain = std::sqrt(maxNorm);
  }

  // count outputs of the block into pDst.
  void FilterBlock(int count, Ipp32fc* pDst) {
    const double rms = std::sqrt(BlockPower() / m_nLength);
    if (!InFloatRange(m_dMaxGain) || !(rms == 0.0 || InFloatRange(rms))) {
      FilterBlockInDouble(count, pDst);
      return;
    }
    ippsDFTFwd_CToC_32fc(m_pBlock, m_pSpectrum, m_pSpec, m_pBuffer);
    ippsMul_32fc_I(m_pTapsSpectrum, m_pSpectrum, m_nLength);
    KwPrimitives::DftInvUnscaled_32fc(m_pSpectrum, m_pOutput, m_pSpec, m_pBuffer);
    const Ipp32fc* __restrict y = m_pOutput + m_nOverlap;
    const double weakMagnitude = kWeakOutput * m_dMaxGain * rms;
    const auto weakNorm = static_cast<Ipp32f>(weakMagnitude * weakMagnitude);
    const int weak = CopyCountingWeak(y, pDst, count, weakNorm);
    if (weak == 0) return;
    if (weak > kMaxRecomputed) {
      FilterBlockInDouble(count, pDst);
      return;
    }
    for (int chunk = 0; chunk * kScanChunk < count; ++chunk) {
      if (m_pChunkWeak[chunk] == 0) continue;
      const int begin = chunk * kScanChunk;
      const int end = ChunkEnd(begin, count);
      for (int i = begin; i < end; ++i)
        if (IsWeak(y[i], weakNorm)) pDst[i] = DirectOutput(m_nOverlap + i);
    }
  }

  static bool IsWeak(Ipp32fc y, Ipp32f weakNorm) { return y.re * y.re + y.im * y.im < weakNorm; }

  // The end of the chunk of outputs from begin on, of count in the block.
  static int ChunkEnd(int begin, int count) {
    return begin + kScanChunk < count ? begin + kScanChunk : count;
  }

  // pDst[i] = y[i] for i < count; returns how many are weak, having noted
  // their count in each chunk of kScanChunk outputs in m_pChunkWeak.
  int CopyCountingWeak(const Ipp32fc* __restrict y, Ipp32fc* __restrict pDst, int count,
                       Ipp32f weakNorm) {
    int weak = 0;
    for (int begin = 0, chunk = 0; begin < count; begin += kScanChunk, ++chunk) {
      const int end = ChunkEnd(begin, count);
      int chunkWeak = 0;
      for (int i = begin; i < end; ++i) {
        pDst[i] = y[i];
        chunkWeak += IsWeak(y[i], weakNorm);
      }
      m_pChunkWeak[chunk] = chunkWeak;
      weak += chunkWeak;
    }
    return weak;
  }

  // The sum of the squared magnitudes of the block's inputs, in independent
  // lanes so that the loop vectorises; infinite where it exceeds the floats,
  // and then out of range.
  Ipp32f BlockPower() const {
    constexpr int kLanes = 16;
    Ipp32f lanes[kLanes] = {};
    const Ipp32f* __restrict parts = &m_pBlock[0].re;
    for (int i = 0; i < 2 * m_nLength; i += kLanes)
      for (int j = 0; j < kLanes; ++j) lanes[j] += parts[i + j] * parts[i + j];
    Ipp32f sum = 0.0f;
    for (Ipp32f lane : lanes) sum += lane;
    return sum;
  }

  // Output n of the block as the direct sum in double precision, where
  // every product of a float tap and a float input is exact; in
  // independent lanes, so that the loop vectorises.
  Ipp32fc DirectOutput(int n) const {
    constexpr int kLanes = 4;
    const Ipp32f* __restrict x = &m_pBlock[n - m_nOverlap].re;
    const Ipp64f* __restrict h = &m_pReversedTaps[0].re;
    double re[kLanes] = {}, im[kLanes] = {};
    int m = 0;
    for (; m + kLanes <= m_nTaps; m += kLanes) {
      for (int j = 0; j < kLanes; ++j) {
        const double hRe = h[2 * (m + j)], hIm = h[2 * (m + j) + 1];
        const double xRe = x[2 * (m + j)], xIm = x[2 * (m + j) + 1];
        re[j] += hRe * xRe - hIm * xIm;
        im[j] += hRe * xIm + hIm * xRe;
      }
    }
    for (; m < m_nTaps; ++m) {
      re[0] += h[2 * m] * x[2 * m] - h[2 * m + 1] * x[2 * m + 1];
      im[0] += h[2 * m] * x[2 * m + 1] + h[2 * m + 1] * x[2 * m];
    }
    return {static_cast<Ipp32f>((re[0] + re[1]) + (re[2] + re[3])),
            static_cast<Ipp32f>((im[0] + im[1]) + (im[2] + im[3]))};
  }

  // count outputs of the block into pDst, transformed in double precision.
  void FilterBlockInDouble(int count, Ipp32fc* pDst) {
    for (int i = 0; i < m_nLength; ++i) m_pWideBlock[i] = {m_pBlock[i].re, m_pBlock[i].im};
    ippsDFTFwd_CToC_64fc(m_pWideBlock, m_pWideSpectrum, m_pWideSpec, m_pWideBuffer);
    ippsMul_64fc_I(m_pWideTapsSpectrum, m_pWideSpectrum, m_nLength);
    // Out of place: the transform then needs no staging copy.
    KwPrimitives::DftInvUnscaled_64fc(m_pWideSpectrum, m_pWideBlock, m_pWideSpec, m_pWideBuffer);
    for (int i = 0; i < count; ++i) {
      const Ipp64fc y = m_pWideBlock[m_nOverlap + i];
      pDst[i] = {static_cast<Ipp32f>(y.re), static_cast<Ipp32f>(y.im)};
    }
  }

  int m_nLength;
  int m_nTaps;
  int m_nOverlap;
  DFTSpec_C_32fc* m_pSpec = nullptr;
  Ipp8u* m_pBuffer = nullptr;
  DFTSpec_C_64fc* m_pWideSpec = nullptr;
  Ipp8u* m_pWideBuffer = nullptr;
  Ipp32fc* m_pBlock;
  Ipp32fc* m_pSpectrum;
  Ipp32fc* m_pOutput;
  Ipp32fc* m_pTapsSpectrum;
  Ipp64fc* m_pWideBlock;
  Ipp64fc* m_pWideSpectrum;
  Ipp64fc* m_pWideTapsSpectrum;
  Ipp64fc* m_pReversedTaps;
  int* m_pChunkWeak;  // weak outputs per chunk of the latest block
  double m_dMaxGain = 0.0;
  bool m_bValid = false;
};

Ipp32fc* AllocateComplex(int count) {
  return reinterpret_cast<Ipp32fc*>(ippsMalloc_8u(static_cast<int>(sizeof(Ipp32fc)) * count));
}

bool TakesOverlapSave(int tapsLen) {
  return tapsLen >= kFastFirMinTaps && tapsLen <= kMaxFastFirTaps;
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

  DirectFirStream(pSrcDst, pSrcDst, numIters, pTaps, tapsLen, pDlyLine, pDlyLineIndex);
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
  DirectFir(pSrcDst, pSrcDst, len, pTaps, tapsLen, nullptr);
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
  DirectFirStream(pSrc, pDst, len, pState->pTaps, pState->tapsLen, pState->pDlyLine,
                  &pState->dlyLineIndex);
  return ippStsNoErr;
}

// The direct form's history: the tapsLen inputs before the next call at
// index 0 of the delay line, the oldest of them never read.
IppStatus ippsFIRBlockSetHistory_32fc(FIRBlockState_32fc* pState, const Ipp32fc* pHistory) {
  if (AnyNull(pState, pHistory)) return ippStsNullPtrErr;
  if (pState->pOverlapSave != nullptr) {
    pState->pOverlapSave->SetHistory(pHistory);
    return ippStsNoErr;
  }
  const int tapsLen = pState->tapsLen;
  pState->pDlyLine[0] = {0.0f, 0.0f};
  std::memcpy(pState->pDlyLine + 1, pHistory, sizeof(Ipp32fc) * (tapsLen - 1));
  pState->dlyLineIndex = 0;
  return ippStsNoErr;
}

IppStatus ippsFIRBlockGetGrain_32fc(const FIRBlockState_32fc* pState, int* pGrain) {
  if (AnyNull(pState, pGrain)) return ippStsNullPtrErr;
  *pGrain = pState->pOverlapSave != nullptr ? pState->pOverlapSave->Step() : 1;
  return ippStsNoErr;
}

IppStatus ippsFIRBlockFree_32fc(FIRBlockState_32fc* pState) {
  if (pState == nullptr) return ippStsNoErr;
  delete pState->pOverlapSave;
  ippsFree(pState->pTaps);
  ippsFree(pState->pDlyLine);
  ippsFree(pState);
  return ippStsNoErr;
}
