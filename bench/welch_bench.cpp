// CPWelch streaming a long signal against the FFT-only bound: FFTW executing
// the same number of forward transforms of length N, aligned and out of
// place, with the fastest plan FFTW finds for them (FFTW_MEASURE, or the
// wisdom's plan where the process has wisdom). Each
// iteration times one whole stream (Reset, Process in chunks of the free
// space, Flush, GetResult) and the bound's transforms, in alternating order;
// "ratio" is the median over the iterations of estimator time / bound time,
// "ns_per_sample" and "bound_ns_per_sample" the medians of both per input
// sample. Set-up (Init, window, plans) is outside the timing. Each case is
// labelled "wisdom" when the estimator's plans come from measured wisdom
// (KWSIGLIB_WISDOM, see scripts/wisdom) and "estimate" otherwise;
// bench/wisdom_compare.sh runs the cases without and with wisdom.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "PWelch.h"
#include "SegmentKernels.h"
#include "VectorIpp.h"
#include "ipps.h"

namespace {

using namespace KwSigLib;

constexpr unsigned kBoundPlannerFlags = FFTW_MEASURE | FFTW_PRESERVE_INPUT;
// Longer than the caches, as the plug-in's inputs are.
constexpr int kSignalLength = 1 << 22;
// The ring of the plug-in for these segment lengths.
constexpr int kRingBufferSize = 100000;

typedef std::chrono::steady_clock Clock;

double Seconds(Clock::duration a_Duration) {
  return std::chrono::duration<double>(a_Duration).count();
}

double Median(std::vector<double> a_vValues) {
  std::nth_element(a_vValues.begin(), a_vValues.begin() + a_vValues.size() / 2, a_vValues.end());
  return a_vValues[a_vValues.size() / 2];
}

void FillNoise(CVectorIpp<Ipp32fc>& a_vSignal) {
  std::mt19937 generator(1);
  std::normal_distribution<float> distribution;
  for (int i = 0; i < a_vSignal.GetLength(); ++i)
    a_vSignal.m_pData[i] = {distribution(generator), distribution(generator)};
}

// The segment transforms alone: one aligned, zero-padded N-point input and
// one output, transformed once per segment of the stream.
class CFftBound {
 public:
  CFftBound(int a_nFftLength, int a_nSegments)
      : m_vIn(a_nFftLength), m_vOut(a_nFftLength), m_nSegments(a_nSegments) {
    m_Plan = fftwf_plan_dft_1d(a_nFftLength, reinterpret_cast<fftwf_complex*>(m_vIn.m_pData),
                               reinterpret_cast<fftwf_complex*>(m_vOut.m_pData), FFTW_FORWARD,
                               kBoundPlannerFlags);
    ippsZero_32fc(m_vIn.m_pData, a_nFftLength);  // measuring overwrote it
  }
  ~CFftBound() { fftwf_destroy_plan(m_Plan); }
  CFftBound(const CFftBound&) = delete;
  CFftBound& operator=(const CFftBound&) = delete;

  void Run() {
    for (int s = 0; s < m_nSegments; ++s) {
      fftwf_execute(m_Plan);
      benchmark::ClobberMemory();
    }
  }

