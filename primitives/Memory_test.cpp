// The layer's allocator beyond the contract of ipps.h: a small block given
// back serves the next request it fits, and stays out of reach meanwhile.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "ipps.h"

namespace {

bool IsAligned(const void* a_p) { return reinterpret_cast<std::uintptr_t>(a_p) % 64 == 0; }

// Requests of up to twice smaller take the block; it comes back aligned and
// writable over the new length.
TEST(BlockReuse, ABlockGivenBackServesTheNextRequestItFits) {
  Ipp8u* pFirst = ippsMalloc_8u(3000);
  ASSERT_NE(pFirst, nullptr);
  std::memset(pFirst, 0x11, 3000);
  ippsFree(pFirst);
  for (const int nLength : {3000, 1600}) {
    Ipp8u* pAgain = ippsMalloc_8u(nLength);
    EXPECT_EQ(pAgain, pFirst) << nLength;
    EXPECT_TRUE(IsAligned(pAgain));
    std::memset(pAgain, 0x22, nLength);
    ippsFree(pAgain);
  }
}

// A much smaller request leaves the kept block for a later one of its size,
// and the C library cannot hand the kept block out meanwhile.
TEST(BlockReuse, AMuchSmallerRequestLeavesTheBlockKept) {
  Ipp8u* pLarge = ippsMalloc_8u(8192);
  ASSERT_NE(pLarge, nullptr);
  ippsFree(pLarge);
  Ipp8u* pSmall = ippsMalloc_8u(1000);
  EXPECT_NE(pSmall, pLarge);
  Ipp8u* pLargeAgain = ippsMalloc_8u(8192);
  EXPECT_EQ(pLargeAgain, pLarge);
  ippsFree(pSmall);
  ippsFree(pLargeAgain);
}

#if defined(__SANITIZE_ADDRESS__)
// A kept block is poisoned: a use after ippsFree is still reported.
TEST(BlockReuseDeathTest, UseOfAKeptBlockIsReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Ipp8u* pBlock = ippsMalloc_8u(256);
  ASSERT_NE(pBlock, nullptr);
  ippsFree(pBlock);
  EXPECT_DEATH(static_cast<volatile Ipp8u*>(pBlock)[10] = 1, "use-after-poison");
}
#endif

}  // namespace
