// Complex DFT of any length, FFT of length 2^order and the real-to-complex
// forward DFT of any length on FFTW (fftw3f for single, fftw3 for double
// precision). The real-input DFT of an even length from 18 points on is the
// complex DFT of half the length on the samples taken as complex values and
// one pass that separates the bins (RealForwardPlans).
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
// Wisdom. The first description created in a process imports the system
// wisdom (fftw_import_system_wisdom, both precisions: the files that Debian's
// fftw-wisdom tools write) and then the file named by the environment
// variable KWSIGLIB_WISDOM, if set: FFTW wisdom of either precision or both,
// one after the other in one file (as scripts/wisdom writes it). A file that
// is missing, unreadable, not a regular file or not wisdom of this FFTW is
// passed over; the layer only reads it. Plans are then made with the layer's
// flags plus FFTW_WISDOM_ONLY first, so that a length the wisdom covers gets
// the plan the wisdom names, the same in every process with that wisdom, and
// any other length today's FFTW_ESTIMATE plan.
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
// cover only its own copy. FFTW takes no lock around importing wisdom: the
// import runs in the same one-time set-up as the switch, which every first
// description of this copy of the layer waits for, before it plans anything.
// Nor around exporting it, which reads the tables that planning changes (an
// export while another thread plans overruns the text it sized first): this
// copy of the layer holds a lock of its own around each of its planner calls,
// imports and exports as well (PlannerLock).
#include <fcntl.h>
#include <fftw3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "Checks.h"
#include "FaultInjection.h"
#include "Planning.h"
#include "UnscaledInverse.h"

using KwPrimitives::IsValidHint;
using KwPrimitives::PlanningRigour;

