// Checks an installed KwSigLib from outside its tree, through the namespaced
// headers, as a user's program would:
// - the 4-point DFT of (1, 2, 3, 4) through a library container and
//   transform object is (10, -2 + 2i, -2, -2 - 2i), and the primitive layer
//   sums it to 4, the first input times the length;
// - the Welch estimator gives a complex tone of amplitude a on a bin centre
//   the power a^2 in that bin (peak normalisation) and nothing elsewhere;
// - the deviation estimator recovers a residual frequency offset f of a
//   measured OFDM-like signal as 2 pi f rad/sample, its reference built here
//   in double precision.
// Prints what it found; exits 1 on a mismatch.
#if __has_include(<ipps.h>) || __has_include(<Dft.h>)
#error "the package's headers are at the top of the include path"
#endif

#include <kwsiglib/Dft.h>
#include <kwsiglib/InstFreqPhaseEst.h>
#include <kwsiglib/PWelch.h>
#include <kwsiglib/VectorIpp.h>
#include <kwsiglib/ipps.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using Complex = std::complex<double>;
const double kTwoPi = 2 * std::acos(-1.0);

bool Check(const char* a_szWhat, bool a_bOk) {
  std::printf("%s: %s\n", a_szWhat, a_bOk ? "ok" : "MISMATCH");
  return a_bOk;
}

