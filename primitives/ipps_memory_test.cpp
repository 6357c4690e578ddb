// Contract tests of the memory, copy and fill primitives, written against
// ipps.h alone: alignment and null results of the allocator, exact copies
// that stop at their length, overlapping moves, fills, reversal and the
// argument errors.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ipps.h"
#include "ipps_test_support.h"

namespace {

using KwTest::NullIf;
using KwTest::PointerAndLengthCalls;
using KwTest::SInvalidCall;

constexpr std::uintptr_t kAlignment = 64;

bool IsAligned(const void* a_p) { return reinterpret_cast<std::uintptr_t>(a_p) % kAlignment == 0; }

TEST(IppsMalloc, BlocksAreAlignedAndWritable) {
  std::vector<Ipp8u*> vBlocks;
  for (int nLength = 1; nLength <= 200; ++nLength) vBlocks.push_back(ippsMalloc_8u(nLength));
  vBlocks.push_back(ippsMalloc_8u(1 << 24));
  for (std::size_t i = 0; i < vBlocks.size(); ++i) {
    ASSERT_NE(vBlocks[i], nullptr) << i;
    EXPECT_TRUE(IsAligned(vBlocks[i])) << i;
  }
  // Every byte belongs to the caller (a sanitizer build checks the writes).
  for (std::size_t i = 0; i + 1 < vBlocks.size(); ++i) std::memset(vBlocks[i], 0xA5, i + 1);
  std::memset(vBlocks.back(), 0x5A, 1 << 24);
  for (Ipp8u* pBlock : vBlocks) ippsFree(pBlock);
}

TEST(IppsMalloc, NonPositiveLengthGivesNull) {
  for (int nLength : {0, -1, -64, INT_MIN}) EXPECT_EQ(ippsMalloc_8u(nLength), nullptr) << nLength;
}

TEST(IppsMalloc, LargestLengthIsAlignedWhenGranted) {
  Ipp8u* pBlock = ippsMalloc_8u(INT_MAX);
  if (pBlock != nullptr) {
    EXPECT_TRUE(IsAligned(pBlock));
    pBlock[INT_MAX - 1] = 1;
  }
  ippsFree(pBlock);
}

// Beyond the address space the process may use, the request fails with null.
// Not in sanitizer builds: AddressSanitizer needs more address space than
// the limit leaves.
#if !defined(__SANITIZE_ADDRESS__)
// Allocates the largest block under a 1 GiB address-space limit; exits with
// 0 when the allocator reports the failure with null.
[[noreturn]] void AllocateBeyondLimit() {
  const rlim_t nLimit = rlim_t(1) << 30;
  const rlimit limit = {nLimit, nLimit};
  setrlimit(RLIMIT_AS, &limit);
  std::_Exit(ippsMalloc_8u(INT_MAX) == nullptr ? 0 : 1);
}

// Run in a child process, whose limit cannot affect the other tests.
TEST(IppsMallocDeathTest, ExhaustedAddressSpaceGivesNull) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(AllocateBeyondLimit(), ::testing::ExitedWithCode(0), "");
}
#endif

TEST(IppsFree, NullIsHarmless) { ippsFree(nullptr); }

// Copies a_nLength elements into a destination one element longer and checks
// the copy and that the element past the end kept its value.
template <typename T, typename Copy, typename Make>
void ExpectCopies(Copy a_Copy, Make a_Make) {
  for (int nLength : {1, 3, 64, 1001}) {
    std::vector<T> vSrc(nLength);
    for (int i = 0; i < nLength; ++i) vSrc[i] = a_Make(i);
    std::vector<T> vDst(nLength + 1, a_Make(-1));
    ASSERT_EQ(a_Copy(vSrc.data(), vDst.data(), nLength), ippStsNoErr);
    EXPECT_EQ(std::memcmp(vDst.data(), vSrc.data(), sizeof(T) * nLength), 0) << nLength;
    const T guard = a_Make(-1);
    EXPECT_EQ(std::memcmp(&vDst[nLength], &guard, sizeof(T)), 0) << nLength;
  }
}

TEST(IppsCopy, CopiesExactlyTheLength) {
  ExpectCopies<Ipp8u>(ippsCopy_8u, [](int i) { return static_cast<Ipp8u>(i * 37 + 11); });
  ExpectCopies<Ipp32f>(ippsCopy_32f, [](int i) { return 0.5f * i - 3.0f; });
  ExpectCopies<Ipp32fc>(ippsCopy_32fc, [](int i) { return Ipp32fc{1.0f * i, -2.0f * i}; });
  ExpectCopies<Ipp64f>(ippsCopy_64f, [](int i) { return 1.0 / (i + 3); });
  ExpectCopies<Ipp64fc>(ippsCopy_64fc, [](int i) { return Ipp64fc{1.0 / (i + 3), 1.0 * i}; });
  ExpectCopies<Ipp32fc>(ippsMove_32fc, [](int i) { return Ipp32fc{-1.0f * i, 0.25f * i}; });
}

// Moves 9 of 12 elements 3 places up or down within one array.
TEST(IppsMove, OverlappingRangesInBothDirections) {
  for (int nShift : {3, -3}) {
    std::vector<Ipp32fc> vData(12);
    for (int i = 0; i < 12; ++i) vData[i] = {1.0f * i, 100.0f + i};
    const std::vector<Ipp32fc> vBefore = vData;
    const int nFrom = nShift > 0 ? 0 : 3;
    ASSERT_EQ(ippsMove_32fc(&vData[nFrom], &vData[nFrom + nShift], 9), ippStsNoErr);
    for (int i = 0; i < 9; ++i) {
      EXPECT_EQ(vData[nFrom + nShift + i].re, vBefore[nFrom + i].re) << nShift << " " << i;
      EXPECT_EQ(vData[nFrom + nShift + i].im, vBefore[nFrom + i].im) << nShift << " " << i;
    }
  }
}

