#include "RingBuffer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace KwSigLib;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

// Sample number i of a test stream; no sample is zero, so zeros in a read
// can only come from places never written.
Ipp32fc StreamSample(int a_nIndex) {
  return {static_cast<float>(a_nIndex), static_cast<float>(1000 + a_nIndex)};
}

std::vector<Ipp32fc> Stream(int a_nFirst, int a_nCount) {
  std::vector<Ipp32fc> v;
  for (int i = 0; i < a_nCount; ++i) v.push_back(StreamSample(a_nFirst + i));
  return v;
}

void Feed(CRingBuffer& a_Ring, int a_nFirst, int a_nCount) {
  const std::vector<Ipp32fc> v = Stream(a_nFirst, a_nCount);
  a_Ring.Feed(v.data(), a_nCount);
}

std::vector<Ipp32fc> Read(CRingBuffer& a_Ring, int a_nLength, int a_nPast, int a_nShift) {
  std::vector<Ipp32fc> v(a_nLength > 0 ? a_nLength : 0);
  a_Ring.Read(v.data(), a_nLength, a_nPast, a_nShift);
  return v;
}

// Stream samples a_nFirst ... a_nFirst + a_nCount - 1, or zeros where a_nFirst
// + i is negative (places not yet written).
::testing::Matcher<std::vector<Ipp32fc>> IsStream(int a_nFirst, int a_nCount) {
  std::vector<std::pair<float, float>> vExpected;
  for (int i = a_nFirst; i < a_nFirst + a_nCount; ++i) {
    const Ipp32fc c = i < 0 ? Ipp32fc{0.0f, 0.0f} : StreamSample(i);
    vExpected.emplace_back(c.re, c.im);
  }
  return ::testing::ResultOf(
      [](const std::vector<Ipp32fc>& v) {
        std::vector<std::pair<float, float>> vPairs;
        for (const Ipp32fc& c : v) vPairs.emplace_back(c.re, c.im);
        return vPairs;
      },
      ::testing::ElementsAreArray(vExpected));
}

// Everything a caller can observe: sizes, indexes and every readable sample
// (the past and the unconsumed ones), read without consuming.
struct SState {
  int nSize, nPast, nFill, nRead, nWrite;
  std::vector<std::pair<float, float>> vReadable;
  bool operator==(const SState& o) const {
    return nSize == o.nSize && nPast == o.nPast && nFill == o.nFill && nRead == o.nRead &&
           nWrite == o.nWrite && vReadable == o.vReadable;
  }
};

SState Observe(CRingBuffer& a_Ring) {
  SState s{a_Ring.GetRingBufferSize(), a_Ring.GetPastSize(),   a_Ring.GetFillLevel(),
           a_Ring.GetReadIndex(),      a_Ring.GetWriteIndex(), {}};
  for (const Ipp32fc& c : Read(a_Ring, s.nPast + s.nFill, -s.nPast, 0))
    s.vReadable.emplace_back(c.re, c.im);
  return s;
}

TEST(RingBufferTest, ConstructedRingIsEmptyWithDefaultSize) {
  CRingBuffer ring;
  EXPECT_EQ(ring.GetRingBufferSize(), 100000);
  EXPECT_EQ(ring.GetPastSize(), 0);
  EXPECT_EQ(ring.GetFillLevel(), 0);
  EXPECT_EQ(ring.GetFreeSpace(), 100000);
}

// Size 8, PastSize 1: overlapping reads, a feed that wraps, the protected past
// place, and reads across the wrap in stream order.
TEST(RingBufferTest, OverlappingReadsAndWrappingFeedKeepThePast) {
  CRingBuffer ring;
  ring.SetRingBufferSize(8);
  ring.SetPastSize(1);
  Feed(ring, 0, 5);
  EXPECT_EQ(ring.GetWriteIndex(), 5);
  EXPECT_EQ(ring.GetFillLevel(), 5);

  EXPECT_THAT(Read(ring, 4, 0, 2), IsStream(0, 4));
  EXPECT_EQ(ring.GetReadIndex(), 2);
  EXPECT_EQ(ring.GetFillLevel(), 3);
  EXPECT_EQ(ring.GetFreeSpace(), 4);

  Feed(ring, 5, 4);  // places 5, 6, 7, 0
  EXPECT_EQ(ring.GetWriteIndex(), 1);
  EXPECT_EQ(ring.GetFillLevel(), 7);
  EXPECT_EQ(ring.GetFreeSpace(), 0);

  // Place 1 (sample 1, just behind the read position) survived the feed.
  EXPECT_THAT(Read(ring, 4, -1, 0), IsStream(1, 4));
  EXPECT_THAT(Read(ring, 7, 0, 0), IsStream(2, 7));  // places 2 ... 7, 0
  EXPECT_THAT(Read(ring, 2, 5, 0), IsStream(7, 2));  // starts after the read position
  EXPECT_THAT(
      [&] { Read(ring, 4, -2, 0); },
      ThrowsMessage<std::length_error>(StrEq("CRingBuffer::Read() Reading too far in past\n")));
}