 private:
  CVectorIpp<Ipp32fc> m_vIn;
  CVectorIpp<Ipp32fc> m_vOut;
  int m_nSegments;
  fftwf_plan m_Plan;
};

// Whether FFTW held wisdom of FFTW_MEASURE or better for the estimator's
// transform of the length when the length was first asked about: before any
// bound of the length was measured, which leaves such wisdom behind.
bool HasMeasuredWisdom(int a_nLength) {
  static std::map<int, bool> found;
  const auto known = found.find(a_nLength);
  if (known != found.end()) return known->second;
  fftwf_complex* pIn = fftwf_alloc_complex(a_nLength);
  fftwf_complex* pOut = fftwf_alloc_complex(a_nLength);
  const fftwf_plan plan = fftwf_plan_dft_1d(a_nLength, pIn, pOut, FFTW_FORWARD,
                                            FFTW_MEASURE | FFTW_PRESERVE_INPUT | FFTW_WISDOM_ONLY);
  if (plan != nullptr) fftwf_destroy_plan(plan);
  fftwf_free(pIn);
  fftwf_free(pOut);
  return found[a_nLength] = plan != nullptr;
}

void StreamThrough(CPWelch& a_Welch, const CVectorIpp<Ipp32fc>& a_vSignal, float* a_pResult) {
  a_Welch.Reset();
  const int nLength = a_vSignal.GetLength();
  for (int nDone = 0; nDone < nLength;) {
    const int nChunk = std::min(a_Welch.GetFreeSpace(), nLength - nDone);
    a_Welch.Process(a_vSignal.m_pData + nDone, nChunk);
    nDone += nChunk;
  }
  a_Welch.Flush();
  a_Welch.GetResult(a_pResult);
}

// Arguments: L, N, overlap in percent, real (1: the signal's real parts
// alone, through the real-input DFT; the bound stays the complex one).
void BM_WelchStreamVsFftBound(benchmark::State& a_State) {
  const int nWindowLength = static_cast<int>(a_State.range(0));
  const int nFftLength = static_cast<int>(a_State.range(1));
  const double dOverlap = static_cast<double>(a_State.range(2)) / 100.0;
  const bool bReal = a_State.range(3) != 0;
  CVectorIpp<Ipp32fc> vSignal(kSignalLength);
  FillNoise(vSignal);
  if (bReal)
    for (int i = 0; i < kSignalLength; ++i) vSignal.m_pData[i].im = 0.0f;
  CPWelch welch;
  welch.SetRingBufferSize(kRingBufferSize);
  welch.Init(nWindowLength, dOverlap, nFftLength);
  welch.SetRealSamples(bReal);
  welch.SetWindow(WT_HANN, 0.0);
  const int nSegments = (kSignalLength - nWindowLength) / welch.m_nShift + 1;
  a_State.SetLabel(HasMeasuredWisdom(nFftLength) ? "wisdom" : "estimate");
  CFftBound bound(nFftLength, nSegments);
  CVectorIpp<float> vResult(nFftLength);

  std::vector<double> vRatios, vWelchTimes, vBoundTimes;
  bool bBoundFirst = true;
  for (auto _ : a_State) {
    double aSeconds[2];
    for (int nPass = 0; nPass < 2; ++nPass) {
      const bool bBound = (nPass == 0) == bBoundFirst;
      const Clock::time_point start = Clock::now();
      if (bBound)
        bound.Run();
      else
        StreamThrough(welch, vSignal, vResult.m_pData);
      aSeconds[bBound ? 1 : 0] = Seconds(Clock::now() - start);
    }
    bBoundFirst = !bBoundFirst;
    a_State.SetIterationTime(aSeconds[0]);
    vWelchTimes.push_back(aSeconds[0]);
    vBoundTimes.push_back(aSeconds[1]);
    vRatios.push_back(aSeconds[0] / aSeconds[1]);
  }
  if (welch.m_nNumAverages != nSegments) a_State.SkipWithError("segment count differs");
  a_State.counters["ratio"] = Median(vRatios);
  a_State.counters["ns_per_sample"] = Median(vWelchTimes) * 1e9 / kSignalLength;
  a_State.counters["bound_ns_per_sample"] = Median(vBoundTimes) * 1e9 / kSignalLength;
  a_State.SetItemsProcessed(a_State.iterations() * static_cast<int64_t>(kSignalLength));
}

BENCHMARK(BM_WelchStreamVsFftBound)
    ->ArgNames({"L", "N", "overlap%", "real"})
    ->Args({1024, 1024, 50, 0})
    ->Args({1024, 1024, 50, 1})
    ->Args({4096, 8192, 75, 0})
    ->Args({4096, 8192, 75, 1})
    ->Args({1000, 1000, 50, 0})
    ->Args({256, 256, 0, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The window on L complex samples, as each segment takes it: the layer's
// real-times-complex product (argument 0) against the plain product of two
// float arrays with every tap stored twice (1), the form it replaced; the
// same products, bit for bit. Arguments: L, form.
void BM_ComplexWindow(benchmark::State& a_State) {
  const int nLength = static_cast<int>(a_State.range(0));
  const bool bPaired = a_State.range(1) != 0;
  CVectorIpp<Ipp32fc> vSamples(nLength), vWindowed(nLength);
  FillNoise(vSamples);
  CVectorIpp<float> vTaps(nLength), vPairedTaps(2 * nLength);
  for (int m = 0; m < nLength; ++m)
    vTaps.m_pData[m] = vPairedTaps.m_pData[2 * m] = vPairedTaps.m_pData[2 * m + 1] =
        0.5f - 0.5f * std::cos(6.283185307179586 * m / nLength);
  for (auto _ : a_State) {
    if (bPaired)
      MultiplyByTaps(vPairedTaps.m_pData, reinterpret_cast<const float*>(vSamples.m_pData),
                     2 * nLength, reinterpret_cast<float*>(vWindowed.m_pData));
    else
      ippsMul_32f32fc(vTaps.m_pData, vSamples.m_pData, vWindowed.m_pData, nLength);
    benchmark::ClobberMemory();
  }
  a_State.counters["ns_per_sample"] =
      benchmark::Counter(static_cast<double>(a_State.iterations()) * nLength,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_ComplexWindow)
    ->ArgNames({"L", "paired"})
    ->Args({1024, 0})
    ->Args({1024, 1})
    ->Args({4096, 0})
    ->Args({4096, 1});

// Set-up of one plug-in call: Init (buffers and DFT plans) and the window.
// Arguments: N (= L), window type.
void BM_WelchSetUp(benchmark::State& a_State) {
  const int nLength = static_cast<int>(a_State.range(0));
  for (auto _ : a_State) {
    CPWelch welch;
    welch.SetRingBufferSize(kRingBufferSize);
    welch.Init(nLength, 0.5, nLength);
    welch.SetWindow(static_cast<int>(a_State.range(1)), 80.0);
    benchmark::DoNotOptimize(welch.m_Window.m_vTapsCplx.m_pData);
  }
}

BENCHMARK(BM_WelchSetUp)
    ->ArgNames({"N", "window"})
    ->Args({1024, WT_HANN})
    ->Args({8192, WT_HANN})
    ->Args({8192, WT_CHEBYSHEV})
    ->Args({1000, WT_CHEBYSHEV})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
