// Welch spectrum estimate of a stream of complex samples.
//
// The stream is cut into segments of L samples whose starts lie H samples
// apart, counted from the last reset of the ring; segment s covers samples
// s * H ... s * H + L - 1, however the stream was split among the Process
// calls. Each segment is multiplied by the window, padded with zeros to N
// samples and transformed by an unscaled forward DFT,
//   X[k] = sum over m < L of w[m] x[m] exp(-2 pi i k m / N),
// and its spectrum (|X[k]|^2 or |X[k]|) is combined with those of the earlier
// segments by the averaging mode.
//
// Result scaling. GetResult divides by the window scale W and, for the modes
// that keep a sum, by the number of spectra in it:
// - SN_NOISE: the window is normalised to unit RMS (its squares sum to L) and
//   W = L for power, sqrt(L) for magnitude, so that white noise of power s^2
//   per sample gives s^2 in every bin on average.
// - SN_PEAK: the window is used as generated and W = (sum of taps)^2 for
//   power, the sum of taps for magnitude, so that a complex tone of amplitude
//   a on a bin centre gives a^2 (power) or a (magnitude) in that bin.
//
// Detrending. Before the window, each segment may have removed its own mean
// (DM_CONSTANT), its least-squares line (DM_LINEAR) or an offset the caller
// gives (DM_OFFSET: the mean of the whole stream, taken beforehand). Means,
// fits and the difference are formed in double precision and rounded once,
// after the window, so that a signal on a large offset keeps the noise floor
// of the signal without it.
//
// Result order (m_nRange). SR_CENTERED: bin j of the result holds the
// frequency (j - floor(N/2)) / N cycles per sample: negative frequencies
// first, zero frequency at index floor(N/2), so result[j] = A[(j +
// ceil(N/2)) mod N] for the combined DFT-order spectrum A. SR_TWOSIDED:
// result[k] = A[k], frequency k / N. SR_ONESIDED (for real signals, whose
// spectrum is even): floor(N/2) + 1 values, result[k] = A[k] + A[N - k]
// for 0 < k < N/2, and A[0] and (even N) A[N/2] alone, frequency k / N.
//
// Kept segment spectra. With ReserveSegmentSpectra(S) the estimator keeps
// the spectrum of each of up to S segments (S x N floats), for the per-bin
// median (AM_MEDIAN) and for GetSegmentResult, the spectrum of one segment.
//
// Cross spectra. With SetCross a second stream y is fed beside x through
// ProcessPair, cut into the same segments, detrended and windowed alike.
// Each segment adds conj(X[k]) Y[k] to the cross sum and |Y[k]|^2 to the
// power sum of y beside the power of x; GetCrossResult scales, orders and
// (one side: A[k] + conj(A[N - k]), the conjugate symmetry of real signals)
// folds the cross sum exactly as GetResult does the power of x, so that y =
// x gives x's result. The transfer function Pxy / Pxx and the coherence
// |Pxy|^2 / (Pxx Pyy) follow from the three. AM_MEDIAN takes the medians of
// the real and imaginary parts of the cross spectra apart.
//
// Confidence bounds. With SetConfidence each segment's power spectrum S (in
// DFT order, unscaled) is also summed, with its square, in double precision,
// and GetConfidenceResult gives P -/+ erfinv(c) sqrt(2K / (K - 1))
// sqrt(sum S^2 - (sum S)^2 / K) / (K W) for K segments: the bounds of a
// normal approximation of the mean of K periodograms, as Octave's pwelch
// forms them (one side adds the half-widths of bins k and N - k).
#ifndef KW_WELCHSPEC_PWELCH_H
#define KW_WELCHSPEC_PWELCH_H

#include <cstddef>
#include <vector>

#include "ConfidenceSums.h"
#include "CrossSpectra.h"
#include "Dft.h"
#include "DftR.h"
#include "ResultOrder.h"
#include "RingBuffer.h"
#include "SegmentDetrend.h"
#include "VectorIpp.h"
#include "Window.h"
#include "ipps.h"

