// Complex DFT of any length and FFT of length 2^order on FFTW (fftw3f for
// single, fftw3 for double precision).
//
// A description holds FFTW plans, made when it is created or kept from an
// earlier description of its length (PlanCache); a transform only executes
// one of them on the caller's arrays (FFTW's new-array execute), so it
// allocates nothing. A plan is bound to out-of-place operation and to
// the alignment of the arrays it was made for, so a transform stages what
// does not fit in the work buffer: a source that is misaligned or overlaps
// the destination is copied into an aligned area first, and a misaligned
// destination receives its result from an aligned area afterwards. A copy
// costs far less than FFTW's FFTW_UNALIGNED plans, which run without the SIMD
// codelets (2.5 to 5 times slower on this project's machines) and take up to
// 50 times longer to plan than the aligned ones. Only where two areas of the
// length do not fit the int-sized buffer (beyond 2^27 - 8 points in single
// precision, 2^26 - 4 in double) does a description also hold FFTW_UNALIGNED
// plans, for the one case that needs both areas.
// The forward transform is unscaled; the inverse is scaled by 1/N in one
// vectorised pass, fused with the copy out of a staging area when there is
// one.
//
// FFTW's planner and its wisdom are process-global and shared with the host
// (Octave uses FFTW itself), so nothing here forgets wisdom or cleans up the
// planner. Making and destroying plans is not thread-safe in FFTW, while
// executing them is: the first description created switches on FFTW's own
// planner lock (fftw_make_planner_thread_safe, single and double precision),
// so that descriptions may be created and freed from several threads at once.
// The lock lives in the shared FFTW libraries, so it serialises every user of
// the one planner in the process, both plug-ins (each carries its own copy of
// this layer) and the host alike, where a lock of this layer's own would
// cover only its own copy.
#include <fftw3.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "Checks.h"
#include "FaultInjection.h"
#include "UnscaledInverse.h"

using KwPrimitives::IsValidHint;

namespace {

// FFTW_ESTIMATE: every plug-in call creates its descriptions anew (their
// plans kept after the first, see PlanCache) and then runs a few to a few
// thousand transforms. Measured for the plug-ins' calls
// (bench/planning_study.cpp), FFTW_MEASURE makes a process's first call of a
// length 14 to 5600 times slower (30 to 390 ms more), and with wisdom already
// in the process most calls still take longer (up to 12 times); it pays only
// for long transforms run many times in one process, e.g. after some 20
// calls of 1000 segments of 8192 points. Its plans also vary from run to run,
// and with them the last bits of the results.
constexpr unsigned kPlannerFlags = FFTW_ESTIMATE | FFTW_PRESERVE_INPUT;

// The staging areas of the work buffer start at multiples of this many bytes
// inside the block the caller passes, whatever the block's own alignment; it
// covers every SIMD alignment FFTW asks for.
constexpr std::uintptr_t kBufferAlignment = 64;

constexpr int kMaxFftOrder = 27;

enum Direction { kForward, kInverse, kDirectionCount };
enum Layout { kAligned, kUnaligned, kLayoutCount };

template <typename Real>
struct Fftw;

template <>
struct Fftw<float> {
  typedef fftwf_plan Plan;
  typedef fftwf_complex Complex;
  typedef Ipp32fc IppComplex;
  static Plan PlanDft(int n, Complex* in, Complex* out, int sign, unsigned flags) {
    return fftwf_plan_dft_1d(n, in, out, sign, flags);
  }
  static void Execute(Plan p, Complex* in, Complex* out) { fftwf_execute_dft(p, in, out); }
  static void Destroy(Plan p) { fftwf_destroy_plan(p); }
  static int AlignmentOf(const void* p) {
    return fftwf_alignment_of(static_cast<float*>(const_cast<void*>(p)));
  }
  static void* Malloc(std::size_t n) { return fftwf_malloc(n); }
  static void Free(void* p) { fftwf_free(p); }
};

template <>
struct Fftw<double> {
  typedef fftw_plan Plan;
  typedef fftw_complex Complex;
  typedef Ipp64fc IppComplex;
  static Plan PlanDft(int n, Complex* in, Complex* out, int sign, unsigned flags) {
    return fftw_plan_dft_1d(n, in, out, sign, flags);
  }
  static void Execute(Plan p, Complex* in, Complex* out) { fftw_execute_dft(p, in, out); }
  static void Destroy(Plan p) { fftw_destroy_plan(p); }
  static int AlignmentOf(const void* p) {
    return fftw_alignment_of(static_cast<double*>(const_cast<void*>(p)));
  }
  static void* Malloc(std::size_t n) { return fftw_malloc(n); }
  static void Free(void* p) { fftw_free(p); }
};

// to[i] = from[i] * factor for count values, in packed blocks of 64 bytes
// (the compiler's vector extension, so at any optimisation level) and a
// scalar tail. Blocks are read and written through an unaligned, aliasing
// type; from == to is allowed, each block being loaded before it is stored.
// Built for AVX-512, AVX2 and the baseline, chosen at load time by the CPU.
template <typename Real>
inline void ScaleBlocks(const Real* from, Real* to, std::size_t count, Real factor) {
  typedef Real Block __attribute__((vector_size(64), aligned(sizeof(Real)), may_alias));
  constexpr std::size_t kLanes = sizeof(Block) / sizeof(Real);
  std::size_t i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    *reinterpret_cast<Block*>(to + i) = *reinterpret_cast<const Block*>(from + i) * factor;
  }
  for (; i < count; ++i) to[i] = from[i] * factor;
}

