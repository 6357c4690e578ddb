// Vector-primitive layer: the bulk sample operations that KwSigLib delegates.
//
// Conventions shared by every function:
// - Counts are in elements (bytes for ippsMalloc_8u and ippsCopy_8u).
// - Every function returns an IppStatus; ippStsNoErr (0) is success. On any
//   failure the destination is left untouched.
// - Arguments are checked in one order: null pointers, then lengths (0 or
//   less is an error), then NaN arguments, the hint and the other values. The
//   first failed check gives the status.
// - "_I" variants work in place on their last vector argument.
// - Transforms use IPP_FFT_DIV_INV_BY_N: the forward transform is unscaled,
//   X[k] = sum_n x[n] e^(-2 pi i k n / N); the inverse carries 1/N.
// - Frequencies are in cycles per sample, phases in radians.
#ifndef KW_PRIMITIVES_IPPS_H
#define KW_PRIMITIVES_IPPS_H

#include <cstdint>

#include "KwExport.h"

// The whole interface, its types included, is exported by shared builds.
KW_EXPORT_BEGIN

typedef std::uint8_t Ipp8u;
typedef std::int32_t Ipp32s;
typedef float Ipp32f;
typedef double Ipp64f;

struct Ipp32fc {
  Ipp32f re;
  Ipp32f im;
};

struct Ipp64fc {
  Ipp64f re;
  Ipp64f im;
};

typedef int IppStatus;

// Status codes; each failure a caller may need to tell apart has its own.
enum : IppStatus {
  ippStsNoErr = 0,              // success
  ippStsSizeErr = -1,           // a length of 0 or less, or one too large to represent
  ippStsMemAllocErr = -2,       // memory could not be obtained
  ippStsFftOrderErr = -3,       // FFT order outside 0..27
  ippStsFftFlagErr = -4,        // normalisation flag other than IPP_FFT_DIV_INV_BY_N
  ippStsToneFreqErr = -5,       // tone frequency outside its range (see Tone_Direct)
  ippStsToneMagnErr = -6,       // tone magnitude of 0 or less
  ippStsNanArg = -7,            // an argument is not a number
  ippStsNullPtrErr = -8,        // a required pointer is null
  ippStsTonePhaseErr = -9,      // tone phase outside [0, 2 pi)
  ippStsDivByZeroErr = -10,     // division by a zero constant
  ippStsDftLengthErr = -11,     // DFT length of 0 or less, or too large
  ippStsHintErr = -12,          // algorithm hint outside the enumeration
  ippStsDlyLineIndexErr = -13,  // FIR delay-line index outside [0, tapsLen)
};

enum IppHintAlgorithm {
  ippAlgHintNone = 0,      // no preference
  ippAlgHintFast = 1,      // speed over accuracy
  ippAlgHintAccurate = 2,  // accuracy over speed
};

// Normalisation flag of the transforms: forward unscaled, inverse divided by N.
enum { IPP_FFT_DIV_INV_BY_N = 2 };

#ifdef __cplusplus
extern "C" {
#endif

// Opaque transform descriptions, created by the InitAlloc functions.
struct DFTSpec_C_32fc;
struct DFTSpec_C_64fc;
struct FFTSpec_C_32fc;
struct DFTSpec_R_32f;
struct DFTSpec_R_64f;
struct FIRBlockState_32fc;

// Memory. The block is aligned to 64 bytes (the widest SIMD load); null when
// len is 0 or less or the request cannot be met. ippsFree(nullptr) is harmless.
Ipp8u* ippsMalloc_8u(int len);
void ippsFree(void* ptr);

// Copy and fill. Move allows overlapping source and destination.
IppStatus ippsCopy_8u(const Ipp8u* pSrc, Ipp8u* pDst, int len);
IppStatus ippsCopy_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len);
IppStatus ippsCopy_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, int len);
IppStatus ippsCopy_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len);
IppStatus ippsCopy_64fc(const Ipp64fc* pSrc, Ipp64fc* pDst, int len);
IppStatus ippsMove_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, int len);
IppStatus ippsSet_32s(Ipp32s val, Ipp32s* pDst, int len);
IppStatus ippsSet_32f(Ipp32f val, Ipp32f* pDst, int len);
IppStatus ippsSet_64f(Ipp64f val, Ipp64f* pDst, int len);
IppStatus ippsZero_32f(Ipp32f* pDst, int len);
IppStatus ippsZero_32fc(Ipp32fc* pDst, int len);
IppStatus ippsZero_64f(Ipp64f* pDst, int len);
IppStatus ippsFlip_32f_I(Ipp32f* pSrcDst, int len);
IppStatus ippsFlip_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len);