#include <vector>

namespace KwSigLib {

class CWelchAccumulation;   // WelchAccumulation.h
class CWelchConfiguration;  // WelchConfiguration.h

// How the segment spectra s are combined into A (f = m_dAverageFactor).
enum AVERAGE_MODE {
  AM_LINEAR = 0,                   // A is the sum; the result is the mean
  AM_EXPONENTIAL = 1,              // A = s, then A = f A + (1 - f) s
  AM_LINEAR_THEN_EXPONENTIAL = 2,  // mean of the first K spectra, then exponential
  AM_MAX_HOLD = 3,                 // A = element-wise maximum
  AM_MIN_HOLD = 4,                 // A = element-wise minimum
  // 5 is no mode: like any code outside this set, it combines nothing.
  AM_MEDIAN = 6,  // per-bin median of the kept spectra over the median bias
};

// What Flush does with the samples after the last complete segment.
enum END_MODE {
  EM_DISCARD = 0,       // dropped
  EM_LAST_SEGMENT = 1,  // one more segment: the newest L samples
};

// What a segment yields (m_nSpectrumType) and what GetResult delivers
// (m_nOutputType).
enum SPECTRUM_TYPE {
  ST_MAGNITUDE = 0,  // |X[k]|
  ST_POWER = 1,      // |X[k]|^2
};

// Window normalisation and the matching result scale (see the top of this
// header).
enum SPECTRUM_NORMALIZATION {
  SN_PEAK = 0,   // window as generated: a bin-centred tone of amplitude a gives a^2
  SN_NOISE = 1,  // window of unit RMS: white noise of power s^2 gives s^2
};

// Welch estimator. Owns all its buffers, its ring, its window and its DFT; it
// cannot be copied. Calling order: Init; the settings (SetAverageMode,
// SetEndMode, SetRingBufferSize, SetDetrend, SetRange,
// ReserveSegmentSpectra, SetRealSamples, and the members m_nSpectrumType, m_nOutputType and
// m_nNormalization, which may be written directly); then SetWindow; Process
// any number of times, each with at most GetFreeSpace() samples; Flush;
// GetResult and GetSegmentResult (any number of times). Reset starts a new
// stream with the same configuration and window.
//
// The members are read directly; only the settings named above are written
// by callers. After Init: 1 <= L <= N, 1 <= H <= L, ring PastSize H - 1, and
// elements L ... N - 1 of m_vDftInput are 0 for good.
class KW_EXPORT CPWelch {
 public:
  CPWelch();
  // With a ring of a_nRingBufferSize places (at least 1) from the start, the
  // size Init applies too: an estimator sized for its streams never holds
  // the default ring.
  explicit CPWelch(int a_nRingBufferSize);
  CPWelch(const CPWelch&) = delete;
  CPWelch& operator=(const CPWelch&) = delete;