KW_VECTOR_CLONES void ScaleValues(const float* from, float* to, std::size_t count, float factor) {
  ScaleBlocks(from, to, count, factor);
}

KW_VECTOR_CLONES void ScaleValues(const double* from, double* to, std::size_t count,
                                  double factor) {
  ScaleBlocks(from, to, count, factor);
}

// FFTW's SIMD alignment in bytes, a power of two: fftw_alignment_of(p) is the
// address of p modulo it. Found as the smallest step from an address FFTW
// counts as aligned to the next such address.
template <typename Real>
std::uintptr_t SimdAlignment() {
  alignas(kBufferAlignment) Real probe[2 * kBufferAlignment / sizeof(Real)];
  std::uintptr_t step = sizeof(Real);
  while (step < kBufferAlignment && Fftw<Real>::AlignmentOf(probe + step / sizeof(Real)) != 0) {
    step *= 2;
  }
  return step;
}

// Two FFTW arrays of one length, alive while plans are made for them.
template <typename Real>
class PlanningArrays {
 public:
  typedef Fftw<Real> Api;
  explicit PlanningArrays(std::size_t bytes)
      : in_(static_cast<typename Api::Complex*>(Api::Malloc(bytes))),
        out_(static_cast<typename Api::Complex*>(Api::Malloc(bytes))) {}
  ~PlanningArrays() {
    Api::Free(in_);
    Api::Free(out_);
  }
  PlanningArrays(const PlanningArrays&) = delete;
  PlanningArrays& operator=(const PlanningArrays&) = delete;
  bool Valid() const { return in_ != nullptr && out_ != nullptr; }
  typename Api::Complex* In() const { return in_; }
  typename Api::Complex* Out() const { return out_; }

 private:
  typename Api::Complex* in_;
  typename Api::Complex* out_;
};

// Plans kept for the rest of the process and shared by every description of
// their length, direction and flags: each plug-in call creates its
// descriptions afresh, and planning, even FFTW_ESTIMATE's (it hashes every
// problem it considers and computes its tables), was most of a short call's
// fixed cost (a devtrace call of 160 samples took 102 us with it and 38 us
// without). Executing one plan on new arrays from several threads at once
// is thread-safe in FFTW. The cache is bounded by what the plans hold: a
// plan's tables grow with its length (2.5 MB for the first plan of 65536
// points in double precision), so only lengths up to kMaxCachedLength are
// kept, at most kMaxCachedPlans plans of at most kMaxCachedPoints points
// in all; a description beyond that owns its plans, as every description
// did before. The plans are destroyed when the layer is unloaded.
template <typename Real>
class PlanCache {
 public:
  typedef Fftw<Real> Api;
  typedef typename Api::Plan Plan;

