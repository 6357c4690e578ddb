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
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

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

}  // namespace

Ipp8u* ippsMalloc_8u(int len) {
  if (len <= 0 || KwPrimitives::IsInjectedFault(KwPrimitives::FP_ALLOCATION)) return nullptr;
  // aligned_alloc wants a multiple of the alignment; rounding up cannot
  // overflow in size_t for any positive int.
  const std::size_t nBytes =
      (static_cast<std::size_t>(len) + kAlignment - 1) / kAlignment * kAlignment;
  auto* pBlock = static_cast<Ipp8u*>(std::aligned_alloc(kAlignment, nBytes));
  if (pBlock == nullptr) return nullptr;
  KwPrimitives::TrackResource(KwPrimitives::TR_BLOCK, +1);
  if (nBytes >= kHugePage) AdviseHugePages(pBlock, nBytes);
  return pBlock;
}

void ippsFree(void* ptr) {
  if (ptr != nullptr) KwPrimitives::TrackResource(KwPrimitives::TR_BLOCK, -1);
  std::free(ptr);
}
