// The layer's planning beyond the public interface: how thoroughly the
// descriptions a thread creates plan their transforms, and the wisdom their
// plans leave in the process.
//
// Descriptions plan with FFTW_ESTIMATE by default, after the wisdom the
// layer imports (see Transforms.cpp): deterministic for given wisdom, cheap
// to plan. FFTW_MEASURE and FFTW_PATIENT time candidate algorithms while
// planning: faster plans for a length, planning that costs from tens of
// milliseconds to seconds, and a choice that may differ from process to
// process (and with it the last bits of the results). Whatever its rigour,
// a plan is kept in the layer's plan cache under its length, kind and flags,
// so a later description planned with the same rigour reuses it; FFTW keeps
// what measuring found as wisdom of the process, which later estimated
// plans of the length take up.
#ifndef KW_PRIMITIVES_PLANNING_H
#define KW_PRIMITIVES_PLANNING_H

#include <string>

#include "ipps.h"

namespace KwPrimitives {

enum PlanningRigour {
  PR_ESTIMATE = 0,  // FFTW_ESTIMATE after wisdom: the default
  PR_MEASURE = 1,   // FFTW_MEASURE: the fastest of the candidates FFTW times
  PR_PATIENT = 2,   // FFTW_PATIENT: more candidates timed, planning slower still
};

// Descriptions the calling thread creates from now on plan the lengths that
// have no kept plan of this rigour with a_eRigour; returns the rigour
// before. Other threads are not affected.
PlanningRigour SetPlanningRigour(PlanningRigour a_eRigour);

// a_eRigour for the calling thread while the scope lives; the rigour before
// comes back when it ends, also when an exception passes.
class CPlanningScope {
 public:
  explicit CPlanningScope(PlanningRigour a_eRigour) : m_ePrevious(SetPlanningRigour(a_eRigour)) {}
  ~CPlanningScope() { SetPlanningRigour(m_ePrevious); }
  CPlanningScope(const CPlanningScope&) = delete;
  CPlanningScope& operator=(const CPlanningScope&) = delete;

 private:
  PlanningRigour m_ePrevious;
};

// Plans with a_eRigour every transform a description of a_nLength points
// makes, in both precisions: the complex DFT (and FFT) forward and inverse
// and the real-to-complex forward DFT. The plans are kept as a description's
// are, and what FFTW learnt stays in the process's wisdom. ippStsNoErr,
// ippStsDftLengthErr for a length out of range, ippStsMemAllocErr when a
// plan cannot be had.
IppStatus PlanEveryTransform(int a_nLength, PlanningRigour a_eRigour);

// The process's wisdom, single precision followed by double precision, in
// the form the layer imports from the file named by KWSIGLIB_WISDOM.
std::string ExportWisdom();

}  // namespace KwPrimitives

#endif
