// One welchspec estimate, free of any host: the signal as a host array's
// description read through a CSignalReader, the four positional scalars and
// the options (WelchOptions.h) in; the spectra of all its signals and their
// frequency axis (and with 'Average', 'none' each segment's spectrum and
// time) out. The plug-in's gateway, and any other caller that can describe
// its arrays the same way (ArrayDescription.h), only checks and reads its
// arguments, runs one of these and copies the results out.
//
//   CWelchRun run(reader, description, {L, windowCode, overlap, N}, options);
//   run.Estimate();
//   run.GetSpectra() ... run.GetRowCount() rows of run.GetBinCount() values
//   run.GetFrequencies(pAxis)  // run.GetBinCount() values
//   run.GetTimes(pTimes)       // run.GetSegmentCount() values
//
// 'Detrend', 'long-mean' takes the mean of the samples the segments use in
// a first pass over each signal (read, or converted a block at a time, like
// the streaming pass), then streams the signal with that mean removed.
// 'Average', 'median' and 'none' keep every segment's spectrum: S x N floats
// for a signal of S segments, obtained before the first segment.
//
// A stream (the Python binding's WelchStream) is a run without a signal up
// front: the caller feeds it blocks of samples of any sizes, and its
// spectrum is bit for bit that of one run on their concatenation. It takes
// every option but those that need the whole signal before its first
// segment or keep every segment ('long-mean', 'median', 'none') and the
// one-sided range (it cannot tell a real signal).
//
//   CWelchRun stream({L, windowCode, overlap, N}, options);
//   stream.Feed(pBlock, nCount) ...; stream.FinishStream(); stream.GetSpectra()
//
// 'Threads', n splits each signal's segments into n consecutive shares, one
// per thread, each streamed by an estimator of its own and merged in share
// order (CPWelch::Merge): a given n gives the same result on every run,
// within rounding of one thread's (bit for bit for the holds, the median and
// 'none'). The shares' estimators are set up with the run, on the calling
// thread; Estimate starts the threads and joins every one before it returns
// or throws, and a fault in any share throws as it would in one thread (the
// earliest share's first). Cross spectra take one thread.
//
// 'Cross', y streams y beside x through the estimator's second stream, the
// shorter of the two padded with zeros to the longer (each column with
// 'Channels'); the spectra are then complex (GetCrossSpectra) for the
// outputs 'psd' and 'transfer', real for 'coherence'. 'Confidence' adds
// the lower and upper bounds of each signal's spectrum (GetBounds).
//
// What a result holds: see welchspec.m (the user's view) and PWelch.h (the
// estimator's scaling and order).
#ifndef KW_WELCHSPEC_WELCHRUN_H
#define KW_WELCHSPEC_WELCHRUN_H

#include <memory>
#include <vector>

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
// completes, a one-sided range of a complex signal, a window the options
// cannot realise, a segment too long for the ring, a y that Cross cannot
// pair with x, bounds of fewer than 2 segments), the estimator's own
// exceptions (PWelch.h) for lengths and an overlap it refuses, and
// std::bad_alloc for memory.
class CWelchRun {
 public:
  // a_Signal reads a_Array; both describe the same host array x.
  CWelchRun(const KwMex::CSignalReader& a_Signal, const KwMex::CArrayDescription& a_Array,
            const CWelchRequest& a_Request, const CWelchOptions& a_Options);
  // A stream of one signal, configured and checked as a run is, that the
  // caller feeds; Channels does not apply to it. Throws
  // std::invalid_argument for the options a stream cannot serve.
  CWelchRun(const CWelchRequest& a_Request, const CWelchOptions& a_Options);
  CWelchRun(const CWelchRun&) = delete;
  CWelchRun& operator=(const CWelchRun&) = delete;

  // Streams every signal through the estimator from an empty start and keeps
  // its spectra. Runs once.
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
  // Segment spectra a stream has combined since its start.
  int GetCombinedSegmentCount() const { return m_Welch.m_nNumAverages; }

