// Separate objects used from several threads at once: both estimators, with
// transforms of many lengths set up and released concurrently, give results
// identical, bit for bit, to the same calls made one after another; and
// welchspec estimates that split their signals over threads of their own,
// run from several threads at once, give their results on every run;
// devtrace estimates on threads of their own give one thread's traces; the
// process's wisdom exported while threads plan is whole. Built
// also with ThreadSanitizer (scripts/test), which reports any unordered
// access to shared state in this library.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "InstFreqPhaseEst.h"
#include "PWelch.h"
#include "Planning.h"
#include "SignalReader.h"
#include "WelchRun.h"
#include "ipps.h"

using namespace KwSigLib;

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 10;

std::vector<Ipp32fc> Noise(int a_nLength, unsigned a_nSeed) {
  std::mt19937 gen(a_nSeed);
  std::normal_distribution<float> dist;
  std::vector<Ipp32fc> v(a_nLength);
  for (Ipp32fc& c : v) c = {dist(gen), dist(gen)};
  return v;
}

// One call of either estimator; its length parameter varies from job to job,
// so that the threads plan and release transforms of different lengths.
struct Job {
  bool bWelch;
  int nLength;  // Welch: DFT length N (segment length N - 3); devtrace: Nfft
  int eWindowType;
};

std::vector<float> WelchSpectrum(const Job& a_Job) {
  const std::vector<Ipp32fc> vSignal = Noise(3000, a_Job.nLength);
  CPWelch welch;
  welch.Init(a_Job.nLength - 3, 0.5, a_Job.nLength);
  welch.SetRingBufferSize(1000);
  welch.SetWindow(a_Job.eWindowType, a_Job.eWindowType == WT_CHEBYSHEV ? 80.0 : 2.5);
  for (int nDone = 0; nDone < static_cast<int>(vSignal.size());) {
    const int nChunk = std::min(welch.GetFreeSpace(), static_cast<int>(vSignal.size()) - nDone);
    welch.Process(vSignal.data() + nDone, nChunk);
    nDone += nChunk;
  }
  welch.Flush();
  std::vector<float> vResult(a_Job.nLength);
  welch.GetResult(vResult.data());
  return vResult;
}

std::vector<float> DeviationTraces(const Job& a_Job) {
  const int nFft = a_Job.nLength;
  const int nRows = 4;
  std::vector<Ipp32fc> vSymbols = Noise(nFft * nRows, nFft + 1);
  std::vector<Ipp32fc> vWeights(nFft, Ipp32fc{1.0f, 0.0f});
  const std::vector<Ipp32fc> vSignal = Noise(4 * nFft + 200, nFft + 2);
  const int aCp[2] = {nFft / 4, nFft / 8};
  CInstFreqPhaseEst est;
  est.Configure(vSignal.data(), static_cast<int>(vSignal.size()), vSymbols.data(), nRows, nFft, 3,
                nFft, aCp, 2, 0.2, 1e-4, vWeights.data(), nFft, 1e-2, 1e-6, 1e-5);
  const int nLength = est.GetLengthOfDeviationVector();
  std::vector<float> vTraces(2 * nLength);
  est.Calc(vTraces.data(), vTraces.data() + nLength);
  return vTraces;
}

std::vector<float> RunJob(const Job& a_Job) {
  return a_Job.bWelch ? WelchSpectrum(a_Job) : DeviationTraces(a_Job);
}

std::vector<Job> Jobs() {
  std::vector<Job> vJobs;
  for (int n = 60; n < 100; n += 3) {
    vJobs.push_back({true, n, n % 7});
    vJobs.push_back({false, n + 4 - n % 4, 0});
  }
  return vJobs;
}

