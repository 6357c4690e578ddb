#include "BandLimitedComparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

using namespace KwSigLib;

namespace {

using Complex = std::complex<double>;

// The matched comparison computed in double: one filter, the response of a
// periodic Hann taper over the occupied bins times the weights, from G
// samples before its origin on, for both signals; entry i of the product is
// conj(reference filtered at i + c0 + d) times measurement filtered at i + d.
TEST(BandLimitedComparison, MatchedFiltersGiveTheProductOfOneFilterInDouble) {
  constexpr int kFft = 64, kCp0 = 16, kLength = 400;
  const double kPi = std::acos(-1.0);
  std::mt19937 engine(3);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<Ipp32fc> vWeights(kFft, Ipp32fc{0, 0});
  constexpr int kFirst = 6, kLast = 58;
  for (int i = kFirst; i <= kLast; ++i)
    if (i != kFft / 2) vWeights[i] = {0.5f + 0.5f * uniform(engine), 0.3f * uniform(engine)};
  std::vector<Ipp32fc> vReference(kLength), vMeasured(kLength);
  for (Ipp32fc& z : vReference) z = {uniform(engine), uniform(engine)};
  for (Ipp32fc& z : vMeasured) z = {uniform(engine), uniform(engine)};

  const int nTaps = kCp0 + 2 + 2, nHalf = nTaps / 2, nShift = kCp0 + nTaps;
  const int nSpan = kLast - kFirst + 1;
  std::vector<Complex> vTaps(nTaps);
  for (int m = 0; m < nTaps; ++m)
    for (int i = kFirst; i <= kLast; ++i) {
      const double dTaper = 0.5 - 0.5 * std::cos(2 * kPi * (i - kFirst) / nSpan);
      const Complex weight(vWeights[i].re, vWeights[i].im);
      vTaps[m] += dTaper * weight * std::polar(1.0, 2 * kPi * (i - kFft / 2) * (m - nHalf) / kFft) /
                  double(kFft);
    }
  auto filtered = [&](const std::vector<Ipp32fc>& a_vIn, int a_n) {
    Complex sum = 0.0;
    for (int m = 0; m < nTaps && m <= a_n; ++m)
      sum += vTaps[m] * Complex(a_vIn[a_n - m].re, a_vIn[a_n - m].im);
    return sum;
  };

  CBandLimitedComparison comparison(vWeights.data(), kFft, kFft, kCp0, true);
  EXPECT_EQ(comparison.ReferenceShift(), nShift);
  CVectorIpp<Ipp32fc> vWork(kFft);
  CDftC<DFTSpec_C_32fc> dft;
  dft.Init(kFft, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
  std::vector<Ipp32fc> vData = vReference;
  const Ipp32fc* pProduct =
      comparison.Compare(false, vWork, dft, vData.data(), vMeasured.data(), kLength, kLength);
  double dLargest = 0;
  std::vector<Complex> vExpected;
  for (int i = 0; i + nShift < kLength; ++i) {
    vExpected.push_back(std::conj(filtered(vReference, i + nShift)) *
                        filtered(vMeasured, i + nTaps));
    dLargest = std::max(dLargest, std::abs(vExpected.back()));
  }
  for (size_t i = 0; i < vExpected.size(); ++i)
    ASSERT_LT(std::abs(Complex(pProduct[i].re, pProduct[i].im) - vExpected[i]), 1e-5 * dLargest)
        << "entry " << i;
}

// Matched, a measurement equal to its reference times a constant gives that
// constant's phase at every entry.
TEST(BandLimitedComparison, MatchedFiltersKeepAConstantRotationConstant) {
  constexpr int kFft = 256, kCp0 = 20, kLength = 3000;
  std::mt19937 engine(4);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<Ipp32fc> vWeights(kFft, Ipp32fc{0, 0});
  for (int i = 28; i <= 228; ++i) vWeights[i] = {1, 0};
  vWeights[kFft / 2] = {0, 0};
  std::vector<Ipp32fc> vReference(kLength + kCp0), vMeasured(kLength);
  for (Ipp32fc& z : vReference) z = {uniform(engine), uniform(engine)};
  const Complex rotation = std::polar(1.0, 0.7);
  for (int m = 0; m < kLength; ++m) {
    const Complex z = Complex(vReference[m + kCp0].re, vReference[m + kCp0].im) * rotation;
    vMeasured[m] = {static_cast<float>(z.real()), static_cast<float>(z.imag())};
  }
  CBandLimitedComparison comparison(vWeights.data(), kFft, kFft, kCp0, true);
  CVectorIpp<Ipp32fc> vWork(kFft);
  CDftC<DFTSpec_C_32fc> dft;
  dft.Init(kFft, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
  const Ipp32fc* pProduct = comparison.Compare(false, vWork, dft, vReference.data(),
                                               vMeasured.data(), kLength, kLength - 100);
  for (int i = 0; i < kLength - 100; ++i)
    ASSERT_NEAR(std::arg(Complex(pProduct[i].re, pProduct[i].im)), 0.7, 1e-4) << "entry " << i;
}

}  // namespace