// Element-wise arithmetic. Sub_I and SubC_I store destination minus source.
IppStatus ippsAdd_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len);
IppStatus ippsSub_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len);
IppStatus ippsMul_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len);
IppStatus ippsMul_32fc(const Ipp32fc* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pDst, int len);
IppStatus ippsMul_32fc_I(const Ipp32fc* pSrc, Ipp32fc* pSrcDst, int len);
// pDst[i] = pSrc1[i] pSrc2[i], a real value times both parts of a complex
// one (a real window on complex samples): each part's product rounded once.
IppStatus ippsMul_32f32fc(const Ipp32f* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pDst, int len);
IppStatus ippsMul_64fc_I(const Ipp64fc* pSrc, Ipp64fc* pSrcDst, int len);
IppStatus ippsMulC_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len);
IppStatus ippsSubC_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len);
IppStatus ippsDivC_32f(const Ipp32f* pSrc, Ipp32f val, Ipp32f* pDst, int len);
IppStatus ippsDivC_32f_I(Ipp32f val, Ipp32f* pSrcDst, int len);
IppStatus ippsDivC_64f_I(Ipp64f val, Ipp64f* pSrcDst, int len);
IppStatus ippsSqr_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len);
IppStatus ippsSqr_32f_I(Ipp32f* pSrcDst, int len);
IppStatus ippsSqrt_32f_I(Ipp32f* pSrcDst, int len);
IppStatus ippsConj_32fc_I(Ipp32fc* pSrcDst, int len);

// Complex parts. A null imaginary source of RealToCplx gives imaginary parts 0.
// Phase is atan2(im, re); PowerSpectr is re^2 + im^2.
IppStatus ippsRealToCplx_32f(const Ipp32f* pSrcRe, const Ipp32f* pSrcIm, Ipp32fc* pDst, int len);
IppStatus ippsCplxToReal_32fc(const Ipp32fc* pSrc, Ipp32f* pDstRe, Ipp32f* pDstIm, int len);
IppStatus ippsReal_32fc(const Ipp32fc* pSrc, Ipp32f* pDstRe, int len);
IppStatus ippsImag_32fc(const Ipp32fc* pSrc, Ipp32f* pDstIm, int len);
IppStatus ippsReal_64fc(const Ipp64fc* pSrc, Ipp64f* pDstRe, int len);
IppStatus ippsPhase_32fc(const Ipp32fc* pSrc, Ipp32f* pDst, int len);
IppStatus ippsMagnitude_32fc(const Ipp32fc* pSrc, Ipp32f* pDst, int len);
IppStatus ippsPowerSpectr_32fc(const Ipp32fc* pSrc, Ipp32f* pDst, int len);
// pSrcDstSum[i] += re^2 + im^2 of pSrc[i] with compensated (Kahan)
// summation: pSrcDstCompensation[i] carries the rounding error of the sum and
// is fed back into the next addition (t = p - c; s' = s + t; c = (s' - s) - t),
// so that a sum over many calls stays exact to single precision. Every
// element is rounded as that scalar sequence rounds it.
IppStatus ippsAddPowerSpectrCompensated_32fc_I(const Ipp32fc* pSrc, Ipp32f* pSrcDstSum,
                                               Ipp32f* pSrcDstCompensation, int len);

// Reductions. MaxIndx reports the first index of the largest value.
IppStatus ippsSum_32f(const Ipp32f* pSrc, int len, Ipp32f* pSum, IppHintAlgorithm hint);
IppStatus ippsSum_32fc(const Ipp32fc* pSrc, int len, Ipp32fc* pSum, IppHintAlgorithm hint);
IppStatus ippsMean_32f(const Ipp32f* pSrc, int len, Ipp32f* pMean, IppHintAlgorithm hint);
IppStatus ippsNorm_L2_32f(const Ipp32f* pSrc, int len, Ipp32f* pNorm);
IppStatus ippsMaxIndx_32f(const Ipp32f* pSrc, int len, Ipp32f* pMax, int* pIndx);
IppStatus ippsMaxEvery_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len);
IppStatus ippsMinEvery_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len);
IppStatus ippsDotProd_32f32fc(const Ipp32f* pSrc1, const Ipp32fc* pSrc2, int len, Ipp32fc* pDp);

