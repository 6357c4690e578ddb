// Last stage of the deviation estimate: phase and frequency tracked through
// the conjugate product of reference and measured signal, from an initial
// estimate, by a two-state Kalman filter.
#ifndef KW_DEVTRACE_PHASETRACKER_H
#define KW_DEVTRACE_PHASETRACKER_H

#include <functional>

#include "ipps.h"

namespace KwSigLib {

// The filter's state is (phase, phase increment per sample), observed
// through the phase of each sample; it starts from the initial estimate
// with zero covariance. Keeps nothing between calls.
class KW_EXPORT CPhaseTracker {
 public:
  // Samples of the product the initial frequency and phase estimate reads.
  static constexpr int kInitialBlockLength = 32;

  // Process noise variances a_fPhaseNoiseVar (rad^2) and a_fFreqNoiseVar
  // ((rad/sample)^2), both >= 0; measurement noise variance a_fMeasNoiseVar
  // (rad^2, > 0). a_bAmplitudeWeighting: sample k of the product p is
  // trusted by its power, with measurement noise variance R m / |p_k|^2, m
  // the mean of |p|^2 over the tracked samples (so that R keeps its meaning
  // on average); a sample with p_k = 0 carries no information (a pure
  // prediction step). The initial estimate weights its samples alike.
  CPhaseTracker(float a_fPhaseNoiseVar, float a_fFreqNoiseVar, float a_fMeasNoiseVar,
                bool a_bAmplitudeWeighting = false);

  // Samples of the product needed for traces of a_nTraceLength samples: the
  // tracker is causal, so up to their length, and the initial estimate its
  // first kInitialBlockLength.
  static int SamplesNeeded(int a_nTraceLength);

  // Initial frequency and phase from the first kInitialBlockLength samples
  // of a_pProduct (which holds SamplesNeeded(a_nLength)), then Track over its
  // first a_nLength samples.
  void TrackProduct(const Ipp32fc* a_pProduct, int a_nLength, float* a_pPhase, float* a_pFreq);

  // Phases of the product measured elsewhere, ippsPhase_32fc of each of
  // its samples (as the blocks of a stage over threads measure them), which
  // the recursion then reads instead of measuring; null, the default, to
  // measure them. a_pAwait, when given, is called with n before the first n
  // phases and samples are read and returns once they are in place (or
  // throws): the recursion then follows a product that is still forming.
  // Both must outlive the calls.
  void SetMeasuredPhases(const float* a_pPhases,
                         const std::function<void(int)>* a_pAwait = nullptr) {
    m_pMeasuredPhases = a_pPhases;
    m_pAwait = a_pAwait;
  }

  // The recursion over the phases of a_pSrc[0 .. a_nLength-1] from
  // (a_fPhase0 rad, a_fFreq0 rad/sample): writes the prediction for sample
  // i + 1 after sample i to a_pPhase[i] (rad) and a_pFreq[i] (rad/sample).
  // The innovation is reduced to [-pi, pi), so the phase stays continuous
  // where the measured phase wraps. Nothing is written for a_nLength < 1.
  void Track(const Ipp32fc* a_pSrc, int a_nLength, float a_fPhase0, float a_fFreq0, float* a_pPhase,
             float* a_pFreq);

 private:
  // Kept in single precision and widened where the recursion starts: the
  // widened roundings computed together here were once folded away by the
  // optimiser (GCC 12 at -O3), so that the recursion ran on the unrounded
  // doubles.
  float m_fPhaseNoiseVar;      // rad^2
  float m_fFreqNoiseVar;       // (rad/sample)^2
  float m_fMeasNoiseVar;       // rad^2
  bool m_bAmplitudeWeighting;  // each sample's variance by its power

  // The recursion with each sample's own measurement noise variance.
  void TrackWeighted(const Ipp32fc* a_pSrc, int a_nLength, float a_fPhase0, float a_fFreq0,
                     float* a_pPhase, float* a_pFreq);
  int m_nIppStatus;  // latest primitive status; not examined
  // The phases of samples a_nBegin .. a_nBegin + a_nCount - 1 of a_pSrc
  // into a_pMeasured: measured, or copied from m_pMeasuredPhases.
  void MeasurePhases(const Ipp32fc* a_pSrc, int a_nBegin, int a_nCount, float* a_pMeasured);
  const float* m_pMeasuredPhases = nullptr;            // SetMeasuredPhases
  const std::function<void(int)>* m_pAwait = nullptr;  // SetMeasuredPhases
};

}  // namespace KwSigLib

#endif