// A negative start place wraps by floor modulo to the end of the ring.
TEST(RingBufferTest, PastBeforePlaceZeroWrapsToTheEnd) {
  CRingBuffer ring;
  ring.SetRingBufferSize(8);
  ring.SetPastSize(3);
  Feed(ring, 0, 5);
  Read(ring, 0, 0, 5);
  Feed(ring, 5, 5);  // places 5, 6, 7, 0, 1
  Read(ring, 0, 0, 5);
  EXPECT_EQ(ring.GetReadIndex(), 2);
  EXPECT_EQ(ring.GetWriteIndex(), 2);
  EXPECT_THAT(Read(ring, 3, -3, 0), IsStream(7, 3));  // places 7, 0, 1
}

TEST(RingBufferTest, BoundariesOfFeedAndRead) {
  CRingBuffer ring;
  ring.SetRingBufferSize(8);
  ring.SetPastSize(2);
  Feed(ring, 0, 6);  // exactly the free space, ends at place 5
  EXPECT_EQ(ring.GetFreeSpace(), 0);
  EXPECT_THAT(Read(ring, 4, 2, 0), IsStream(2, 4));  // ends exactly at the newest sample
  Read(ring, 0, 0, 6);                               // length 0: only consumes
  EXPECT_EQ(ring.GetReadIndex(), 6);
  EXPECT_EQ(ring.GetFillLevel(), 0);
  Feed(ring, 6, 2);  // ends exactly at the last place
  EXPECT_EQ(ring.GetWriteIndex(), 0);
  EXPECT_THAT(Read(ring, 4, -2, 0), IsStream(4, 4));
}

TEST(RingBufferTest, ResetZeroesAndEmptiesButKeepsPastSize) {
  CRingBuffer ring;
  ring.SetRingBufferSize(6);
  Feed(ring, 0, 6);
  Read(ring, 0, 0, 4);
  ring.SetPastSize(3);
  ring.Reset();
  EXPECT_EQ(ring.GetPastSize(), 3);
  EXPECT_EQ(ring.GetFillLevel(), 0);
  EXPECT_EQ(ring.GetReadIndex(), 0);
  EXPECT_EQ(ring.GetWriteIndex(), 0);
  Feed(ring, 0, 1);
  EXPECT_THAT(Read(ring, 4, -3, 0), IsStream(-3, 4));  // zeros, then sample 0
}

// Every place of the ring, seen as the past before one fed sample, reads as
// zero; the ring is left empty.
void ExpectEveryPlaceZero(CRingBuffer& a_Ring) {
  const int nSize = a_Ring.GetRingBufferSize();
  a_Ring.SetPastSize(nSize - 1);
  Feed(a_Ring, 0, 1);
  EXPECT_THAT(Read(a_Ring, nSize, 1 - nSize, 0), IsStream(1 - nSize, nSize)) << nSize;
  a_Ring.SetPastSize(0);
  a_Ring.Reset();
}

// Reset clears only what was written since the last zeroing, yet leaves no
// sample behind: after feeds that skip places and wrap, after shrinking, and
// after growing again over places that the larger ring of before had written.
TEST(RingBufferTest, ResetLeavesNoSampleWhateverTheSizesBefore) {
  CRingBuffer ring(8);
  EXPECT_EQ(ring.GetFreeSpace(), 8);
  const std::vector<Ipp32fc> v = Stream(0, 7);
  ring.FeedTail(v.data(), 7, 2);  // places 5 and 6 only
  ring.Reset();
  ExpectEveryPlaceZero(ring);
  Feed(ring, 0, 8);
  Read(ring, 0, 0, 5);
  Feed(ring, 8, 5);  // places 0 ... 4 again
  ring.Reset();
  ExpectEveryPlaceZero(ring);

  Feed(ring, 0, 8);
  ring.SetRingBufferSize(4);
  ExpectEveryPlaceZero(ring);
  Feed(ring, 0, 3);
  ring.SetRingBufferSize(8);
  ExpectEveryPlaceZero(ring);
  ring.SetRingBufferSize(16);
  ExpectEveryPlaceZero(ring);

  EXPECT_THAT(
      [] { CRingBuffer empty(0); },
      ThrowsMessage<std::length_error>(StrEq(
          "CRingBuffer::SetRingBufferSize() PastSize can't be greater than RingBufferSize-1\n")));
}

