// Throughput of the vector primitives against memcpy. Each element-wise or
// reduction primitive is paired with a memcpy that moves, per element, half
// the bytes the primitive reads and writes (memcpy itself reads and writes
// its count), so that the time ratio primitive / memcpy of the same length
// says how close the primitive runs to the memory system:
//
//   primitive            reads  writes  memcpy bytes per element
//   Copy_32fc              8      8       8
//   Mul_32fc              16      8      12
//   Mul_32fc_I            16      8      12
//   Mul_32f32fc           12      8      10
//   PowerSpectr_32fc       8      4       6
//   AddPowerSpectrCompensated_32fc_I
//                         16      8      12
//   Phase_32fc             8      4       6
//   Add_32f_I              8      4       6
//   DotProd_32f32fc       12      0       6
//
// The tone, FIR and convolution rows report samples (or tap-samples) per
// second instead.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "ipps.h"

namespace {

// Aligned blocks from the primitives' allocator, filled with values in
// [-1, 1) so that no operation meets a denormal or an overflow.
class CBlock {
 public:
  explicit CBlock(std::size_t a_nBytes) : m_pData(ippsMalloc_8u(static_cast<int>(a_nBytes))) {
    std::mt19937 engine(1);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    float* pFloats = reinterpret_cast<float*>(m_pData);
    for (std::size_t i = 0; i < a_nBytes / sizeof(float); ++i) pFloats[i] = value(engine);
  }
  ~CBlock() { ippsFree(m_pData); }
  CBlock(const CBlock&) = delete;
  CBlock& operator=(const CBlock&) = delete;
  template <typename T>
  T* As() const {
    return reinterpret_cast<T*>(m_pData);
  }

