#ifndef KW_WELCHSPEC_RINGBUFFER_H
#define KW_WELCHSPEC_RINGBUFFER_H

#include "VectorIpp.h"
#include "ipps.h"

namespace KwSigLib {

// First-in, first-out store of complex samples with a fixed number of places
// (RingBufferSize). Feed appends samples; Read copies a run out and consumes
// any number of samples in the same call. Besides the unconsumed samples the
// ring keeps the PastSize samples just behind the read position: Feed never
// overwrites them and Read may start up to PastSize samples before the read
// position, which is how overlapping segments and a final segment that reaches
// back are read.
//
// The ring owns its storage and cannot be copied; even its const Peek may
// lay the zeros of a Reset, so one ring serves one thread at a time. Index
// arithmetic is a floor modulo by RingBufferSize. Every error is a
// std::length_error raised before anything changes, so a failing call leaves
// the ring as it was. After a std::bad_alloc from SetRingBufferSize or Reset
// the ring holds no storage and takes no samples (its free space is 0) until
// a resize or Reset succeeds.
class KW_EXPORT CRingBuffer {
 public:
  // RingBufferSize 100000, PastSize 0, empty and zeroed.
  CRingBuffer();
  // The same with a_nSize places (at least 1); fails like SetRingBufferSize.
  explicit CRingBuffer(int a_nSize);
  CRingBuffer(const CRingBuffer&) = delete;
  CRingBuffer& operator=(const CRingBuffer&) = delete;

  // a_nSize places (must exceed PastSize); empties and zeroes the ring.
  void SetRingBufferSize(int a_nSize);
  // Samples kept behind the read position, 0 ... RingBufferSize - 1; the
  // contents, the indexes and the fill level are kept.
  void SetPastSize(int a_nPastSize);
  // Empties and zeroes the ring; PastSize is kept. Only the places written
  // since the ring was last zeroed are cleared, so that a ring much larger
  // than its streams resets at the cost of what they stored, and only once
  // the ring's places are next written or read.
  void Reset();
  // Appends a_nCount samples (at most GetFreeSpace()); a count of 0 or less
  // does nothing.
  void Feed(const Ipp32fc* a_pSrc, int a_nCount);
  // Appends a_nCount samples like Feed but stores only the last a_nStored of
  // them (0 ... a_nCount); the places of the leading ones keep what they held.
  // For a consumer that takes the leading samples straight from a_pSrc and
  // consumes them without reading them from the ring.
  void FeedTail(const Ipp32fc* a_pSrc, int a_nCount, int a_nStored);
  // Copies a_nLength samples, starting a_nPast samples after the read position
  // (a_nPast <= 0 reaches back, at most PastSize), into a_pDst in stream
  // order, then consumes a_nShift samples (0 ... fill level). A length of 0 or
  // less copies nothing.
  void Read(Ipp32fc* a_pDst, int a_nLength, int a_nPast, int a_nShift);
  // The a_nLength samples that Read(.., a_nLength, a_nPast, ..) would copy,
  // where they lie: the first *a_pFirstLength of them from *a_ppFirst on, the
  // rest from *a_ppSecond on (place 0, when the run wraps). Checked like Read;
  // valid until the next Feed.
  void Peek(int a_nLength, int a_nPast, const Ipp32fc** a_ppFirst, int* a_pFirstLength,
            const Ipp32fc** a_ppSecond) const;

  // Samples fed and not yet consumed.
  int GetFillLevel() const { return m_nFillLevel; }
  // The largest count Feed accepts now: RingBufferSize - PastSize - fill level,
  // or 0 while the ring holds no storage.
  int GetFreeSpace() const {
    if (m_vBuffer.GetLength() != m_nRingBufferSize) return 0;
    return m_nRingBufferSize - m_nPastSize - m_nFillLevel;
  }
  int GetRingBufferSize() const { return m_nRingBufferSize; }
  int GetPastSize() const { return m_nPastSize; }
  // Ring index of the oldest unconsumed sample.
  int GetReadIndex() const { return m_nReadIndex; }
  // Ring index where the next fed sample goes.
  int GetWriteIndex() const { return m_nWriteIndex; }

 private:
  // The tests of Read for a run of a_nLength > 0 samples from a_nPast on.
  void CheckRun(int a_nLength, int a_nPast) const;
  // a_nIndex reduced by floor modulo into 0 ... RingBufferSize - 1.
  int Wrap(long long a_nIndex) const;
  // Copy a_nCount samples into or out of the ring from place a_nPlace on,
  // wrapping past the last place: at most two contiguous blocks.
  void CopyIn(const Ipp32fc* a_pSrc, int a_nPlace, int a_nCount);
  void CopyOut(Ipp32fc* a_pDst, int a_nPlace, int a_nCount);
  // Zeroes the places a Reset left to zero, before they are written or read.
  void PayOwedZeros() const;

  CVectorIpp<Ipp32fc> m_vBuffer;
  int m_nRingBufferSize;
  int m_nFillLevel;
  int m_nPastSize;
  int m_nReadIndex;
  int m_nWriteIndex;
  // Places 0 ... m_nDirtyPlaces - 1 may hold samples; all later places of
  // the RingBufferSize are zero, and so are places 0 ... m_nOwedZeros - 1
  // once PayOwedZeros has run (Reset owes those zeros; mutable, since the
  // const Peek lays them too, which leaves the ring as a reader sees it).
  int m_nDirtyPlaces;
  mutable int m_nOwedZeros;
  IppStatus m_nIppStatus;
};

}  // namespace KwSigLib

#endif