TEST(RingBufferTest, SizeLimitsOfPastSizeAndRingSize) {
  CRingBuffer ring;
  ring.SetRingBufferSize(8);
  ring.SetPastSize(7);
  EXPECT_EQ(ring.GetFreeSpace(), 1);
  ring.SetPastSize(4);
  ring.SetRingBufferSize(5);
  EXPECT_EQ(ring.GetRingBufferSize(), 5);
  EXPECT_EQ(ring.GetFreeSpace(), 1);
}

// A size whose storage cannot be had (INT_MAX samples do not fit the
// allocator's int byte count) leaves a ring without storage, which must refuse
// samples instead of writing them nowhere; a later resize restores it.
TEST(RingBufferTest, RingLeftWithoutStorageRefusesSamples) {
  CRingBuffer ring;
  EXPECT_THAT([&] { ring.SetRingBufferSize(INT_MAX); },
              ThrowsMessage<std::bad_alloc>(StrEq("bad allocation")));
  EXPECT_EQ(ring.GetFreeSpace(), 0);
  const Ipp32fc aSamples[2] = {{1.0f, 2.0f}, {3.0f, 4.0f}};
  EXPECT_THAT(
      [&] { ring.Feed(aSamples, 2); },
      ThrowsMessage<std::length_error>(StrEq("CRingBuffer::Feed() Input Vector too long\n")));
  ring.SetRingBufferSize(4);
  ring.Feed(aSamples, 2);
  Ipp32fc aRead[2] = {};
  ring.Read(aRead, 2, 0, 2);
  EXPECT_EQ(aRead[1].im, 4.0f);
}

TEST(RingBufferTest, SetPastSizeKeepsContentsAndIndexes) {
  CRingBuffer ring;
  ring.SetRingBufferSize(8);
  Feed(ring, 0, 5);
  Read(ring, 0, 0, 3);
  ring.SetPastSize(3);
  EXPECT_EQ(ring.GetReadIndex(), 3);
  EXPECT_EQ(ring.GetFillLevel(), 2);
  EXPECT_THAT(Read(ring, 5, -3, 0), IsStream(0, 5));
}

// PastSize raised over a full ring: PastSize plus the fill level exceed the
// ring, yet no run may be longer than the ring, whose places it would
// otherwise be copied from beyond the last.
TEST(RingBufferTest, NoRunLongerThanTheRing) {
  CRingBuffer ring;
  ring.SetRingBufferSize(8);
  Feed(ring, 0, 8);
  Read(ring, 0, 0, 6);
  Feed(ring, 8, 6);
  ring.SetPastSize(7);
  EXPECT_EQ(ring.GetReadIndex(), 6);
  EXPECT_EQ(ring.GetFillLevel(), 8);
  // A run as long as the ring is still copied: the places in turn, whatever
  // they hold (the raised past reaches places that later feeds overwrote).
  std::vector<float> vReal;
  for (const Ipp32fc& c : Read(ring, 8, -7, 0)) vReal.push_back(c.re);
  EXPECT_THAT(vReal, ::testing::ElementsAre(7, 8, 9, 10, 11, 12, 13, 6));
  for (int nLength : {9, 15}) {
    EXPECT_THAT(
        [&] { Read(ring, nLength, -7, 0); },
        ThrowsMessage<std::length_error>(StrEq("CRingBuffer::Read() Read vector too long\n")))
        << nLength;
    const Ipp32fc* p = nullptr;
    int n = 0;
    EXPECT_THAT(
        [&] { ring.Peek(nLength, -7, &p, &n, &p); },
        ThrowsMessage<std::length_error>(StrEq("CRingBuffer::Read() Read vector too long\n")))
        << nLength;
  }
  EXPECT_EQ(ring.GetFillLevel(), 8);
}