  // Segment length a_nWindowLength (L, samples, 1 ... N), overlap of
  // consecutive segments a_dOverlap (fraction of L, 0 <= overlap < 1) and DFT
  // length a_nFftLength (N). Derives H, sizes and clears every buffer, resets
  // the settings to AM_LINEAR, ST_POWER output and spectrum, SN_NOISE, factor
  // 0 and 0 linear averages, DM_NONE, SR_CENTERED and no kept segment
  // spectra, and prepares the DFT.
  void Init(int a_nWindowLength, double a_dOverlap, int a_nFftLength);
  // Places of the ring (complex samples); empties the ring. Fails, changing
  // nothing, when a_nSize - 1 is below the ring's PastSize H - 1.
  void SetRingBufferSize(int a_nSize);
  // Averaging mode (AVERAGE_MODE), factor f (weight of the previous average in
  // exponential averaging, normally 0 ... 1) and K, the number of spectra
  // averaged linearly in AM_LINEAR_THEN_EXPONENTIAL (K <= 0 counts as 1:
  // exponential from the start). No test of the values.
  void SetAverageMode(int a_eMode, double a_dFactor, int a_nNumLinearAverages);
  // END_MODE; no test of the value.
  void SetEndMode(int a_eMode);
  // DETREND_MODE, and the offset that DM_OFFSET removes from every sample;
  // no test of the mode (an unknown one removes nothing).
  void SetDetrend(int a_eMode, const Ipp64fc& a_cOffset);
  // SPECTRUM_RANGE of GetResult and GetSegmentResult; an unknown one counts
  // as SR_CENTERED.
  void SetRange(int a_eRange);
  // Keeps the spectra of the next a_nSegments segments (after Init, before
  // streaming; 0 keeps none): S x N floats obtained at once, so that a store
  // that cannot be had fails here with std::bad_alloc, before any segment. A
  // segment beyond them raises std::length_error "CPWelch::ProcessSegment()
  // More segments than reserved\n" before it is transformed.
  void ReserveSegmentSpectra(int a_nSegments);
  // Window of L taps of WINDOW_TYPE a_eType with its parameter, normalised
  // with NM_RMS for SN_NOISE and left as generated otherwise.
  void SetWindow(int a_eType, double a_dParameter);
  // The same with the caller's L taps at a_pTaps in place of a generated
  // window.
  void SetWindowTaps(const float* a_pTaps);
  // Whether every sample fed from now on has imaginary part 0 (after Init,
  // which sets false). Real samples go through the real-input DFT, half the
  // complex one's work, and the other half of each spectrum follows from its
  // symmetry; results agree with the complex path's to rounding (within
  // 2e-6 of the peak), not bit for bit.
  void SetRealSamples(bool a_bReal);
  // Cross spectra of a second stream y (after Init, SetRingBufferSize and
  // SetRealSamples, before streaming; Init sets false). Obtains the second
  // ring, the buffers and the sums of y (and, with kept segment spectra,
  // their store); both streams take the complex DFT. Cross spectra need
  // ST_POWER spectra combined by AM_LINEAR or AM_MEDIAN; ProcessPair raises
  // std::invalid_argument "CPWelch::ProcessPair() Cross spectra need power
  // spectra averaged by AM_LINEAR or AM_MEDIAN\n" for any other setting.
  void SetCross(bool a_bCross);
  // What DM_OFFSET removes from every sample of y.
  void SetCrossOffset(const Ipp64fc& a_cOffset);
  // The sums of the segment spectra and of their squares that
  // GetConfidenceResult needs (after Init, before streaming; Init sets
  // false).
  void SetConfidence(bool a_bConfidence);
  // The largest sample count Process (and ProcessPair) accepts now.
  int GetFreeSpace() const;
  // With SetCross: feeds a_nCount samples of x and the a_nCount samples of y
  // taken at the same times, and processes every segment that is complete.
  // Without SetCross, std::logic_error "CPWelch::ProcessPair() No second
  // stream: SetCross(true) first\n".
  void ProcessPair(const Ipp32fc* a_pX, const Ipp32fc* a_pY, int a_nCount);
  // Feeds a_nCount samples and processes every segment that is complete.
  void Process(const Ipp32fc* a_pSamples, int a_nCount);
  // The stream's last a_nCount samples: Process, then Flush, with the same
  // result and ring, except that under EM_DISCARD the samples that Flush
  // would drop are never copied into the ring (a short signal, a column of
  // 'Channels', streams without any ring traffic).
  void ProcessLast(const Ipp32fc* a_pSamples, int a_nCount);
  // End of stream by m_nEndMode; empties the ring, keeps the combined spectrum.
  void Flush();
  // Detrends, windows, transforms and combines the segment in m_vSegment
  // (which stays as it is: the window is applied on the way into the DFT
  // input).
  void ProcessSegment();
  // With SetRealSamples(true): detrends, windows, transforms and combines
  // the segment of L real samples at a_pSegment, read where it lies (no
  // ring: the caller cuts the segments, as Process would, and its end
  // mode's last one). Combines as ProcessSegment does the same samples with
  // imaginary parts 0, within 2e-6 of the peak. Without real samples,
  // std::logic_error "CPWelch::ProcessRealSegment() No real-input DFT:
  // SetRealSamples(true) first\n".
  void ProcessRealSegment(const float* a_pSegment);
  // Values GetResult writes: N, or floor(N/2) + 1 for SR_ONESIDED.
  int GetResultLength() const;
  // Writes the GetResultLength() result values to a_pOut: ordered by the
  // range, scaled and converted to m_nOutputType. Zeros while no segment
  // was combined. AM_MEDIAN forms its medians in m_vMedian on the way; no
  // other member changes but m_nIppStatus, and no memory is obtained.
  void GetResult(float* a_pOut);
  // The spectrum of kept segment a_nSegment (0 ... m_nNumAverages - 1, at
  // most the reserved count) as GetResult gives a single segment's AM_LINEAR
  // result, so that the mean of all of them is the AM_LINEAR result.
  void GetSegmentResult(int a_nSegment, float* a_pOut);
  // With SetCross, the GetResultLength() values of the cross spectrum Pxy,
  // scaled and ordered as GetResult gives P; the power of y likewise.
  void GetCrossResult(Ipp32fc* a_pOut);
  void GetCrossPowerResult(float* a_pOut);
  // With SetCross, the transfer function Pxy / Pxx (the H1 estimate) and the
  // coherence |Pxy|^2 / (Pxx Pyy), formed in double precision from the
  // combined spectra; 0 / 0 gives NaN. Zeros while no segment was combined.
  void GetTransferResult(Ipp32fc* a_pOut);
  void GetCoherenceResult(float* a_pOut);
  // With SetConfidence, AM_LINEAR and ST_POWER output: the lower and upper
  // bounds (GetResultLength() values each, ordered as GetResult) at
  // confidence level a_dLevel (0 < c < 1; see the top). Raises
  // std::length_error "CPWelch::GetConfidenceResult() Confidence bounds need
  // 2 segments or more\n" for fewer segments, and std::logic_error
  // "CPWelch::GetConfidenceResult() No confidence sums: SetConfidence(true),
  // AM_LINEAR and ST_POWER output first\n" without the settings.
  void GetConfidenceResult(double a_dLevel, float* a_pLower, float* a_pUpper);
  // Empties the ring and clears the combined spectrum, the segment and the
  // count (and the cross and confidence sums); configuration and window stay.
  void Reset();

