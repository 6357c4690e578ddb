// Which FFTW planner flag suits the vector-primitive layer.
//
// Every plug-in call sets up its transforms anew, runs some of them and frees
// them. This program times such calls the way the layer performs them: one
// set-up makes two plans (forward and backward, out of place, for aligned
// arrays), then the call's transforms run on aligned arrays, then the plans
// are destroyed. Four planner modes, each cold (no wisdom for the length yet:
// a process's first call; this standalone program forgets wisdom before each
// such call, which the layer itself must never do inside a host) and warm
// (wisdom from an earlier call of the same kind already in the process):
// FFTW_ESTIMATE and FFTW_MEASURE.
// Each figure is the median over repeated calls; the ratios compare call
// times of MEASURE against ESTIMATE in the same wisdom state.
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

template <typename Real>
struct Fftw;

template <>
struct Fftw<float> {
  typedef fftwf_plan Plan;
  typedef fftwf_complex Complex;
  static Plan PlanDft(int n, Complex* in, Complex* out, int sign, unsigned flags) {
    return fftwf_plan_dft_1d(n, in, out, sign, flags);
  }
  static void Execute(Plan p, Complex* in, Complex* out) { fftwf_execute_dft(p, in, out); }
  static void Destroy(Plan p) { fftwf_destroy_plan(p); }
  static Complex* Alloc(int n) { return fftwf_alloc_complex(n); }
  static void Free(Complex* p) { fftwf_free(p); }
};

template <>
struct Fftw<double> {
  typedef fftw_plan Plan;
  typedef fftw_complex Complex;
  static Plan PlanDft(int n, Complex* in, Complex* out, int sign, unsigned flags) {
    return fftw_plan_dft_1d(n, in, out, sign, flags);
  }
  static void Execute(Plan p, Complex* in, Complex* out) { fftw_execute_dft(p, in, out); }
  static void Destroy(Plan p) { fftw_destroy_plan(p); }
  static Complex* Alloc(int n) { return fftw_alloc_complex(n); }
  static void Free(Complex* p) { fftw_free(p); }
};

typedef std::chrono::steady_clock Clock;

double Seconds(Clock::time_point a_Start) {
  return std::chrono::duration<double>(Clock::now() - a_Start).count();
}

// Set-up and transform time of one call, in seconds.
struct CallTime {
  double m_dSetUp = 0;
  double m_dRun = 0;
  double Total() const { return m_dSetUp + m_dRun; }
};

// One set-up of length a_nLength and a_nTransforms transforms of direction
// a_nSign, as the layer does them.
template <typename Real>
CallTime TransformCall(int a_nLength, int a_nTransforms, int a_nSign, unsigned a_nFlags) {
  typedef Fftw<Real> Api;
  CallTime time;
  Clock::time_point start = Clock::now();
  typename Api::Complex* pIn = Api::Alloc(a_nLength);
  typename Api::Complex* pOut = Api::Alloc(a_nLength);
  const unsigned nFlags = a_nFlags | FFTW_PRESERVE_INPUT;
  typename Api::Plan aPlans[2] = {Api::PlanDft(a_nLength, pIn, pOut, FFTW_FORWARD, nFlags),
                                  Api::PlanDft(a_nLength, pIn, pOut, FFTW_BACKWARD, nFlags)};
  time.m_dSetUp = Seconds(start);

  std::fill_n(reinterpret_cast<Real*>(pIn), 2 * a_nLength, Real(0.25));
  start = Clock::now();
  const typename Api::Plan plan = aPlans[a_nSign == FFTW_FORWARD ? 0 : 1];
  for (int i = 0; i < a_nTransforms; ++i) Api::Execute(plan, pIn, pOut);
  time.m_dRun = Seconds(start);

  start = Clock::now();
  for (typename Api::Plan p : aPlans) Api::Destroy(p);
  Api::Free(pIn);
  Api::Free(pOut);
  time.m_dSetUp += Seconds(start);
  return time;
}

// What one plug-in call does with its transforms.
struct Scenario {
  const char* m_pName;
  int m_nLength;
  int m_nTransforms;
  enum Kind { WELCH, DEVTRACE, CHEBYSHEV } m_eKind;
};

// welchspec: one forward DFT per segment. devtrace: one inverse DFT per
// symbol plus two for the band-limiting filters, and one forward and one
// inverse 128-point FFT for the initial estimate. Chebyshev window design:
// one forward double-precision DFT of the window length.
CallTime RunScenario(const Scenario& a_Scenario, unsigned a_nFlags) {
  switch (a_Scenario.m_eKind) {
    case Scenario::WELCH:
      return TransformCall<float>(a_Scenario.m_nLength, a_Scenario.m_nTransforms, FFTW_FORWARD,
                                  a_nFlags);
    case Scenario::DEVTRACE: {
      CallTime time = TransformCall<float>(a_Scenario.m_nLength, a_Scenario.m_nTransforms + 2,
                                           FFTW_BACKWARD, a_nFlags);
      const CallTime fft = TransformCall<float>(128, 2, FFTW_FORWARD, a_nFlags);
      time.m_dSetUp += fft.m_dSetUp;
      time.m_dRun += fft.m_dRun;
      return time;
    }
    case Scenario::CHEBYSHEV:
      break;
  }
  return TransformCall<double>(a_Scenario.m_nLength, 1, FFTW_FORWARD, a_nFlags);
}

