// The processor clone sets of the library's hot loops, for every layer.
//
// A function marked with one of these is compiled once per listed processor
// and the loader binds its symbol to the best clone the processor runs. Each
// clone inlines all its helpers (flatten), so that their loops too are
// compiled for its processor. Results must not depend on the processor, so
// every clone rounds each product and sum as written: a target whose sources
// include this header is built with -ffp-contract=off, which the CMake helper
// kw_use_clone_sets() gives it (cmake/KwCloneSets.cmake); without the flag an
// AVX-512 or FMA clone contracts products and sums into fused multiply-adds.
//
// A cloned function whose helpers are flattened into it must throw nothing:
// the unwinder cannot pass it and aborts. Its callers allocate for it.
//
// Clang (the fuzzing and thread-sanitizer builds) cannot combine clones with
// flatten and builds the baseline only.
#ifndef KW_PRIMITIVES_CLONE_SETS_H
#define KW_PRIMITIVES_CLONE_SETS_H

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// AVX-512, AVX2 and the x86-64 baseline: the primitives' element-wise loops.
#define KW_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default"), flatten))
// AVX2 and the x86-64 baseline: loops that GCC 12 would fuse into
// multiply-adds in an AVX-512 clone despite -ffp-contract=off (complex
// products), and the estimators' per-segment and per-output loops.
#define KW_AVX2_CLONES __attribute__((target_clones("avx2", "default"), flatten))
#else
#define KW_VECTOR_CLONES
#define KW_AVX2_CLONES
#endif

// The primitives' complex products: AVX2 and the baseline, for the reason
// above.
#define KW_COMPLEX_PRODUCT_CLONES KW_AVX2_CLONES

#endif