namespace {

// FFTW_ESTIMATE: every plug-in call creates its descriptions anew (their
// plans kept after the first, see PlanCache) and then runs a few to a few
// thousand transforms. Measured for the plug-ins' calls
// (bench/planning_study.cpp), FFTW_MEASURE makes a process's first call of a
// length 14 to 5600 times slower (30 to 390 ms more), and with wisdom already
// in the process most calls still take longer (up to 12 times); it pays only
// for long transforms run many times in one process, e.g. after some 20
// calls of 1000 segments of 8192 points. Its plans also vary from run to run,
// and with them the last bits of the results. Measured plans therefore come
// from wisdom made once (scripts/wisdom) or from a caller that asks for them
// (SetPlanningRigour).
constexpr unsigned kPlannerFlags = FFTW_ESTIMATE | FFTW_PRESERVE_INPUT;

unsigned PlannerFlags(PlanningRigour eRigour) {
  switch (eRigour) {
    case KwPrimitives::PR_MEASURE:
      return FFTW_MEASURE | FFTW_PRESERVE_INPUT;
    case KwPrimitives::PR_PATIENT:
      return FFTW_PATIENT | FFTW_PRESERVE_INPUT;
    case KwPrimitives::PR_ESTIMATE:
      break;
  }
  return kPlannerFlags;
}

// The rigour of the descriptions the thread creates (SetPlanningRigour).
thread_local PlanningRigour tPlanningRigour = KwPrimitives::PR_ESTIMATE;

// The staging areas of the work buffer start at multiples of this many bytes
// inside the block the caller passes, whatever the block's own alignment; it
// covers every SIMD alignment FFTW asks for.
constexpr std::uintptr_t kBufferAlignment = 64;

// The longest FFT whose work buffer, one staging area of 2^27 single complex
// values (1 GiB), fits the int that reports its size; 2^28 points would need
// 2 GiB.
constexpr int kMaxFftOrder = 27;

// Wisdom files are a few kilobytes; anything beyond this is not wisdom.
constexpr std::size_t kMaxWisdomBytes = 16u << 20;

enum Direction { kForward, kInverse, kDirectionCount };
enum Layout { kAligned, kUnaligned, kLayoutCount };
// What a plan computes; with its length and flags, the key of a kept plan.
enum PlanKind { kComplexForward, kComplexInverse, kRealForward };

// Held around every call of this copy of the layer into FFTW's planner and
// wisdom (see the file's comment). Constant-initialised, so that it outlives
// the plan cache, which destroys its plans at exit.
std::mutex gPlannerMutex;

struct PlannerLock : std::lock_guard<std::mutex> {
  PlannerLock() : std::lock_guard<std::mutex>(gPlannerMutex) {}
};

template <typename Real>
struct Fftw;

template <>
struct Fftw<float> {
  typedef fftwf_plan Plan;
  typedef fftwf_complex Complex;
  typedef Ipp32fc IppComplex;
  static Plan PlanDft(int n, Complex* in, Complex* out, int sign, unsigned flags) {
    const PlannerLock lock;
    return fftwf_plan_dft_1d(n, in, out, sign, flags);
  }
  static Plan PlanR2c(int n, float* in, Complex* out, unsigned flags) {
    const PlannerLock lock;
    return fftwf_plan_dft_r2c_1d(n, in, out, flags);
  }
  static void Execute(Plan p, Complex* in, Complex* out) { fftwf_execute_dft(p, in, out); }
  static void ExecuteR2c(Plan p, float* in, Complex* out) { fftwf_execute_dft_r2c(p, in, out); }
  static void Destroy(Plan p) {
    const PlannerLock lock;
    fftwf_destroy_plan(p);
  }
  static int AlignmentOf(const void* p) {
    return fftwf_alignment_of(static_cast<float*>(const_cast<void*>(p)));
  }
  static void* Malloc(std::size_t n) { return fftwf_malloc(n); }
  static void Free(void* p) { fftwf_free(p); }
  static int ImportSystemWisdom() {
    const PlannerLock lock;
    return fftwf_import_system_wisdom();
  }
  static int ImportWisdom(const char* text) {
    const PlannerLock lock;
    return fftwf_import_wisdom_from_string(text);
  }
  static char* ExportWisdom() {
    const PlannerLock lock;
    return fftwf_export_wisdom_to_string();
  }
};

template <>
struct Fftw<double> {
  typedef fftw_plan Plan;
  typedef fftw_complex Complex;
  typedef Ipp64fc IppComplex;
  static Plan PlanDft(int n, Complex* in, Complex* out, int sign, unsigned flags) {
    const PlannerLock lock;
    return fftw_plan_dft_1d(n, in, out, sign, flags);
  }
  static Plan PlanR2c(int n, double* in, Complex* out, unsigned flags) {
    const PlannerLock lock;
    return fftw_plan_dft_r2c_1d(n, in, out, flags);
  }
  static void Execute(Plan p, Complex* in, Complex* out) { fftw_execute_dft(p, in, out); }
  static void ExecuteR2c(Plan p, double* in, Complex* out) { fftw_execute_dft_r2c(p, in, out); }
  static void Destroy(Plan p) {
    const PlannerLock lock;
    fftw_destroy_plan(p);
  }
  static int AlignmentOf(const void* p) {
    return fftw_alignment_of(static_cast<double*>(const_cast<void*>(p)));
  }
  static void* Malloc(std::size_t n) { return fftw_malloc(n); }
  static void Free(void* p) { fftw_free(p); }
  static int ImportSystemWisdom() {
    const PlannerLock lock;
    return fftw_import_system_wisdom();
  }
  static int ImportWisdom(const char* text) {
    const PlannerLock lock;
    return fftw_import_wisdom_from_string(text);
  }
  static char* ExportWisdom() {
    const PlannerLock lock;
    return fftw_export_wisdom_to_string();
  }
};

// Longest transform whose staging area, a multiple of kBufferAlignment, and
// the alignment slack of the work buffer fit an int, for arrays of at most
// a_nBytesPerPoint bytes per point plus a_nExtraBytes.
constexpr int MaxLength(std::size_t a_nBytesPerPoint, std::size_t a_nExtraBytes) {
  return static_cast<int>((INT_MAX - 2 * kBufferAlignment - a_nExtraBytes) / a_nBytesPerPoint);
}

// Complex to complex, forward and inverse: N complex values in and out.
template <typename Real>
struct ComplexTransform {
  typedef Fftw<Real> Api;
  typedef Real Value;
  typedef typename Api::IppComplex Source;
  typedef typename Api::IppComplex Destination;
  static constexpr int kDirections = 2;
  static constexpr int kMaxLength = MaxLength(sizeof(Source), 0);
  static std::size_t SourceBytes(int n) { return static_cast<std::size_t>(n) * sizeof(Source); }
  static std::size_t DestinationBytes(int n) { return SourceBytes(n); }
  static PlanKind Kind(int direction) {
    return direction == kForward ? kComplexForward : kComplexInverse;
  }
  static typename Api::Plan Make(int direction, int n, void* in, void* out, unsigned flags) {
    return Api::PlanDft(n, static_cast<typename Api::Complex*>(in),
                        static_cast<typename Api::Complex*>(out),
                        direction == kForward ? FFTW_FORWARD : FFTW_BACKWARD, flags);
  }
  static void Execute(typename Api::Plan plan, const void* in, void* out) {
    Api::Execute(plan, static_cast<typename Api::Complex*>(const_cast<void*>(in)),
                 static_cast<typename Api::Complex*>(out));
  }
};

// Real to complex, forward only: N reals in, the N/2 + 1 bins X[0..N/2] out
// as complex values (the CCS layout, which is FFTW's r2c output).
template <typename Real>
struct RealForwardTransform {
  typedef Fftw<Real> Api;
  typedef Real Value;
  typedef Real Source;
  typedef typename Api::IppComplex Destination;
  static constexpr int kDirections = 1;
  static constexpr int kMaxLength = MaxLength(sizeof(Real), 2 * sizeof(Real));
  static std::size_t SourceBytes(int n) { return static_cast<std::size_t>(n) * sizeof(Source); }
  static std::size_t DestinationBytes(int n) {
    return static_cast<std::size_t>(n / 2 + 1) * sizeof(Destination);
  }
  static PlanKind Kind(int) { return kRealForward; }
  static typename Api::Plan Make(int, int n, void* in, void* out, unsigned flags) {
    return Api::PlanR2c(n, static_cast<Real*>(in), static_cast<typename Api::Complex*>(out), flags);
  }
  static void Execute(typename Api::Plan plan, const void* in, void* out) {
    Api::ExecuteR2c(plan, static_cast<Real*>(const_cast<void*>(in)),
                    static_cast<typename Api::Complex*>(out));
  }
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

// A source and a destination array from fftw_malloc, alive while plans are
// made for them.
template <typename Real>
class PlanningArrays {
 public:
  typedef Fftw<Real> Api;
  PlanningArrays(std::size_t sourceBytes, std::size_t destinationBytes)
      : in_(Api::Malloc(sourceBytes)), out_(Api::Malloc(destinationBytes)) {}
  ~PlanningArrays() {
    Api::Free(in_);
    Api::Free(out_);
  }
  PlanningArrays(const PlanningArrays&) = delete;
  PlanningArrays& operator=(const PlanningArrays&) = delete;
  bool Valid() const { return in_ != nullptr && out_ != nullptr; }
  void* In() const { return in_; }
  void* Out() const { return out_; }