  // Merging partial estimates. a_Later, configured alike (the same Init,
  // settings and window taps, and for DM_OFFSET the same offset), streamed
  // the samples that follow this estimator's, from a segment start of the
  // whole stream on; both were flushed (this one's end mode found no extra
  // segment). Afterwards this estimator holds what one estimator over both
  // stretches would: the compensated sums and counts added (and the
  // confidence sums), the holds' element-wise maximum or minimum, the
  // exponential average A = f^S2 A1 + A2' with A2' the later average run
  // from zero, and the later kept spectra after this one's (the store grows
  // when it has no room). Results agree with one pass to rounding (holds and
  // kept spectra exactly). Throws std::invalid_argument "CPWelch::Merge()
  // Estimator of another configuration\n", "CPWelch::Merge() Cross spectra
  // cannot be merged\n" (SetCross) and "CPWelch::Merge() Linear averages
  // before the exponential ones cannot be merged\n"
  // (AM_LINEAR_THEN_EXPONENTIAL with K > 1), and std::length_error
  // "CPWelch::Merge() More segments than a count holds\n", changing nothing,
  // and std::bad_alloc for a store that cannot grow.
  void Merge(const CPWelch& a_Later);
  // The accumulation (combined spectrum, compensation, count, kept spectra)
  // and the configuration it belongs to, as bytes in the machine's byte
  // order: a tagged, versioned record with a checksum, for a partial result
  // that travels between processes. With SetCross, std::invalid_argument
  // "CPWelch::SaveState() Cross spectra cannot be saved\n".
  std::vector<unsigned char> SaveState() const;
  // Replaces this estimator's accumulation by a saved one of the same
  // configuration and empties the ring, so that Merge and GetResult go on
  // from it. A buffer that is not a whole state of this version and
  // configuration throws std::invalid_argument "CPWelch::LoadState() ..."
  // (see PWelch.cpp) and changes nothing.
  void LoadState(const unsigned char* a_pBytes, size_t a_nSize);

