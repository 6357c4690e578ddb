// Random sequences of the ring's operations (Feed and FeedTail, Read and
// Peek, SetPastSize, SetRingBufferSize, Reset), each checked against a plain
// model of the ring: fill level, indexes, free space, the samples a Read
// returns, the error (type and text) every failing call must raise, and that
// a failing call changes neither the ring nor the caller's buffer.
//
// Every fed sample is distinct (sample k is (k, -k)), so a Read that returns
// the wrong places, or places overwritten too early, shows at once.
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "FuzzSupport.h"
#include "RingBuffer.h"

namespace {

using KwFuzz::Expect;
using KwSigLib::CRingBuffer;

// Sizes of the ring stay small, so that one input runs many operations over
// wrapped indexes; counts beyond them exercise the checks.
constexpr int kMaxRingSize = 64;
constexpr int kMaxCount = 3 * kMaxRingSize;

long long FloorMod(long long a_nValue, long long a_nModulus) {
  const long long nRemainder = a_nValue % a_nModulus;
  return nRemainder < 0 ? nRemainder + a_nModulus : nRemainder;
}

bool SameSample(const Ipp32fc& a_A, const Ipp32fc& a_B) {
  return a_A.re == a_B.re && a_A.im == a_B.im;
}

// The ring as the interface describes it. An empty text is success.
struct RingModel {
  int nSize = 100000;
  int nPast = 0;
  int nFill = 0;
  int nRead = 0;
  int nWrite = 0;
  std::vector<Ipp32fc> vPlaces;

  void Reset() {
    vPlaces.assign(nSize, Ipp32fc{0, 0});
    nRead = nWrite = nFill = 0;
  }

  std::string SetRingBufferSize(int a_nSize) {
    if (nPast > static_cast<long long>(a_nSize) - 1)
      return "CRingBuffer::SetRingBufferSize() PastSize can't be greater than RingBufferSize-1\n";
    nSize = a_nSize;
    Reset();
    return "";
  }

  std::string SetPastSize(int a_nPast) {
    if (a_nPast < 0) return "CRingBuffer::SetPastSize() PastSize must be >=0\n";
    if (a_nPast > nSize - 1)
      return "CRingBuffer::SetPastSize() PastSize can't be greater than RingBufferSize-1\n";
    nPast = a_nPast;
    return "";
  }

  std::string Feed(const Ipp32fc* a_pSrc, int a_nCount) {
    if (a_nCount <= 0) return "";
    if (a_nCount > static_cast<long long>(nSize) - nPast - nFill)
      return "CRingBuffer::Feed() Input Vector too long\n";
    for (int i = 0; i < a_nCount; ++i) vPlaces[FloorMod(nWrite + i, nSize)] = a_pSrc[i];
    nWrite = static_cast<int>(FloorMod(static_cast<long long>(nWrite) + a_nCount, nSize));
    nFill += a_nCount;
    return "";
  }

  // Feed that stores only the last a_nStored samples (clamped to 0 ...
  // a_nCount); the other places keep what they held.
  std::string FeedTail(const Ipp32fc* a_pSrc, int a_nCount, int a_nStored) {
    if (a_nCount <= 0) return "";
    if (a_nCount > static_cast<long long>(nSize) - nPast - nFill)
      return "CRingBuffer::Feed() Input Vector too long\n";
    const int nSkipped = a_nCount - std::clamp(a_nStored, 0, a_nCount);
    for (int i = nSkipped; i < a_nCount; ++i) vPlaces[FloorMod(nWrite + i, nSize)] = a_pSrc[i];
    nWrite = static_cast<int>(FloorMod(static_cast<long long>(nWrite) + a_nCount, nSize));
    nFill += a_nCount;
    return "";
  }

  // The checks of a run that Read copies and Peek shows.
  std::string CheckRun(int a_nLength, int a_nPast) const {
    if (a_nLength <= 0) return "";
    if (-static_cast<long long>(a_nPast) > nPast)
      return "CRingBuffer::Read() Reading too far in past\n";
    // No run is longer than the ring, even where a PastSize raised after
    // feeding lets PastSize plus the fill level exceed it.
    if (static_cast<long long>(a_nLength) + a_nPast > nFill || a_nLength > nSize)
      return "CRingBuffer::Read() Read vector too long\n";
    return "";
  }