 private:
  void* in_;
  void* out_;
};

// Plans kept for the rest of the process and shared by every description of
// their length, kind and flags, whatever made them (estimate, wisdom or
// measurement): each plug-in call creates its descriptions afresh, and
// planning, even FFTW_ESTIMATE's (it hashes every problem it considers and
// computes its tables), was most of a short call's fixed cost (a devtrace
// call of 160 samples took 102 us with it and 38 us without). Executing one
// plan on new arrays from several threads at once is thread-safe in FFTW.
// The cache is bounded by what the plans hold: a plan's tables grow with its
// length (2.5 MB for the first plan of 65536 points in double precision), so
// only lengths up to kMaxCachedLength are kept, at most kMaxCachedPlans
// plans of at most kMaxCachedPoints points in all; a description beyond that
// owns its plans, as every description did before. The plans are destroyed
// when the layer is unloaded.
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
  Plan Find(int length, PlanKind kind, unsigned flags) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int index = IndexOf(length, kind, flags);
    return index < count_ ? entries_[index].plan : nullptr;
  }

  // Keeps the plan, made for the key, when there is room for it and no
  // plan is kept for the key yet; true when the cache has taken it over.
  bool Keep(int length, PlanKind kind, unsigned flags, Plan plan) {
    if (length > kMaxCachedLength) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ == kMaxCachedPlans || points_ + length > kMaxCachedPoints ||
        IndexOf(length, kind, flags) < count_)
      return false;
    entries_[count_++] = {length, kind, flags, plan};
    points_ += length;
    return true;
  }

 private:
  static constexpr int kMaxCachedLength = 1 << 16;
  static constexpr int kMaxCachedPlans = 64;
  static constexpr int kMaxCachedPoints = 1 << 18;

  struct Entry {
    int length;
    PlanKind kind;
    unsigned flags;
    Plan plan;
  };

  PlanCache() = default;
  ~PlanCache() {
    for (int i = 0; i < count_; ++i) Api::Destroy(entries_[i].plan);
  }

  // The entry of the key, or count_; the caller holds the lock.
  int IndexOf(int length, PlanKind kind, unsigned flags) const {
    int i = 0;
    while (i < count_ && !(entries_[i].length == length && entries_[i].kind == kind &&
                           entries_[i].flags == flags))
      ++i;
    return i;
  }

  std::mutex mutex_;
  Entry entries_[kMaxCachedPlans] = {};
  int count_ = 0;
  int points_ = 0;  // the kept plans' lengths added up
};