// Tone generation: magn * cos(2 pi rFreq n + phase), or magn * exp(i (...)).
// rFreq must lie in [0, 0.5) for real tones and in [0, 1) for complex ones,
// magn above 0 and *pPhase in [0, 2 pi); on success *pPhase becomes the phase
// of sample len, reduced to [0, 2 pi).
IppStatus ippsTone_Direct_32f(Ipp32f* pDst, int len, Ipp32f magn, Ipp32f rFreq, Ipp32f* pPhase,
                              IppHintAlgorithm hint);
IppStatus ippsTone_Direct_32fc(Ipp32fc* pDst, int len, Ipp32f magn, Ipp32f rFreq, Ipp32f* pPhase,
                               IppHintAlgorithm hint);
IppStatus ippsTone_Direct_64f(Ipp64f* pDst, int len, Ipp64f magn, Ipp64f rFreq, Ipp64f* pPhase,
                              IppHintAlgorithm hint);
IppStatus ippsTone_Direct_64fc(Ipp64fc* pDst, int len, Ipp64f magn, Ipp64f rFreq, Ipp64f* pPhase,
                               IppHintAlgorithm hint);
// Samples first .. first + count - 1 of the len-sample complex tone that
// Tone_Direct_32fc writes for the same magn, rFreq, *pPhase and hint, bit for
// bit, into pDst[0 .. count - 1] (*pPhase is only read): a tone written in
// parts, side by side, is the tone written at once. Checked as
// Tone_Direct_32fc with count for len, then 0 <= first <= len - count.
IppStatus ippsTonePart_Direct_32fc(Ipp32fc* pDst, int first, int count, int len, Ipp32f magn,
                                   Ipp32f rFreq, const Ipp32f* pPhase, IppHintAlgorithm hint);

// Filtering. Conv_32f is the full convolution: src1Len + src2Len - 1 outputs.
// FIR_Direct_32fc_I filters numIters samples in place with
// y[i] = sum_{m < tapsLen} pTaps[m] x[i - m]. The caller holds the history:
// pDlyLine has 2 * tapsLen elements and *pDlyLineIndex lies in [0, tapsLen).
// A zeroed delay line starts from silence at any index; consecutive calls
// with the same delay line and index continue one stream, with results that
// do not depend on how the stream is cut into calls. The convolution's
// destination overlaps neither source; the filter's data overlaps neither the
// taps nor the delay line.
IppStatus ippsConv_32f(const Ipp32f* pSrc1, int src1Len, const Ipp32f* pSrc2, int src2Len,
                       Ipp32f* pDst);
IppStatus ippsFIR_Direct_32fc_I(Ipp32fc* pSrcDst, int numIters, const Ipp32fc* pTaps, int tapsLen,
                                Ipp32fc* pDlyLine, int* pDlyLineIndex);
// FIRBlock_32fc_I filters one block of len samples in place from silence
// (inputs before pSrcDst[0] are 0), with the sum of FIR_Direct_32fc_I. Long
// filters (32 taps and more) are computed by fast convolution: each output
// then lies within 128 eps of its own magnitude of the exact sum, those
// whose magnitude the single-precision transforms leave in doubt being
// recomputed in double precision. The data overlaps not the taps.
IppStatus ippsFIRBlock_32fc_I(Ipp32fc* pSrcDst, int len, const Ipp32fc* pTaps, int tapsLen);
// The block FIR as a stream, from silence: InitAlloc copies what it needs of
// the taps and sizes its transform for calls of up to maxLen samples (longer
// ones are filtered too); each Stream call filters the next len samples of
// the stream from pSrc into pDst (the same array, or one that overlaps
// neither pSrc nor the taps), with the sums of FIRBlock_32fc_I over the
// whole stream. A failed InitAlloc leaves *ppState null; Free takes null.
IppStatus ippsFIRBlockInitAlloc_32fc(FIRBlockState_32fc** ppState, const Ipp32fc* pTaps,
                                     int tapsLen, int maxLen);
IppStatus ippsFIRBlockStream_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, int len,
                                  FIRBlockState_32fc* pState);
IppStatus ippsFIRBlockFree_32fc(FIRBlockState_32fc* pState);
// A stream cut into parts that run side by side: SetHistory makes the
// tapsLen - 1 inputs at pHistory (oldest first) those before the next call,
// as if the stream had passed them; GetGrain gives the outputs per block of
// the stream's transform (1 for the direct form). A stream whose calls start
// at multiples of the grain, each after the history of its start, gives the
// outputs of one call over the whole, bit for bit.
IppStatus ippsFIRBlockSetHistory_32fc(FIRBlockState_32fc* pState, const Ipp32fc* pHistory);
IppStatus ippsFIRBlockGetGrain_32fc(const FIRBlockState_32fc* pState, int* pGrain);

