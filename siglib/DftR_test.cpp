#include "DftR.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "Dft.h"
#include "TransformReference.h"

namespace {

using KwSigLib::CDftC;
using KwSigLib::CDftR;
using KwTest::RelativeRmsError;
using KwTest::TransformTolerance;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// The two precisions: real and complex description types and epsilon.
struct Single {
  typedef DFTSpec_R_32f Spec;
  typedef DFTSpec_C_32fc ComplexSpec;
  static constexpr double kEpsilon = FLT_EPSILON;
};
struct Double {
  typedef DFTSpec_R_64f Spec;
  typedef DFTSpec_C_64fc ComplexSpec;
  static constexpr double kEpsilon = DBL_EPSILON;
};

template <typename P>
class DftRTest : public ::testing::Test {
 protected:
  typedef typename CDftR<typename P::Spec>::R Real;
  typedef typename CDftR<typename P::Spec>::C Complex;

  static std::vector<Real> RealSignal(int a_nLength, unsigned a_nSeed) {
    std::vector<Real> vSignal;
    for (const Complex& value : KwTest::RandomSignal<Complex>(a_nLength, a_nSeed))
      vSignal.push_back(value.re);
    return vSignal;
  }
  static std::vector<Complex> AsComplex(const std::vector<Real>& a_vSignal) {
    std::vector<Complex> vComplex;
    for (Real x : a_vSignal) vComplex.push_back({x, 0});
    return vComplex;
  }
};

typedef ::testing::Types<Single, Double> Precisions;
TYPED_TEST_SUITE(DftRTest, Precisions);

// One object set up again for each length (all up to 64, primes, powers of
// two): the bins against the long-double DFT, the source unchanged, and
// against the complex object's transform of the same samples (its first
// N/2 + 1 bins) to within the two transforms' rounding; in place the same
// bins as out of place.
TYPED_TEST(DftRTest, MatchesReferenceAndComplexTransformAtEveryLength) {
  typedef typename TestFixture::Real R;
  typedef typename TestFixture::Complex C;
  std::vector<int> vLengths;
  for (int n = 1; n <= 64; ++n) vLengths.push_back(n);
  for (int n : {127, 1000, 1021, 4096, 8192}) vLengths.push_back(n);

  CDftR<typename TypeParam::Spec> dft;
  for (int nLength : vLengths) {
    SCOPED_TRACE("length " + std::to_string(nLength));
    dft.Init(nLength, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
    const int nBins = CDftR<typename TypeParam::Spec>::SpectrumLength(nLength);
    const std::vector<R> vSignal = TestFixture::RealSignal(nLength, 70u + nLength);
    std::vector<R> vInput = vSignal;
    std::vector<C> vBins(nBins);
    dft.DFTFwd(vInput.data(), vBins.data());
    EXPECT_EQ(std::memcmp(vInput.data(), vSignal.data(), nLength * sizeof(R)), 0);

    const std::vector<C> vComplexSignal = TestFixture::AsComplex(vSignal);
    std::vector<KwTest::LongComplex> vReference = KwTest::ReferenceDft(vComplexSignal);
    vReference.resize(nBins);
    const double dTolerance = TransformTolerance(TypeParam::kEpsilon, nLength);
    EXPECT_LE(RelativeRmsError(vBins.data(), vReference), dTolerance);

    CDftC<typename TypeParam::ComplexSpec> complexDft(nLength, IPP_FFT_DIV_INV_BY_N,
                                                      ippAlgHintNone);
    std::vector<C> vComplexBins(nLength);
    complexDft.DFTFwd(vComplexSignal.data(), vComplexBins.data());
    std::vector<KwTest::LongComplex> vComplexHalf = KwTest::AsLongComplex(vComplexBins);
    vComplexHalf.resize(nBins);
    EXPECT_LE(RelativeRmsError(vBins.data(), vComplexHalf), 2 * dTolerance);

    std::vector<C> vInPlace(nBins);
    std::memcpy(vInPlace.data(), vSignal.data(), nLength * sizeof(R));
    dft.DFTFwd(reinterpret_cast<const R*>(vInPlace.data()), vInPlace.data());
    EXPECT_EQ(std::memcmp(vInPlace.data(), vBins.data(), nBins * sizeof(C)), 0);
  }
}

// A unit impulse at index 0 gives all ones; a cosine on bin m gives N/2 at
// bin m alone (N at bin 0 for m = 0).
TYPED_TEST(DftRTest, ImpulseAndCosineGiveTheirClosedForms) {
  typedef typename TestFixture::Real R;
  typedef typename TestFixture::Complex C;
  const int nLength = 1000;
  const int nBins = CDftR<typename TypeParam::Spec>::SpectrumLength(nLength);
  CDftR<typename TypeParam::Spec> dft(nLength, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
  std::vector<R> vImpulse(nLength, 0);
  vImpulse[0] = 1;
  std::vector<C> vBins(nBins);
  dft.DFTFwd(vImpulse.data(), vBins.data());
  EXPECT_LE(RelativeRmsError(vBins.data(), std::vector<KwTest::LongComplex>(nBins, 1.0L)),
            TransformTolerance(TypeParam::kEpsilon, nLength));

  const int nBin = 123;
  std::vector<R> vCosine(nLength);
  const long double dPi = std::acos(-1.0L);
  for (int n = 0; n < nLength; ++n)
    vCosine[n] = static_cast<R>(
        std::cos(2.0L * dPi * ((static_cast<long long>(nBin) * n) % nLength) / nLength));
  dft.DFTFwd(vCosine.data(), vBins.data());
  std::vector<KwTest::LongComplex> vExpected(nBins, 0.0L);
  vExpected[nBin] = nLength / 2.0L;
  EXPECT_LE(RelativeRmsError(vBins.data(), vExpected),
            TransformTolerance(TypeParam::kEpsilon, nLength));
}

// Invalid set-ups throw the base's texts; a failed transform throws the
// object's own and leaves it usable.
TYPED_TEST(DftRTest, ErrorsThrowTheirTextsAndLeaveTheObjectUsable) {
  typedef typename TestFixture::Real R;
  typedef typename TestFixture::Complex C;
  EXPECT_THAT([] { CDftR<typename TypeParam::Spec> dft(0, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone); },
              ThrowsMessage<std::runtime_error>(StrEq("CDft::CDft(): Ipp error.")));
  CDftR<typename TypeParam::Spec> dft;
  EXPECT_THAT([&] { dft.Init(16, 0, ippAlgHintNone); },
              ThrowsMessage<std::runtime_error>(StrEq("CDft::Init(): Ipp error.")));
  const std::vector<R> vSignal = TestFixture::RealSignal(16, 4u);
  std::vector<C> vBins(9);
  EXPECT_THAT([&] { dft.DFTFwd(vSignal.data(), vBins.data()); },
              ThrowsMessage<std::runtime_error>(StrEq("CDftR::DFTFwd(): Ipp error.")));
  dft.Init(16, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
  EXPECT_THAT([&] { dft.DFTFwd(nullptr, vBins.data()); },
              ThrowsMessage<std::runtime_error>(StrEq("CDftR::DFTFwd(): Ipp error.")));
  EXPECT_THAT([&] { dft.DFTFwd(vSignal.data(), nullptr); },
              ThrowsMessage<std::runtime_error>(StrEq("CDftR::DFTFwd(): Ipp error.")));
  dft.DFTFwd(vSignal.data(), vBins.data());
  std::vector<KwTest::LongComplex> vReference =
      KwTest::ReferenceDft(TestFixture::AsComplex(vSignal));
  vReference.resize(9);
  EXPECT_LE(RelativeRmsError(vBins.data(), vReference),
            TransformTolerance(TypeParam::kEpsilon, 16));
}

}  // namespace