// The plans of one transform (ComplexTransform or RealForwardTransform) of
// one length and the layout of its work buffer.
template <typename Transform>
class PlanSet {
 public:
  typedef typename Transform::Api Api;
  typedef typename Transform::Value Real;
  typedef typename Api::Plan Plan;
  typedef typename Transform::Source Source;
  typedef typename Transform::Destination Destination;

  // Longest transform whose work buffer (at least one area) fits an int.
  static constexpr int kMaxLength = Transform::kMaxLength;

  PlanSet() = default;
  PlanSet(const PlanSet&) = delete;
  PlanSet& operator=(const PlanSet&) = delete;
  ~PlanSet() {
    for (int d = 0; d < Transform::kDirections; ++d) {
      for (int l = 0; l < kLayoutCount; ++l) {
        if (plans_[d][l] != nullptr && owned_[d][l]) Api::Destroy(plans_[d][l]);
      }
    }
  }

  // False when the planning arrays or a plan could not be had. The plans are
  // made for arrays from fftw_malloc, which FFTW aligns for all its SIMD
  // codelets (fftw_alignment_of 0); arrays of that alignment use them. Kept
  // plans are taken from the cache, and new ones offered to it. The rigour
  // is the calling thread's; estimated plans come from wisdom where it has
  // them.
  bool Create(int length) {
    length_ = length;
    sourceBytes_ = Transform::SourceBytes(length);
    destinationBytes_ = Transform::DestinationBytes(length);
    inverseScale_ = static_cast<Real>(1) / static_cast<Real>(length);
    const std::uintptr_t largest = std::max(sourceBytes_, destinationBytes_);
    areaBytes_ = (largest + kBufferAlignment - 1) & ~(kBufferAlignment - 1);
    areaCount_ = 2 * areaBytes_ + kBufferAlignment <= INT_MAX ? 2 : 1;
    alignmentMask_ = SimdAlignment<Real>() - 1;
    PlanCache<Real>& cache = PlanCache<Real>::Instance();
    std::unique_ptr<PlanningArrays<Real>> arrays;
    const int layouts = areaCount_ == 2 ? 1 : kLayoutCount;
    const unsigned rigourFlags = PlannerFlags(tPlanningRigour);
    const bool wisdomFirst = tPlanningRigour == KwPrimitives::PR_ESTIMATE;
    const unsigned flags[kLayoutCount] = {rigourFlags, rigourFlags | FFTW_UNALIGNED};
    for (int d = 0; d < Transform::kDirections; ++d) {
      for (int l = 0; l < layouts; ++l) {
        const PlanKind kind = Transform::Kind(d);
        plans_[d][l] = cache.Find(length, kind, flags[l]);
        if (plans_[d][l] != nullptr) continue;
        if (arrays == nullptr) {
          arrays.reset(new (std::nothrow) PlanningArrays<Real>(sourceBytes_, destinationBytes_));
          if (arrays == nullptr || !arrays->Valid()) return false;
        }
        if (wisdomFirst) {
          plans_[d][l] =
              Transform::Make(d, length, arrays->In(), arrays->Out(), flags[l] | FFTW_WISDOM_ONLY);
        }
        if (plans_[d][l] == nullptr) {
          plans_[d][l] = Transform::Make(d, length, arrays->In(), arrays->Out(), flags[l]);
        }
        if (plans_[d][l] == nullptr) return false;
        owned_[d][l] = !cache.Keep(length, kind, flags[l], plans_[d][l]);
      }
    }
    return true;
  }

  int BufferBytes() const { return static_cast<int>(areaCount_ * areaBytes_ + kBufferAlignment); }

