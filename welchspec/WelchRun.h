// One welchspec estimate, free of any host: the signal as a host array's
// description read through a CSignalReader, the four positional scalars and
// the options (WelchOptions.h) in; the spectra of all its signals and their
// frequency axis out. The plug-in's gateway, and any other caller that can
// describe its arrays the same way (ArrayDescription.h), only checks and
// reads its arguments, runs one of these and copies the results out.
//
//   CWelchRun run(reader, description, {L, windowCode, overlap, N}, options);
//   run.Estimate();
//   run.GetSpectra() ... run.GetRowCount() rows of run.GetBinCount() values
//   run.GetFrequencies(pAxis)  // run.GetBinCount() values
//
// A stream (the Python binding's WelchStream) is a run without a signal up
// front: the caller feeds it blocks of samples of any sizes, and its
// spectrum is bit for bit that of one run on their concatenation.
//
//   CWelchRun stream({L, windowCode, overlap, N}, options);
//   stream.Feed(pBlock, nCount) ...; stream.FinishStream(); stream.GetSpectra()
//
// What a result holds: see welchspec.m (the user's view) and PWelch.h (the
// estimator's scaling and order).
#ifndef KW_WELCHSPEC_WELCHRUN_H
#define KW_WELCHSPEC_WELCHRUN_H

#include "ArrayDescription.h"
#include "PWelch.h"
#include "SignalReader.h"
#include "VectorIpp.h"
#include "WelchOptions.h"

namespace KwSigLib {

// The positional arguments after the signal.
struct CWelchRequest {
  int nSegmentLength;  // L, samples; Init checks 1 <= L <= N
  int nWindowCode;     // 0 ... 6 a window type; any other value rectangular
  double dOverlap;     // fraction of L, 0 <= overlap < 1
  int nFftLength;      // N
};

// One estimate: checks the request against the signal and configures the
// estimator when built, computes in Estimate. Owns its estimator and result
// buffers and a copy of the options; refers to the signal reader (and
// through it to the caller's array), which must outlive it. Cannot be copied.
//
// Faults throw: std::invalid_argument with a text naming the argument for
// what the caller asked (the layout Channels needs, a segment no signal
// completes, a window the options cannot realise, a segment too long for the
// ring), and the estimator's own exceptions (PWelch.h) for lengths and an
// overlap it refuses, std::bad_alloc for memory.
class CWelchRun {
 public:
  // a_Signal reads a_Array; both describe the same host array x.
  CWelchRun(const KwMex::CSignalReader& a_Signal, const KwMex::CArrayDescription& a_Array,
            const CWelchRequest& a_Request, const CWelchOptions& a_Options);
  // A stream of one signal, configured and checked as a run is, that the
  // caller feeds; Channels does not apply to it.
  CWelchRun(const CWelchRequest& a_Request, const CWelchOptions& a_Options);
  CWelchRun(const CWelchRun&) = delete;
  CWelchRun& operator=(const CWelchRun&) = delete;

  // Streams every signal through the estimator from an empty start and keeps
  // its spectrum. Runs once.
  void Estimate();

  // A stream's next a_nCount samples (any count >= 0), passed on in chunks
  // that fit the ring.
  void Feed(const Ipp32fc* a_pSamples, long long a_nCount);
  // A stream's spectrum of the samples fed so far into GetSpectra(), checked
  // as a run checks its signal (a segment must be complete). With
  // 'Remainder', 'discard' the stream may be fed on; 'lastsegment' adds
  // the newest L samples as a segment of their own, which ends the stream
  // until Restart.
  void FinishStream();
  // A stream from an empty start again, its configuration kept.
  void Restart();
  // Segment spectra combined since the start.
  int GetCombinedSegmentCount() const { return m_Welch.m_nNumAverages; }

  // Signals in x: 1, or its columns with 'Channels'.
  int GetRowCount() const { return m_nChannels; }
  // Values of each spectrum and of the frequency axis: N.
  int GetBinCount() const { return m_Welch.m_nFftLength; }
  // GetRowCount() rows of GetBinCount() values, one after the other; valid
  // after Estimate, while the run lives.
  const float* GetSpectra() const { return m_vSpectra.m_pData; }
  // The frequency (j - floor(N/2)) / N * fs of each bin j into a_pOut (room
  // for GetBinCount() values): normalised for fs = 1, in Hz with
  // 'SampleRate'.
  void GetFrequencies(double* a_pOut) const;

 private:
  void LayOut(const KwMex::CArrayDescription& a_Array);
  void SizeRing(const CWelchRequest& a_Request);
  void CheckSignalFitsSegmentation() const;
  void ApplyOptions(int a_nWindowCode);
  void StreamSignal(int a_nStart);
  void ResultInto(float* a_pSpectrum);

  const KwMex::CSignalReader* m_pSignal;  // null for a stream
  const CWelchOptions m_Options;
  long long m_nLength;  // samples of each signal; of a stream, those fed
  int m_nChannels;      // signals, one after the other in storage order
  bool m_bColumns;      // the signals are the columns of x
  CPWelch m_Welch;
  CVectorIpp<float> m_vSpectra;
};

}  // namespace KwSigLib

#endif
