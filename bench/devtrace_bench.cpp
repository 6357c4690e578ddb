// CInstFreqPhaseEst on an LTE-like signal (DFT 2048, prefixes 160 and 6 x
// 144, 1200 occupied bins, 140 symbols) and a WLAN-like one (DFT 64, prefix
// 16, 52 bins, 2000 symbols), without and with offsets (0.3 bins, 2e-5): the
// whole estimation, and each of its stages run alone on the same sizes
// through the same components (synthesis: one inverse DFT and prefix copy
// per symbol; mixer; resampler; the two band-limiting filters; the initial
// estimate; tracking, also with amplitude weighting). Counters: ns per trace
// sample and the real-time factor at the signal's sampling rate (30.72 and
// 20 Msps).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "CplxMixer.h"
#include "Dft.h"
#include "EstFrqPhiNda.h"
#include "InstFreqPhaseEst.h"
#include "PhaseTracker.h"
#include "Polylin.h"
#include "PolylinCoefficients.h"
#include "ipps.h"

namespace {

using namespace KwSigLib;

struct SSignal {
  int nFftLength;
  std::vector<int> vCp;
  int nBins;
  int nSymbols;
  double dRate;
};

const SSignal kLte = {2048, {160, 144, 144, 144, 144, 144, 144}, 1200, 140, 30.72e6};
const SSignal kWlan = {64, {16}, 52, 2000, 20e6};

// One configured estimator and the sizes of its stages. The measured signal
// is the reference itself, from the sample after the first prefix on, with
// the configured offsets; symbols are QPSK on the occupied bins.
class CCase {
 public:
  CCase(const SSignal& a_s, bool a_bOffsets)
      : m_s(a_s), m_dFreqOffset(a_bOffsets ? 0.3 : 0.0), m_dRateOffset(a_bOffsets ? 2e-5 : 0.0) {
    const int nRows = a_s.nSymbols + 1;
    std::mt19937 engine(1);
    std::uniform_int_distribution<int> bit(0, 1);
    m_vSymbols.assign(static_cast<size_t>(nRows) * a_s.nFftLength, Ipp32fc{0, 0});
    m_vWeights.assign(a_s.nFftLength, Ipp32fc{0, 0});
    const int nZero = a_s.nFftLength / 2;
    const float a = 0.70710678f;
    for (int k = -a_s.nBins / 2; k <= a_s.nBins / 2; ++k) {
      if (k == 0) continue;
      m_vWeights[nZero + k] = {1, 0};
      for (int j = 0; j < nRows; ++j)  // column-major: row j, column i at j + i * rows
        m_vSymbols[j + static_cast<size_t>(nZero + k) * nRows] = {bit(engine) ? a : -a,
                                                                  bit(engine) ? a : -a};
    }
    m_nTotal = 0;
    for (int s = 0; s < nRows; ++s) m_nTotal += Cp(s) + a_s.nFftLength;
    m_vReference = Reference();
    m_vSignal = Measured();
    Configure(m_Estimator);
    m_nLength = m_Estimator.GetLengthOfDeviationVector();
    m_nTaps = a_s.vCp[0] + (a_s.vCp[0] % 2 == 1 ? 3 : 2) + 2;
  }

  void Configure(CInstFreqPhaseEst& a_Est) const {
    a_Est.Configure(m_vSignal.data(), static_cast<int>(m_vSignal.size()), m_vSymbols.data(),
                    m_s.nSymbols + 1, m_s.nFftLength, m_s.nSymbols, m_s.nFftLength, m_s.vCp.data(),
                    static_cast<int>(m_s.vCp.size()), m_dFreqOffset, m_dRateOffset,
                    m_vWeights.data(), m_s.nFftLength, 1e-2, 1e-6, 1e-5);
  }

  int Cp(int a_nSymbol) const { return m_s.vCp[a_nSymbol % m_s.vCp.size()]; }