  // With scaled false, the inverse transform leaves out its 1/N.
  void Run(Direction direction, const Source* src, Destination* dst, Ipp8u* buffer,
           bool scaled = true) const {
    const auto s = reinterpret_cast<std::uintptr_t>(src);
    const auto d = reinterpret_cast<std::uintptr_t>(dst);
    const bool scale = scaled && direction == kInverse;
    if (((s | d) & alignmentMask_) == 0 && !Overlaps(src, dst)) {
      Transform::Execute(plans_[direction][kAligned], src, dst);
      if (scale) ScaleInto(dst, dst);
      return;
    }
    RunStaged(direction, src, dst, buffer, scale);
  }

 private:
  // A source that is misaligned or overlaps the destination is copied into
  // the first area; a misaligned destination receives the result from the
  // next free area, or, when none is left, from the FFTW_UNALIGNED plan. Kept
  // out of line so that the common aligned call stays short.
  __attribute__((noinline)) void RunStaged(Direction direction, const Source* src, Destination* dst,
                                           Ipp8u* buffer, bool scale) const {
    Ipp8u* area = AlignUp(buffer);
    Ipp8u* const areasEnd = area + areaCount_ * areaBytes_;
    const void* in = src;
    if (IsMisaligned(src) || Overlaps(src, dst)) {
      std::memcpy(area, src, sourceBytes_);
      in = area;
      area += areaBytes_;
    }
    if (!IsMisaligned(dst) || area == areasEnd) {
      const Layout layout = IsMisaligned(dst) ? kUnaligned : kAligned;
      Transform::Execute(plans_[direction][layout], in, dst);
      if (scale) ScaleInto(dst, dst);
      return;
    }
    Transform::Execute(plans_[direction][kAligned], in, area);
    if (scale) {
      ScaleInto(reinterpret_cast<const Destination*>(area), dst);
    } else {
      std::memcpy(dst, area, destinationBytes_);
    }
  }

  static Ipp8u* AlignUp(Ipp8u* p) {
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    return p + (((address + kBufferAlignment - 1) & ~(kBufferAlignment - 1)) - address);
  }

  bool Overlaps(const Source* src, const Destination* dst) const {
    const auto s = reinterpret_cast<std::uintptr_t>(src);
    const auto d = reinterpret_cast<std::uintptr_t>(dst);
    return s < d + destinationBytes_ && d < s + sourceBytes_;
  }

  // Whether fftw_alignment_of would report p as misaligned, without the
  // library call.
  bool IsMisaligned(const void* p) const {
    return (reinterpret_cast<std::uintptr_t>(p) & alignmentMask_) != 0;
  }

  // to[i] = from[i] / N over the destination, from == to allowed.
  void ScaleInto(const Destination* from, Destination* to) const {
    ScaleValues(reinterpret_cast<const Real*>(from), reinterpret_cast<Real*>(to),
                destinationBytes_ / sizeof(Real), inverseScale_);
  }

  Plan plans_[Transform::kDirections][kLayoutCount] = {};
  bool owned_[Transform::kDirections][kLayoutCount] = {};  // not kept by the cache
  std::uintptr_t alignmentMask_ = 0;                       // FFTW's SIMD alignment - 1
  std::uintptr_t sourceBytes_ = 0;                         // of the source array
  std::uintptr_t destinationBytes_ = 0;                    // of the destination array
  Real inverseScale_ = 1;
  int length_ = 0;
  std::uintptr_t areaBytes_ = 0;  // one staging area, a multiple of kBufferAlignment
  std::uintptr_t areaCount_ = 0;
};

// The separation pass's blocks: 32 bytes of reals, read and written through
// an unaligned, aliasing type; their (re, im) pairs swapped, the order of
// their complex values reversed (into an argument: a function that returned
// the vector would take another ABI in the baseline clone), and the signs of
// a conjugation.
template <typename Real>
struct SeparationBlock;

template <>
struct SeparationBlock<float> {
  typedef float Block __attribute__((vector_size(32), aligned(sizeof(float)), may_alias));
  static constexpr Block kSigns = {1, -1, 1, -1, 1, -1, 1, -1};
  static void Swap(const Block& v, Block& to) {
    to = __builtin_shufflevector(v, v, 1, 0, 3, 2, 5, 4, 7, 6);
  }
  static void Reverse(const Block& v, Block& to) {
    to = __builtin_shufflevector(v, v, 6, 7, 4, 5, 2, 3, 0, 1);
  }
};

