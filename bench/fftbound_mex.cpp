// Bench-only module: the FFT-only bound of a Welch estimate, for timing
// beside the plug-in in the same host process.
//
//   fftbound(N, S)
//
// Executes S forward single-precision FFTW transforms of length N, aligned
// and out of place, with the planner flags of the vector-primitive layer:
// the transforms a Welch estimate of S segments cannot do without.
#include <fftw3.h>
#include <mex.h>

#include <stdexcept>

#include "MexArguments.h"
#include "MexGateway.h"

namespace {

enum { IN_FFT_LENGTH, IN_SEGMENT_COUNT, IN_COUNT };

constexpr unsigned kPlannerFlags = FFTW_ESTIMATE | FFTW_PRESERVE_INPUT;

// Two aligned arrays and a plan between them; released whatever happens.
class CBoundTransform {
 public:
  explicit CBoundTransform(int a_nLength)
      : m_pIn(fftwf_alloc_complex(a_nLength)), m_pOut(fftwf_alloc_complex(a_nLength)) {
    if (m_pIn == nullptr || m_pOut == nullptr) throw std::bad_alloc();
    for (int i = 0; i < a_nLength; ++i) {
      m_pIn[i][0] = static_cast<float>(i % 7) - 3.0f;
      m_pIn[i][1] = static_cast<float>(i % 5) - 2.0f;
    }
    m_Plan = fftwf_plan_dft_1d(a_nLength, m_pIn, m_pOut, FFTW_FORWARD, kPlannerFlags);
    if (m_Plan == nullptr) throw std::runtime_error("fftbound: no plan");
  }
  ~CBoundTransform() {
    if (m_Plan != nullptr) fftwf_destroy_plan(m_Plan);
    fftwf_free(m_pIn);
    fftwf_free(m_pOut);
  }
  CBoundTransform(const CBoundTransform&) = delete;
  CBoundTransform& operator=(const CBoundTransform&) = delete;

  void Run() { fftwf_execute(m_Plan); }

 private:
  fftwf_complex* m_pIn;
  fftwf_complex* m_pOut;
  fftwf_plan m_Plan = nullptr;
};

void FftBound(int nlhs, mxArray* /*plhs*/[], int nrhs, const mxArray* prhs[]) {
  if (nrhs != IN_COUNT || nlhs > 0) throw KwMex::CUsageError("usage: fftbound(N, S)");
  const int nLength = KwMex::ReadIntScalar(prhs[IN_FFT_LENGTH], "N");
  const int nSegments = KwMex::ReadIntScalar(prhs[IN_SEGMENT_COUNT], "S");
  if (nLength < 1 || nSegments < 0)
    throw std::invalid_argument("N must be positive, S not negative");
  CBoundTransform transform(nLength);
  for (int s = 0; s < nSegments; ++s) transform.Run();
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  KwMex::RunGateway("fftbound", [&] { FftBound(nlhs, plhs, nrhs, prhs); });
}