  // H = ceil((1 - a_dOverlap) * a_nWindowLength), where a product within
  // rounding noise of a whole number counts as that number.
  static int SegmentShift(int a_nWindowLength, double a_dOverlap);
  // The sum of a_nCount taps in double precision, compensated so that small
  // taps are not lost beside large ones of opposite signs. *a_pLost is set
  // when the sum is lost in rounding: at or below n 2^-53 times the sum of
  // the taps' magnitudes, the rounding a sum of n terms may carry.
  static double SumOfTaps(const float* a_pTaps, int a_nCount, bool* a_pLost);

  CVectorIpp<float> m_vSpectrum;  // A, the combination of all segment spectra
  CWindow m_Window;
  CRingBuffer m_RingBuffer;
  int m_nEndMode;         // END_MODE
  int m_nFftLength;       // N
  int m_nWindowLength;    // L, also the number of window taps
  int m_nShift;           // H, samples between the starts of consecutive segments
  int m_nRingBufferSize;  // the ring size Init applies
  int m_nNumAverages;     // C, segment spectra combined since the last Reset
  CDftC<DFTSpec_C_32fc> m_Dft;
  IppStatus m_nIppStatus;    // status of the latest primitive call, not evaluated
  int m_nAverageMode;        // AVERAGE_MODE
  int m_nSpectrumType;       // SPECTRUM_TYPE of each segment spectrum
  int m_nOutputType;         // SPECTRUM_TYPE that GetResult delivers
  int m_nNormalization;      // SPECTRUM_NORMALIZATION; reaches the window through SetWindow
  double m_dAverageFactor;   // f
  int m_nNumLinearAverages;  // K
  int m_nDetrend;            // DETREND_MODE
  Ipp64fc m_cOffset;         // what DM_OFFSET removes
  int m_nRange;              // SPECTRUM_RANGE
  int m_nSegmentCapacity;    // segment spectra kept at most; 0: none
  // L samples: the segment that ProcessSegment detrends and windows. Flush
  // reads the last segment of EM_LAST_SEGMENT into it; Process gathers each
  // segment into it only when a detrend mode needs the raw samples, and
  // otherwise windows them straight from the ring and the caller's block.
  CVectorIpp<Ipp32fc> m_vSegment;
  CVectorIpp<Ipp32fc> m_vDftInput;       // N: windowed segment, then zeros
  CVectorIpp<Ipp32fc> m_vDftOutput;      // N
  CVectorIpp<float> m_vSegmentSpectrum;  // N
  CVectorIpp<float> m_vSumCompensation;  // N: rounding error carried by the linear sum in A
  CVectorIpp<float> m_vSegmentSpectra;   // capacity x N: the kept spectra, DFT order
  CVectorIpp<float> m_vMedian;           // N: the per-bin medians of GetResult
  CVectorIpp<float> m_vMedianWork;       // capacity: one bin's kept values