template <>
struct SeparationBlock<double> {
  typedef double Block __attribute__((vector_size(32), aligned(sizeof(double)), may_alias));
  static constexpr Block kSigns = {1, -1, 1, -1};
  static void Swap(const Block& v, Block& to) { to = __builtin_shufflevector(v, v, 1, 0, 3, 2); }
  static void Reverse(const Block& v, Block& to) { to = __builtin_shufflevector(v, v, 2, 3, 0, 1); }
};

// The bins X[0..M] of N = 2M real samples from Z, the M-point DFT of the
// samples packed as z[m] = x[2m] + i x[2m+1], in place: Z in x[0..M-1], X
// into x[0..M]. With S = Z[k] + conj Z[M-k] and P = -i (Z[k] - conj Z[M-k])
// (twice the DFTs of the even and of the odd samples), X[k] = (S + W^k P) / 2
// and X[M-k] = conj(S - W^k P) / 2, W = e^(-2 pi i / N). The products W^k P
// are (re, im) pairs times cosines (c, c) plus swapped pairs times sines
// (-s, s), the two tables of reals that cosines and sines hold for k = 0 ...
// M/2. Bins k and M - k are read before either is written; a block of bins
// from the front is done with the mirrored block from the back, the middle
// bins one pair at a time, in the same operations.
template <typename Real>
inline void SeparateHalves(Real* x, int m, const Real* cosines, const Real* sines) {
  typedef SeparationBlock<Real> Ops;
  typedef typename Ops::Block Block;
  constexpr int kValues = sizeof(Block) / (2 * sizeof(Real));
  const Block signs = Ops::kSigns;
  const Real z0Re = x[0];
  const Real z0Im = x[1];
  int k = 1;
  for (; 2 * (k + kValues) <= m + 1; k += kValues) {
    Block* front = reinterpret_cast<Block*>(x + 2 * k);
    Block* back = reinterpret_cast<Block*>(x + 2 * (m - k - kValues + 1));
    const Block a = *front;
    Block b;
    Ops::Reverse(*back, b);
    b *= signs;
    const Block sum = a + b;
    Block product;
    Ops::Swap(a - b, product);
    product *= signs;
    Block swapped;
    Ops::Swap(product, swapped);
    const Block twiddled = *reinterpret_cast<const Block*>(cosines + 2 * k) * product +
                           *reinterpret_cast<const Block*>(sines + 2 * k) * swapped;
    *front = (sum + twiddled) * Real(0.5);
    Ops::Reverse((sum - twiddled) * signs * Real(0.5), *back);
  }
  for (int j = m - k; k < j; ++k, --j) {
    const Real sRe = x[2 * k] + x[2 * j];
    const Real sIm = x[2 * k + 1] - x[2 * j + 1];
    const Real pRe = x[2 * k + 1] + x[2 * j + 1];
    const Real pIm = -(x[2 * k] - x[2 * j]);
    const Real tRe = cosines[2 * k] * pRe + sines[2 * k] * pIm;
    const Real tIm = cosines[2 * k + 1] * pIm + sines[2 * k + 1] * pRe;
    x[2 * k] = (sRe + tRe) * Real(0.5);
    x[2 * k + 1] = (sIm + tIm) * Real(0.5);
    x[2 * j] = (sRe - tRe) * Real(0.5);
    x[2 * j + 1] = -(sIm - tIm) * Real(0.5);
  }
  if (m % 2 == 0) x[m + 1] = -x[m + 1];
  x[0] = z0Re + z0Im;
  x[1] = 0;
  x[2 * m] = z0Re - z0Im;
  x[2 * m + 1] = 0;
}

KW_COMPLEX_PRODUCT_CLONES void SeparateValues(float* x, int m, const float* cosines,
                                              const float* sines) {
  SeparateHalves(x, m, cosines, sines);
}

KW_COMPLEX_PRODUCT_CLONES void SeparateValues(double* x, int m, const double* cosines,
                                              const double* sines) {
  SeparateHalves(x, m, cosines, sines);
}

// Whether the real-input DFT of the length runs as the complex DFT of half
// the length and a separation pass: for even lengths from 18 on. Up to 16
// points FFTW's real-to-complex plans are single straight-line codelets,
// 1.3 to 1.9 times faster than the two steps; from 18 points on the two
// steps measured 0.5 to 0.9 of their time.
constexpr int kMinHalfLength = 18;
bool RunsAsHalfLength(int length) { return length % 2 == 0 && length >= kMinHalfLength; }

