// Contract tests of the complex DFT and FFT primitives and of the real-to-
// complex DFT, written against ipps.h alone: accuracy against a long-double
// direct DFT over many lengths, round trips, every pointer layout a caller
// may pass, and argument errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "TransformReference.h"
#include "ipps.h"

namespace {

using KwTest::LongComplex;
using KwTest::RelativeRmsError;
using KwTest::TransformTolerance;

std::vector<int> DftLengths() {
  std::vector<int> vLengths;
  for (int n = 1; n <= 64; ++n) vLengths.push_back(n);
  for (int n : {1000, 1021, 4096, 8192}) vLengths.push_back(n);
  return vLengths;
}

// The three transform families behind one interface. Init takes the size
// argument of the family (length or order); SizeArgument maps a length to it.
struct Dft32 {
  typedef Ipp32fc Complex;
  typedef DFTSpec_C_32fc Spec;
  static constexpr double kEpsilon = FLT_EPSILON;
  static constexpr IppStatus kSizeError = ippStsDftLengthErr;
  static std::vector<int> Lengths() { return DftLengths(); }
  static std::vector<int> LayoutLengths() { return {3, 64, 1021}; }
  static std::vector<int> InvalidSizes() { return {0, -1, INT_MIN, INT_MAX}; }
  static int SizeArgument(int a_nLength) { return a_nLength; }
  static IppStatus Init(Spec** a_ppSpec, int a_nSize, int a_nFlag, IppHintAlgorithm a_eHint) {
    return ippsDFTInitAlloc_C_32fc(a_ppSpec, a_nSize, a_nFlag, a_eHint);
  }
  static IppStatus BufSize(const Spec* a_pSpec, int* a_pSize) {
    return ippsDFTGetBufSize_C_32fc(a_pSpec, a_pSize);
  }
  static IppStatus Fwd(const Complex* a_pSrc, Complex* a_pDst, const Spec* a_pSpec, Ipp8u* a_pBuf) {
    return ippsDFTFwd_CToC_32fc(a_pSrc, a_pDst, a_pSpec, a_pBuf);
  }
  static IppStatus Inv(const Complex* a_pSrc, Complex* a_pDst, const Spec* a_pSpec, Ipp8u* a_pBuf) {
    return ippsDFTInv_CToC_32fc(a_pSrc, a_pDst, a_pSpec, a_pBuf);
  }
  static IppStatus Free(Spec* a_pSpec) { return ippsDFTFree_C_32fc(a_pSpec); }
};

struct Dft64 {
  typedef Ipp64fc Complex;
  typedef DFTSpec_C_64fc Spec;
  static constexpr double kEpsilon = DBL_EPSILON;
  static constexpr IppStatus kSizeError = ippStsDftLengthErr;
  static std::vector<int> Lengths() { return DftLengths(); }
  static std::vector<int> LayoutLengths() { return {3, 64, 1021}; }
  static std::vector<int> InvalidSizes() { return {0, -1, INT_MIN, INT_MAX}; }
  static int SizeArgument(int a_nLength) { return a_nLength; }
  static IppStatus Init(Spec** a_ppSpec, int a_nSize, int a_nFlag, IppHintAlgorithm a_eHint) {
    return ippsDFTInitAlloc_C_64fc(a_ppSpec, a_nSize, a_nFlag, a_eHint);
  }
  static IppStatus BufSize(const Spec* a_pSpec, int* a_pSize) {
    return ippsDFTGetBufSize_C_64fc(a_pSpec, a_pSize);
  }
  static IppStatus Fwd(const Complex* a_pSrc, Complex* a_pDst, const Spec* a_pSpec, Ipp8u* a_pBuf) {
    return ippsDFTFwd_CToC_64fc(a_pSrc, a_pDst, a_pSpec, a_pBuf);
  }
  static IppStatus Inv(const Complex* a_pSrc, Complex* a_pDst, const Spec* a_pSpec, Ipp8u* a_pBuf) {
    return ippsDFTInv_CToC_64fc(a_pSrc, a_pDst, a_pSpec, a_pBuf);
  }
  static IppStatus Free(Spec* a_pSpec) { return ippsDFTFree_C_64fc(a_pSpec); }
};

struct Fft32 {
  typedef Ipp32fc Complex;
  typedef FFTSpec_C_32fc Spec;
  static constexpr double kEpsilon = FLT_EPSILON;
  static constexpr IppStatus kSizeError = ippStsFftOrderErr;
  static std::vector<int> Lengths() {
    std::vector<int> vLengths;
    for (int nOrder = 0; nOrder <= 13; ++nOrder) vLengths.push_back(1 << nOrder);
    return vLengths;
  }
  static std::vector<int> LayoutLengths() { return {4, 64, 1024}; }
  static std::vector<int> InvalidSizes() { return {-1, 28, 31, INT_MIN, INT_MAX}; }
  static int SizeArgument(int a_nLength) {
    int nOrder = 0;
    while ((1 << nOrder) < a_nLength) ++nOrder;
    return nOrder;
  }
  static IppStatus Init(Spec** a_ppSpec, int a_nSize, int a_nFlag, IppHintAlgorithm a_eHint) {
    return ippsFFTInitAlloc_C_32fc(a_ppSpec, a_nSize, a_nFlag, a_eHint);
  }
  static IppStatus BufSize(const Spec* a_pSpec, int* a_pSize) {
    return ippsFFTGetBufSize_C_32fc(a_pSpec, a_pSize);
  }
  static IppStatus Fwd(const Complex* a_pSrc, Complex* a_pDst, const Spec* a_pSpec, Ipp8u* a_pBuf) {
    return ippsFFTFwd_CToC_32fc(a_pSrc, a_pDst, a_pSpec, a_pBuf);
  }
  static IppStatus Inv(const Complex* a_pSrc, Complex* a_pDst, const Spec* a_pSpec, Ipp8u* a_pBuf) {
    return ippsFFTInv_CToC_32fc(a_pSrc, a_pDst, a_pSpec, a_pBuf);
  }
  static IppStatus Free(Spec* a_pSpec) { return ippsFFTFree_C_32fc(a_pSpec); }
};

// A description of one length with its work buffer, as a caller sets it up.
template <typename Api>
class Prepared {
 public:
  explicit Prepared(int a_nLength) {
    EXPECT_EQ(
        Api::Init(&m_pSpec, Api::SizeArgument(a_nLength), IPP_FFT_DIV_INV_BY_N, ippAlgHintNone),
        ippStsNoErr);
    EXPECT_EQ(Api::BufSize(m_pSpec, &m_nBufSize), ippStsNoErr);
    EXPECT_GE(m_nBufSize, 0);
    m_pBuf = m_nBufSize > 0 ? ippsMalloc_8u(m_nBufSize) : nullptr;
  }
  ~Prepared() {
    Api::Free(m_pSpec);
    ippsFree(m_pBuf);
  }
  Prepared(const Prepared&) = delete;
  Prepared& operator=(const Prepared&) = delete;