 private:
  CPWelch(int a_nInitialRingSize, int a_nRingBufferSize);
  void ZeroTransformBuffers();
  bool SumsPowerInOnePass() const;
  bool KeepsSegmentSpectra() const;
  void TransformSegment();
  bool SumsSeparatedPower() const;
  void WindowRealParts(const Ipp32fc* a_pSrc, int a_nOffset, int a_nCount);
  void MirrorUpperBins();
  void MirrorSpectrum();
  typedef void (CPWelch::*SegmentRun)(const Ipp32fc* a_pSrc, int a_nOffset, int a_nCount);
  void VisitSegment(const Ipp32fc* a_pBlock, long long a_nBlockStart, SegmentRun a_pRun);
  void PrefetchNewSamples(const Ipp32fc* a_pBlock, long long a_nBlockStart) const;
  void Stream(const Ipp32fc* a_pSamples, int a_nCount, bool a_bStoreTail);
  void WindowRun(const Ipp32fc* a_pSrc, int a_nOffset, int a_nCount);
  void GatherRun(const Ipp32fc* a_pSrc, int a_nOffset, int a_nCount);
  void DetrendAndWindow();
  void TransformAndCombine();
  void SegmentSpectrum();
  void KeepSegmentSpectrum();
  void CombineSegmentSpectrum();
  void AccumulateSegmentSpectrum();
  void AddSegmentSpectrum();
  void ExponentialStep();
  int LinearAverageCount() const;
  void MedianSpectrum();
  void OrderSpectrum(const float* a_pSpectrum, float* a_pOut);
  void OrderAndDivide(const float* a_pSpectrum, float a_fDivisor, float* a_pOut);
  float ResultDivisor();
  float WindowScale();
  void ConvertOutputType(float* a_pOut);
  std::vector<int> StateWords() const;
  void KeepFirstSpectrum();
  CWelchConfiguration Configuration() const;
  void ReserveKeptRows(int a_nRows);
  int KeptRows() const;
  CWelchAccumulation Accumulation() const;

  // The second stream of cross spectra, and the confidence sums.
  void ResetCross();
  void ReserveCrossSpectra(int a_nSegments);
  void CheckCrossMode() const;
  void CrossSegment();
  void WindowSegment(const Ipp32fc* a_pSegment, const Ipp64fc& a_cOffset, Ipp32fc* a_pDst);
  void DetrendAndWindow(const Ipp32fc* a_pSegment, const Ipp64fc& a_cOffset, Ipp32fc* a_pDst);
  void AccumulateMoments();
  void MedianOfKept(const float* a_pStore, int a_nStep, float* a_pOut);
  template <typename T>
  const float* CombineCross(T* a_pOut);

  bool m_bCross;                      // a second stream y is fed beside x
  bool m_bConfidence;                 // the confidence sums are kept
  Ipp64fc m_cOffsetY;                 // what DM_OFFSET removes from y
  CRingBuffer m_RingBufferY;          // y, fed and consumed like m_RingBuffer
  CVectorIpp<Ipp32fc> m_vSegmentY;    // L: the segment of y
  CVectorIpp<Ipp32fc> m_vDftInputY;   // N: windowed segment of y, then zeros
  CVectorIpp<Ipp32fc> m_vDftOutputY;  // N
  CCrossSpectra m_Cross;              // the cross spectra's sums and results
  CConfidenceSums m_Confidence;       // the confidence sums

  bool m_bRealSamples;             // segments take the real-input DFT
  CDftR<DFTSpec_R_32f> m_DftReal;  // N, set up by SetRealSamples
  CVectorIpp<float> m_vRealInput;  // N: the windowed segment's real parts, then zeros
  // Even N: the complex DFT of N/2 points on m_vRealInput's samples taken
  // as complex values, and the cosines, then the sines, of the twiddles
  // e^(-2 pi i k / N), k = 0 ... N/4, with which the linear sum of powers
  // separates its bins 0 ... N/2 (laying the DFT's parts apart in
  // m_vSegmentSpectrum, which that sum leaves unused).
  CDftC<DFTSpec_C_32fc> m_DftHalf;
  CVectorIpp<float> m_vHalfTwiddles;
  // N: the first segment's spectrum in the exponential modes, which Merge
  // needs to run an average from zero.
  CVectorIpp<float> m_vFirstSpectrum;
};

}  // namespace KwSigLib

#endif