  // The reference as the synthesis builds it (symbol rows in DFT order).
  std::vector<Ipp32fc> Reference() const {
    std::vector<Ipp32fc> vOut(m_nTotal), vBins(m_s.nFftLength);
    CDftC<DFTSpec_C_32fc> dft;
    dft.Init(m_s.nFftLength, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
    int nPos = 0;
    for (int s = 0; s <= m_s.nSymbols; ++s) {
      for (int i = 0; i < m_s.nFftLength; ++i)
        vBins[i] = m_vSymbols[s + static_cast<size_t>((i + m_s.nFftLength / 2) % m_s.nFftLength) *
                                      (m_s.nSymbols + 1)];
      const int nCp = Cp(s);
      dft.DFTInv(vBins.data(), &vOut[nPos + nCp]);
      ippsCopy_32fc(&vOut[nPos + m_s.nFftLength], &vOut[nPos], nCp);
      nPos += nCp + m_s.nFftLength;
    }
    return vOut;
  }

  // The reference with the configured offsets, as the estimation prepares
  // it, from the sample after the first prefix on: the traces stay near 0.
  std::vector<Ipp32fc> Measured() const {
    std::vector<Ipp32fc> vShifted = m_vReference;
    const float fShift = static_cast<float>(m_dFreqOffset / m_s.nFftLength);
    if (fShift != 0.0f) MixInPlace(vShifted.data(), m_nTotal, fShift, 0.0f, 1.0f);
    CPolylin resampler;
    resampler.InitCoefMatrix(g_afPolylinCoef, POLYLIN_NUM_TAPS, POLYLIN_NUM_PHASES);
    resampler.Configure(1.0 - m_dRateOffset, 0.0, true);
    const int nOut = resampler.GetEstimateOfNumberOfOutputSamples(m_nTotal);
    std::vector<Ipp32fc> vOut(nOut);
    int nProduced = 0;
    resampler.Calc(vOut.data(), nOut, vShifted.data(), m_nTotal, &nProduced);
    return std::vector<Ipp32fc>(vOut.begin() + m_s.vCp[0], vOut.begin() + nProduced);
  }

  // Taps of the band-limiting filters' kind: the impulse response of a Hann
  // taper over the occupied bins, from half the taps before its origin.
  std::vector<Ipp32fc> BandTaps() const {
    const int nSpan = m_s.nBins + 1;
    std::vector<Ipp32fc> vTaps(m_nTaps);
    for (int m = 0; m < m_nTaps; ++m) {
      std::complex<double> sum = 0.0;
      for (int k = 0; k < nSpan; ++k)
        sum += (0.5 - 0.5 * std::cos(2 * M_PI * k / nSpan)) *
               std::polar(1.0, 2 * M_PI * (k - nSpan / 2) * (m - m_nTaps / 2) / m_s.nFftLength);
      vTaps[m] = {static_cast<float>(sum.real() / m_s.nFftLength),
                  static_cast<float>(sum.imag() / m_s.nFftLength)};
    }
    return vTaps;
  }

  void SetCounters(benchmark::State& a_State) const {
    const double dSamples = static_cast<double>(m_nLength) * a_State.iterations();
    a_State.counters["ns/sample"] = benchmark::Counter(
        dSamples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    a_State.counters["x realtime"] =
        benchmark::Counter(dSamples / m_s.dRate, benchmark::Counter::kIsRate);
  }

  const SSignal& m_s;
  double m_dFreqOffset, m_dRateOffset;
  std::vector<Ipp32fc> m_vSymbols, m_vWeights, m_vReference, m_vSignal;
  int m_nTotal = 0, m_nLength = 0, m_nTaps = 0;
  CInstFreqPhaseEst m_Estimator;
};

const SSignal& SignalOf(const benchmark::State& a_State) {
  return a_State.range(0) == 0 ? kLte : kWlan;
}

void BM_Estimation(benchmark::State& a_State) {
  CCase c(SignalOf(a_State), a_State.range(1) != 0);
  std::vector<float> vFreq(c.m_nLength), vPhase(c.m_nLength);
  for (auto _ : a_State) {
    c.m_Estimator.Calc(vFreq.data(), vPhase.data());
    benchmark::DoNotOptimize(vPhase.data());
  }
  c.SetCounters(a_State);
}

void BM_StageSynthesis(benchmark::State& a_State) {
  CCase c(SignalOf(a_State), a_State.range(1) != 0);
  for (auto _ : a_State) benchmark::DoNotOptimize(c.Reference().data());
  c.SetCounters(a_State);
}

void BM_StageMixer(benchmark::State& a_State) {
  CCase c(SignalOf(a_State), a_State.range(1) != 0);
  std::vector<Ipp32fc> vData = c.m_vReference;
  const float fShift = static_cast<float>(c.m_dFreqOffset / c.m_s.nFftLength);
  for (auto _ : a_State) {
    if (fShift != 0.0f) MixInPlace(vData.data(), c.m_nTotal, fShift, 0.0f, 1.0f);
    benchmark::DoNotOptimize(vData.data());
  }
  c.SetCounters(a_State);
}

void BM_StageResampler(benchmark::State& a_State) {
  CCase c(SignalOf(a_State), a_State.range(1) != 0);
  CPolylin resampler;
  resampler.InitCoefMatrix(g_afPolylinCoef, POLYLIN_NUM_TAPS, POLYLIN_NUM_PHASES);
  resampler.Configure(1.0 - c.m_dRateOffset, 0.0, true);
  const int nOut = resampler.GetEstimateOfNumberOfOutputSamples(c.m_nTotal);
  std::vector<Ipp32fc> vOut(nOut);
  for (auto _ : a_State) {
    int nProduced = 0;
    resampler.Calc(vOut.data(), nOut, c.m_vReference.data(), c.m_nTotal, &nProduced);
    benchmark::DoNotOptimize(vOut.data());
  }
  c.SetCounters(a_State);
}

void BM_StageFilters(benchmark::State& a_State) {
  CCase c(SignalOf(a_State), a_State.range(1) != 0);
  const std::vector<Ipp32fc> vTaps = c.BandTaps();
  std::vector<Ipp32fc> vReference = c.m_vReference, vMeasured = c.m_vSignal;
  const int nCompared = static_cast<int>(vMeasured.size());
  for (auto _ : a_State) {
    ippsFIRBlock_32fc_I(vReference.data(), nCompared, vTaps.data(), c.m_nTaps);
    ippsFIRBlock_32fc_I(vMeasured.data(), nCompared, vTaps.data(), c.m_nTaps);
    benchmark::DoNotOptimize(vMeasured.data());
  }
  c.SetCounters(a_State);
}

void BM_StageInitialEstimate(benchmark::State& a_State) {
  CCase c(SignalOf(a_State), a_State.range(1) != 0);
  for (auto _ : a_State) {
    CEstFrqPhiNda estimator(32, 128);
    float fFreq = 0, fPhase = 0;
    estimator.Estimate(c.m_vSignal.data(), 3, &fFreq, &fPhase);
    benchmark::DoNotOptimize(fPhase);
  }
  c.SetCounters(a_State);
}

void BM_StageTracking(benchmark::State& a_State) {
  CCase c(SignalOf(a_State), a_State.range(1) != 0);
  // A product whose phase stays near 0, as for a measured signal that
  // matches its configured offsets.
  std::vector<Ipp32fc> vProduct(c.m_nLength);
  for (int i = 0; i < c.m_nLength; ++i) {
    const float fAngle = 0.05f * std::sin(0.37f * i);
    vProduct[i] = {std::cos(fAngle), std::sin(fAngle)};
  }
  std::vector<float> vPhase(c.m_nLength), vFreq(c.m_nLength);
  for (auto _ : a_State) {
    c.m_Estimator.TrackPhaseAndFrequency(vPhase.data(), vFreq.data(), vProduct.data(), c.m_nLength,
                                         0.0f, 1e-5f, 1e-3f, 1e-6f, 1e-2f);
    benchmark::DoNotOptimize(vPhase.data());
  }
  c.SetCounters(a_State);
}

// The same phases on the power of the reference (the amplitude of a product
// of the reference with itself), tracked with amplitude weighting.
void BM_StageTrackingWeighted(benchmark::State& a_State) {
  CCase c(SignalOf(a_State), a_State.range(1) != 0);
  std::vector<Ipp32fc> vProduct(c.m_nLength);
  for (int i = 0; i < c.m_nLength; ++i) {
    const Ipp32fc r = c.m_vReference[i];
    const float fPower = r.re * r.re + r.im * r.im;
    const float fAngle = 0.05f * std::sin(0.37f * i);
    vProduct[i] = {fPower * std::cos(fAngle), fPower * std::sin(fAngle)};
  }
  std::vector<float> vPhase(c.m_nLength), vFreq(c.m_nLength);
  CPhaseTracker tracker(1e-5f, 1e-6f, 1e-2f, true);
  for (auto _ : a_State) {
    tracker.Track(vProduct.data(), c.m_nLength, 0.0f, 1e-3f, vPhase.data(), vFreq.data());
    benchmark::DoNotOptimize(vPhase.data());
  }
  c.SetCounters(a_State);
}

// The whole estimation of the LTE-like signal of 1400 symbols with offsets
// on 1, 2, 4 or 8 threads. Counters besides ns per sample and the real-time
// factor: the speed-up over one thread, the median of the ratios of a call
// on one thread (run untimed after each timed call, so that both meet the
// same load) to the timed call, and the largest deviation of the traces
// from one thread's, which must be 0.
void BM_EstimationThreads(benchmark::State& a_State) {
  static const SSignal kLong = [] {
    SSignal s = kLte;
    s.nSymbols = 1400;
    return s;
  }();
  CCase c(kLong, true);
  std::vector<float> vOne(2 * c.m_nLength), vTraces(2 * c.m_nLength);
  const auto fSeconds = [&](int a_nThreads, std::vector<float>& a_vTraces) {
    CInstFreqPhaseEst::CSettings settings;
    settings.nThreads = a_nThreads;
    c.m_Estimator.SetSettings(settings);
    const auto tStart = std::chrono::steady_clock::now();
    c.m_Estimator.Calc(a_vTraces.data(), a_vTraces.data() + c.m_nLength);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
  };
  const int nThreads = static_cast<int>(a_State.range(0));
  std::vector<double> vRatios;
  for (auto _ : a_State) {
    const double dThreaded = fSeconds(nThreads, vTraces);
    a_State.PauseTiming();
    vRatios.push_back(fSeconds(1, vOne) / dThreaded);
    a_State.ResumeTiming();
  }
  double dDeviation = 0.0;
  for (size_t i = 0; i < vOne.size(); ++i)
    dDeviation = std::max(dDeviation, std::fabs(static_cast<double>(vTraces[i]) - vOne[i]));
  std::sort(vRatios.begin(), vRatios.end());
  c.SetCounters(a_State);
  a_State.counters["speed-up"] = vRatios[vRatios.size() / 2];
  a_State.counters["deviation"] = dDeviation;
}

// Arguments: signal (0 LTE-like, 1 WLAN-like), offsets (0 off, 1 on).
void Cases(benchmark::internal::Benchmark* a_pBench) {
  a_pBench->ArgNames({"wlan", "offsets"});
  for (int nSignal : {0, 1})
    for (int nOffsets : {0, 1}) a_pBench->Args({nSignal, nOffsets});
  a_pBench->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Estimation)->Apply(Cases);
BENCHMARK(BM_StageSynthesis)->Apply(Cases);
BENCHMARK(BM_StageMixer)->Apply(Cases);
BENCHMARK(BM_StageResampler)->Apply(Cases);
BENCHMARK(BM_StageFilters)->Apply(Cases);
BENCHMARK(BM_StageInitialEstimate)->Apply(Cases);
BENCHMARK(BM_StageTracking)->Apply(Cases);
BENCHMARK(BM_StageTrackingWeighted)->Apply(Cases);
BENCHMARK(BM_EstimationThreads)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