  // Signals in x: 1, or its columns with 'Channels'.
  int GetChannelCount() const { return m_nChannels; }
  // Spectra of each signal: one for each of its S segments with 'Average',
  // 'none', else 1.
  int GetSegmentCount() const { return m_nRowsPerChannel; }
  // All spectra: GetChannelCount() x GetSegmentCount().
  int GetRowCount() const { return m_nChannels * m_nRowsPerChannel; }
  // Values of each spectrum and of the frequency axis: N, or floor(N/2) + 1
  // with 'Range', 'onesided'.
  int GetBinCount() const { return m_Welch.GetResultLength(); }
  // GetRowCount() rows of GetBinCount() values, one after the other: the
  // rows of the first signal (in segment order), then those of the next;
  // valid after Estimate, while the run lives.
  const float* GetSpectra() const { return m_vSpectra.m_pData; }
  // Where Estimate, FinishStream and DeliverState write the spectra in place of
  // GetSpectra's rows (which then hold none): value j of row s of signal c
  // at a_pOut[c a_nChannelStep + s a_nSegmentStep + j a_nBinStep], with room
  // for all of them. A host's column order, without a copy of the rows; the
  // complex spectra and the bounds keep their own rows.
  void SetSpectraDestination(float* a_pOut, size_t a_nChannelStep, size_t a_nSegmentStep,
                             size_t a_nBinStep);
  // The frequency of each bin into a_pOut (room for GetBinCount() values),
  // normalised for fs = 1, in Hz with 'SampleRate': (j - floor(N/2)) / N * fs
  // for bin j of the centred range, j / N * fs for the others.
  void GetFrequencies(double* a_pOut) const;
  // The centre of each segment into a_pOut (room for GetSegmentCount()
  // values), in samples for fs = 1, in seconds with 'SampleRate': (s H + L /
  // 2) / fs, the last segment of 'Remainder', 'lastsegment' ending with the
  // signal. For an averaged spectrum, the centre of the samples it used.
  void GetTimes(double* a_pOut) const;
  // With 'Cross' and the output 'psd' or 'transfer': the GetRowCount() rows
  // of complex values in place of GetSpectra's.
  bool HasComplexSpectra() const;
  const Ipp32fc* GetCrossSpectra() const { return m_vCrossSpectra.m_pData; }
  // With 'Confidence': for each signal, its lower row of GetBinCount()
  // bounds, then its upper row.
  const float* GetBounds() const { return m_vBounds.m_pData; }

  // Partial estimates, for the segments of one signal shared out between
  // processes (the Python binding's Dask calls): a run over a stretch that
  // begins at a segment start of the whole signal saves its accumulation
  // after Estimate; a run configured alike loads one such state, merges the
  // states of the stretches after it in stream order, and DeliverState gives
  // the spectra one run over the whole signal would give, within rounding
  // (the holds and kept spectra exactly). The states are CPWelch::SaveState's
  // bytes and CPWelch's exceptions apply; a run of several signals holds the
  // last one's accumulation.
  std::vector<unsigned char> SaveState() const { return m_Welch.SaveState(); }
  void LoadState(const unsigned char* a_pBytes, size_t a_nSize) {
    m_Welch.LoadState(a_pBytes, a_nSize);
  }
  // a_Later's accumulation, of the samples after this run's, merged into it.
  void Merge(const CWelchRun& a_Later) { m_Welch.Merge(a_Later.m_Welch); }
  // The spectra of the accumulation held into GetSpectra(), with
  // GetSegmentCount() and GetTimes() those of a signal of a_nLength samples.
  // std::invalid_argument when that signal completes no segment or has
  // another segment count than the accumulation.
  void DeliverState(int a_nLength);

