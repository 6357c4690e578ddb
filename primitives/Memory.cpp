// Aligned blocks for the vector primitives.
#include <cstdlib>

#include "ipps.h"

namespace {

// The widest SIMD load (AVX-512) reads 64 bytes.
constexpr int kAlignment = 64;

}  // namespace

Ipp8u* ippsMalloc_8u(int len) {
  if (len <= 0) return nullptr;
  // aligned_alloc wants a multiple of the alignment; rounding up cannot
  // overflow in size_t for any positive int.
  const std::size_t nBytes =
      (static_cast<std::size_t>(len) + kAlignment - 1) / kAlignment * kAlignment;
  return static_cast<Ipp8u*>(std::aligned_alloc(kAlignment, nBytes));
}

void ippsFree(void* ptr) { std::free(ptr); }