  static PlanCache& Instance() {
    static PlanCache cache;
    return cache;
  }

  PlanCache(const PlanCache&) = delete;
  PlanCache& operator=(const PlanCache&) = delete;

  // The kept plan for the key, or null.
  Plan Find(int length, int sign, unsigned flags) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int index = IndexOf(length, sign, flags);
    return index < count_ ? entries_[index].plan : nullptr;
  }

  // Keeps the plan, made for the key, when there is room for it and no
  // plan is kept for the key yet; true when the cache has taken it over.
  bool Keep(int length, int sign, unsigned flags, Plan plan) {
    if (length > kMaxCachedLength) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ == kMaxCachedPlans || points_ + length > kMaxCachedPoints ||
        IndexOf(length, sign, flags) < count_)
      return false;
    entries_[count_++] = {length, sign, flags, plan};
    points_ += length;
    return true;
  }

 private:
  static constexpr int kMaxCachedLength = 1 << 16;
  static constexpr int kMaxCachedPlans = 64;
  static constexpr int kMaxCachedPoints = 1 << 18;

  struct Entry {
    int length;
    int sign;
    unsigned flags;
    Plan plan;
  };

  PlanCache() = default;
  ~PlanCache() {
    for (int i = 0; i < count_; ++i) Api::Destroy(entries_[i].plan);
  }

  // The entry of the key, or count_; the caller holds the lock.
  int IndexOf(int length, int sign, unsigned flags) const {
    int i = 0;
    while (i < count_ && !(entries_[i].length == length && entries_[i].sign == sign &&
                           entries_[i].flags == flags))
      ++i;
    return i;
  }

  std::mutex mutex_;
  Entry entries_[kMaxCachedPlans] = {};
  int count_ = 0;
  int points_ = 0;  // the kept plans' lengths added up
};

// The plans of one transform length and the layout of its work buffer.
template <typename Real>
class PlanSet {
 public:
  typedef Fftw<Real> Api;
  typedef typename Api::Plan Plan;
  typedef typename Api::Complex Complex;
  typedef typename Api::IppComplex IppComplex;

  // Longest transform whose work buffer (at least one area) fits an int.
  static constexpr int kMaxLength =
      static_cast<int>((INT_MAX - 2 * kBufferAlignment) / sizeof(IppComplex));

  PlanSet() = default;
  PlanSet(const PlanSet&) = delete;
  PlanSet& operator=(const PlanSet&) = delete;
  ~PlanSet() {
    for (int d = 0; d < kDirectionCount; ++d) {
      for (int l = 0; l < kLayoutCount; ++l) {
        if (plans_[d][l] != nullptr && owned_[d][l]) Api::Destroy(plans_[d][l]);
      }
    }
  }

