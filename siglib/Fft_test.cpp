#include "Fft.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <stdexcept>
#include <string>
#include <vector>

#include "TransformReference.h"

namespace {

using KwSigLib::CFftC;
using KwTest::RelativeRmsError;
using KwTest::TransformTolerance;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Exposes the object's state for checks of its life cycle.
class CFftProbe : public CFftC<FFTSpec_C_32fc> {
 public:
  bool IsEmpty() const { return m_pSpec == nullptr && m_pWorkBuf == nullptr && m_nBufSize == 0; }
  bool IsReady() const {
    return m_pSpec != nullptr && (m_nBufSize == 0) == (m_pWorkBuf == nullptr);
  }
};

double Tolerance(int a_nLength) { return TransformTolerance(FLT_EPSILON, a_nLength); }

// One object set up again for each order: every set-up replaces the last,
// the forward result matches the direct DFT, the inverse returns the input.
TEST(FftTest, InitForEachOrderTransformsAndRoundTrips) {
  CFftProbe fft;
  for (int nOrder = 0; nOrder <= 13; ++nOrder) {
    const int nLength = 1 << nOrder;
    SCOPED_TRACE("order " + std::to_string(nOrder));
    fft.Init(nOrder, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
    const std::vector<Ipp32fc> vSignal = KwTest::RandomSignal<Ipp32fc>(nLength, 70u + nOrder);
    std::vector<Ipp32fc> vSpectrum(vSignal.size());
    std::vector<Ipp32fc> vBack(vSignal.size());

    fft.FFTFwd(vSignal.data(), vSpectrum.data());
    fft.FFTInv(vSpectrum.data(), vBack.data());

    EXPECT_LE(RelativeRmsError(vSpectrum.data(), KwTest::ReferenceDft(vSignal)),
              Tolerance(nLength));
    EXPECT_LE(RelativeRmsError(vBack.data(), KwTest::AsLongComplex(vSignal)),
              2 * Tolerance(nLength));
  }
}

// The set-up of the non-data-aided estimator (order 7): a unit impulse at
// index 0 becomes all ones, and all ones come back as the impulse.
TEST(FftTest, MapsImpulseToOnes) {
  const int nLength = 128;
  CFftC<FFTSpec_C_32fc> fft;
  fft.Init(7, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
  std::vector<Ipp32fc> vImpulse(nLength, Ipp32fc{0, 0});
  vImpulse[0] = Ipp32fc{1, 0};
  const std::vector<Ipp32fc> vOnes(nLength, Ipp32fc{1, 0});
  std::vector<Ipp32fc> vResult(nLength);

  fft.FFTFwd(vImpulse.data(), vResult.data());
  EXPECT_LE(RelativeRmsError(vResult.data(), KwTest::AsLongComplex(vOnes)), Tolerance(nLength));
  fft.FFTInv(vOnes.data(), vResult.data());
  EXPECT_LE(RelativeRmsError(vResult.data(), KwTest::AsLongComplex(vImpulse)), Tolerance(nLength));
}

// An invalid set-up throws Init's text and leaves the object empty; it can be
// set up again and used.
TEST(FftTest, InvalidSetUpThrowsAndLeavesObjectReusable) {
  struct Case {
    int m_nOrder;
    int m_nFlag;
  };
  const Case aCases[] = {{-1, IPP_FFT_DIV_INV_BY_N}, {28, IPP_FFT_DIV_INV_BY_N}, {4, 0}};
  for (const Case& c : aCases) {
    SCOPED_TRACE("order " + std::to_string(c.m_nOrder) + ", flag " + std::to_string(c.m_nFlag));
    CFftProbe fft;
    fft.Init(3, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
    EXPECT_THAT([&] { fft.Init(c.m_nOrder, c.m_nFlag, ippAlgHintNone); },
                ThrowsMessage<std::runtime_error>(StrEq("CFft::Init(): Ipp error.")));
    EXPECT_TRUE(fft.IsEmpty());

    fft.Init(4, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
    const std::vector<Ipp32fc> vSignal = KwTest::RandomSignal<Ipp32fc>(16, 5u);
    std::vector<Ipp32fc> vSpectrum(16);
    fft.FFTFwd(vSignal.data(), vSpectrum.data());
    EXPECT_LE(RelativeRmsError(vSpectrum.data(), KwTest::ReferenceDft(vSignal)), Tolerance(16));
  }
}

// A transform with a missing array, or on an empty object, throws its
// method's text; a ready object stays usable.
TEST(FftTest, FailedTransformThrowsAndObjectStaysUsable) {
  const int nLength = 32;
  const std::vector<Ipp32fc> vSignal = KwTest::RandomSignal<Ipp32fc>(nLength, 13u);
  std::vector<Ipp32fc> vResult(nLength);
  CFftC<FFTSpec_C_32fc> fft;
  fft.Init(5, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);

  EXPECT_THAT([&] { fft.FFTFwd(nullptr, vResult.data()); },
              ThrowsMessage<std::runtime_error>(StrEq("CFftC::FFTFwd(): Ipp error.")));
  EXPECT_THAT([&] { fft.FFTFwd(vSignal.data(), nullptr); },
              ThrowsMessage<std::runtime_error>(StrEq("CFftC::FFTFwd(): Ipp error.")));
  EXPECT_THAT([&] { fft.FFTInv(nullptr, vResult.data()); },
              ThrowsMessage<std::runtime_error>(StrEq("CFftC::FFTInv(): Ipp error.")));
  EXPECT_THAT([&] { fft.FFTInv(vSignal.data(), nullptr); },
              ThrowsMessage<std::runtime_error>(StrEq("CFftC::FFTInv(): Ipp error.")));

  fft.FFTFwd(vSignal.data(), vResult.data());
  EXPECT_LE(RelativeRmsError(vResult.data(), KwTest::ReferenceDft(vSignal)), Tolerance(nLength));

  CFftC<FFTSpec_C_32fc> empty;
  EXPECT_THAT([&] { empty.FFTFwd(vSignal.data(), vResult.data()); },
              ThrowsMessage<std::runtime_error>(StrEq("CFftC::FFTFwd(): Ipp error.")));
  EXPECT_THAT([&] { empty.FFTInv(vSignal.data(), vResult.data()); },
              ThrowsMessage<std::runtime_error>(StrEq("CFftC::FFTInv(): Ipp error.")));
  EXPECT_THAT([&] { empty.AllocWorkBuffer(); },
              ThrowsMessage<std::runtime_error>(StrEq("CFft::AllocWorkBuffer(): Ipp error.")));
}

// A repeated AllocWorkBuffer replaces the buffer (the sanitizer build sees a
// leak otherwise); Free releases everything; a second Free, and destruction
// after it, only leave the object empty.
TEST(FftTest, FreeTwiceLeavesObjectEmpty) {
  CFftProbe fft;
  EXPECT_TRUE(fft.IsEmpty());
  fft.Init(10, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
  fft.AllocWorkBuffer();
  EXPECT_TRUE(fft.IsReady());
  fft.Free();
  EXPECT_TRUE(fft.IsEmpty());
  fft.Free();
  EXPECT_TRUE(fft.IsEmpty());
}

}  // namespace