  std::string Read(Ipp32fc* a_pDst, int a_nLength, int a_nPast, int a_nShift) {
    if (const std::string sError = CheckRun(a_nLength, a_nPast); !sError.empty()) return sError;
    if (a_nShift > nFill) return "CRingBuffer::Read() Shift too long\n";
    if (a_nShift < 0) return "CRingBuffer::Read() Shift negative\n";
    for (int i = 0; i < a_nLength; ++i)
      a_pDst[i] = vPlaces[FloorMod(static_cast<long long>(nRead) + a_nPast + i, nSize)];
    nRead = static_cast<int>(FloorMod(static_cast<long long>(nRead) + a_nShift, nSize));
    nFill -= a_nShift;
    return "";
  }
};

void ExpectSameState(const CRingBuffer& a_Ring, const RingModel& a_Model) {
  Expect(a_Ring.GetRingBufferSize() == a_Model.nSize, "ring size");
  Expect(a_Ring.GetPastSize() == a_Model.nPast, "past size");
  Expect(a_Ring.GetFillLevel() == a_Model.nFill, "fill level");
  Expect(a_Ring.GetReadIndex() == a_Model.nRead, "read index");
  Expect(a_Ring.GetWriteIndex() == a_Model.nWrite, "write index");
  Expect(a_Ring.GetFreeSpace() == a_Model.nSize - a_Model.nPast - a_Model.nFill, "free space");
}

// Runs one operation on the ring and checks that it raises exactly the
// model's error, or none.
template <typename Operation>
void ExpectOutcome(Operation a_Operation, const std::string& a_sExpected, const char* a_szName) {
  std::string sRaised;
  try {
    a_Operation();
  } catch (const std::length_error& e) {
    sRaised = e.what();
    Expect(!sRaised.empty(), std::string(a_szName) + " raised an empty length_error");
  }
  Expect(sRaised == a_sExpected,
         std::string(a_szName) + " raised \"" + sRaised + "\", expected \"" + a_sExpected + "\"");
}

// Buffers for counts the ring cannot accept are one element long: the ring
// must refuse before it touches them, and AddressSanitizer sees it if not.
size_t BufferLength(int a_nCount) {
  return a_nCount > 0 && a_nCount <= kMaxCount ? static_cast<size_t>(a_nCount) : 1;
}

void FuzzFeed(FuzzedDataProvider& a_Data, CRingBuffer& a_Ring, RingModel& a_Model,
              int& a_nNextSample) {
  const int nCount = KwFuzz::ConsumeCount(a_Data, -2, kMaxCount);
  std::vector<Ipp32fc> vSamples(BufferLength(nCount));
  for (Ipp32fc& sample : vSamples) {
    sample = {static_cast<float>(a_nNextSample), -static_cast<float>(a_nNextSample)};
    ++a_nNextSample;
  }
  const std::string sExpected = a_Model.Feed(vSamples.data(), nCount);
  ExpectOutcome([&] { a_Ring.Feed(vSamples.data(), nCount); }, sExpected, "Feed");
}

void FuzzRead(FuzzedDataProvider& a_Data, CRingBuffer& a_Ring, RingModel& a_Model) {
  const int nLength = KwFuzz::ConsumeCount(a_Data, -2, kMaxCount);
  const int nPast = KwFuzz::ConsumeCount(a_Data, -kMaxRingSize, 4);
  const int nShift = KwFuzz::ConsumeCount(a_Data, -2, kMaxRingSize + 2);
  const Ipp32fc sentinel{-0.5f, 0.5f};
  std::vector<Ipp32fc> vRead(BufferLength(nLength), sentinel);
  std::vector<Ipp32fc> vExpected = vRead;
  const std::string sExpected = a_Model.Read(vExpected.data(), nLength, nPast, nShift);
  ExpectOutcome([&] { a_Ring.Read(vRead.data(), nLength, nPast, nShift); }, sExpected, "Read");
  for (size_t i = 0; i < vRead.size(); ++i)
    Expect(SameSample(vRead[i], vExpected[i]),
           "Read returned a wrong sample at " + std::to_string(i));
}

void FuzzFeedTail(FuzzedDataProvider& a_Data, CRingBuffer& a_Ring, RingModel& a_Model,
                  int& a_nNextSample) {
  const int nCount = KwFuzz::ConsumeCount(a_Data, -2, kMaxCount);
  const int nStored = KwFuzz::ConsumeCount(a_Data, -2, kMaxCount);
  std::vector<Ipp32fc> vSamples(BufferLength(nCount));
  for (Ipp32fc& sample : vSamples) {
    sample = {static_cast<float>(a_nNextSample), -static_cast<float>(a_nNextSample)};
    ++a_nNextSample;
  }
  const std::string sExpected = a_Model.FeedTail(vSamples.data(), nCount, nStored);
  ExpectOutcome([&] { a_Ring.FeedTail(vSamples.data(), nCount, nStored); }, sExpected, "FeedTail");
}

// Peek shows where the run that Read would copy lies: its samples, read
// through the two pointers, must be the model's.
void FuzzPeek(FuzzedDataProvider& a_Data, CRingBuffer& a_Ring, const RingModel& a_Model) {
  const int nLength = KwFuzz::ConsumeCount(a_Data, -2, kMaxCount);
  const int nPast = KwFuzz::ConsumeCount(a_Data, -kMaxRingSize, 4);
  const Ipp32fc* pFirst = nullptr;
  const Ipp32fc* pSecond = nullptr;
  int nFirst = -1;
  ExpectOutcome([&] { a_Ring.Peek(nLength, nPast, &pFirst, &nFirst, &pSecond); },
                a_Model.CheckRun(nLength, nPast), "Peek");
  if (!a_Model.CheckRun(nLength, nPast).empty() || nLength <= 0) return;
  Expect(nFirst >= 0 && nFirst <= nLength, "Peek: first run length");
  for (int i = 0; i < nLength; ++i) {
    const Ipp32fc& expected =
        a_Model.vPlaces[FloorMod(static_cast<long long>(a_Model.nRead) + nPast + i, a_Model.nSize)];
    const Ipp32fc& shown = i < nFirst ? pFirst[i] : pSecond[i - nFirst];
    Expect(SameSample(shown, expected), "Peek showed a wrong sample at " + std::to_string(i));
  }
}

// Runs the operations the input encodes on a_Ring, which a_Model matches.
void FuzzOperations(FuzzedDataProvider& data, CRingBuffer& ring, RingModel& model) {
  int nNextSample = 1;
  while (data.remaining_bytes() > 0) {
    switch (data.ConsumeIntegralInRange(0, 7)) {
      case 0: {
        const int nSize = KwFuzz::ConsumeCount(data, -2, kMaxRingSize);
        // A ring larger than the fuzzer's memory limit is left to the
        // injected-failure tests: only sizes the model can hold are tried.
        if (nSize > kMaxRingSize && nSize > model.nPast) break;
        const std::string sExpected = model.SetRingBufferSize(nSize);
        ExpectOutcome([&] { ring.SetRingBufferSize(nSize); }, sExpected, "SetRingBufferSize");
        break;
      }
      case 1: {
        const int nPast = KwFuzz::ConsumeCount(data, -2, kMaxRingSize);
        const std::string sExpected = model.SetPastSize(nPast);
        ExpectOutcome([&] { ring.SetPastSize(nPast); }, sExpected, "SetPastSize");
        break;
      }
      case 2:
        ring.Reset();
        model.Reset();
        break;
      case 3:
      case 4:
        FuzzFeed(data, ring, model, nNextSample);
        break;
      case 5:
        FuzzRead(data, ring, model);
        break;
      case 6:
        FuzzFeedTail(data, ring, model, nNextSample);
        break;
      default:
        FuzzPeek(data, ring, model);
        break;
    }
    ExpectSameState(ring, model);
  }
}

}  // namespace

// Constructing a ring zeroes its 100000 default places, which under the
// sanitizers costs more than the rest of an input: every input reuses one
// ring, brought to the state of a fresh ring of a small size (PastSize 0,
// empty, zeroed).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pData, size_t a_nSize) {
  FuzzedDataProvider data(a_pData, a_nSize);
  static CRingBuffer ring;
  RingModel model;
  const int nSize = data.ConsumeIntegralInRange(1, kMaxRingSize);
  ring.SetPastSize(0);
  ring.SetRingBufferSize(nSize);
  model.SetRingBufferSize(nSize);
  FuzzOperations(data, ring, model);
  return 0;
}
