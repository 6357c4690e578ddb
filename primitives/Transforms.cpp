// Complex DFT of any length and FFT of length 2^order on FFTW (fftw3f for
// single, fftw3 for double precision).
//
// A description holds FFTW plans made once, when it is created; a transform
// only executes one of them on the caller's arrays (FFTW's new-array execute),
// so it allocates nothing. FFTW plans are tied to the alignment of the arrays
// they were made for and to out-of-place operation, hence each direction has
// two plans: one for arrays with the planned alignment (the SIMD codelets) and
// an FFTW_UNALIGNED one for any other pointer, such as an offset into a vector.
// A source that overlaps the destination is first copied into the work buffer.
// The forward transform is unscaled; the inverse is scaled by 1/N in one
// vectorised pass over the result, which is still in cache.
//
// FFTW's planner and its wisdom are process-global and shared with the host
// (Octave uses FFTW itself), so nothing here forgets wisdom or cleans up the
// planner; planning is not thread-safe, which the single-threaded plug-ins
// accept.
#include <fftw3.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "ipps.h"

namespace {

// FFTW_ESTIMATE: every plug-in call plans its transforms anew and then runs
// few of them; measured against FFTW_MEASURE (bench/planning_study.cpp),
// measuring costs far more than it saves in all of the plug-ins' uses, even
// with wisdom already present in the process.
constexpr unsigned kPlannerFlags = FFTW_ESTIMATE | FFTW_PRESERVE_INPUT;

// The work buffer is aligned up to this many bytes inside the block the
// caller passes, whatever the block's own alignment; it covers every SIMD
// alignment FFTW asks for.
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

// The plans of one transform length, both directions and both layouts.
template <typename Real>
class PlanSet {
 public:
  typedef Fftw<Real> Api;
  typedef typename Api::Plan Plan;
  typedef typename Api::Complex Complex;
  typedef typename Api::IppComplex IppComplex;

  // Longest transform whose work buffer size still fits an int.
  static constexpr int kMaxLength =
      static_cast<int>((INT_MAX - kBufferAlignment) / sizeof(IppComplex));

  PlanSet() = default;
  PlanSet(const PlanSet&) = delete;
  PlanSet& operator=(const PlanSet&) = delete;
  ~PlanSet() {
    for (auto& byDirection : plans_) {
      for (Plan plan : byDirection) {
        if (plan != nullptr) Api::Destroy(plan);
      }
    }
  }

  // False when the planning arrays or a plan could not be had.
  bool Create(int length) {
    length_ = length;
    inverseScale_ = static_cast<Real>(1) / static_cast<Real>(length);
    PlanningArrays<Real> arrays(BufferBytes() - kBufferAlignment);
    if (!arrays.Valid()) return false;
    inAlignment_ = Api::AlignmentOf(arrays.In());
    outAlignment_ = Api::AlignmentOf(arrays.Out());
    const int signs[kDirectionCount] = {FFTW_FORWARD, FFTW_BACKWARD};
    const unsigned flags[kLayoutCount] = {kPlannerFlags, kPlannerFlags | FFTW_UNALIGNED};
    for (int d = 0; d < kDirectionCount; ++d) {
      for (int l = 0; l < kLayoutCount; ++l) {
        plans_[d][l] = Api::PlanDft(length, arrays.In(), arrays.Out(), signs[d], flags[l]);
        if (plans_[d][l] == nullptr) return false;
      }
    }
    return true;
  }

  int BufferBytes() const {
    return length_ * static_cast<int>(sizeof(IppComplex)) + static_cast<int>(kBufferAlignment);
  }

  void Run(Direction direction, const IppComplex* src, IppComplex* dst, Ipp8u* buffer) const {
    if (Overlaps(src, dst)) src = StageInBuffer(src, buffer);
    Complex* in = reinterpret_cast<Complex*>(const_cast<IppComplex*>(src));
    Complex* out = reinterpret_cast<Complex*>(dst);
    Api::Execute(plans_[direction][LayoutOf(in, out)], in, out);
    if (direction == kInverse) Scale(reinterpret_cast<Real*>(dst));
  }

 private:
  Layout LayoutOf(const Complex* in, const Complex* out) const {
    const bool planned =
        Api::AlignmentOf(in) == inAlignment_ && Api::AlignmentOf(out) == outAlignment_;
    return planned ? kAligned : kUnaligned;
  }

  bool Overlaps(const IppComplex* src, const IppComplex* dst) const {
    const auto s = reinterpret_cast<std::uintptr_t>(src);
    const auto d = reinterpret_cast<std::uintptr_t>(dst);
    const std::uintptr_t bytes = static_cast<std::uintptr_t>(length_) * sizeof(IppComplex);
    return s < d + bytes && d < s + bytes;
  }

  const IppComplex* StageInBuffer(const IppComplex* src, Ipp8u* buffer) const {
    const auto address = reinterpret_cast<std::uintptr_t>(buffer);
    const std::uintptr_t aligned = (address + kBufferAlignment - 1) & ~(kBufferAlignment - 1);
    Ipp8u* staged = buffer + (aligned - address);
    std::memcpy(staged, src, static_cast<std::size_t>(length_) * sizeof(IppComplex));
    return reinterpret_cast<const IppComplex*>(staged);
  }

  // Straight-line loop over the interleaved parts, which the compiler turns
  // into packed multiplies.
  void Scale(Real* __restrict values) const {
    const std::size_t count = 2 * static_cast<std::size_t>(length_);
    const Real factor = inverseScale_;
    for (std::size_t i = 0; i < count; ++i) values[i] *= factor;
  }

  Plan plans_[kDirectionCount][kLayoutCount] = {};
  int length_ = 0;
  Real inverseScale_ = 1;
  int inAlignment_ = 0;
  int outAlignment_ = 0;
};

bool IsHint(IppHintAlgorithm hint) {
  const int value = static_cast<int>(hint);
  return value >= ippAlgHintNone && value <= ippAlgHintAccurate;
}

// Validates the arguments, then creates the plans; *ppSpec is null unless
// the call succeeds.
template <typename Spec>
IppStatus InitAlloc(Spec** ppSpec, int length, IppStatus lengthError, int flag,
                    IppHintAlgorithm hint) {
  if (ppSpec == nullptr) return ippStsNullPtrErr;
  *ppSpec = nullptr;
  if (length < 1 || length > Spec::kMaxLength) return lengthError;
  if (flag != IPP_FFT_DIV_INV_BY_N) return ippStsFftFlagErr;
  if (!IsHint(hint)) return ippStsHintErr;
  std::unique_ptr<Spec> spec(new (std::nothrow) Spec);
  if (spec == nullptr || !spec->Create(length)) return ippStsMemAllocErr;
  *ppSpec = spec.release();
  return ippStsNoErr;
}

template <typename Spec>
IppStatus GetBufSize(const Spec* pSpec, int* pSize) {
  if (pSpec == nullptr || pSize == nullptr) return ippStsNullPtrErr;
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