  // False when the planning arrays or a plan could not be had. The plans are
  // made for arrays from fftw_malloc, which FFTW aligns for all its SIMD
  // codelets (fftw_alignment_of 0); arrays of that alignment use them. Kept
  // plans are taken from the cache, and new ones offered to it.
  bool Create(int length) {
    length_ = length;
    bytes_ = static_cast<std::uintptr_t>(length) * sizeof(IppComplex);
    inverseScale_ = static_cast<Real>(1) / static_cast<Real>(length);
    areaBytes_ = (bytes_ + kBufferAlignment - 1) & ~(kBufferAlignment - 1);
    areaCount_ = 2 * areaBytes_ + kBufferAlignment <= INT_MAX ? 2 : 1;
    alignmentMask_ = SimdAlignment<Real>() - 1;
    PlanCache<Real>& cache = PlanCache<Real>::Instance();
    std::unique_ptr<PlanningArrays<Real>> arrays;
    const int layouts = areaCount_ == 2 ? 1 : kLayoutCount;
    const int signs[kDirectionCount] = {FFTW_FORWARD, FFTW_BACKWARD};
    const unsigned flags[kLayoutCount] = {kPlannerFlags, kPlannerFlags | FFTW_UNALIGNED};
    for (int d = 0; d < kDirectionCount; ++d) {
      for (int l = 0; l < layouts; ++l) {
        plans_[d][l] = cache.Find(length, signs[d], flags[l]);
        if (plans_[d][l] != nullptr) continue;
        if (arrays == nullptr) {
          arrays.reset(new (std::nothrow) PlanningArrays<Real>(bytes_));
          if (arrays == nullptr || !arrays->Valid()) return false;
        }
        plans_[d][l] = Api::PlanDft(length, arrays->In(), arrays->Out(), signs[d], flags[l]);
        if (plans_[d][l] == nullptr) return false;
        owned_[d][l] = !cache.Keep(length, signs[d], flags[l], plans_[d][l]);
      }
    }
    return true;
  }

  int BufferBytes() const { return static_cast<int>(areaCount_ * areaBytes_ + kBufferAlignment); }

  // With scaled false, the inverse transform leaves out its 1/N.
  void Run(Direction direction, const IppComplex* src, IppComplex* dst, Ipp8u* buffer,
           bool scaled = true) const {
    const auto s = reinterpret_cast<std::uintptr_t>(src);
    const auto d = reinterpret_cast<std::uintptr_t>(dst);
    const bool scale = scaled && direction == kInverse;
    if (((s | d) & alignmentMask_) == 0 && !Overlaps(src, dst)) {
      Api::Execute(plans_[direction][kAligned], AsFftw(src), AsFftw(dst));
      if (scale) ScaleInto(dst, dst);
      return;
    }
    RunStaged(direction, src, dst, buffer, scale);
  }

 private:
  static Complex* AsFftw(const IppComplex* p) {
    return reinterpret_cast<Complex*>(const_cast<IppComplex*>(p));
  }

  // A source that is misaligned or overlaps the destination is copied into
  // the first area; a misaligned destination receives the result from the
  // next free area, or, when none is left, from the FFTW_UNALIGNED plan. Kept
  // out of line so that the common aligned call stays short.
  __attribute__((noinline)) void RunStaged(Direction direction, const IppComplex* src,
                                           IppComplex* dst, Ipp8u* buffer, bool scale) const {
    auto* area = reinterpret_cast<IppComplex*>(AlignUp(buffer));
    IppComplex* const areasEnd = area + areaCount_ * areaBytes_ / sizeof(IppComplex);
    const IppComplex* in = src;
    if (IsMisaligned(src) || Overlaps(src, dst)) {
      std::memcpy(area, src, bytes_);
      in = area;
      area += areaBytes_ / sizeof(IppComplex);
    }
    if (!IsMisaligned(dst) || area == areasEnd) {
      const Layout layout = IsMisaligned(dst) ? kUnaligned : kAligned;
      Api::Execute(plans_[direction][layout], AsFftw(in), AsFftw(dst));
      if (scale) ScaleInto(dst, dst);
      return;
    }
    Api::Execute(plans_[direction][kAligned], AsFftw(in), AsFftw(area));
    if (scale) {
      ScaleInto(area, dst);
    } else {
      std::memcpy(dst, area, bytes_);
    }
  }

  static Ipp8u* AlignUp(Ipp8u* p) {
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    return p + (((address + kBufferAlignment - 1) & ~(kBufferAlignment - 1)) - address);
  }

  bool Overlaps(const IppComplex* src, const IppComplex* dst) const {
    const auto s = reinterpret_cast<std::uintptr_t>(src);
    const auto d = reinterpret_cast<std::uintptr_t>(dst);
    return s < d + bytes_ && d < s + bytes_;
  }