// Fills a_nLength elements of a destination one element longer.
template <typename T, typename Fill>
void ExpectFills(Fill a_Fill, T a_Value, T a_Guard) {
  for (int nLength : {1, 5, 1000}) {
    std::vector<T> vDst(nLength + 1, a_Guard);
    ASSERT_EQ(a_Fill(vDst.data(), nLength), ippStsNoErr);
    for (int i = 0; i < nLength; ++i)
      EXPECT_EQ(std::memcmp(&vDst[i], &a_Value, sizeof(T)), 0) << nLength << " " << i;
    EXPECT_EQ(std::memcmp(&vDst[nLength], &a_Guard, sizeof(T)), 0) << nLength;
  }
}

TEST(IppsSet, FillsExactlyTheLength) {
  ExpectFills<Ipp32s>([](Ipp32s* p, int n) { return ippsSet_32s(-7, p, n); }, -7, 5);
  ExpectFills<Ipp32f>([](Ipp32f* p, int n) { return ippsSet_32f(1.5f, p, n); }, 1.5f, 2.0f);
  ExpectFills<Ipp64f>([](Ipp64f* p, int n) { return ippsSet_64f(-0.1, p, n); }, -0.1, 2.0);
  ExpectFills<Ipp32f>(ippsZero_32f, 0.0f, -1.0f);
  ExpectFills<Ipp32fc>(ippsZero_32fc, Ipp32fc{0.0f, 0.0f}, Ipp32fc{-1.0f, 1.0f});
  ExpectFills<Ipp64f>(ippsZero_64f, 0.0, -1.0);
}

TEST(IppsFlip, ReversesOddAndEvenLengths) {
  for (int nLength : {1, 2, 7, 1000}) {
    std::vector<Ipp32f> vData(nLength);
    std::vector<Ipp64f> vSrc(nLength);
    for (int i = 0; i < nLength; ++i) vData[i] = vSrc[i] = 0.5 * i + 1.0;
    std::vector<Ipp64f> vDst(nLength + 1, -1.0);
    ASSERT_EQ(ippsFlip_32f_I(vData.data(), nLength), ippStsNoErr);
    ASSERT_EQ(ippsFlip_64f(vSrc.data(), vDst.data(), nLength), ippStsNoErr);
    for (int i = 0; i < nLength; ++i) {
      EXPECT_EQ(vData[i], 0.5f * (nLength - 1 - i) + 1.0f) << nLength << " " << i;
      EXPECT_EQ(vDst[i], 0.5 * (nLength - 1 - i) + 1.0) << nLength << " " << i;
    }
    EXPECT_EQ(vDst[nLength], -1.0);
  }
}

TEST(IppsCopyFill, InvalidArguments) {
  using KwTest::CScratch;
  std::vector<SInvalidCall> vCalls;
  const auto addCopy = [&](const char* a_szName, auto a_Function, auto a_pType) {
    typedef std::remove_pointer_t<decltype(a_pType)> T;
    KwTest::Append(vCalls, PointerAndLengthCalls(a_szName, 2, [=](CScratch& s, int nul, int len) {
                     return a_Function(NullIf(nul, 0, s.Src<T>()), NullIf(nul, 1, s.Dst<T>()), len);
                   }));
  };
  addCopy("ippsCopy_8u", ippsCopy_8u, static_cast<Ipp8u*>(nullptr));
  addCopy("ippsCopy_32f", ippsCopy_32f, static_cast<Ipp32f*>(nullptr));
  addCopy("ippsCopy_32fc", ippsCopy_32fc, static_cast<Ipp32fc*>(nullptr));
  addCopy("ippsCopy_64f", ippsCopy_64f, static_cast<Ipp64f*>(nullptr));
  addCopy("ippsCopy_64fc", ippsCopy_64fc, static_cast<Ipp64fc*>(nullptr));
  addCopy("ippsMove_32fc", ippsMove_32fc, static_cast<Ipp32fc*>(nullptr));
  addCopy("ippsFlip_64f", ippsFlip_64f, static_cast<Ipp64f*>(nullptr));
  const auto addFill = [&](const char* a_szName, auto a_Fill, auto a_pType) {
    typedef std::remove_pointer_t<decltype(a_pType)> T;
    KwTest::Append(vCalls, PointerAndLengthCalls(a_szName, 1, [=](CScratch& s, int nul, int len) {
                     return a_Fill(NullIf(nul, 0, s.Dst<T>()), len);
                   }));
  };
  addFill(
      "ippsSet_32s", [](Ipp32s* p, int n) { return ippsSet_32s(1, p, n); },
      static_cast<Ipp32s*>(nullptr));
  addFill(
      "ippsSet_32f", [](Ipp32f* p, int n) { return ippsSet_32f(1.0f, p, n); },
      static_cast<Ipp32f*>(nullptr));
  addFill(
      "ippsSet_64f", [](Ipp64f* p, int n) { return ippsSet_64f(1.0, p, n); },
      static_cast<Ipp64f*>(nullptr));
  addFill("ippsZero_32f", ippsZero_32f, static_cast<Ipp32f*>(nullptr));
  addFill("ippsZero_32fc", ippsZero_32fc, static_cast<Ipp32fc*>(nullptr));
  addFill("ippsZero_64f", ippsZero_64f, static_cast<Ipp64f*>(nullptr));
  addFill("ippsFlip_32f_I", ippsFlip_32f_I, static_cast<Ipp32f*>(nullptr));
  KwTest::ExpectAllFail(vCalls);
}

}  // namespace