TEST(Concurrency, EightThreadsGiveTheSingleThreadedResults) {
  const std::vector<Job> vJobs = Jobs();
  std::vector<std::vector<float>> vExpected;
  for (const Job& job : vJobs) vExpected.push_back(RunJob(job));

  std::atomic<int> nWaiting{kThreads};
  std::atomic<int> nMismatches{0};
  std::vector<std::thread> vThreads;
  for (int t = 0; t < kThreads; ++t) {
    vThreads.emplace_back([&, t] {
      // All threads start together, each at another job, so that set-ups
      // and releases of different lengths overlap.
      --nWaiting;
      while (nWaiting.load() > 0) std::this_thread::yield();
      const int nJobs = static_cast<int>(vJobs.size());
      for (int i = 0; i < kRounds * nJobs; ++i) {
        const int j = (i + t * nJobs / kThreads) % nJobs;
        if (RunJob(vJobs[j]) != vExpected[j]) ++nMismatches;
      }
    });
  }
  for (std::thread& thread : vThreads) thread.join();
  EXPECT_EQ(nMismatches.load(), 0);
}

// One welchspec estimate of a_vSignal (single complex samples, read in
// place, or their double copy, converted) on a_nThreads threads of its own.
std::vector<float> ThreadedSpectrum(const std::vector<Ipp32fc>& a_vSignal, bool a_bDouble,
                                    int a_nFftLength, double a_dThreads) {
  std::vector<double> vDouble;
  for (const Ipp32fc& c : a_vSignal) vDouble.insert(vDouble.end(), {c.re, c.im});
  KwMex::CArrayDescription signal;
  signal.eClass = a_bDouble ? KwMex::AC_DOUBLE : KwMex::AC_SINGLE;
  signal.nRows = 1;
  signal.nCols = a_vSignal.size();
  signal.bComplex = true;
  signal.pReal = a_bDouble ? static_cast<const void*>(vDouble.data()) : a_vSignal.data();
  KwMex::CArrayDescription aOptions[2];
  aOptions[0].eClass = KwMex::AC_CHAR;
  aOptions[0].nRows = 1;
  aOptions[0].nCols = 7;
  aOptions[0].sText = "Threads";
  aOptions[1].eClass = KwMex::AC_DOUBLE;
  aOptions[1].nRows = aOptions[1].nCols = 1;
  aOptions[1].pReal = &a_dThreads;
  const KwMex::CSignalReader reader(signal, "x");
  CWelchRun run(reader, signal, {a_nFftLength, 5, 0.5, a_nFftLength},
                CWelchOptions(2, aOptions, 6));
  run.Estimate();
  return std::vector<float>(run.GetSpectra(), run.GetSpectra() + run.GetBinCount());
}

TEST(Concurrency, EstimatesOnThreadsOfTheirOwnRepeatTheirResults) {
  struct Estimate {
    bool bDouble;
    int nFftLength;
    double dThreads;
  };
  const std::vector<Ipp32fc> vSignal = Noise(20000, 3);
  const Estimate aEstimates[] = {{false, 64, 4}, {true, 60, 3}, {false, 48, 8}, {true, 72, 2}};
  std::vector<std::vector<float>> vExpected;
  for (const Estimate& e : aEstimates)
    vExpected.push_back(ThreadedSpectrum(vSignal, e.bDouble, e.nFftLength, e.dThreads));
  std::atomic<int> nMismatches{0};
  std::vector<std::thread> vThreads;
  for (int t = 0; t < 4; ++t)
    vThreads.emplace_back([&, t] {
      for (int i = 0; i < 4; ++i) {
        const Estimate& e = aEstimates[(i + t) % 4];
        if (ThreadedSpectrum(vSignal, e.bDouble, e.nFftLength, e.dThreads) !=
            vExpected[(i + t) % 4])
          ++nMismatches;
      }
    });
  for (std::thread& thread : vThreads) thread.join();
  EXPECT_EQ(nMismatches.load(), 0);
}

// Whether a_sText is whole exported wisdom: two top-level expressions (single
// and double precision), each "(fftw-...", parentheses balanced.
bool IsWholeWisdom(const std::string& a_sText) {
  int nDepth = 0;
  int nExpressions = 0;
  for (std::size_t i = 0; i < a_sText.size(); ++i) {
    if (a_sText[i] == '(') {
      if (nDepth++ == 0 && (++nExpressions > 2 || a_sText.compare(i, 6, "(fftw-") != 0))
        return false;
    } else if (a_sText[i] == ')' && --nDepth < 0) {
      return false;
    }
  }
  return nDepth == 0 && nExpressions == 2;
}

