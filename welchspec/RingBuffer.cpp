#include "RingBuffer.h"

#include <algorithm>
#include <stdexcept>

namespace KwSigLib {

namespace {
constexpr int kDefaultRingBufferSize = 100000;
}  // namespace

CRingBuffer::CRingBuffer() : CRingBuffer(kDefaultRingBufferSize) {}

CRingBuffer::CRingBuffer(int a_nSize)
    : m_nRingBufferSize(0),
      m_nFillLevel(0),
      m_nPastSize(0),
      m_nReadIndex(0),
      m_nWriteIndex(0),
      m_nDirtyPlaces(0),
      m_nOwedZeros(0),
      m_nIppStatus(ippStsNoErr) {
  SetRingBufferSize(a_nSize);
}

void CRingBuffer::SetRingBufferSize(int a_nSize) {
  if (m_nPastSize >= a_nSize)
    throw std::length_error(
        "CRingBuffer::SetRingBufferSize() PastSize can't be greater than RingBufferSize-1\n");
  m_nRingBufferSize = a_nSize;
  Reset();
}

void CRingBuffer::SetPastSize(int a_nPastSize) {
  if (a_nPastSize < 0) throw std::length_error("CRingBuffer::SetPastSize() PastSize must be >=0\n");
  if (a_nPastSize >= m_nRingBufferSize)
    throw std::length_error(
        "CRingBuffer::SetPastSize() PastSize can't be greater than RingBufferSize-1\n");
  m_nPastSize = a_nPastSize;
}

// A ring that grows beyond its storage's length may get fresh storage, or
// places that a larger ring of old wrote: all of it is to be zeroed.
// Otherwise the places beyond the new size keep what they held until the
// ring grows again. The zeros are laid when the places are next written or
// read (PayOwedZeros), so that a stream that never stores a sample (a short
// signal fed in one chunk) costs no pass over the ring.
void CRingBuffer::Reset() {
  if (m_vBuffer.GetLength() < m_nRingBufferSize) m_nDirtyPlaces = m_nRingBufferSize;
  m_vBuffer.SetLength(m_nRingBufferSize);
  m_nOwedZeros = std::min(std::max(m_nOwedZeros, m_nDirtyPlaces), m_nRingBufferSize);
  m_nDirtyPlaces = 0;
  m_nReadIndex = 0;
  m_nWriteIndex = 0;
  m_nFillLevel = 0;
}

// A ring whose storage a failed Reset took has no places to zero. Zeroing a
// valid block cannot fail: its status is not kept.
void CRingBuffer::PayOwedZeros() const {
  const int nOwed = std::min(m_nOwedZeros, m_vBuffer.GetLength());
  if (nOwed > 0) ippsZero_32fc(m_vBuffer.m_pData, nOwed);
  m_nOwedZeros = 0;
}

void CRingBuffer::Feed(const Ipp32fc* a_pSrc, int a_nCount) {
  FeedTail(a_pSrc, a_nCount, a_nCount);
}

void CRingBuffer::FeedTail(const Ipp32fc* a_pSrc, int a_nCount, int a_nStored) {
  if (a_nCount <= 0) return;
  if (a_nCount > GetFreeSpace())
    throw std::length_error("CRingBuffer::Feed() Input Vector too long\n");
  const int nStored = std::clamp(a_nStored, 0, a_nCount);
  const int nSkipped = a_nCount - nStored;
  if (nStored > 0) PayOwedZeros();
  if (nStored > 0)
    CopyIn(a_pSrc + nSkipped, Wrap(static_cast<long long>(m_nWriteIndex) + nSkipped), nStored);
  m_nWriteIndex = Wrap(static_cast<long long>(m_nWriteIndex) + a_nCount);
  m_nFillLevel += a_nCount;
}

// A PastSize raised after samples were fed can make PastSize plus the fill
// level exceed the ring; a run longer than the ring would then be copied from
// beyond its places, so it is too long whatever the fill level.
void CRingBuffer::CheckRun(int a_nLength, int a_nPast) const {
  if (a_nPast < -m_nPastSize)
    throw std::length_error("CRingBuffer::Read() Reading too far in past\n");
  if (static_cast<long long>(a_nLength) + a_nPast > m_nFillLevel || a_nLength > m_nRingBufferSize)
    throw std::length_error("CRingBuffer::Read() Read vector too long\n");
}

void CRingBuffer::Read(Ipp32fc* a_pDst, int a_nLength, int a_nPast, int a_nShift) {
  if (a_nLength > 0) CheckRun(a_nLength, a_nPast);
  if (a_nShift > m_nFillLevel) throw std::length_error("CRingBuffer::Read() Shift too long\n");
  if (a_nShift < 0) throw std::length_error("CRingBuffer::Read() Shift negative\n");
  if (a_nLength > 0) PayOwedZeros();
  if (a_nLength > 0)
    CopyOut(a_pDst, Wrap(static_cast<long long>(m_nReadIndex) + a_nPast), a_nLength);
  m_nReadIndex = Wrap(static_cast<long long>(m_nReadIndex) + a_nShift);
  m_nFillLevel -= a_nShift;
}

void CRingBuffer::Peek(int a_nLength, int a_nPast, const Ipp32fc** a_ppFirst, int* a_pFirstLength,
                       const Ipp32fc** a_ppSecond) const {
  if (a_nLength > 0) CheckRun(a_nLength, a_nPast);
  if (a_nLength > 0) PayOwedZeros();
  const int nPlace = Wrap(static_cast<long long>(m_nReadIndex) + a_nPast);
  *a_ppFirst = m_vBuffer.m_pData + nPlace;
  *a_ppSecond = m_vBuffer.m_pData;
  *a_pFirstLength = std::clamp(a_nLength, 0, m_nRingBufferSize - nPlace);
}

int CRingBuffer::Wrap(long long a_nIndex) const {
  const long long nRemainder = a_nIndex % m_nRingBufferSize;
  return static_cast<int>(nRemainder < 0 ? nRemainder + m_nRingBufferSize : nRemainder);
}

void CRingBuffer::CopyIn(const Ipp32fc* a_pSrc, int a_nPlace, int a_nCount) {
  const int nFirst = std::min(a_nCount, m_nRingBufferSize - a_nPlace);
  m_nIppStatus = ippsCopy_32fc(a_pSrc, m_vBuffer.m_pData + a_nPlace, nFirst);
  if (nFirst < a_nCount)
    m_nIppStatus = ippsCopy_32fc(a_pSrc + nFirst, m_vBuffer.m_pData, a_nCount - nFirst);
  m_nDirtyPlaces = std::max(m_nDirtyPlaces, a_nPlace + nFirst);  // the end on a wrap
}

void CRingBuffer::CopyOut(Ipp32fc* a_pDst, int a_nPlace, int a_nCount) {
  const int nFirst = std::min(a_nCount, m_nRingBufferSize - a_nPlace);
  m_nIppStatus = ippsCopy_32fc(m_vBuffer.m_pData + a_nPlace, a_pDst, nFirst);
  if (nFirst < a_nCount)
    m_nIppStatus = ippsCopy_32fc(m_vBuffer.m_pData, a_pDst + nFirst, a_nCount - nFirst);
}

}  // namespace KwSigLib