 private:
  void LayOut(const KwMex::CArrayDescription& a_Array);
  void CheckRange(const KwMex::CArrayDescription& a_Array) const;
  void CheckStreamable() const;
  void SizeRing(const CWelchRequest& a_Request);
  void CheckSignalFitsSegmentation() const;
  void CountSegments();
  void ApplyOptions(CPWelch& a_Welch, int a_nWindowCode, int a_nKeptRows);
  void PrepareShares(const CWelchRequest& a_Request, bool a_bRealDft);
  int UsedLength() const;
  Ipp64fc MeanOfUsedSamples(int a_nStart) const;
  void StreamSignal(int a_nStart);
  void StreamShares(int a_nStart);
  void StreamStretch(CPWelch& a_Welch, CVectorIpp<Ipp32fc>& a_vBlock,
                     CVectorIpp<float>& a_vRealBlock, int a_nStart, int a_nCount) const;
  void StreamRealStretch(CPWelch& a_Welch, CVectorIpp<float>& a_vBlock, int a_nStart,
                         int a_nCount) const;
  void PrepareRows(long long a_nValues);
  void DeliverRows(int a_nChannel);
  float* RowBuffer(int a_nChannel, int a_nSegment);
  void PlaceRow(int a_nChannel, int a_nSegment, float* a_pRow, bool a_bPerHz);
  void CopyTileOut();
  void LayOutCross();
  void CheckConfidenceSegments() const;
  Ipp64fc MeanOfPaddedSignal(const KwMex::CSignalReader& a_Signal, int a_nStart,
                             int a_nLength) const;
  const Ipp32fc* ReadPadded(const KwMex::CSignalReader& a_Signal, int a_nStart, int a_nLength,
                            int a_nDone, int a_nCount, Ipp32fc* a_pBlock) const;
  void StreamPair(int a_nChannel);
  void DeliverCross(int a_nChannel);
  void DeliverBounds(int a_nChannel);

  const KwMex::CSignalReader* m_pSignal;  // null for a stream
  const CWelchOptions m_Options;
  int m_nLength = 0;            // samples of each signal
  int m_nChannels = 1;          // signals, one after the other in storage order
  bool m_bColumns = false;      // the signals are the columns of x
  int m_nSegments = 0;          // S, segments of each signal
  bool m_bLastSegment = false;  // the last of them is the extra one of 'lastsegment'
  int m_nRowsPerChannel = 1;    // S with 'Average', 'none', else 1
  long long m_nFed = 0;         // samples a stream was fed
  CPWelch m_Welch;
  CVectorIpp<Ipp32fc> m_vBlock;  // converted samples, unless read in place
  // The real-input DFT's signals stream as real samples, converted into
  // m_vRealBlock unless read in place.
  bool m_bRealDft = false;
  CVectorIpp<float> m_vRealBlock;
  CVectorIpp<float> m_vSpectra;
  // SetSpectraDestination's array and steps, and the tile of the latest
  // rows on their way there: copied out a tile at a time, so that the
  // destination is written a whole cache line at a time where consecutive
  // rows lie side by side (the host's column order of 'Channels').
  struct CDestination {
    float* pOut = nullptr;
    size_t nChannelStep = 0;
    size_t nSegmentStep = 0;
    size_t nBinStep = 0;
  };
  static constexpr int kTileRows = 16;
  CDestination m_Destination;
  CVectorIpp<float> m_vTile;            // kTileRows x GetBinCount()
  size_t m_aTileFirst[kTileRows] = {};  // where each row's first value goes
  int m_nTileRows = 0;                  // rows in the tile

  // One thread's share of each signal: segments m_nFirst ... m_nEnd - 1, the
  // last share also the samples after them.
  struct CShare {
    explicit CShare(int a_nRingBufferSize) : m_Welch(a_nRingBufferSize) {}
    CPWelch m_Welch;
    CVectorIpp<Ipp32fc> m_vBlock;  // converted samples, unless read in place
    CVectorIpp<float> m_vRealBlock;
    int m_nFirst = 0;
    int m_nEnd = 0;
  };
  // The shares after the first, which m_Welch streams; empty with one thread.
  std::vector<std::unique_ptr<CShare>> m_vShares;
  int m_nFirstShareEnd = 0;  // segments of the first share

  // 'Cross': y's reader and length (each column's with 'Channels'); x's
  // own length, when m_nLength is that of the padded signals.
  std::unique_ptr<KwMex::CSignalReader> m_pCross;
  int m_nLengthX = 0;
  int m_nLengthY = 0;
  CVectorIpp<Ipp32fc> m_vPaddedX;  // x and y, a block at a time, read or padded
  CVectorIpp<Ipp32fc> m_vPaddedY;
  CVectorIpp<Ipp32fc> m_vCrossSpectra;
  CVectorIpp<float> m_vBounds;
};

}  // namespace KwSigLib

#endif
