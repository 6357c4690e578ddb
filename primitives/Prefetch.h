// Hints that bring memory into the cache ahead of its use.
#ifndef KW_PRIMITIVES_PREFETCH_H
#define KW_PRIMITIVES_PREFETCH_H

#include <cstddef>

namespace KwPrimitives {

// Asks for the a_nBytes from a_pData on to be read into the cache, one
// request per 64-byte line, without waiting for them. A stream that moves
// to a new page of memory for every block it reads (the new samples of each
// Welch segment) gets no help from the processor's own prefetcher, which
// stops at page boundaries: asked for a block early, the lines arrive while
// the work on the block before runs. No effect on any result; an address
// that cannot be read is never faulted.
inline void PrefetchForRead(const void* a_pData, std::size_t a_nBytes) {
  constexpr std::size_t kLineBytes = 64;
  const char* pByte = static_cast<const char*>(a_pData);
  for (std::size_t i = 0; i < a_nBytes; i += kLineBytes) __builtin_prefetch(pByte + i, 0, 3);
}

}  // namespace KwPrimitives

#endif