template <typename Spec, typename Init, typename Free>
void SetUpAndRelease(int a_nLength, Init a_Init, Free a_Free) {
  Spec* pSpec = nullptr;
  if (a_Init(&pSpec, a_nLength, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone) == ippStsNoErr) a_Free(pSpec);
}

// The process's wisdom exported while other threads plan lengths no one
// planned before, each plan adding to the wisdom: every export is whole.
TEST(Concurrency, WisdomExportedWhileOtherThreadsPlanIsWhole) {
  constexpr int kPlanners = 4;
  std::atomic<int> nPlanning{kPlanners};
  std::vector<std::thread> vThreads;
  for (int t = 0; t < kPlanners; ++t)
    vThreads.emplace_back([&, t] {
      for (int n = 2000 + t; n < 2600; n += kPlanners) {
        SetUpAndRelease<DFTSpec_C_32fc>(n, ippsDFTInitAlloc_C_32fc, ippsDFTFree_C_32fc);
        SetUpAndRelease<DFTSpec_C_64fc>(n, ippsDFTInitAlloc_C_64fc, ippsDFTFree_C_64fc);
      }
      --nPlanning;
    });
  int nExports = 0;
  int nBroken = 0;
  while (nPlanning.load() > 0) {
    if (!IsWholeWisdom(KwPrimitives::ExportWisdom())) ++nBroken;
    ++nExports;
  }
  for (std::thread& thread : vThreads) thread.join();
  EXPECT_GT(nExports, 0);
  EXPECT_EQ(nBroken, 0);
}

// A devtrace estimate long enough for three threads of its own (QPSK
// symbols, a noise signal, both offsets), on a_nThreads.
std::vector<float> ThreadedTraces(int a_nThreads) {
  constexpr int kFft = 64, kSymbols = 2600, kRows = kSymbols + 1;
  std::mt19937 gen(11);
  std::bernoulli_distribution bit;
  std::vector<Ipp32fc> vSymbols(static_cast<size_t>(kRows) * kFft, Ipp32fc{0, 0});
  std::vector<Ipp32fc> vWeights(kFft, Ipp32fc{0, 0});
  for (int k = 6; k < kFft - 6; ++k) {
    if (k == kFft / 2) continue;
    vWeights[k] = {1, 0};
    for (int r = 0; r < kRows; ++r)
      vSymbols[r + static_cast<size_t>(k) * kRows] = {bit(gen) ? 0.7f : -0.7f,
                                                      bit(gen) ? 0.7f : -0.7f};
  }
  const int aCp[1] = {16};
  const std::vector<Ipp32fc> vSignal = Noise(kSymbols * (kFft + 16) + 100, 12);
  CInstFreqPhaseEst est;
  est.SetSettings({FM_SPECIFIED, WM_NONE, a_nThreads});
  est.Configure(vSignal.data(), static_cast<int>(vSignal.size()), vSymbols.data(), kRows, kFft,
                kSymbols, kFft, aCp, 1, 0.3, 2e-5, vWeights.data(), kFft, 1e-2, 1e-6, 1e-5);
  const int nLength = est.GetLengthOfDeviationVector();
  std::vector<float> vTraces(2 * nLength);
  est.Calc(vTraces.data(), vTraces.data() + nLength);
  return vTraces;
}

TEST(Concurrency, DevtraceOnThreadsOfItsOwnGivesOneThreadsTraces) {
  const std::vector<float> vExpected = ThreadedTraces(1);
  std::atomic<int> nMismatches{0};
  std::vector<std::thread> vThreads;
  for (int t = 0; t < 3; ++t)
    vThreads.emplace_back([&, t] {
      if (ThreadedTraces(2 + t) != vExpected) ++nMismatches;
    });
  for (std::thread& thread : vThreads) thread.join();
  EXPECT_EQ(nMismatches.load(), 0);
}

}  // namespace