// Every invalid call raises its text and leaves the ring unchanged. The ring
// is full (free space 0), its read index is 3, its write index 1, PastSize 2.
TEST(RingBufferTest, InvalidCallsThrowAndChangeNothing) {
  struct SCase {
    const char* szText;
    std::function<void(CRingBuffer&)> fCall;
  };
  const std::vector<SCase> vCases = {
      {"CRingBuffer::Feed() Input Vector too long\n", [](CRingBuffer& r) { Feed(r, 100, 1); }},
      {"CRingBuffer::Read() Reading too far in past\n", [](CRingBuffer& r) { Read(r, 1, -3, 0); }},
      {"CRingBuffer::Read() Reading too far in past\n", [](CRingBuffer& r) { Read(r, 9, -3, 7); }},
      {"CRingBuffer::Read() Read vector too long\n", [](CRingBuffer& r) { Read(r, 1, 6, 0); }},
      {"CRingBuffer::Read() Read vector too long\n", [](CRingBuffer& r) { Read(r, 9, -2, -1); }},
      {"CRingBuffer::Read() Shift too long\n", [](CRingBuffer& r) { Read(r, 0, -9, 7); }},
      {"CRingBuffer::Read() Shift too long\n", [](CRingBuffer& r) { Read(r, 6, 0, 7); }},
      {"CRingBuffer::Read() Shift negative\n", [](CRingBuffer& r) { Read(r, -1, 0, -1); }},
      {"CRingBuffer::SetPastSize() PastSize must be >=0\n",
       [](CRingBuffer& r) { r.SetPastSize(-1); }},
      {"CRingBuffer::SetPastSize() PastSize can't be greater than RingBufferSize-1\n",
       [](CRingBuffer& r) { r.SetPastSize(8); }},
      {"CRingBuffer::SetRingBufferSize() PastSize can't be greater than RingBufferSize-1\n",
       [](CRingBuffer& r) { r.SetRingBufferSize(2); }},
      {"CRingBuffer::SetRingBufferSize() PastSize can't be greater than RingBufferSize-1\n",
       [](CRingBuffer& r) { r.SetRingBufferSize(0); }},
  };
  for (const SCase& c : vCases) {
    CRingBuffer ring;
    ring.SetRingBufferSize(8);
    ring.SetPastSize(2);
    Feed(ring, 0, 6);
    Read(ring, 0, 0, 3);
    Feed(ring, 6, 3);
    const SState before = Observe(ring);
    ASSERT_EQ(before.nFill, 6);
    ASSERT_EQ(ring.GetFreeSpace(), 0);
    EXPECT_THAT([&] { c.fCall(ring); }, ThrowsMessage<std::length_error>(StrEq(c.szText)))
        << c.szText;
    EXPECT_TRUE(Observe(ring) == before) << c.szText;
  }
}

TEST(RingBufferTest, NonPositiveCountsFeedAndCopyNothing) {
  CRingBuffer ring;
  ring.SetRingBufferSize(4);
  Feed(ring, 0, 2);
  const SState before = Observe(ring);
  ring.Feed(nullptr, 0);
  ring.Feed(nullptr, -1);
  ring.Read(nullptr, 0, 0, 0);
  ring.Read(nullptr, -5, 0, 0);
  EXPECT_TRUE(Observe(ring) == before);
}

// FeedTail moves indexes and fill level as Feed does but writes only the
// last samples; the places of the others keep their old content. It has
// Feed's limit and error.
TEST(RingBufferTest, FeedTailStoresOnlyTheLastSamples) {
  CRingBuffer ring;
  ring.SetRingBufferSize(8);
  ring.SetPastSize(1);
  Feed(ring, 0, 6);
  Read(ring, 0, 0, 6);  // read index 6; sample 5 in the past
  const std::vector<Ipp32fc> v = Stream(6, 5);
  ring.FeedTail(v.data(), 5, 2);  // samples 9 and 10 to places 1 and 2
  EXPECT_EQ(ring.GetWriteIndex(), 3);
  EXPECT_EQ(ring.GetFillLevel(), 5);
  EXPECT_THAT(Read(ring, 2, 3, 0), IsStream(9, 2));
  EXPECT_THAT(Read(ring, 1, -1, 0), IsStream(5, 1));
  const std::vector<Ipp32fc> vSkipped = Read(ring, 3, 0, 0);  // places 6, 7 and 0
  EXPECT_THAT(std::vector<Ipp32fc>(vSkipped.begin(), vSkipped.begin() + 2), IsStream(-2, 2));
  EXPECT_EQ(vSkipped[2].im, StreamSample(0).im);

  const SState before = Observe(ring);
  EXPECT_THAT(
      [&] { ring.FeedTail(v.data(), 3, 0); },
      ThrowsMessage<std::length_error>(StrEq("CRingBuffer::Feed() Input Vector too long\n")));
  EXPECT_TRUE(Observe(ring) == before);
}

