// Aligned blocks for the vector primitives.
//
// Blocks that span whole 2 MiB pages (whole signals and traces) offer those
// pages to the kernel for transparent huge pages: where such a block is fresh
// memory, it is then touched at one fault per 2 MiB instead of one per 4 KiB,
// which is most of the cost of filling it once. The block itself is placed as
// any other (a 2 MiB alignment makes the C library map every such block
// afresh instead of reusing memory the process already holds), and its
// partial pages at either end keep small pages, so that no block grows
// resident beyond its length. Where huge pages are off, the advice is ignored.
//
// Small blocks given back are kept for the next requests (CBlockCache): a
// caller that sets up the same few buffers call after call (a plug-in's
// short call builds its estimator afresh each time) takes them back without
// the C library's aligned allocation, which, after a host's own frees, first
// consolidates its heap. The cache is bounded; a request it cannot serve and
// a block it does not keep go to the C library as before.
#include <malloc.h>
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <type_traits>

#include "FaultInjection.h"
#include "ipps.h"

namespace {

// The widest SIMD load (AVX-512) reads 64 bytes.
constexpr std::uintptr_t kAlignment = 64;
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

void AdviseHugePages(Ipp8u* a_pBlock, std::size_t a_nBytes) {
  const auto nBegin = reinterpret_cast<std::uintptr_t>(a_pBlock);
  const std::uintptr_t nFirst = (nBegin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t nEnd = (nBegin + a_nBytes) & ~(kHugePage - 1);
  if (nFirst < nEnd) madvise(reinterpret_cast<void*>(nFirst), nEnd - nFirst, MADV_HUGEPAGE);
}

// The blocks given back most recently, for all threads behind one mutex: at
// most kBlocks of them, each of at most kMostBytes (the C library's heap
// serves such blocks; larger ones it maps apart), kTotalBytes in all. A new
// block pushes out the oldest ones it needs room for. A request takes the
// smallest kept block that holds it, if that is at most twice its size.
// Kept blocks are poisoned for AddressSanitizer, which thus still reports a
// use after ippsFree. Trivially destructible, so that it serves until the
// layer is unloaded; g_Release gives its blocks back then.
class CBlockCache {
 public:
  static constexpr int kBlocks = 32;
  static constexpr std::size_t kMostBytes = std::size_t{128} << 10;
  static constexpr std::size_t kTotalBytes = std::size_t{512} << 10;

  // A kept block of at least a_nBytes, unpoisoned over a_nBytes, or null.
  void* Take(std::size_t a_nBytes);
  // Keeps the block of a_nBytes (its usable size) or gives it back.
  void Give(void* a_pBlock, std::size_t a_nBytes);
  // Gives every kept block back and keeps none from now on.
  void Close();

 private:
  struct CEntry {
    void* pBlock;
    std::size_t nBytes;
  };
  void Remove(int a_nIndex);

  std::mutex m_Mutex;
  CEntry m_aEntries[kBlocks] = {};  // oldest first
  int m_nCount = 0;
  std::size_t m_nBytes = 0;
  bool m_bClosed = false;
};

void* CBlockCache::Take(std::size_t a_nBytes) {
  void* pBlock = nullptr;
  {
    const std::lock_guard<std::mutex> lock(m_Mutex);
    int nBest = -1;
    for (int i = 0; i < m_nCount; ++i) {
      const std::size_t nHas = m_aEntries[i].nBytes;
      if (nHas >= a_nBytes && nHas <= 2 * a_nBytes &&
          (nBest < 0 || nHas < m_aEntries[nBest].nBytes))
        nBest = i;
    }
    if (nBest < 0) return nullptr;
    pBlock = m_aEntries[nBest].pBlock;
    Remove(nBest);
  }
  ASAN_UNPOISON_MEMORY_REGION(pBlock, a_nBytes);
  return pBlock;
}

// The block is poisoned before another thread can take it, and the blocks
// it pushes out are given back outside the lock.
void CBlockCache::Give(void* a_pBlock, std::size_t a_nBytes) {
  if (a_nBytes > kMostBytes) {
    std::free(a_pBlock);
    return;
  }
  ASAN_POISON_MEMORY_REGION(a_pBlock, a_nBytes);
  CEntry aOld[kBlocks + 1];
  int nOld = 0;
  {
    const std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_bClosed) {
      aOld[nOld++] = {a_pBlock, a_nBytes};
    } else {
      while (m_nCount == kBlocks || m_nBytes + a_nBytes > kTotalBytes) {
        aOld[nOld++] = m_aEntries[0];
        Remove(0);
      }
      m_aEntries[m_nCount++] = {a_pBlock, a_nBytes};
      m_nBytes += a_nBytes;
    }
  }
  for (int i = 0; i < nOld; ++i) {
    ASAN_UNPOISON_MEMORY_REGION(aOld[i].pBlock, aOld[i].nBytes);
    std::free(aOld[i].pBlock);
  }
}

void CBlockCache::Close() {
  const std::lock_guard<std::mutex> lock(m_Mutex);
  for (int i = 0; i < m_nCount; ++i) {
    ASAN_UNPOISON_MEMORY_REGION(m_aEntries[i].pBlock, m_aEntries[i].nBytes);
    std::free(m_aEntries[i].pBlock);
  }
  m_nCount = 0;
  m_nBytes = 0;
  m_bClosed = true;
}

void CBlockCache::Remove(int a_nIndex) {
  m_nBytes -= m_aEntries[a_nIndex].nBytes;
  for (int i = a_nIndex + 1; i < m_nCount; ++i) m_aEntries[i - 1] = m_aEntries[i];
  --m_nCount;
}

static_assert(std::is_trivially_destructible_v<CBlockCache>,
              "the cache must outlive every static object that gives a block back");
CBlockCache g_Cache;

struct CCacheRelease {
  ~CCacheRelease() { g_Cache.Close(); }
} g_Release;

}  // namespace

Ipp8u* ippsMalloc_8u(int len) {
  if (len <= 0 || KwPrimitives::IsInjectedFault(KwPrimitives::FP_ALLOCATION)) return nullptr;
  // aligned_alloc wants a multiple of the alignment; rounding up cannot
  // overflow in size_t for any positive int.
  const std::size_t nBytes =
      (static_cast<std::size_t>(len) + kAlignment - 1) / kAlignment * kAlignment;
  auto* pBlock = static_cast<Ipp8u*>(g_Cache.Take(nBytes));
  if (pBlock == nullptr) {
    pBlock = static_cast<Ipp8u*>(std::aligned_alloc(kAlignment, nBytes));
    if (pBlock == nullptr) return nullptr;
    if (nBytes >= kHugePage) AdviseHugePages(pBlock, nBytes);
  }
  KwPrimitives::TrackResource(KwPrimitives::TR_BLOCK, +1);
  return pBlock;
}

void ippsFree(void* ptr) {
  if (ptr == nullptr) return;
  KwPrimitives::TrackResource(KwPrimitives::TR_BLOCK, -1);
  g_Cache.Give(ptr, malloc_usable_size(ptr));
}