// The real-to-complex forward DFT of one length: for even lengths one
// complex DFT of N/2 points on the samples taken as N/2 complex values, then
// SeparateValues with the twiddles W^k made once here (in double, rounded
// to the element type), the plans of the complex DFT of N/2 points from the
// same cache and wisdom as every other; for other lengths FFTW's
// real-to-complex plans.
template <typename Real>
class RealForwardPlans {
 public:
  typedef typename Fftw<Real>::IppComplex Complex;

  static constexpr int kMaxLength = RealForwardTransform<Real>::kMaxLength;

  bool Create(int length) {
    if (!RunsAsHalfLength(length)) return direct_.Create(length);
    half_ = length / 2;
    const int count = 2 * (half_ / 2 + 1);
    cosines_.reset(new (std::nothrow) Real[count]);
    sines_.reset(new (std::nothrow) Real[count]);
    if (cosines_ == nullptr || sines_ == nullptr) return false;
    const double step = -2.0 * 3.14159265358979323846264338327950288 / length;
    for (int k = 0; 2 * k < count; ++k) {
      const Real c = static_cast<Real>(std::cos(step * k));
      const Real s = static_cast<Real>(std::sin(step * k));
      cosines_[2 * k] = c;
      cosines_[2 * k + 1] = c;
      sines_[2 * k] = -s;
      sines_[2 * k + 1] = s;
    }
    return halfPlans_.Create(half_);
  }

  int BufferBytes() const { return half_ > 0 ? halfPlans_.BufferBytes() : direct_.BufferBytes(); }

  // The half-length DFT writes Z into the first N/2 bins of the destination
  // (staging as any complex DFT does), which the pass turns into X in place.
  void Run(Direction direction, const Real* src, Complex* dst, Ipp8u* buffer) const {
    if (half_ == 0) {
      direct_.Run(direction, src, dst, buffer);
      return;
    }
    halfPlans_.Run(kForward, reinterpret_cast<const Complex*>(src), dst, buffer);
    SeparateValues(reinterpret_cast<Real*>(dst), half_, cosines_.get(), sines_.get());
  }

 private:
  PlanSet<RealForwardTransform<Real>> direct_;
  PlanSet<ComplexTransform<Real>> halfPlans_;
  std::unique_ptr<Real[]> cosines_;  // (cos, cos) of the twiddle angles
  std::unique_ptr<Real[]> sines_;    // (-sin, sin) of the twiddle angles
  int half_ = 0;                     // N/2 on the half-length path, else 0
};

// Closes its file when it goes.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// The regular file at path, up to kMaxWisdomBytes, into text; false when it
// cannot be read whole. Opened without blocking, so that a named pipe
// without a writer is passed over instead of waited for.
bool ReadWisdomFile(const char* path, std::string& text) {
  const FileDescriptor file(open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat status;
  if (file.Get() < 0 || fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  char chunk[4096];
  for (;;) {
    const ssize_t n = read(file.Get(), chunk, sizeof chunk);
    if (n == 0) return true;
    if (n < 0 || text.size() + static_cast<std::size_t>(n) > kMaxWisdomBytes) return false;
    text.append(chunk, static_cast<std::size_t>(n));
  }
}

// Each top-level expression of the text, imported as wisdom of the
// precision whose importer accepts it; FFTW leaves its wisdom as it was
// when an import fails.
void ImportWisdomText(const std::string& text) {
  std::size_t start = 0;
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '(') {
      if (depth++ == 0) start = i;
    } else if (text[i] == ')' && depth > 0 && --depth == 0) {
      const std::string expression = text.substr(start, i + 1 - start);
      if (!Fftw<float>::ImportWisdom(expression.c_str())) {
        Fftw<double>::ImportWisdom(expression.c_str());
      }
    }
  }
}

// The system wisdom of both precisions, then the file of KWSIGLIB_WISDOM.
void ImportWisdom() {
  Fftw<float>::ImportSystemWisdom();
  Fftw<double>::ImportSystemWisdom();
  const char* path = std::getenv("KWSIGLIB_WISDOM");
  if (path == nullptr || *path == '\0') return;
  try {
    std::string text;
    if (ReadWisdomFile(path, text)) ImportWisdomText(text);
  } catch (const std::bad_alloc&) {
    // No wisdom: the plans are estimated, as without the file.
  }
}