  typedef typename Api::Complex Complex;
  IppStatus Fwd(const Complex* a_pSrc, Complex* a_pDst) const {
    return Api::Fwd(a_pSrc, a_pDst, m_pSpec, m_pBuf);
  }
  IppStatus Inv(const Complex* a_pSrc, Complex* a_pDst) const {
    return Api::Inv(a_pSrc, a_pDst, m_pSpec, m_pBuf);
  }
  const typename Api::Spec* Spec() const { return m_pSpec; }
  Ipp8u* Buffer() const { return m_pBuf; }
  int BufSize() const { return m_nBufSize; }

 private:
  typename Api::Spec* m_pSpec = nullptr;
  int m_nBufSize = 0;
  Ipp8u* m_pBuf = nullptr;
};

template <typename C>
bool SameBits(const std::vector<C>& a_vExpected, const C* a_pActual) {
  return std::memcmp(a_vExpected.data(), a_pActual, a_vExpected.size() * sizeof(C)) == 0;
}

template <typename Api>
class TransformContract : public ::testing::Test {};

typedef ::testing::Types<Dft32, Dft64, Fft32> TransformFamilies;
TYPED_TEST_SUITE(TransformContract, TransformFamilies);

// Forward against the direct DFT, inverse back to the input, input intact.
TYPED_TEST(TransformContract, MatchesDirectDftAndRoundTripsAtEveryLength) {
  typedef typename TypeParam::Complex C;
  for (int nLength : TypeParam::Lengths()) {
    SCOPED_TRACE("length " + std::to_string(nLength));
    const Prepared<TypeParam> transform(nLength);
    const std::vector<C> vSignal = KwTest::RandomSignal<C>(nLength, 1000u + nLength);
    std::vector<C> vInput = vSignal;
    std::vector<C> vSpectrum(vSignal.size());
    std::vector<C> vBack(vSignal.size());
    const double dTolerance = TransformTolerance(TypeParam::kEpsilon, nLength);

    ASSERT_EQ(transform.Fwd(vInput.data(), vSpectrum.data()), ippStsNoErr);
    EXPECT_TRUE(SameBits(vSignal, vInput.data()));
    EXPECT_LE(RelativeRmsError(vSpectrum.data(), KwTest::ReferenceDft(vSignal)), dTolerance);

    const std::vector<C> vSpectrumCopy = vSpectrum;
    ASSERT_EQ(transform.Inv(vSpectrum.data(), vBack.data()), ippStsNoErr);
    EXPECT_TRUE(SameBits(vSpectrumCopy, vSpectrum.data()));
    EXPECT_LE(RelativeRmsError(vBack.data(), KwTest::AsLongComplex(vSignal)), 2 * dTolerance);
  }
}

// Descriptions of a length made again, after an earlier one is freed and
// side by side, give that one's results bit for bit and still invert their
// transforms: plans kept from one description serve the later ones alike,
// beyond the number of plans kept and beyond the longest length kept.
TYPED_TEST(TransformContract, LaterDescriptionsOfALengthGiveTheSameResults) {
  typedef typename TypeParam::Complex C;
  std::vector<int> vLengths = TypeParam::Lengths();
  vLengths.push_back(1 << 17);
  for (int nLength : vLengths) {
    SCOPED_TRACE("length " + std::to_string(nLength));
    const std::vector<C> vSignal = KwTest::RandomSignal<C>(nLength, 2000u + nLength);
    std::vector<C> vFirst(vSignal.size()), vFirstBack(vSignal.size());
    {
      const Prepared<TypeParam> first(nLength);
      ASSERT_EQ(first.Fwd(vSignal.data(), vFirst.data()), ippStsNoErr);
      ASSERT_EQ(first.Inv(vFirst.data(), vFirstBack.data()), ippStsNoErr);
    }
    const Prepared<TypeParam> second(nLength);
    const Prepared<TypeParam> third(nLength);
    for (const Prepared<TypeParam>* pTransform : {&second, &third}) {
      std::vector<C> vSpectrum(vSignal.size()), vBack(vSignal.size());
      ASSERT_EQ(pTransform->Fwd(vSignal.data(), vSpectrum.data()), ippStsNoErr);
      ASSERT_EQ(pTransform->Inv(vSpectrum.data(), vBack.data()), ippStsNoErr);
      EXPECT_TRUE(SameBits(vFirst, vSpectrum.data()));
      EXPECT_TRUE(SameBits(vFirstBack, vBack.data()));
      EXPECT_LE(RelativeRmsError(vBack.data(), KwTest::AsLongComplex(vSignal)),
                2 * TransformTolerance(TypeParam::kEpsilon, nLength));
    }
  }
}

// Where source and destination lie inside one arena, in elements; the arena
// block itself comes from ippsMalloc_8u and so has its full alignment.
struct Layout {
  const char* m_pName;
  int m_nSrcOffset;
  int m_nDstOffset;
  bool m_bSeparate;  // destination in its own part of the arena
};

const Layout kLayouts[] = {
    {"aligned, out of place", 0, 0, true},
    {"source one element off", 1, 0, true},
    {"destination one element off", 0, 1, true},
    {"both off by different amounts", 1, 3, true},
    {"in place", 0, 0, false},
    {"in place, one element off", 1, 1, false},
    {"destination overlaps the source's tail", 0, 1, false},
    {"source overlaps the destination's tail", 1, 0, false},
};

// Every layout gives the same spectrum and inverse as the direct DFT, and a
// source that is not overwritten is left as it was.
TYPED_TEST(TransformContract, HandlesUnalignedInPlaceAndOverlappingArrays) {
  typedef typename TypeParam::Complex C;
  for (int nLength : TypeParam::LayoutLengths()) {
    const Prepared<TypeParam> transform(nLength);
    const std::vector<C> vSignal = KwTest::RandomSignal<C>(nLength, 7u);
    const std::vector<LongComplex> vReference = KwTest::ReferenceDft(vSignal);
    const double dTolerance = TransformTolerance(TypeParam::kEpsilon, nLength);
    const int nArena = 2 * nLength + 8;
    C* pArena = reinterpret_cast<C*>(ippsMalloc_8u(nArena * static_cast<int>(sizeof(C))));
    ASSERT_NE(pArena, nullptr);
    for (const Layout& layout : kLayouts) {
      SCOPED_TRACE(std::string(layout.m_pName) + ", length " + std::to_string(nLength));
      C* pSrc = pArena + layout.m_nSrcOffset;
      C* pDst = pArena + (layout.m_bSeparate ? nLength + 4 : 0) + layout.m_nDstOffset;

      std::copy(vSignal.begin(), vSignal.end(), pSrc);
      ASSERT_EQ(transform.Fwd(pSrc, pDst), ippStsNoErr);
      EXPECT_LE(RelativeRmsError(pDst, vReference), dTolerance);
      if (layout.m_bSeparate) {
        EXPECT_TRUE(SameBits(vSignal, pSrc));
      }

      const std::vector<C> vSpectrum(pDst, pDst + nLength);
      std::copy(vSpectrum.begin(), vSpectrum.end(), pSrc);
      ASSERT_EQ(transform.Inv(pSrc, pDst), ippStsNoErr);
      EXPECT_LE(RelativeRmsError(pDst, KwTest::AsLongComplex(vSignal)), 2 * dTolerance);
    }
    ippsFree(pArena);
  }
}

// A missing pointer is reported before anything is written, and the
// description stays usable.
TYPED_TEST(TransformContract, RejectsNullPointersWithoutWriting) {
  typedef typename TypeParam::Complex C;
  const int nLength = TypeParam::LayoutLengths()[1];
  const Prepared<TypeParam> transform(nLength);
  const std::vector<C> vSignal = KwTest::RandomSignal<C>(nLength, 3u);
  const std::vector<C> vUntouched = KwTest::RandomSignal<C>(nLength, 4u);
  std::vector<C> vDst = vUntouched;
  const auto* pSpec = transform.Spec();
  Ipp8u* pBuf = transform.Buffer();

  for (auto* pTransform : {&TypeParam::Fwd, &TypeParam::Inv}) {
    EXPECT_EQ(pTransform(nullptr, vDst.data(), pSpec, pBuf), ippStsNullPtrErr);
    EXPECT_EQ(pTransform(vSignal.data(), nullptr, pSpec, pBuf), ippStsNullPtrErr);
    EXPECT_EQ(pTransform(vSignal.data(), vDst.data(), nullptr, pBuf), ippStsNullPtrErr);
    if (transform.BufSize() > 0) {
      EXPECT_EQ(pTransform(vSignal.data(), vDst.data(), pSpec, nullptr), ippStsNullPtrErr);
    }
    EXPECT_TRUE(SameBits(vUntouched, vDst.data()));
  }

  ASSERT_EQ(transform.Fwd(vSignal.data(), vDst.data()), ippStsNoErr);
  EXPECT_LE(RelativeRmsError(vDst.data(), KwTest::ReferenceDft(vSignal)),
            TransformTolerance(TypeParam::kEpsilon, nLength));

  int nSize = 0;
  EXPECT_EQ(TypeParam::BufSize(nullptr, &nSize), ippStsNullPtrErr);
  EXPECT_EQ(TypeParam::BufSize(pSpec, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(TypeParam::Free(nullptr), ippStsNullPtrErr);
}

// Invalid set-ups return their own status and leave no description behind.
TYPED_TEST(TransformContract, RejectsInvalidSetUps) {
  typedef typename TypeParam::Spec Spec;
  struct Case {
    int m_nSize;
    int m_nFlag;
    int m_nHint;
    IppStatus m_nExpected;
  };
  const int nValid = TypeParam::SizeArgument(64);
  std::vector<Case> vCases;
  for (int nSize : TypeParam::InvalidSizes()) {
    vCases.push_back({nSize, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone, TypeParam::kSizeError});
  }
  for (int nFlag : {0, 1, 4, 8, -1}) {
    vCases.push_back({nValid, nFlag, ippAlgHintNone, ippStsFftFlagErr});
  }
  for (int nHint : {3}) {
    vCases.push_back({nValid, IPP_FFT_DIV_INV_BY_N, nHint, ippStsHintErr});
  }

  alignas(Ipp64fc) unsigned char aDummy[sizeof(Ipp64fc)] = {};
  for (const Case& c : vCases) {
    SCOPED_TRACE("size " + std::to_string(c.m_nSize) + ", flag " + std::to_string(c.m_nFlag) +
                 ", hint " + std::to_string(c.m_nHint));
    Spec* pSpec = reinterpret_cast<Spec*>(aDummy);
    EXPECT_EQ(
        TypeParam::Init(&pSpec, c.m_nSize, c.m_nFlag, static_cast<IppHintAlgorithm>(c.m_nHint)),
        c.m_nExpected);
    EXPECT_EQ(pSpec, nullptr);
  }
  EXPECT_EQ(TypeParam::Init(nullptr, nValid, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone),
            ippStsNullPtrErr);
}

// Every hint gives a working description.
TYPED_TEST(TransformContract, AcceptsEveryHint) {
  for (IppHintAlgorithm eHint : {ippAlgHintNone, ippAlgHintFast, ippAlgHintAccurate}) {
    typename TypeParam::Spec* pSpec = nullptr;
    EXPECT_EQ(TypeParam::Init(&pSpec, TypeParam::SizeArgument(64), IPP_FFT_DIV_INV_BY_N, eHint),
              ippStsNoErr);
    ASSERT_NE(pSpec, nullptr);
    EXPECT_EQ(TypeParam::Free(pSpec), ippStsNoErr);
  }
}

// The real-to-complex forward DFT of both precisions behind one interface.
struct Real32 {
  typedef Ipp32f Real;
  typedef Ipp32fc Complex;
  typedef DFTSpec_R_32f Spec;
  static constexpr double kEpsilon = FLT_EPSILON;
  static IppStatus Init(Spec** a_ppSpec, int a_nLength, int a_nFlag, IppHintAlgorithm a_eHint) {
    return ippsDFTInitAlloc_R_32f(a_ppSpec, a_nLength, a_nFlag, a_eHint);
  }
  static IppStatus BufSize(const Spec* a_pSpec, int* a_pSize) {
    return ippsDFTGetBufSize_R_32f(a_pSpec, a_pSize);
  }
  static IppStatus Fwd(const Real* a_pSrc, Real* a_pDst, const Spec* a_pSpec, Ipp8u* a_pBuf) {
    return ippsDFTFwd_RToCCS_32f(a_pSrc, a_pDst, a_pSpec, a_pBuf);
  }
  static IppStatus Free(Spec* a_pSpec) { return ippsDFTFree_R_32f(a_pSpec); }
};

struct Real64 {
  typedef Ipp64f Real;
  typedef Ipp64fc Complex;
  typedef DFTSpec_R_64f Spec;
  static constexpr double kEpsilon = DBL_EPSILON;
  static IppStatus Init(Spec** a_ppSpec, int a_nLength, int a_nFlag, IppHintAlgorithm a_eHint) {
    return ippsDFTInitAlloc_R_64f(a_ppSpec, a_nLength, a_nFlag, a_eHint);
  }
  static IppStatus BufSize(const Spec* a_pSpec, int* a_pSize) {
    return ippsDFTGetBufSize_R_64f(a_pSpec, a_pSize);
  }
  static IppStatus Fwd(const Real* a_pSrc, Real* a_pDst, const Spec* a_pSpec, Ipp8u* a_pBuf) {
    return ippsDFTFwd_RToCCS_64f(a_pSrc, a_pDst, a_pSpec, a_pBuf);
  }
  static IppStatus Free(Spec* a_pSpec) { return ippsDFTFree_R_64f(a_pSpec); }
};

// A real description of one length with its work buffer.
template <typename Api>
class PreparedReal {
 public:
  explicit PreparedReal(int a_nLength) {
    EXPECT_EQ(Api::Init(&m_pSpec, a_nLength, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone), ippStsNoErr);
    EXPECT_EQ(Api::BufSize(m_pSpec, &m_nBufSize), ippStsNoErr);
    m_pBuf = m_nBufSize > 0 ? ippsMalloc_8u(m_nBufSize) : nullptr;
  }
  ~PreparedReal() {
    Api::Free(m_pSpec);
    ippsFree(m_pBuf);
  }
  PreparedReal(const PreparedReal&) = delete;
  PreparedReal& operator=(const PreparedReal&) = delete;
  IppStatus Fwd(const typename Api::Real* a_pSrc, typename Api::Real* a_pDst) const {
    return Api::Fwd(a_pSrc, a_pDst, m_pSpec, m_pBuf);
  }
  const typename Api::Spec* Spec() const { return m_pSpec; }
  Ipp8u* Buffer() const { return m_pBuf; }

 private:
  typename Api::Spec* m_pSpec = nullptr;
  int m_nBufSize = 0;
  Ipp8u* m_pBuf = nullptr;
};

// The number of reals of a CCS spectrum of a_nLength points.
int CcsReals(int a_nLength) { return 2 * (a_nLength / 2 + 1); }

// The real signal as complex values, for the reference DFT, and the bins of
// the reference that CCS holds.
template <typename Api>
std::vector<LongComplex> ReferenceCcs(const std::vector<typename Api::Real>& a_vSignal) {
  std::vector<typename Api::Complex> vComplex;
  for (typename Api::Real x : a_vSignal) vComplex.push_back({x, 0});
  std::vector<LongComplex> vReference = KwTest::ReferenceDft(vComplex);
  vReference.resize(a_vSignal.size() / 2 + 1);
  return vReference;
}

template <typename Api>
std::vector<typename Api::Real> RandomRealSignal(int a_nLength, unsigned a_nSeed) {
  std::vector<typename Api::Real> vSignal;
  for (const auto& value : KwTest::RandomSignal<typename Api::Complex>(a_nLength, a_nSeed))
    vSignal.push_back(value.re);
  return vSignal;
}

template <typename Api>
class RealTransformContract : public ::testing::Test {};

typedef ::testing::Types<Real32, Real64> RealFamilies;
TYPED_TEST_SUITE(RealTransformContract, RealFamilies);

// Every bin of CCS against the direct DFT, the zero-frequency and, for even
// lengths, the Nyquist bin purely real, the input intact, over the lengths
// of the complex DFT; a later description of the length gives the same bits.
TYPED_TEST(RealTransformContract, MatchesDirectDftAtEveryLength) {
  typedef typename TypeParam::Real R;
  std::vector<int> vLengths = DftLengths();
  vLengths.push_back(1 << 17);
  for (int nLength : vLengths) {
    SCOPED_TRACE("length " + std::to_string(nLength));
    const std::vector<R> vSignal = RandomRealSignal<TypeParam>(nLength, 3000u + nLength);
    std::vector<R> vInput = vSignal;
    std::vector<R> vSpectrum(CcsReals(nLength));
    {
      const PreparedReal<TypeParam> transform(nLength);
      ASSERT_EQ(transform.Fwd(vInput.data(), vSpectrum.data()), ippStsNoErr);
    }
    EXPECT_TRUE(SameBits(vSignal, vInput.data()));
    const auto* pBins = reinterpret_cast<const typename TypeParam::Complex*>(vSpectrum.data());
    if (nLength <= 8192) {
      EXPECT_LE(RelativeRmsError(pBins, ReferenceCcs<TypeParam>(vSignal)),
                TransformTolerance(TypeParam::kEpsilon, nLength));
    }
    EXPECT_EQ(pBins[0].im, 0);
    if (nLength % 2 == 0) {
      EXPECT_EQ(pBins[nLength / 2].im, 0);
    }

    const PreparedReal<TypeParam> again(nLength);
    std::vector<R> vAgain(vSpectrum.size());
    ASSERT_EQ(again.Fwd(vSignal.data(), vAgain.data()), ippStsNoErr);
    EXPECT_TRUE(SameBits(vSpectrum, vAgain.data()));
  }
}

// Every layout of the complex contract, in reals: the destination holds
// 2 (N/2 + 1) reals, in place the signal its first N. Even lengths from 18
// on run as a complex DFT of half the length and a pass that separates its
// bins: 18 and 22 are the shortest of that path with an even and an odd
// half, 2 and 16 the shortest and longest below it.
TYPED_TEST(RealTransformContract, HandlesUnalignedInPlaceAndOverlappingArrays) {
  typedef typename TypeParam::Real R;
  for (int nLength : {2, 3, 16, 18, 22, 64, 1021, 1024}) {
    const PreparedReal<TypeParam> transform(nLength);
    const std::vector<R> vSignal = RandomRealSignal<TypeParam>(nLength, 17u);
    const std::vector<LongComplex> vReference = ReferenceCcs<TypeParam>(vSignal);
    const int nSpectrum = CcsReals(nLength);
    const int nArena = 2 * nSpectrum + 16;
    R* pArena = reinterpret_cast<R*>(ippsMalloc_8u(nArena * static_cast<int>(sizeof(R))));
    ASSERT_NE(pArena, nullptr);
    for (const Layout& layout : kLayouts) {
      SCOPED_TRACE(std::string(layout.m_pName) + ", length " + std::to_string(nLength));
      R* pSrc = pArena + layout.m_nSrcOffset;
      R* pDst = pArena + (layout.m_bSeparate ? nSpectrum + 8 : 0) + layout.m_nDstOffset;
      std::copy(vSignal.begin(), vSignal.end(), pSrc);
      ASSERT_EQ(transform.Fwd(pSrc, pDst), ippStsNoErr);
      std::vector<typename TypeParam::Complex> vBins(nLength / 2 + 1);
      std::memcpy(vBins.data(), pDst, vBins.size() * sizeof(vBins[0]));
      EXPECT_LE(RelativeRmsError(vBins.data(), vReference),
                TransformTolerance(TypeParam::kEpsilon, nLength));
      if (layout.m_bSeparate) {
        EXPECT_TRUE(SameBits(vSignal, pSrc));
      }
    }
    ippsFree(pArena);
  }
}

// Missing pointers are reported before anything is written; invalid set-ups
// return their own status and leave no description behind.
TYPED_TEST(RealTransformContract, RejectsNullPointersAndInvalidSetUps) {
  typedef typename TypeParam::Real R;
  const int nLength = 64;
  const PreparedReal<TypeParam> transform(nLength);
  const std::vector<R> vSignal = RandomRealSignal<TypeParam>(nLength, 5u);
  const std::vector<R> vUntouched(CcsReals(nLength), R(0.5));
  std::vector<R> vDst = vUntouched;
  EXPECT_EQ(TypeParam::Fwd(nullptr, vDst.data(), transform.Spec(), transform.Buffer()),
            ippStsNullPtrErr);
  EXPECT_EQ(TypeParam::Fwd(vSignal.data(), nullptr, transform.Spec(), transform.Buffer()),
            ippStsNullPtrErr);
  EXPECT_EQ(TypeParam::Fwd(vSignal.data(), vDst.data(), nullptr, transform.Buffer()),
            ippStsNullPtrErr);
  EXPECT_EQ(TypeParam::Fwd(vSignal.data(), vDst.data(), transform.Spec(), nullptr),
            ippStsNullPtrErr);
  EXPECT_TRUE(SameBits(vUntouched, vDst.data()));
  int nSize = 0;
  EXPECT_EQ(TypeParam::BufSize(nullptr, &nSize), ippStsNullPtrErr);
  EXPECT_EQ(TypeParam::BufSize(transform.Spec(), nullptr), ippStsNullPtrErr);
  EXPECT_EQ(TypeParam::Free(nullptr), ippStsNullPtrErr);

  struct Case {
    int m_nLength;
    int m_nFlag;
    int m_nHint;
    IppStatus m_nExpected;
  };
  const Case aCases[] = {{0, IPP_FFT_DIV_INV_BY_N, 0, ippStsDftLengthErr},
                         {-1, IPP_FFT_DIV_INV_BY_N, 0, ippStsDftLengthErr},
                         {INT_MIN, IPP_FFT_DIV_INV_BY_N, 0, ippStsDftLengthErr},
                         {INT_MAX, IPP_FFT_DIV_INV_BY_N, 0, ippStsDftLengthErr},
                         {64, 0, 0, ippStsFftFlagErr},
                         {64, 8, 0, ippStsFftFlagErr},
                         {64, IPP_FFT_DIV_INV_BY_N, 3, ippStsHintErr}};
  alignas(Ipp64fc) unsigned char aDummy[sizeof(Ipp64fc)] = {};
  for (const Case& c : aCases) {
    SCOPED_TRACE("length " + std::to_string(c.m_nLength) + ", flag " + std::to_string(c.m_nFlag));
    typename TypeParam::Spec* pSpec = reinterpret_cast<typename TypeParam::Spec*>(aDummy);
    EXPECT_EQ(
        TypeParam::Init(&pSpec, c.m_nLength, c.m_nFlag, static_cast<IppHintAlgorithm>(c.m_nHint)),
        c.m_nExpected);
    EXPECT_EQ(pSpec, nullptr);
  }
  EXPECT_EQ(TypeParam::Init(nullptr, nLength, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone),
            ippStsNullPtrErr);
}

// The longest FFT leaves room for one staging area only. In place at an odd
// element offset, its source must be staged and its destination is
// misaligned: the transform still gives the closed-form spectrum of two
// impulses, and the inverse brings them back.
TEST(LongestFft, TransformsInPlaceAtMisalignedOffset) {
  const int nOrder = 27;
  const int nLength = 1 << nOrder;
  const int aPositions[] = {1, 12345};
  const float aAmplitudes[] = {1.0f, -0.5f};
  const Prepared<Fft32> fft(nLength);
  Ipp32fc* pArena =
      reinterpret_cast<Ipp32fc*>(ippsMalloc_8u((nLength + 1) * static_cast<int>(sizeof(Ipp32fc))));
  ASSERT_NE(pArena, nullptr);
  Ipp32fc* pData = pArena + 1;
  std::fill(pData, pData + nLength, Ipp32fc{0, 0});
  for (int i = 0; i < 2; ++i) pData[aPositions[i]] = Ipp32fc{aAmplitudes[i], 0};

  ASSERT_EQ(fft.Fwd(pData, pData), ippStsNoErr);
  const long double dPi = std::acos(-1.0L);
  const int nStride = 4099;  // a sample of bins spread over the whole spectrum
  std::vector<Ipp32fc> vSample;
  std::vector<LongComplex> vExpected;
  for (long long k = 0; k < nLength; k += nStride) {
    LongComplex expected = 0;
    for (int i = 0; i < 2; ++i) {
      const long long nPhase = (k * aPositions[i]) % nLength;
      expected += std::polar(static_cast<long double>(aAmplitudes[i]),
                             -2.0L * dPi * static_cast<long double>(nPhase) / nLength);
    }
    vExpected.push_back(expected);
    vSample.push_back(pData[k]);
  }
  const double dTolerance = TransformTolerance(Fft32::kEpsilon, nLength);
  EXPECT_LE(RelativeRmsError(vSample.data(), vExpected), dTolerance);

  ASSERT_EQ(fft.Inv(pData, pData), ippStsNoErr);
  double dError = 0;
  for (int n = 0; n < nLength; ++n) {
    const bool bImpulse = n == aPositions[0] || n == aPositions[1];
    const double dExpected = n == aPositions[0] ? aAmplitudes[0] : aAmplitudes[1];
    const double dRe = pData[n].re - (bImpulse ? dExpected : 0.0);
    dError += dRe * dRe + static_cast<double>(pData[n].im) * pData[n].im;
  }
  const double dNorm = 1.0 + 0.25;
  EXPECT_LE(std::sqrt(dError / dNorm), 2 * dTolerance);
  ippsFree(pArena);
}

}  // namespace