 private:
  Ipp8u* m_pData;
};

void Lengths(benchmark::internal::Benchmark* a_pBench) {
  a_pBench->Arg(256)->Arg(4096)->Arg(1 << 20);
}

void SetElements(benchmark::State& a_State, int a_nLength, int a_nBytesMoved) {
  a_State.SetItemsProcessed(a_State.iterations() * a_nLength);
  a_State.SetBytesProcessed(a_State.iterations() * a_nLength * a_nBytesMoved);
}

template <int kBytesPerElement>
void BM_Memcpy(benchmark::State& a_State) {
  const int n = static_cast<int>(a_State.range(0));
  const std::size_t nBytes = static_cast<std::size_t>(n) * kBytesPerElement;
  CBlock src(nBytes), dst(nBytes);
  for (auto _ : a_State) {
    std::memcpy(dst.As<Ipp8u>(), src.As<Ipp8u>(), nBytes);
    benchmark::ClobberMemory();
  }
  SetElements(a_State, n, 2 * kBytesPerElement);
}
BENCHMARK_TEMPLATE(BM_Memcpy, 6)->Apply(Lengths);
BENCHMARK_TEMPLATE(BM_Memcpy, 8)->Apply(Lengths);
BENCHMARK_TEMPLATE(BM_Memcpy, 10)->Apply(Lengths);
BENCHMARK_TEMPLATE(BM_Memcpy, 12)->Apply(Lengths);

void BM_Copy_32fc(benchmark::State& a_State) {
  const int n = static_cast<int>(a_State.range(0));
  CBlock src(8 * n), dst(8 * n);
  for (auto _ : a_State) {
    ippsCopy_32fc(src.As<Ipp32fc>(), dst.As<Ipp32fc>(), n);
    benchmark::ClobberMemory();
  }
  SetElements(a_State, n, 16);
}
BENCHMARK(BM_Copy_32fc)->Apply(Lengths);

void BM_Mul_32fc(benchmark::State& a_State) {
  const int n = static_cast<int>(a_State.range(0));
  CBlock a(8 * n), b(8 * n), dst(8 * n);
  for (auto _ : a_State) {
    ippsMul_32fc(a.As<Ipp32fc>(), b.As<Ipp32fc>(), dst.As<Ipp32fc>(), n);
    benchmark::ClobberMemory();
  }
  SetElements(a_State, n, 24);
}
BENCHMARK(BM_Mul_32fc)->Apply(Lengths);

// A real window on complex samples.
void BM_Mul_32f32fc(benchmark::State& a_State) {
  const int n = static_cast<int>(a_State.range(0));
  CBlock factors(4 * n), src(8 * n), dst(8 * n);
  for (auto _ : a_State) {
    ippsMul_32f32fc(factors.As<Ipp32f>(), src.As<Ipp32fc>(), dst.As<Ipp32fc>(), n);
    benchmark::ClobberMemory();
  }
  SetElements(a_State, n, 20);
}
BENCHMARK(BM_Mul_32f32fc)->Arg(1024)->Apply(Lengths);

void BM_Phase_32fc(benchmark::State& a_State) {
  const int n = static_cast<int>(a_State.range(0));
  CBlock src(8 * n), dst(4 * n);
  for (auto _ : a_State) {
    ippsPhase_32fc(src.As<Ipp32fc>(), dst.As<Ipp32f>(), n);
    benchmark::ClobberMemory();
  }
  SetElements(a_State, n, 6);
}
BENCHMARK(BM_Phase_32fc)->Apply(Lengths);

// Repeated multiplication by values below 1 in magnitude would sink the data
// into denormals; a source of unit magnitude (a tone) keeps it stable.
void BM_Mul_32fc_I(benchmark::State& a_State) {
  const int n = static_cast<int>(a_State.range(0));
  CBlock tone(8 * n), data(8 * n);
  float fPhase = 0.0f;
  ippsTone_Direct_32fc(tone.As<Ipp32fc>(), n, 1.0f, 0.1234f, &fPhase, ippAlgHintNone);
  for (auto _ : a_State) {
    ippsMul_32fc_I(tone.As<Ipp32fc>(), data.As<Ipp32fc>(), n);
    benchmark::ClobberMemory();
  }
  SetElements(a_State, n, 24);
}
BENCHMARK(BM_Mul_32fc_I)->Apply(Lengths);

void BM_PowerSpectr_32fc(benchmark::State& a_State) {
  const int n = static_cast<int>(a_State.range(0));
  CBlock src(8 * n), dst(4 * n);
  for (auto _ : a_State) {
    ippsPowerSpectr_32fc(src.As<Ipp32fc>(), dst.As<Ipp32f>(), n);
    benchmark::ClobberMemory();
  }
  SetElements(a_State, n, 12);
}
BENCHMARK(BM_PowerSpectr_32fc)->Apply(Lengths);

// The power added to a compensated sum, at the Welch estimator's segment
// lengths: at 1024 bins its three arrays (24 KiB) stay in L1, at 8192
// (192 KiB) in L2. The counter gives nanoseconds per bin. The sum grows by
// at most 2 a call, far from overflow within any run.
void BM_AddPowerSpectrCompensated_32fc_I(benchmark::State& a_State) {
  const int n = static_cast<int>(a_State.range(0));
  CBlock src(8 * n), sum(4 * n), compensation(4 * n);
  ippsZero_32f(sum.As<Ipp32f>(), n);
  ippsZero_32f(compensation.As<Ipp32f>(), n);
  for (auto _ : a_State) {
    ippsAddPowerSpectrCompensated_32fc_I(src.As<Ipp32fc>(), sum.As<Ipp32f>(),
                                         compensation.As<Ipp32f>(), n);
    benchmark::ClobberMemory();
  }
  SetElements(a_State, n, 16);
  a_State.counters["ns_per_bin"] =
      benchmark::Counter(static_cast<double>(a_State.iterations()) * n,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AddPowerSpectrCompensated_32fc_I)->Arg(1024)->Arg(8192);

// Adding the same source again and again grows the data by at most n times
// the source, far from overflow within any run.
void BM_Add_32f_I(benchmark::State& a_State) {
  const int n = static_cast<int>(a_State.range(0));
  CBlock src(4 * n), data(4 * n);
  for (auto _ : a_State) {
    ippsAdd_32f_I(src.As<Ipp32f>(), data.As<Ipp32f>(), n);
    benchmark::ClobberMemory();
  }
  SetElements(a_State, n, 12);
}
BENCHMARK(BM_Add_32f_I)->Apply(Lengths);

void BM_DotProd_32f32fc(benchmark::State& a_State) {
  const int n = static_cast<int>(a_State.range(0));
  CBlock real(4 * n), cplx(8 * n);
  Ipp32fc dot;
  for (auto _ : a_State) {
    ippsDotProd_32f32fc(real.As<Ipp32f>(), cplx.As<Ipp32fc>(), n, &dot);
    benchmark::DoNotOptimize(dot);
  }
  SetElements(a_State, n, 12);
}
BENCHMARK(BM_DotProd_32f32fc)->Arg(24)->Apply(Lengths);

void BM_Sum_32f(benchmark::State& a_State) {
  const int n = static_cast<int>(a_State.range(0));
  CBlock src(4 * n);
  Ipp32f sum;
  for (auto _ : a_State) {
    ippsSum_32f(src.As<Ipp32f>(), n, &sum, ippAlgHintNone);
    benchmark::DoNotOptimize(sum);
  }
  SetElements(a_State, n, 4);
}
BENCHMARK(BM_Sum_32f)->Apply(Lengths);

// The mixer's tone: complex, accurate hint.
void BM_Tone_Direct_32fc(benchmark::State& a_State) {
  const int n = static_cast<int>(a_State.range(0));
  CBlock dst(8 * n);
  for (auto _ : a_State) {
    float fPhase = 0.5f;
    ippsTone_Direct_32fc(dst.As<Ipp32fc>(), n, 1.0f, 0.1234567f, &fPhase, ippAlgHintAccurate);
    benchmark::ClobberMemory();
  }
  SetElements(a_State, n, 8);
}
BENCHMARK(BM_Tone_Direct_32fc)->Apply(Lengths);

void BM_Tone_Direct_64f(benchmark::State& a_State) {
  const int n = static_cast<int>(a_State.range(0));
  CBlock dst(8 * n);
  for (auto _ : a_State) {
    double dPhase = 0.0;
    ippsTone_Direct_64f(dst.As<Ipp64f>(), n, 1.0, 0.5 / n, &dPhase, ippAlgHintNone);
    benchmark::ClobberMemory();
  }
  SetElements(a_State, n, 8);
}
BENCHMARK(BM_Tone_Direct_64f)->Apply(Lengths);

// The band-limiting filters of the deviation trace: 20 complex taps. The
// filter runs over the same data again and again, so its gain must be 1 at
// every frequency, or the data would sink into denormals or overflow: all
// taps are 0 except one of unit magnitude (the timing does not depend on
// the values).
void BM_FIR_Direct_32fc_I(benchmark::State& a_State) {
  const int n = static_cast<int>(a_State.range(0));
  const int nTaps = static_cast<int>(a_State.range(1));
  CBlock data(8 * n), taps(8 * nTaps), delay(16 * nTaps);
  ippsZero_32fc(taps.As<Ipp32fc>(), nTaps);
  taps.As<Ipp32fc>()[nTaps / 2] = {0.6f, 0.8f};
  ippsZero_32fc(delay.As<Ipp32fc>(), 2 * nTaps);
  int nIndex = 0;
  for (auto _ : a_State) {
    ippsFIR_Direct_32fc_I(data.As<Ipp32fc>(), n, taps.As<Ipp32fc>(), nTaps, delay.As<Ipp32fc>(),
                          &nIndex);
    benchmark::ClobberMemory();
  }
  a_State.SetItemsProcessed(a_State.iterations() * n);
  a_State.counters["tap_samples_per_s"] = benchmark::Counter(
      static_cast<double>(n) * nTaps, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FIR_Direct_32fc_I)->Args({4096, 20})->Args({1 << 20, 20})->Args({64, 20});

// The resampler's convolution: 24 real taps with one part of a long signal.
void BM_Conv_32f(benchmark::State& a_State) {
  const int n = static_cast<int>(a_State.range(0));
  const int nTaps = 24;
  CBlock signal(4 * n), taps(4 * nTaps), dst(4 * (n + nTaps - 1));
  for (auto _ : a_State) {
    ippsConv_32f(taps.As<Ipp32f>(), nTaps, signal.As<Ipp32f>(), n, dst.As<Ipp32f>());
    benchmark::ClobberMemory();
  }
  a_State.SetItemsProcessed(a_State.iterations() * n);
  a_State.counters["tap_samples_per_s"] = benchmark::Counter(
      static_cast<double>(n) * nTaps, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Conv_32f)->Arg(4096)->Arg(1 << 20);

}  // namespace