void ForgetWisdom() {
  fftwf_forget_wisdom();
  fftw_forget_wisdom();
}

enum Mode { ESTIMATE_COLD, ESTIMATE_WARM, MEASURE_COLD, MEASURE_WARM, MODE_COUNT };

bool IsWarm(Mode a_eMode) { return a_eMode == ESTIMATE_WARM || a_eMode == MEASURE_WARM; }

// Median call time over repeated calls (at least 3, and at least 0.2 s).
CallTime MedianCall(const Scenario& a_Scenario, Mode a_eMode) {
  const bool bEstimate = a_eMode == ESTIMATE_COLD || a_eMode == ESTIMATE_WARM;
  const unsigned nFlags = bEstimate ? FFTW_ESTIMATE : FFTW_MEASURE;
  ForgetWisdom();
  if (IsWarm(a_eMode)) RunScenario(a_Scenario, nFlags);
  std::vector<CallTime> vTimes;
  double dSpent = 0;
  while (vTimes.size() < 3 || (dSpent < 0.2 && vTimes.size() < 1000)) {
    if (!IsWarm(a_eMode)) ForgetWisdom();
    vTimes.push_back(RunScenario(a_Scenario, nFlags));
    dSpent += vTimes.back().Total();
  }
  std::sort(vTimes.begin(), vTimes.end(),
            [](const CallTime& a, const CallTime& b) { return a.Total() < b.Total(); });
  return vTimes[vTimes.size() / 2];
}

const Scenario kScenarios[] = {
    {"welchspec N=256, 10 segments", 256, 10, Scenario::WELCH},
    {"welchspec N=256, 1000 segments", 256, 1000, Scenario::WELCH},
    {"welchspec N=1000, 100 segments", 1000, 100, Scenario::WELCH},
    {"welchspec N=1021, 100 segments", 1021, 100, Scenario::WELCH},
    {"welchspec N=1024, 10 segments", 1024, 10, Scenario::WELCH},
    {"welchspec N=1024, 100 segments", 1024, 100, Scenario::WELCH},
    {"welchspec N=1024, 1000 segments", 1024, 1000, Scenario::WELCH},
    {"welchspec N=4096, 100 segments", 4096, 100, Scenario::WELCH},
    {"welchspec N=8192, 10 segments", 8192, 10, Scenario::WELCH},
    {"welchspec N=8192, 1000 segments", 8192, 1000, Scenario::WELCH},
    {"devtrace Nfft=64, 10 symbols", 64, 10, Scenario::DEVTRACE},
    {"devtrace Nfft=64, 1000 symbols", 64, 1000, Scenario::DEVTRACE},
    {"devtrace Nfft=256, 100 symbols", 256, 100, Scenario::DEVTRACE},
    {"devtrace Nfft=1024, 10 symbols", 1024, 10, Scenario::DEVTRACE},
    {"devtrace Nfft=1024, 1000 symbols", 1024, 1000, Scenario::DEVTRACE},
    {"devtrace Nfft=2048, 100 symbols", 2048, 100, Scenario::DEVTRACE},
    {"Chebyshev window L=64", 64, 1, Scenario::CHEBYSHEV},
    {"Chebyshev window L=1000", 1000, 1, Scenario::CHEBYSHEV},
    {"Chebyshev window L=1021", 1021, 1, Scenario::CHEBYSHEV},
    {"Chebyshev window L=4096", 4096, 1, Scenario::CHEBYSHEV},
};

}  // namespace

int main() {
  static const char* const kModeNames[MODE_COUNT] = {"ESTIMATE/cold", "ESTIMATE/warm",
                                                     "MEASURE/cold", "MEASURE/warm"};
  std::printf("%-34s", "call (ms: set-up + run = total)");
  for (const char* pName : kModeNames) std::printf(" %29s", pName);
  std::printf(" %10s %10s\n", "cold M/E", "warm M/E");
  for (const Scenario& scenario : kScenarios) {
    CallTime aTimes[MODE_COUNT];
    for (int m = 0; m < MODE_COUNT; ++m) aTimes[m] = MedianCall(scenario, static_cast<Mode>(m));
    std::printf("%-34s", scenario.m_pName);
    for (const CallTime& time : aTimes) {
      std::printf("  %7.3f + %7.3f = %8.3f", 1e3 * time.m_dSetUp, 1e3 * time.m_dRun,
                  1e3 * time.Total());
    }
    std::printf(" %10.2f %10.2f\n", aTimes[MEASURE_COLD].Total() / aTimes[ESTIMATE_COLD].Total(),
                aTimes[MEASURE_WARM].Total() / aTimes[ESTIMATE_WARM].Total());
  }
  return 0;
}
