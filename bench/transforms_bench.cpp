// Cost of the transform objects against bare FFTW execution of an equivalent
// plan (same length, same planner flags, out of place, aligned arrays), and
// of the real-input DFT object against the complex one of the same length.
// MFLOPS counts 5 N log2 N operations per transform, the usual figure for a
// complex FFT, so that lengths of any kind compare on one scale.
// Each case is labelled "wisdom" when the process holds measured wisdom for
// its length (KWSIGLIB_WISDOM, see scripts/wisdom) and "estimate" otherwise;
// bench/wisdom_compare.sh runs the benchmarks without and with wisdom.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "Dft.h"
#include "DftR.h"
#include "Fft.h"
#include "ipps.h"

namespace {

// The planner flags of the vector-primitive layer.
constexpr unsigned kPlannerFlags = FFTW_ESTIMATE | FFTW_PRESERVE_INPUT;

void Fill(Ipp32fc* a_pData, int a_nLength) {
  std::mt19937 generator(1);
  std::uniform_real_distribution<float> distribution(-1.0f, 1.0f);
  for (int i = 0; i < a_nLength; ++i)
    a_pData[i] = Ipp32fc{distribution(generator), distribution(generator)};
}

// Whether FFTW holds wisdom of FFTW_MEASURE or better for the layer's
// single-precision forward transform of the length.
bool HasMeasuredWisdom(int a_nLength) {
  fftwf_complex* pIn = fftwf_alloc_complex(a_nLength);
  fftwf_complex* pOut = fftwf_alloc_complex(a_nLength);
  const fftwf_plan plan = fftwf_plan_dft_1d(a_nLength, pIn, pOut, FFTW_FORWARD,
                                            FFTW_MEASURE | FFTW_PRESERVE_INPUT | FFTW_WISDOM_ONLY);
  if (plan != nullptr) fftwf_destroy_plan(plan);
  fftwf_free(pIn);
  fftwf_free(pOut);
  return plan != nullptr;
}

// The MFLOPS counter and the plans' origin as the label; called after the
// layer's first set-up, which imports the wisdom.
void SetFlops(benchmark::State& a_State, int a_nLength) {
  a_State.counters["MFLOPS"] = benchmark::Counter(5e-6 * a_nLength * std::log2(a_nLength),
                                                  benchmark::Counter::kIsIterationInvariantRate);
  a_State.SetLabel(HasMeasuredWisdom(a_nLength) ? "wisdom" : "estimate");
}

// Source and destination from the primitives' allocator, filled once.
class CArrays {
 public:
  explicit CArrays(int a_nLength)
      : m_pSrc(reinterpret_cast<Ipp32fc*>(ippsMalloc_8u(a_nLength * sizeof(Ipp32fc)))),
        m_pDst(reinterpret_cast<Ipp32fc*>(ippsMalloc_8u(a_nLength * sizeof(Ipp32fc)))) {
    Fill(m_pSrc, a_nLength);
  }
  ~CArrays() {
    ippsFree(m_pSrc);
    ippsFree(m_pDst);
  }
  CArrays(const CArrays&) = delete;
  CArrays& operator=(const CArrays&) = delete;
  Ipp32fc* m_pSrc;
  Ipp32fc* m_pDst;
};

void BM_DftObjectForward(benchmark::State& a_State) {
  const int nLength = static_cast<int>(a_State.range(0));
  KwSigLib::CDftC<DFTSpec_C_32fc> dft;
  dft.Init(nLength, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
  CArrays arrays(nLength);
  for (auto _ : a_State) {
    dft.DFTFwd(arrays.m_pSrc, arrays.m_pDst);
    benchmark::ClobberMemory();
  }
  SetFlops(a_State, nLength);
}

void BM_DftObjectInverse(benchmark::State& a_State) {
  const int nLength = static_cast<int>(a_State.range(0));
  KwSigLib::CDftC<DFTSpec_C_32fc> dft;
  dft.Init(nLength, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
  CArrays arrays(nLength);
  for (auto _ : a_State) {
    dft.DFTInv(arrays.m_pSrc, arrays.m_pDst);
    benchmark::ClobberMemory();
  }
  SetFlops(a_State, nLength);
}

void BM_FftObjectForward(benchmark::State& a_State) {
  const int nLength = static_cast<int>(a_State.range(0));
  KwSigLib::CFftC<FFTSpec_C_32fc> fft;
  fft.Init(static_cast<int>(std::lround(std::log2(nLength))), IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
  CArrays arrays(nLength);
  for (auto _ : a_State) {
    fft.FFTFwd(arrays.m_pSrc, arrays.m_pDst);
    benchmark::ClobberMemory();
  }
  SetFlops(a_State, nLength);
}

// The layer's first set-up imports the wisdom, which bare FFTW plans made
// afterwards take up as the objects' plans do.
void ImportLayerWisdom() {
  KwSigLib::CDftC<DFTSpec_C_32fc> dft(1, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
}

// fftwf_execute of a plan made for arrays from the same allocator as the
// objects' arrays; a_nSign selects the direction (backward is unscaled).
void RunBareFftw(benchmark::State& a_State, int a_nSign) {
  ImportLayerWisdom();
  const int nLength = static_cast<int>(a_State.range(0));
  CArrays arrays(nLength);
  fftwf_complex* pIn = reinterpret_cast<fftwf_complex*>(arrays.m_pSrc);
  fftwf_complex* pOut = reinterpret_cast<fftwf_complex*>(arrays.m_pDst);
  fftwf_plan plan = fftwf_plan_dft_1d(nLength, pIn, pOut, a_nSign, kPlannerFlags);
  for (auto _ : a_State) {
    fftwf_execute(plan);
    benchmark::ClobberMemory();
  }
  SetFlops(a_State, nLength);
  fftwf_destroy_plan(plan);
}

void BM_FftwForward(benchmark::State& a_State) { RunBareFftw(a_State, FFTW_FORWARD); }
void BM_FftwBackward(benchmark::State& a_State) { RunBareFftw(a_State, FFTW_BACKWARD); }

// Two calls on the same arrays in alternating batches of about 20
// microseconds, so that both see the same machine state; the "ratio" counter
// is the median over the batches of the first call's time against the
// second's, robust against noise on a shared machine. The iteration time is
// the first call's.
template <typename Measured, typename Baseline>
void RunPairedCalls(benchmark::State& a_State, Measured a_Measured, Baseline a_Baseline) {
  typedef std::chrono::steady_clock Clock;
  const int nLength = static_cast<int>(a_State.range(0));
  const int nBatch = std::max(1, 20000 / nLength);
  std::vector<double> vRatios;
  vRatios.reserve(1 << 16);
  bool bBaselineFirst = true;
  for (auto _ : a_State) {
    Clock::duration aTimes[2];
    for (int nPass = 0; nPass < 2; ++nPass) {
      const bool bBaseline = (nPass == 0) == bBaselineFirst;
      const Clock::time_point start = Clock::now();
      for (int i = 0; i < nBatch; ++i) {
        if (bBaseline) {
          a_Baseline();
        } else {
          a_Measured();
        }
        benchmark::ClobberMemory();
      }
      aTimes[bBaseline ? 0 : 1] = Clock::now() - start;
    }
    bBaselineFirst = !bBaselineFirst;
    a_State.SetIterationTime(std::chrono::duration<double>(aTimes[1]).count());
    vRatios.push_back(std::chrono::duration<double>(aTimes[1]).count() /
                      std::chrono::duration<double>(aTimes[0]).count());
  }
  std::nth_element(vRatios.begin(), vRatios.begin() + vRatios.size() / 2, vRatios.end());
  a_State.counters["ratio"] = vRatios[vRatios.size() / 2];
  a_State.SetItemsProcessed(a_State.iterations() * nBatch);
}

// An object's transform against bare FFTW in direction a_nSign on the same
// arrays.
template <typename Transform>
void RunPaired(benchmark::State& a_State, int a_nSign, Transform a_Transform) {
  const int nLength = static_cast<int>(a_State.range(0));
  CArrays arrays(nLength);
  fftwf_plan plan =
      fftwf_plan_dft_1d(nLength, reinterpret_cast<fftwf_complex*>(arrays.m_pSrc),
                        reinterpret_cast<fftwf_complex*>(arrays.m_pDst), a_nSign, kPlannerFlags);
  RunPairedCalls(
      a_State, [&] { a_Transform(arrays.m_pSrc, arrays.m_pDst); }, [&] { fftwf_execute(plan); });
  a_State.SetLabel(HasMeasuredWisdom(nLength) ? "wisdom" : "estimate");
  fftwf_destroy_plan(plan);
}

void BM_PairedDftObject(benchmark::State& a_State) {
  KwSigLib::CDftC<DFTSpec_C_32fc> dft;
  dft.Init(static_cast<int>(a_State.range(0)), IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
  RunPaired(a_State, FFTW_FORWARD,
            [&](const Ipp32fc* a_pSrc, Ipp32fc* a_pDst) { dft.DFTFwd(a_pSrc, a_pDst); });
}

// The inverse against unscaled bare FFTW: the ratio includes the 1/N scaling.
void BM_PairedDftObjectInverse(benchmark::State& a_State) {
  KwSigLib::CDftC<DFTSpec_C_32fc> dft;
  dft.Init(static_cast<int>(a_State.range(0)), IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
  RunPaired(a_State, FFTW_BACKWARD,
            [&](const Ipp32fc* a_pSrc, Ipp32fc* a_pDst) { dft.DFTInv(a_pSrc, a_pDst); });
}

void BM_PairedFftObject(benchmark::State& a_State) {
  KwSigLib::CFftC<FFTSpec_C_32fc> fft;
  fft.Init(static_cast<int>(std::lround(std::log2(a_State.range(0)))), IPP_FFT_DIV_INV_BY_N,
           ippAlgHintNone);
  RunPaired(a_State, FFTW_FORWARD,
            [&](const Ipp32fc* a_pSrc, Ipp32fc* a_pDst) { fft.FFTFwd(a_pSrc, a_pDst); });
}

void BM_DftRealObjectForward(benchmark::State& a_State) {
  const int nLength = static_cast<int>(a_State.range(0));
  KwSigLib::CDftR<DFTSpec_R_32f> dft(nLength, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
  CArrays arrays(nLength);
  for (auto _ : a_State) {
    dft.DFTFwd(reinterpret_cast<const Ipp32f*>(arrays.m_pSrc), arrays.m_pDst);
    benchmark::ClobberMemory();
  }
  SetFlops(a_State, nLength);
}

// The real-input object on N real samples against the complex object on N
// complex samples, both forward: "ratio" is real time / complex time.
void BM_PairedRealVsComplex(benchmark::State& a_State) {
  const int nLength = static_cast<int>(a_State.range(0));
  KwSigLib::CDftR<DFTSpec_R_32f> real(nLength, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
  KwSigLib::CDftC<DFTSpec_C_32fc> complex(nLength, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
  CArrays arrays(nLength);
  RunPairedCalls(
      a_State, [&] { real.DFTFwd(reinterpret_cast<const Ipp32f*>(arrays.m_pSrc), arrays.m_pDst); },
      [&] { complex.DFTFwd(arrays.m_pSrc, arrays.m_pDst); });
  a_State.SetLabel(HasMeasuredWisdom(nLength) ? "wisdom" : "estimate");
}

void AnyLengths(benchmark::internal::Benchmark* a_pBenchmark) {
  for (int nLength : {64, 128, 1000, 1021, 1024, 4096, 8192}) a_pBenchmark->Arg(nLength);
}

void PowerOfTwoLengths(benchmark::internal::Benchmark* a_pBenchmark) {
  for (int nLength : {64, 128, 1024, 4096, 8192}) a_pBenchmark->Arg(nLength);
}

BENCHMARK(BM_FftwForward)->Apply(AnyLengths);
BENCHMARK(BM_DftObjectForward)->Apply(AnyLengths);
BENCHMARK(BM_FftObjectForward)->Apply(PowerOfTwoLengths);
BENCHMARK(BM_FftwBackward)->Apply(AnyLengths);
BENCHMARK(BM_DftObjectInverse)->Apply(AnyLengths);
BENCHMARK(BM_PairedDftObject)->Apply(AnyLengths)->UseManualTime();
BENCHMARK(BM_PairedFftObject)->Apply(PowerOfTwoLengths)->UseManualTime();
BENCHMARK(BM_PairedDftObjectInverse)->Apply(AnyLengths)->UseManualTime();
BENCHMARK(BM_DftRealObjectForward)->Apply(AnyLengths);
BENCHMARK(BM_PairedRealVsComplex)->Apply(AnyLengths)->UseManualTime();

}  // namespace