  // Whether fftw_alignment_of would report p as misaligned, without the
  // library call.
  bool IsMisaligned(const void* p) const {
    return (reinterpret_cast<std::uintptr_t>(p) & alignmentMask_) != 0;
  }

  // to[i] = from[i] / N, from == to allowed.
  void ScaleInto(const IppComplex* from, IppComplex* to) const {
    ScaleValues(reinterpret_cast<const Real*>(from), reinterpret_cast<Real*>(to),
                2 * static_cast<std::size_t>(length_), inverseScale_);
  }

  Plan plans_[kDirectionCount][kLayoutCount] = {};
  bool owned_[kDirectionCount][kLayoutCount] = {};  // not kept by the cache
  std::uintptr_t alignmentMask_ = 0;                // FFTW's SIMD alignment - 1
  std::uintptr_t bytes_ = 0;                        // of one array of the length
  Real inverseScale_ = 1;
  int length_ = 0;
  std::uintptr_t areaBytes_ = 0;  // one staging area, a multiple of kBufferAlignment
  std::uintptr_t areaCount_ = 0;
};

// Switches FFTW's planner lock on, once per process; concurrent first calls
// wait for the one that does it.
void MakePlannerThreadSafe() {
  static const bool bDone =
      (fftw_make_planner_thread_safe(), fftwf_make_planner_thread_safe(), true);
  static_cast<void>(bDone);
}

// Checks the arguments in the layer's order (pointer, length, hint, flag),
// then creates the plans; *ppSpec is null unless the call succeeds.
template <typename Spec>
IppStatus InitAlloc(Spec** ppSpec, int length, IppStatus lengthError, int flag,
                    IppHintAlgorithm hint) {
  if (ppSpec == nullptr) return ippStsNullPtrErr;
  *ppSpec = nullptr;
  if (length < 1 || length > Spec::kMaxLength) return lengthError;
  if (!IsValidHint(hint)) return ippStsHintErr;
  if (flag != IPP_FFT_DIV_INV_BY_N) return ippStsFftFlagErr;
  if (KwPrimitives::IsInjectedFault(KwPrimitives::FP_TRANSFORM_SETUP)) return ippStsMemAllocErr;
  MakePlannerThreadSafe();
  std::unique_ptr<Spec> spec(new (std::nothrow) Spec);
  if (spec == nullptr || !spec->Create(length)) return ippStsMemAllocErr;
  *ppSpec = spec.release();
  KwPrimitives::TrackResource(KwPrimitives::TR_DESCRIPTION, +1);
  return ippStsNoErr;
}

template <typename Spec>
IppStatus GetBufSize(const Spec* pSpec, int* pSize) {
  if (pSpec == nullptr || pSize == nullptr) return ippStsNullPtrErr;
  if (KwPrimitives::IsInjectedFault(KwPrimitives::FP_TRANSFORM_SETUP)) return ippStsMemAllocErr;
  *pSize = pSpec->BufferBytes();
  return ippStsNoErr;
}

template <typename Spec, typename IppComplex>
IppStatus Transform(Direction direction, const IppComplex* pSrc, IppComplex* pDst,
                    const Spec* pSpec, Ipp8u* pBuffer) {
  if (pSpec == nullptr || pSrc == nullptr || pDst == nullptr || pBuffer == nullptr) {
    return ippStsNullPtrErr;
  }
  pSpec->Run(direction, pSrc, pDst, pBuffer);
  return ippStsNoErr;
}

template <typename Spec>
IppStatus Free(Spec* pSpec) {
  if (pSpec == nullptr) return ippStsNullPtrErr;
  KwPrimitives::TrackResource(KwPrimitives::TR_DESCRIPTION, -1);
  delete pSpec;
  return ippStsNoErr;
}

}  // namespace

struct DFTSpec_C_32fc : PlanSet<float> {};
struct DFTSpec_C_64fc : PlanSet<double> {};
struct FFTSpec_C_32fc : PlanSet<float> {};