// Switches FFTW's planner lock on and imports the wisdom, once per process;
// concurrent first calls wait for the one that does it.
void PreparePlanner() {
  static const bool bDone =
      (fftw_make_planner_thread_safe(), fftwf_make_planner_thread_safe(), ImportWisdom(), true);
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
  PreparePlanner();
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

template <typename Spec, typename Source, typename Destination>
IppStatus Transform(Direction direction, const Source* pSrc, Destination* pDst, const Spec* pSpec,
                    Ipp8u* pBuffer) {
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

// A transform description of type Spec made and freed again, leaving its
// plans in the cache and in the process's wisdom.
template <typename Spec>
IppStatus PlanOnce(int length, IppStatus lengthError) {
  Spec* pSpec = nullptr;
  const IppStatus status =
      InitAlloc(&pSpec, length, lengthError, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
  if (status == ippStsNoErr) Free(pSpec);
  return status;
}

template <typename Real>
std::string WisdomOf() {
  char* text = Fftw<Real>::ExportWisdom();
  if (text == nullptr) return std::string();
  std::string result(text);
  std::free(text);
  return result;
}

}  // namespace

struct DFTSpec_C_32fc : PlanSet<ComplexTransform<float>> {};
struct DFTSpec_C_64fc : PlanSet<ComplexTransform<double>> {};
struct FFTSpec_C_32fc : PlanSet<ComplexTransform<float>> {};
struct DFTSpec_R_32f : RealForwardPlans<float> {};
struct DFTSpec_R_64f : RealForwardPlans<double> {};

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

IppStatus ippsDFTInitAlloc_R_32f(DFTSpec_R_32f** ppSpec, int length, int flag,
                                 IppHintAlgorithm hint) {
  return InitAlloc(ppSpec, length, ippStsDftLengthErr, flag, hint);
}

IppStatus ippsDFTInitAlloc_R_64f(DFTSpec_R_64f** ppSpec, int length, int flag,
                                 IppHintAlgorithm hint) {
  return InitAlloc(ppSpec, length, ippStsDftLengthErr, flag, hint);
}

IppStatus ippsDFTGetBufSize_R_32f(const DFTSpec_R_32f* pSpec, int* pSize) {
  return GetBufSize(pSpec, pSize);
}

IppStatus ippsDFTGetBufSize_R_64f(const DFTSpec_R_64f* pSpec, int* pSize) {
  return GetBufSize(pSpec, pSize);
}

IppStatus ippsDFTFwd_RToCCS_32f(const Ipp32f* pSrc, Ipp32f* pDst, const DFTSpec_R_32f* pSpec,
                                Ipp8u* pBuffer) {
  return Transform(kForward, pSrc, reinterpret_cast<Ipp32fc*>(pDst), pSpec, pBuffer);
}

IppStatus ippsDFTFwd_RToCCS_64f(const Ipp64f* pSrc, Ipp64f* pDst, const DFTSpec_R_64f* pSpec,
                                Ipp8u* pBuffer) {
  return Transform(kForward, pSrc, reinterpret_cast<Ipp64fc*>(pDst), pSpec, pBuffer);
}

IppStatus ippsDFTFree_R_32f(DFTSpec_R_32f* pSpec) { return Free(pSpec); }

IppStatus ippsDFTFree_R_64f(DFTSpec_R_64f* pSpec) { return Free(pSpec); }

PlanningRigour KwPrimitives::SetPlanningRigour(PlanningRigour a_eRigour) {
  const PlanningRigour ePrevious = tPlanningRigour;
  tPlanningRigour = a_eRigour;
  return ePrevious;
}

IppStatus KwPrimitives::PlanEveryTransform(int a_nLength, PlanningRigour a_eRigour) {
  const CPlanningScope scope(a_eRigour);
  IppStatus status = PlanOnce<DFTSpec_C_32fc>(a_nLength, ippStsDftLengthErr);
  if (status == ippStsNoErr) status = PlanOnce<DFTSpec_C_64fc>(a_nLength, ippStsDftLengthErr);
  if (status == ippStsNoErr) status = PlanOnce<DFTSpec_R_32f>(a_nLength, ippStsDftLengthErr);
  if (status == ippStsNoErr) status = PlanOnce<DFTSpec_R_64f>(a_nLength, ippStsDftLengthErr);
  return status;
}

std::string KwPrimitives::ExportWisdom() { return WisdomOf<float>() + WisdomOf<double>(); }