// Complex DFT of any length and FFT of length 2^order, both with flag
// IPP_FFT_DIV_INV_BY_N. The work buffer is ippsMalloc_8u memory of the size
// that GetBufSize reports (it may be 0, in which case a null buffer is passed).
// A failed InitAlloc leaves *ppSpec null. Transforms allocate nothing and keep
// nothing between calls; source and destination may have any alignment and
// may be the same array. A null description, source, destination, or buffer
// (where the reported size is not 0) gives ippStsNullPtrErr.
IppStatus ippsDFTInitAlloc_C_32fc(DFTSpec_C_32fc** ppSpec, int length, int flag,
                                  IppHintAlgorithm hint);
IppStatus ippsDFTInitAlloc_C_64fc(DFTSpec_C_64fc** ppSpec, int length, int flag,
                                  IppHintAlgorithm hint);
IppStatus ippsDFTGetBufSize_C_32fc(const DFTSpec_C_32fc* pSpec, int* pSize);
IppStatus ippsDFTGetBufSize_C_64fc(const DFTSpec_C_64fc* pSpec, int* pSize);
IppStatus ippsDFTFwd_CToC_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, const DFTSpec_C_32fc* pSpec,
                               Ipp8u* pBuffer);
IppStatus ippsDFTFwd_CToC_64fc(const Ipp64fc* pSrc, Ipp64fc* pDst, const DFTSpec_C_64fc* pSpec,
                               Ipp8u* pBuffer);
IppStatus ippsDFTInv_CToC_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, const DFTSpec_C_32fc* pSpec,
                               Ipp8u* pBuffer);
IppStatus ippsDFTInv_CToC_64fc(const Ipp64fc* pSrc, Ipp64fc* pDst, const DFTSpec_C_64fc* pSpec,
                               Ipp8u* pBuffer);
IppStatus ippsDFTFree_C_32fc(DFTSpec_C_32fc* pSpec);
IppStatus ippsDFTFree_C_64fc(DFTSpec_C_64fc* pSpec);

IppStatus ippsFFTInitAlloc_C_32fc(FFTSpec_C_32fc** ppSpec, int order, int flag,
                                  IppHintAlgorithm hint);
IppStatus ippsFFTGetBufSize_C_32fc(const FFTSpec_C_32fc* pSpec, int* pSize);
IppStatus ippsFFTFwd_CToC_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, const FFTSpec_C_32fc* pSpec,
                               Ipp8u* pBuffer);
IppStatus ippsFFTInv_CToC_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, const FFTSpec_C_32fc* pSpec,
                               Ipp8u* pBuffer);
IppStatus ippsFFTFree_C_32fc(FFTSpec_C_32fc* pSpec);

// Real-to-complex forward DFT of any length N, unscaled, with the
// descriptions, work buffers and conventions of the complex DFT. The source
// holds N reals; the destination receives the bins X[0] ... X[N/2] in CCS
// format, N/2 + 1 complex values as real and imaginary part one after the
// other (2 (N/2 + 1) reals: N + 2 for even N, N + 1 for odd N). X[0], and
// X[N/2] for even N, have imaginary part 0; the bins above N/2 are the
// conjugates X[N - k] = conj(X[k]). Source and destination may be the same
// array (of 2 (N/2 + 1) reals, the signal in its first N) or overlap.
IppStatus ippsDFTInitAlloc_R_32f(DFTSpec_R_32f** ppSpec, int length, int flag,
                                 IppHintAlgorithm hint);
IppStatus ippsDFTInitAlloc_R_64f(DFTSpec_R_64f** ppSpec, int length, int flag,
                                 IppHintAlgorithm hint);
IppStatus ippsDFTGetBufSize_R_32f(const DFTSpec_R_32f* pSpec, int* pSize);
IppStatus ippsDFTGetBufSize_R_64f(const DFTSpec_R_64f* pSpec, int* pSize);
IppStatus ippsDFTFwd_RToCCS_32f(const Ipp32f* pSrc, Ipp32f* pDst, const DFTSpec_R_32f* pSpec,
                                Ipp8u* pBuffer);
IppStatus ippsDFTFwd_RToCCS_64f(const Ipp64f* pSrc, Ipp64f* pDst, const DFTSpec_R_64f* pSpec,
                                Ipp8u* pBuffer);
IppStatus ippsDFTFree_R_32f(DFTSpec_R_32f* pSpec);
IppStatus ippsDFTFree_R_64f(DFTSpec_R_64f* pSpec);

#ifdef __cplusplus
}
#endif

KW_EXPORT_END

#endif