IppStatus ippsDFTInitAlloc_C_32fc(DFTSpec_C_32fc** ppSpec, int length, int flag,
                                  IppHintAlgorithm hint) {
  return InitAlloc(ppSpec, length, ippStsDftLengthErr, flag, hint);
}

IppStatus ippsDFTInitAlloc_C_64fc(DFTSpec_C_64fc** ppSpec, int length, int flag,
                                  IppHintAlgorithm hint) {
  return InitAlloc(ppSpec, length, ippStsDftLengthErr, flag, hint);
}

IppStatus ippsDFTGetBufSize_C_32fc(const DFTSpec_C_32fc* pSpec, int* pSize) {
  return GetBufSize(pSpec, pSize);
}

IppStatus ippsDFTGetBufSize_C_64fc(const DFTSpec_C_64fc* pSpec, int* pSize) {
  return GetBufSize(pSpec, pSize);
}

IppStatus ippsDFTFwd_CToC_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, const DFTSpec_C_32fc* pSpec,
                               Ipp8u* pBuffer) {
  return Transform(kForward, pSrc, pDst, pSpec, pBuffer);
}

IppStatus ippsDFTFwd_CToC_64fc(const Ipp64fc* pSrc, Ipp64fc* pDst, const DFTSpec_C_64fc* pSpec,
                               Ipp8u* pBuffer) {
  return Transform(kForward, pSrc, pDst, pSpec, pBuffer);
}

IppStatus ippsDFTInv_CToC_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, const DFTSpec_C_32fc* pSpec,
                               Ipp8u* pBuffer) {
  return Transform(kInverse, pSrc, pDst, pSpec, pBuffer);
}

IppStatus ippsDFTInv_CToC_64fc(const Ipp64fc* pSrc, Ipp64fc* pDst, const DFTSpec_C_64fc* pSpec,
                               Ipp8u* pBuffer) {
  return Transform(kInverse, pSrc, pDst, pSpec, pBuffer);
}

void KwPrimitives::DftInvUnscaled_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst,
                                       const DFTSpec_C_32fc* pSpec, Ipp8u* pBuffer) {
  pSpec->Run(kInverse, pSrc, pDst, pBuffer, false);
}

void KwPrimitives::DftInvUnscaled_64fc(const Ipp64fc* pSrc, Ipp64fc* pDst,
                                       const DFTSpec_C_64fc* pSpec, Ipp8u* pBuffer) {
  pSpec->Run(kInverse, pSrc, pDst, pBuffer, false);
}

IppStatus ippsDFTFree_C_32fc(DFTSpec_C_32fc* pSpec) { return Free(pSpec); }

IppStatus ippsDFTFree_C_64fc(DFTSpec_C_64fc* pSpec) { return Free(pSpec); }

IppStatus ippsFFTInitAlloc_C_32fc(FFTSpec_C_32fc** ppSpec, int order, int flag,
                                  IppHintAlgorithm hint) {
  const bool validOrder = order >= 0 && order <= kMaxFftOrder;
  return InitAlloc(ppSpec, validOrder ? 1 << order : 0, ippStsFftOrderErr, flag, hint);
}

IppStatus ippsFFTGetBufSize_C_32fc(const FFTSpec_C_32fc* pSpec, int* pSize) {
  return GetBufSize(pSpec, pSize);
}

IppStatus ippsFFTFwd_CToC_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, const FFTSpec_C_32fc* pSpec,
                               Ipp8u* pBuffer) {
  return Transform(kForward, pSrc, pDst, pSpec, pBuffer);
}

IppStatus ippsFFTInv_CToC_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, const FFTSpec_C_32fc* pSpec,
                               Ipp8u* pBuffer) {
  return Transform(kInverse, pSrc, pDst, pSpec, pBuffer);
}

IppStatus ippsFFTFree_C_32fc(FFTSpec_C_32fc* pSpec) { return Free(pSpec); }