// Peek shows in place the run Read would copy, split where it wraps, with
// Read's checks.
// The zeros of a Reset are there for every way of reading the places: a
// Peek into the past, and a Read of places a feed skipped.
TEST(RingBufferTest, ResetPlacesReadAsZerosThroughPeekAndAfterASkippingFeed) {
  CRingBuffer ring(8);
  Feed(ring, 0, 8);
  ring.Reset();
  ring.SetPastSize(4);
  const Ipp32fc* pFirst = nullptr;
  const Ipp32fc* pSecond = nullptr;
  int nFirst = -1;
  ring.Peek(4, -4, &pFirst, &nFirst, &pSecond);
  std::vector<Ipp32fc> vRun(pFirst, pFirst + nFirst);
  vRun.insert(vRun.end(), pSecond, pSecond + (4 - nFirst));
  EXPECT_THAT(vRun, IsStream(-4, 4));
  ring.SetPastSize(0);
  Feed(ring, 0, 8);
  ring.Reset();
  const std::vector<Ipp32fc> v = Stream(0, 3);
  ring.FeedTail(v.data(), 3, 0);
  EXPECT_THAT(Read(ring, 3, 0, 3), IsStream(-3, 3));
}

TEST(RingBufferTest, PeekShowsTheRunWhereItLies) {
  CRingBuffer ring;
  ring.SetRingBufferSize(8);
  ring.SetPastSize(2);
  Feed(ring, 0, 5);
  Read(ring, 0, 0, 5);
  Feed(ring, 5, 5);  // places 5, 6, 7, 0, 1
  struct SCase {
    int nLength, nPast, nFirstLength;
  };
  for (const SCase& c : {SCase{5, 0, 3}, SCase{2, 0, 2}, SCase{4, -2, 4}, SCase{2, 3, 2},
                         SCase{7, -2, 5}, SCase{0, 0, 0}}) {
    const Ipp32fc* pFirst = nullptr;
    const Ipp32fc* pSecond = nullptr;
    int nFirst = -1;
    ring.Peek(c.nLength, c.nPast, &pFirst, &nFirst, &pSecond);
    ASSERT_EQ(nFirst, c.nFirstLength) << c.nLength << " " << c.nPast;
    std::vector<Ipp32fc> vRun(pFirst, pFirst + nFirst);
    vRun.insert(vRun.end(), pSecond, pSecond + (c.nLength - nFirst));
    EXPECT_THAT(vRun, IsStream(5 + c.nPast, c.nLength)) << c.nLength << " " << c.nPast;
  }
  const Ipp32fc* p = nullptr;
  int n = 0;
  EXPECT_THAT(
      [&] { ring.Peek(1, -3, &p, &n, &p); },
      ThrowsMessage<std::length_error>(StrEq("CRingBuffer::Read() Reading too far in past\n")));
  EXPECT_THAT(
      [&] { ring.Peek(4, 2, &p, &n, &p); },
      ThrowsMessage<std::length_error>(StrEq("CRingBuffer::Read() Read vector too long\n")));
}

// A long stream through a small ring, in chunks of random length, read as
// overlapping segments: every segment holds the stream samples it should.
TEST(RingBufferTest, SegmentsOfALongStreamMatchTheStream) {
  constexpr int kSize = 13, kLength = 5, kShift = 2;
  CRingBuffer ring;
  ring.SetRingBufferSize(kSize);
  ring.SetPastSize(kShift - 1);
  std::mt19937 gen(7);
  int nFed = 0, nSegment = 0;
  while (nFed < 2000) {
    const int nCount = std::uniform_int_distribution<int>(0, ring.GetFreeSpace())(gen);
    Feed(ring, nFed, nCount);
    nFed += nCount;
    while (ring.GetFillLevel() >= kLength) {
      ASSERT_THAT(Read(ring, kLength, 0, kShift), IsStream(nSegment * kShift, kLength));
      ++nSegment;
    }
  }
  EXPECT_EQ(nSegment, (nFed - kLength) / kShift + 1);
}

}  // namespace
