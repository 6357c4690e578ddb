// Aligned blocks for the vector primitives.
#include <cstdlib>

#include "FaultInjection.h"
#include "ipps.h"

namespace {

// The widest SIMD load (AVX-512) reads 64 bytes.
constexpr int kAlignment = 64;

}  // namespace

Ipp8u* ippsMalloc_8u(int len) {
  if (len <= 0 || KwPrimitives::IsInjectedFault(KwPrimitives::FP_ALLOCATION)) return nullptr;
  // aligned_alloc wants a multiple of the alignment; rounding up cannot
  // overflow in size_t for any positive int.
  const std::size_t nBytes =
      (static_cast<std::size_t>(len) + kAlignment - 1) / kAlignment * kAlignment;
  auto* pBlock = static_cast<Ipp8u*>(std::aligned_alloc(kAlignment, nBytes));
  if (pBlock != nullptr) KwPrimitives::TrackResource(KwPrimitives::TR_BLOCK, +1);
  return pBlock;
}

void ippsFree(void* ptr) {
  if (ptr != nullptr) KwPrimitives::TrackResource(KwPrimitives::TR_BLOCK, -1);
  std::free(ptr);
}