bool DftOfAKnownVector() {
  const int nLength = 4;
  KwSigLib::CVectorIpp<Ipp32fc> vSignal(nLength);
  KwSigLib::CVectorIpp<Ipp32fc> vSpectrum(nLength);
  for (int n = 0; n < nLength; ++n) vSignal.m_pData[n] = Ipp32fc{float(n + 1), 0.0f};

  KwSigLib::CDftC<DFTSpec_C_32fc> dft(nLength, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
  dft.DFTFwd(vSignal.m_pData, vSpectrum.m_pData);

  const std::complex<float> expected[nLength] = {{10, 0}, {-2, 2}, {-2, 0}, {-2, -2}};
  const float kBound = 1e-5f;
  bool bOk = true;
  for (int k = 0; k < nLength; ++k) {
    const std::complex<float> got(vSpectrum.m_pData[k].re, vSpectrum.m_pData[k].im);
    std::printf("X[%d] = %g%+gi\n", k, got.real(), got.imag());
    bOk = bOk && std::abs(got - expected[k]) <= kBound;
  }
  Ipp32fc sum{};
  ippsSum_32fc(vSpectrum.m_pData, nLength, &sum, ippAlgHintNone);
  std::printf("sum X = %g%+gi\n", sum.re, sum.im);
  bOk = bOk && std::abs(std::complex<float>(sum.re, sum.im) - std::complex<float>(4, 0)) <= kBound;
  return Check("DFT", bOk);
}

bool WelchSpectrumOfATone() {
  const int nLength = 64, nSegments = 8, nBin = 5;
  const double dAmplitude = 0.5;
  std::vector<Ipp32fc> vTone(nLength * nSegments);
  for (size_t n = 0; n < vTone.size(); ++n) {
    const Complex x = std::polar(dAmplitude, kTwoPi * nBin * double(n) / nLength);
    vTone[n] = Ipp32fc{float(x.real()), float(x.imag())};
  }

  KwSigLib::CPWelch welch;
  welch.Init(nLength, 0.5, nLength);
  welch.m_nNormalization = KwSigLib::SN_PEAK;
  welch.SetWindow(KwSigLib::WT_HANN, 0);
  for (size_t nDone = 0; nDone < vTone.size();) {
    const int nCount = std::min<int>(welch.GetFreeSpace(), int(vTone.size() - nDone));
    welch.Process(vTone.data() + nDone, nCount);
    nDone += nCount;
  }
  welch.Flush();
  std::vector<float> vPower(nLength);
  welch.GetResult(vPower.data());

  // Bin j holds (j - N/2) / N cycles per sample; the Hann window's first
  // neighbours take a quarter of the peak's amplitude.
  const int nPeak = nLength / 2 + nBin;
  const double dPeak = dAmplitude * dAmplitude;
  std::printf("P[%d] = %g (expected %g), P[%d] = %g\n", nPeak, vPower[nPeak], dPeak, nPeak + 1,
              vPower[nPeak + 1]);
  bool bOk = std::abs(vPower[nPeak] - dPeak) <= 1e-5 * dPeak;
  for (int j = 0; j < nLength; ++j) {
    const double dExpected = std::abs(j - nPeak) == 1 ? dPeak / 4 : j == nPeak ? dPeak : 0;
    bOk = bOk && std::abs(vPower[j] - dExpected) <= 1e-5 * dPeak;
  }
  return Check("Welch spectrum", bOk);
}

bool DeviationOfAFrequencyOffset() {
  const int nFft = 64, nRows = 21, nHalfBand = 26, nCp = 16;
  const double dOffset = 1e-3;  // cycles per sample
  std::mt19937 random(1);
  std::bernoulli_distribution coin;
  std::vector<std::vector<Complex>> vBins(nRows, std::vector<Complex>(nFft));
  std::vector<Ipp32fc> vWeights(nFft, Ipp32fc{0, 0});
  for (int k = nFft / 2 - nHalfBand; k <= nFft / 2 + nHalfBand; ++k) {
    vWeights[k] = {1, 0};
    for (auto& vSymbol : vBins) vSymbol[k] = Complex(coin(random) ? 1 : -1, coin(random) ? 1 : -1);
  }
  std::vector<Ipp32fc> vSymbols;  // column-major, nRows x nFft
  for (int k = 0; k < nFft; ++k)
    for (int j = 0; j < nRows; ++j)
      vSymbols.push_back({float(vBins[j][k].real()), float(vBins[j][k].imag())});
  // The measured signal: the reference from the end of its first prefix on,
  // turned by the offset.
  std::vector<Complex> vReference;
  for (const auto& vSymbol : vBins) {
    std::vector<Complex> vBlock(nFft);
    for (int n = 0; n < nFft; ++n)
      for (int k = 0; k < nFft; ++k)
        vBlock[n] += vSymbol[k] * std::polar(1.0 / nFft, kTwoPi * (k - nFft / 2) * n / nFft);
    vReference.insert(vReference.end(), vBlock.end() - nCp, vBlock.end());
    vReference.insert(vReference.end(), vBlock.begin(), vBlock.end());
  }
  std::vector<Ipp32fc> vSignal;
  for (size_t m = 0; m + nCp < vReference.size(); ++m) {
    const Complex x = vReference[m + nCp] * std::polar(1.0, kTwoPi * dOffset * double(m));
    vSignal.push_back({float(x.real()), float(x.imag())});
  }

  KwSigLib::CInstFreqPhaseEst estimator;
  estimator.Configure(vSignal.data(), int(vSignal.size()), vSymbols.data(), nRows, nFft, nRows - 1,
                      nFft, &nCp, 1, 0.0, 0.0, vWeights.data(), nFft, 1e-2, 1e-6, 1e-4);
  const int nLength = estimator.GetLengthOfDeviationVector();
  std::vector<float> vFreq(nLength), vPhase(nLength);
  estimator.Calc(vFreq.data(), vPhase.data());

  // Once the tracker has settled (the second half), the mean frequency
  // deviation is the offset in rad/sample.
  double dSum = 0;
  for (int m = nLength / 2; m < nLength; ++m) dSum += vFreq[m];
  const double dMean = dSum / (nLength - nLength / 2), dExpected = kTwoPi * dOffset;
  std::printf("%d trace entries, mean frequency deviation %g rad/sample (expected %g)\n", nLength,
              dMean, dExpected);
  return Check("deviation trace", nLength == (nRows - 1) * (nFft + nCp) &&
                                      std::abs(dMean - dExpected) <= 0.01 * dExpected);
}

}  // namespace

int main() {
  bool bOk = DftOfAKnownVector();
  bOk = WelchSpectrumOfATone() && bOk;
  bOk = DeviationOfAFrequencyOffset() && bOk;
  std::printf("%s\n", bOk ? "consumer: ok" : "consumer: MISMATCH");
  return bOk ? 0 : 1;
}
