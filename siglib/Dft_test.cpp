#include "Dft.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <stdexcept>
#include <string>
#include <vector>

#include "TransformReference.h"

namespace {

using KwSigLib::CDftC;
using KwTest::RelativeRmsError;
using KwTest::TransformTolerance;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Exposes the object's state for checks of its life cycle.
template <typename S>
class CDftProbe : public CDftC<S> {
 public:
  using CDftC<S>::CDftC;
  bool IsEmpty() const {
    return this->m_pSpec == nullptr && this->m_pWorkBuf == nullptr && this->m_nBufSize == 0;
  }
  bool IsReady() const {
    return this->m_pSpec != nullptr && (this->m_nBufSize == 0) == (this->m_pWorkBuf == nullptr);
  }
};

// The two precisions: description type, element type, machine epsilon.
struct Single {
  typedef DFTSpec_C_32fc Spec;
  typedef Ipp32fc T;
  static constexpr double kEpsilon = FLT_EPSILON;
};
struct Double {
  typedef DFTSpec_C_64fc Spec;
  typedef Ipp64fc T;
  static constexpr double kEpsilon = DBL_EPSILON;
};

template <typename P>
class DftTest : public ::testing::Test {
 protected:
  static double Tolerance(int a_nLength) { return TransformTolerance(P::kEpsilon, a_nLength); }
};

typedef ::testing::Types<Single, Double> Precisions;
TYPED_TEST_SUITE(DftTest, Precisions);

// One object set up again for each length: every set-up replaces the last,
// the forward result matches the direct DFT, the inverse returns the input,
// and the source is left as it was.
TYPED_TEST(DftTest, InitForEachLengthTransformsAndRoundTrips) {
  typedef typename TypeParam::T T;
  std::vector<int> vLengths;
  for (int n = 1; n <= 64; ++n) vLengths.push_back(n);
  for (int n : {1000, 1021, 4096, 8192}) vLengths.push_back(n);

  CDftProbe<typename TypeParam::Spec> dft;
  for (int nLength : vLengths) {
    SCOPED_TRACE("length " + std::to_string(nLength));
    dft.Init(nLength, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
    const std::vector<T> vSignal = KwTest::RandomSignal<T>(nLength, 50u + nLength);
    std::vector<T> vSpectrum(vSignal.size());
    std::vector<T> vBack(vSignal.size());

    dft.DFTFwd(vSignal.data(), vSpectrum.data());
    dft.DFTInv(vSpectrum.data(), vBack.data());

    EXPECT_LE(RelativeRmsError(vBack.data(), KwTest::AsLongComplex(vSignal)),
              2 * TestFixture::Tolerance(nLength));
    if (nLength <= 1021) {
      EXPECT_LE(RelativeRmsError(vSpectrum.data(), KwTest::ReferenceDft(vSignal)),
                TestFixture::Tolerance(nLength));
    }
  }
}

// The three-argument constructor gives a ready object: a unit impulse at
// index 0 becomes all ones, and all ones come back as the impulse.
TYPED_TEST(DftTest, ConstructedObjectMapsImpulseToOnes) {
  typedef typename TypeParam::T T;
  const int nLength = 1021;
  CDftProbe<typename TypeParam::Spec> dft(nLength, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
  EXPECT_TRUE(dft.IsReady());

  std::vector<T> vImpulse(nLength, T{0, 0});
  vImpulse[0] = T{1, 0};
  const std::vector<T> vOnes(nLength, T{1, 0});
  std::vector<T> vResult(nLength);

  dft.DFTFwd(vImpulse.data(), vResult.data());
  EXPECT_LE(RelativeRmsError(vResult.data(), KwTest::AsLongComplex(vOnes)),
            TestFixture::Tolerance(nLength));
  dft.DFTInv(vOnes.data(), vResult.data());
  EXPECT_LE(RelativeRmsError(vResult.data(), KwTest::AsLongComplex(vImpulse)),
            TestFixture::Tolerance(nLength));
}

// Invalid set-ups throw their method's text; a failed Init leaves the object
// empty, and it can be set up again and used.
TYPED_TEST(DftTest, InvalidSetUpThrowsAndLeavesObjectReusable) {
  typedef typename TypeParam::T T;
  struct Case {
    int m_nLength;
    int m_nFlag;
  };
  const Case aCases[] = {{0, IPP_FFT_DIV_INV_BY_N}, {-1, IPP_FFT_DIV_INV_BY_N}, {16, 0}};
  for (const Case& c : aCases) {
    SCOPED_TRACE("length " + std::to_string(c.m_nLength) + ", flag " + std::to_string(c.m_nFlag));
    EXPECT_THAT(
        [&] { CDftC<typename TypeParam::Spec> dft(c.m_nLength, c.m_nFlag, ippAlgHintNone); },
        ThrowsMessage<std::runtime_error>(StrEq("CDft::CDft(): Ipp error.")));

    CDftProbe<typename TypeParam::Spec> dft(8, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
    EXPECT_THAT([&] { dft.Init(c.m_nLength, c.m_nFlag, ippAlgHintNone); },
                ThrowsMessage<std::runtime_error>(StrEq("CDft::Init(): Ipp error.")));
    EXPECT_TRUE(dft.IsEmpty());

    dft.Init(16, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
    const std::vector<T> vSignal = KwTest::RandomSignal<T>(16, 9u);
    std::vector<T> vSpectrum(16);
    dft.DFTFwd(vSignal.data(), vSpectrum.data());
    EXPECT_LE(RelativeRmsError(vSpectrum.data(), KwTest::ReferenceDft(vSignal)),
              TestFixture::Tolerance(16));
  }
}

// A transform with a missing array, or on an empty object, throws its
// method's text; a ready object stays usable.
TYPED_TEST(DftTest, FailedTransformThrowsAndObjectStaysUsable) {
  typedef typename TypeParam::T T;
  const int nLength = 12;
  const std::vector<T> vSignal = KwTest::RandomSignal<T>(nLength, 11u);
  std::vector<T> vResult(nLength);
  CDftC<typename TypeParam::Spec> dft(nLength, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);

  EXPECT_THAT([&] { dft.DFTFwd(nullptr, vResult.data()); },
              ThrowsMessage<std::runtime_error>(StrEq("CDftC::DFTFwd(): Ipp error.")));
  EXPECT_THAT([&] { dft.DFTFwd(vSignal.data(), nullptr); },
              ThrowsMessage<std::runtime_error>(StrEq("CDftC::DFTFwd(): Ipp error.")));
  EXPECT_THAT([&] { dft.DFTInv(nullptr, vResult.data()); },
              ThrowsMessage<std::runtime_error>(StrEq("CDftC::DFTInv(): Ipp error.")));
  EXPECT_THAT([&] { dft.DFTInv(vSignal.data(), nullptr); },
              ThrowsMessage<std::runtime_error>(StrEq("CDftC::DFTInv(): Ipp error.")));

  dft.DFTFwd(vSignal.data(), vResult.data());
  EXPECT_LE(RelativeRmsError(vResult.data(), KwTest::ReferenceDft(vSignal)),
            TestFixture::Tolerance(nLength));

  CDftC<typename TypeParam::Spec> empty;
  EXPECT_THAT([&] { empty.DFTFwd(vSignal.data(), vResult.data()); },
              ThrowsMessage<std::runtime_error>(StrEq("CDftC::DFTFwd(): Ipp error.")));
  EXPECT_THAT([&] { empty.DFTInv(vSignal.data(), vResult.data()); },
              ThrowsMessage<std::runtime_error>(StrEq("CDftC::DFTInv(): Ipp error.")));
  EXPECT_THAT([&] { empty.AllocWorkBuffer(); },
              ThrowsMessage<std::runtime_error>(StrEq("CDft::AllocWorkBuffer(): Ipp error.")));
}

// A repeated AllocWorkBuffer replaces the buffer (the sanitizer build sees a
// leak otherwise); Free releases everything; a second Free, and destruction
// after it, only leave the object empty.
TYPED_TEST(DftTest, FreeTwiceLeavesObjectEmpty) {
  CDftProbe<typename TypeParam::Spec> dft;
  EXPECT_TRUE(dft.IsEmpty());
  dft.Init(100, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
  dft.AllocWorkBuffer();
  EXPECT_TRUE(dft.IsReady());
  dft.Free();
  EXPECT_TRUE(dft.IsEmpty());
  dft.Free();
  EXPECT_TRUE(dft.IsEmpty());
}

}  // namespace
