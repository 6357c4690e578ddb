#include "PhaseTracker.h"

#include <algorithm>
#include <cmath>

#include "CloneSets.h"
#include "EstFrqPhiNda.h"

namespace KwSigLib {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Transform length and refinement passes of the initial estimate.
constexpr int kInitialFftLength = 128;
constexpr int kInitialPasses = 3;

// Phases measured per call of the phase primitive; the recursion stays
// scalar.
constexpr int kPhaseBlock = 1024;

// a_dAngle reduced into [-pi, pi); unchanged when it already lies there:
// a_dAngle - 2 pi floor((a_dAngle + pi) / (2 pi)). Inside (-3, 3) the
// reduction subtracts exactly 0. Elsewhere the quotient is formed by a
// product with 1 / (2 pi), which differs from the correctly rounded
// division by an ulp or two, and so has the same floor unless the quotient
// lies within that of a whole number. The guard asks for a relative margin
// of 1e-12 (about 4500 ulp at 1), far more than needed but still rare:
// only quotients that close to a whole number are divided.
double WrapToPi(double a_dAngle) {
  if (std::fabs(a_dAngle) < 3.0) return a_dAngle;
  const double dShifted = a_dAngle + 0.5 * kTwoPi;
  const double dTurns = dShifted * (1.0 / kTwoPi);
  double dWhole = std::floor(dTurns);
  if (dTurns - dWhole < 1e-12 * (1.0 + std::fabs(dTurns)) ||
      dWhole + 1.0 - dTurns < 1e-12 * (1.0 + std::fabs(dTurns)))
    dWhole = std::floor(dShifted / kTwoPi);
  return a_dAngle - kTwoPi * dWhole;
}

// |a_z|^2 in double precision.
double Power(Ipp32fc a_z) {
  return static_cast<double>(a_z.re) * a_z.re + static_cast<double>(a_z.im) * a_z.im;
}

// Covariance of the state (x0, x1): P00 in rad^2, P01 and P10 in
// rad^2/sample, P11 in (rad/sample)^2. Zero at the start; it does not depend
// on the data.
struct SCovariance {
  double d00, d01, d10, d11;

  bool operator==(const SCovariance& a_Other) const {
    return d00 == a_Other.d00 && d01 == a_Other.d01 && d10 == a_Other.d10 && d11 == a_Other.d11;
  }
};

// The filter between samples, in double precision. The transition is
// F = [[1, 1], [0, 1]] (the phase advances by the increment, the increment
// stays) and the measurement H = [1, 0] (the phase is measured); both are
// built into the steps below.
struct SKalmanState {
  double dX0;     // predicted phase of the next sample, rad; not reduced, so continuous across +-pi
  double dX1;     // phase increment per sample, rad/sample
  SCovariance P;  // predicted covariance of (x0, x1)
  double dK0;     // gain of the phase, in [0, 1): the share of the innovation taken
  double dK1;     // gain of the increment, 1/sample

  // Gains from the predicted covariance and the measurement noise a_dR.
  void SetGains(double a_dR) {
    const double dInvS = 1.0 / (P.d00 + a_dR);
    dK0 = P.d00 * dInvS;
    dK1 = P.d10 * dInvS;
  }

  // The state updated by the measured phase a_dMeasured, then predicted for
  // the next sample.
  void UpdateAndPredict(double a_dMeasured) {
    // The measured phase is confined to [-pi, pi] while the state is not.
    const double dInnovation = WrapToPi(a_dMeasured - dX0);
    const double dXu0 = dX0 + dK0 * dInnovation;
    const double dXu1 = dX1 + dK1 * dInnovation;
    dX0 = dXu0 + dXu1;
    dX1 = dXu1;
  }

  // The covariance updated, (I - K H) P, then predicted, F Pu F' + Q with
  // Q = diag(a_dQ00, a_dQ11); true when that left it unchanged.
  bool UpdateAndPredictCovariance(double a_dQ00, double a_dQ11) {
    const SCovariance updated = {(1 - dK0) * P.d00, (1 - dK0) * P.d01, P.d10 - dK1 * P.d00,
                                 P.d11 - dK1 * P.d01};
    const SCovariance next = {updated.d00 + updated.d10 + updated.d01 + updated.d11 + a_dQ00,
                              updated.d01 + updated.d11, updated.d10 + updated.d11,
                              updated.d11 + a_dQ11};
    const bool bSteady = next == P;
    P = next;
    return bSteady;
  }

  // With fixed gains the update and prediction fold into one step, equal
  // to UpdateAndPredict within double rounding. Where the innovation lies
  // inside (-3, 3) its wrap subtracts nothing, and the step is taken as
  // (1 - K0 - K1) x0 + (x1 + (K0 + K1) m) and (x1 + K1 m) - K1 x0: the
  // chain from one phase to the next is then a product and a sum, the
  // measurement's terms formed beside it.
  void SteadyStep(double a_dMeasured) {
    const double dKSum = dK0 + dK1;
    const double dKeep = 1.0 - dKSum;
    const double dRaw = a_dMeasured - dX0;
    if (std::fabs(dRaw) < 3.0) {
      const double dNext0 = dKeep * dX0 + (dX1 + dKSum * a_dMeasured);
      dX1 = (dX1 + dK1 * a_dMeasured) - dK1 * dX0;
      dX0 = dNext0;
    } else {
      AdvanceAndStep(WrapToPi(dRaw), dKSum);
    }
  }

  // The step as UpdateAndPredict takes it, but with the prediction's sum
  // taken first, (x0 + x1) + (K0 + K1) y and x1 + K1 y for the reduced
  // innovation y: from one phase to the next a difference, a product and
  // a sum. Equal within double rounding.
  void StepAdvancedFirst(double a_dMeasured) {
    AdvanceAndStep(WrapToPi(a_dMeasured - dX0), dK0 + dK1);
  }

  // The state advanced, then moved by the gains a_dKSum = K0 + K1 and K1
  // times a_dInnovation.
  void AdvanceAndStep(double a_dInnovation, double a_dKSum) {
    dX0 = (dX0 + dX1) + a_dKSum * a_dInnovation;
    dX1 += dK1 * a_dInnovation;
  }

  void Output(float& a_fPhase, float& a_fFreq) const {
    a_fPhase = static_cast<float>(dX0);
    a_fFreq = static_cast<float>(dX1);
  }
};

// The weighted recursion's covariance, carried as it is: for each sample the
// gains for its information a_dWeight = 1 / R_k (0: none), then the
// covariance updated and predicted, in one. With c = 1 / (1 + w P00), K =
// w c (P00, P10) and the updated covariance is c P but for Pu11 = P11 -
// w c P10 P01; that division stands on the chain from one sample's
// covariance to the next.
struct SDirectCovariance {
  SCovariance P;

  void GainsAndStep(double a_dWeight, double a_dQ00, double a_dQ11, double& a_dK0, double& a_dK1) {
    const double dCross = a_dWeight * P.d10 * P.d01;
    const double dC = 1.0 / (1.0 + a_dWeight * P.d00);
    a_dK0 = a_dWeight * P.d00 * dC;
    a_dK1 = a_dWeight * P.d10 * dC;
    P = {dC * (P.d00 + P.d01 + P.d10 - dCross) + (P.d11 + a_dQ00), dC * (P.d01 - dCross) + P.d11,
         dC * (P.d10 - dCross) + P.d11, (P.d11 + a_dQ11) - dC * dCross};
  }
};

// The same covariance carried projectively, without a division from sample
// to sample. Written as P = X Y^-1, the update by a sample of information
// w and the prediction are linear in (X, Y):
//   Y <- F^-T (Y + w H'H X),  X <- F X + Q Y,
// and so are the 2 x 2 minors of the stacked rows (x0, x1, y0, y1), five
// of which carry P: with the common denominator d = det Y, P00 = n00 / d,
// P01 = P10 = n01 / d, P11 = n11 / d and det P = nDet / d. Each sample's
// gains are w (n00, n01) over its next d: the terms are kept and divided
// for a whole run at its end, off the chain. Since d grows by 1 + w P00 a
// sample, P is formed from the minors after a run of samples and the run
// that follows starts from it (X = P, Y = I, d = 1).
struct SProjectiveCovariance {
  double dN00, dN01, dN11, dG, dDen;

  // dG = nDet - Q11 n00 in place of nDet (see GainsAndStep).
  SProjectiveCovariance(const SCovariance& a_P, double a_dQ11)
      : dN00(a_P.d00),
        dN01(a_P.d10),
        dN11(a_P.d11),
        dG((a_P.d00 * a_P.d11 - a_P.d01 * a_P.d10) - a_dQ11 * a_P.d00),
        dDen(1) {}

  // The terms of the gains w (P00, P10) / (1 + w P00), w (n00, n01) into
  // a_dK0, a_dK1 and the next d into a_dDen, then the step. The update adds
  // w nDet to n11 and w n00 to d; the prediction then adds to each minor
  // terms in the updated ones, and the next nDet is Q11 n00' + Q00 n11 +
  // (1 + Q00 w) nDet. Carried as g = nDet - Q11 n00, that minor's step no
  // longer waits for n00': g' = (1 + Q00 w) g + (Q00 n11 + Q11 (1 + Q00 w)
  // n00), and w nDet = w g + Q11 w n00. In exact arithmetic g stays >= 0,
  // a sum of such terms (det P >= Q11 P00 for every predicted P). The
  // sums are grouped so that each minor's path to its own next value is
  // no longer than a product and two sums.
  void GainTermsAndStep(double a_dWeight, double a_dQ00, double a_dQ11, double& a_dK0,
                        double& a_dK1, double& a_dDen) {
    const double dKeep00 = 1.0 + a_dQ00 * a_dWeight;
    const double dWeighted00 = a_dWeight * dN00;
    const double dNextDen = dDen + dWeighted00;
    a_dK0 = dWeighted00;
    a_dK1 = a_dWeight * dN01;
    a_dDen = dNextDen;
    const double dFreqWeighted00 = (a_dQ11 * a_dWeight) * dN00;
    const double dUpdated11 = (dN11 + a_dWeight * dG) + dFreqWeighted00;
    const double dNext00 = (dUpdated11 + dKeep00 * dN00) + (a_dQ00 * dDen + (dN01 + dN01));
    const double dNext01 = dN01 + dUpdated11;
    const double dNext11 = dUpdated11 + (a_dQ11 * dDen + dFreqWeighted00);
    const double dNextG = dKeep00 * dG + (a_dQ00 * dN11 + (a_dQ11 * dKeep00) * dN00);
    dN00 = dNext00;
    dN01 = dNext01;
    dN11 = dNext11;
    dG = dNextG;
    dDen = dNextDen;
  }

  // False once the minors have grown so far that scaling them back might
  // overflow (or already have).
  bool IsBounded() const {
    return std::fabs(dN00) + std::fabs(dN01) + std::fabs(dN11) + std::fabs(dG) + dDen < 1e150;
  }

  SCovariance Covariance() const {
    const double dInvDen = 1.0 / dDen;
    return {dN00 * dInvDen, dN01 * dInvDen, dN01 * dInvDen, dN11 * dInvDen};
  }
};

// Samples between two formings of the quotient.
constexpr int kProjectiveRun = 32;

// The gains a_pK0, a_pK1 of a run of a_nCount samples of information
// a_pWeight, the predicted covariance a_P carried directly from before its
// first to after its last.
void DirectGains(const double* a_pWeight, int a_nCount, double a_dQ00, double a_dQ11,
                 SCovariance& a_P, double* a_pK0, double* a_pK1) {
  SDirectCovariance direct = {a_P};
  for (int k = 0; k < a_nCount; ++k)
    direct.GainsAndStep(a_pWeight[k], a_dQ00, a_dQ11, a_pK0[k], a_pK1[k]);
  a_P = direct.P;
}

// The end of a run whose gain terms a_Projective carried from a_P into
// a_pK0, a_pK1 and a_pDen: a_P becomes the quotient and the gains the
// terms' quotients, or, where the minors would leave the range, the run's
// gains are taken again directly.
void FinishRun(const SProjectiveCovariance& a_Projective, const double* a_pWeight, int a_nCount,
               double a_dQ00, double a_dQ11, SCovariance& a_P, double* a_pK0, double* a_pK1,
               const double* a_pDen) {
  if (a_Projective.IsBounded()) {
    a_P = a_Projective.Covariance();
    for (int k = 0; k < a_nCount; ++k) {
      const double dInvDen = 1.0 / a_pDen[k];
      a_pK0[k] *= dInvDen;
      a_pK1[k] *= dInvDen;
    }
  } else {
    DirectGains(a_pWeight, a_nCount, a_dQ00, a_dQ11, a_P, a_pK0, a_pK1);
  }
}

// The gains of a run, as FinishRun leaves them; a_pDen is scratch.
void RunGains(const double* a_pWeight, int a_nCount, double a_dQ00, double a_dQ11, SCovariance& a_P,
              double* a_pK0, double* a_pK1, double* a_pDen) {
  SProjectiveCovariance projective(a_P, a_dQ11);
  for (int k = 0; k < a_nCount; ++k)
    projective.GainTermsAndStep(a_pWeight[k], a_dQ00, a_dQ11, a_pK0[k], a_pK1[k], a_pDen[k]);
  FinishRun(projective, a_pWeight, a_nCount, a_dQ00, a_dQ11, a_P, a_pK0, a_pK1, a_pDen);
}

// The state through sample a_nIndex with its gains.
void FollowGains(SKalmanState& a_State, int a_nIndex, const float* a_pMeasured, const double* a_pK0,
                 const double* a_pK1, float* a_pPhase, float* a_pFreq) {
  a_State.dK0 = a_pK0[a_nIndex];
  a_State.dK1 = a_pK1[a_nIndex];
  a_State.StepAdvancedFirst(a_pMeasured[a_nIndex]);
  a_State.Output(a_pPhase[a_nIndex], a_pFreq[a_nIndex]);
}

// The weighted recursion over a_nCount samples of information a_pWeight
// and measured phase a_pMeasured: a_State and the predicted covariance a_P
// carried from before the first to after the last, the predictions written
// to a_pPhase, a_pFreq, the gains kept in a_pK0, a_pK1. The gains do not
// depend on the phases, so the state follows a run behind them: the two
// chains, one through the covariance and one through the state, then run
// side by side in one loop.
KW_AVX2_CLONES void TrackWeightedBlock(const double* a_pWeight, const float* a_pMeasured,
                                       int a_nCount, double a_dQ00, double a_dQ11,
                                       SKalmanState& a_State, SCovariance& a_P, double* a_pK0,
                                       double* a_pK1, float* a_pPhase, float* a_pFreq) {
  SKalmanState state = a_State;
  double adDen[kProjectiveRun];
  int nGained = std::min(kProjectiveRun, a_nCount);
  RunGains(a_pWeight, nGained, a_dQ00, a_dQ11, a_P, a_pK0, a_pK1, adDen);
  int nFollowed = 0;
  while (nGained < a_nCount) {
    const int nBegin = nGained;
    const int nEnd = std::min(nBegin + kProjectiveRun, a_nCount);
    SProjectiveCovariance projective(a_P, a_dQ11);
    int j = nFollowed;
    for (int k = nBegin; k < nEnd; ++k, ++j) {
      projective.GainTermsAndStep(a_pWeight[k], a_dQ00, a_dQ11, a_pK0[k], a_pK1[k],
                                  adDen[k - nBegin]);
      FollowGains(state, j, a_pMeasured, a_pK0, a_pK1, a_pPhase, a_pFreq);
    }
    FinishRun(projective, a_pWeight + nBegin, nEnd - nBegin, a_dQ00, a_dQ11, a_P, a_pK0 + nBegin,
              a_pK1 + nBegin, adDen);
    for (; j < nBegin; ++j) FollowGains(state, j, a_pMeasured, a_pK0, a_pK1, a_pPhase, a_pFreq);
    nFollowed = nBegin;
    nGained = nEnd;
  }
  for (int j = nFollowed; j < a_nCount; ++j)
    FollowGains(state, j, a_pMeasured, a_pK0, a_pK1, a_pPhase, a_pFreq);
  a_State = state;
}

// The mean of |a_pSrc[i]|^2 in double precision, over four partial sums so
// that the sum is taken in vectors.
double MeanPower(const Ipp32fc* a_pSrc, int a_nLength) {
  double adSum[4] = {0, 0, 0, 0};
  int i = 0;
  for (; i + 4 <= a_nLength; i += 4)
    for (int j = 0; j < 4; ++j) adSum[j] += Power(a_pSrc[i + j]);
  for (; i < a_nLength; ++i) adSum[0] += Power(a_pSrc[i]);
  return a_nLength > 0 ? ((adSum[0] + adSum[1]) + (adSum[2] + adSum[3])) / a_nLength : 0.0;
}

}  // namespace

CPhaseTracker::CPhaseTracker(float a_fPhaseNoiseVar, float a_fFreqNoiseVar, float a_fMeasNoiseVar,
                             bool a_bAmplitudeWeighting)
    : m_fPhaseNoiseVar(a_fPhaseNoiseVar),
      m_fFreqNoiseVar(a_fFreqNoiseVar),
      m_fMeasNoiseVar(a_fMeasNoiseVar),
      m_bAmplitudeWeighting(a_bAmplitudeWeighting),
      m_nIppStatus(ippStsNoErr) {}

int CPhaseTracker::SamplesNeeded(int a_nTraceLength) {
  return std::max(a_nTraceLength, kInitialBlockLength);
}

void CPhaseTracker::TrackProduct(const Ipp32fc* a_pProduct, int a_nLength, float* a_pPhase,
                                 float* a_pFreq) {
  CEstFrqPhiNda initialEstimator(kInitialBlockLength, kInitialFftLength);
  float fFreq0 = 0;
  float fPhase0 = 0;
  if (m_bAmplitudeWeighting) {
    // Each sample scaled by its magnitude: its share of the estimate grows
    // with its power, as the recursion trusts it.
    Ipp32fc aWeighted[kInitialBlockLength];
    for (int i = 0; i < kInitialBlockLength; ++i) {
      const float fMagnitude = std::hypot(a_pProduct[i].re, a_pProduct[i].im);
      aWeighted[i] = {a_pProduct[i].re * fMagnitude, a_pProduct[i].im * fMagnitude};
    }
    initialEstimator.Estimate(aWeighted, kInitialPasses, &fFreq0, &fPhase0);
  } else {
    initialEstimator.Estimate(a_pProduct, kInitialPasses, &fFreq0, &fPhase0);
  }
  const float fOmega0 = static_cast<float>(fFreq0 * kTwoPi);
  Track(a_pProduct, a_nLength, fPhase0, fOmega0, a_pPhase, a_pFreq);
}

void CPhaseTracker::Track(const Ipp32fc* a_pSrc, int a_nLength, float a_fPhase0, float a_fFreq0,
                          float* a_pPhase, float* a_pFreq) {
  if (m_bAmplitudeWeighting) {
    TrackWeighted(a_pSrc, a_nLength, a_fPhase0, a_fFreq0, a_pPhase, a_pFreq);
    return;
  }
  const double dQ00 = m_fPhaseNoiseVar;
  const double dQ11 = m_fFreqNoiseVar;
  const double dR = m_fMeasNoiseVar;
  SKalmanState state = {a_fPhase0, a_fFreq0, {0, 0, 0, 0}, 0, 0};
  // In double precision the covariance reaches a fixed point exactly after a
  // few hundred samples (175 to 549 for the variances of the tests and
  // benchmarks): from then on the gains are constant and the covariance's
  // recursion is left out, with the same results.
  bool bSteady = false;
  float afMeasured[kPhaseBlock];
  for (int nBegin = 0; nBegin < a_nLength; nBegin += kPhaseBlock) {
    const int nCount = std::min(kPhaseBlock, a_nLength - nBegin);
    MeasurePhases(a_pSrc, nBegin, nCount, afMeasured);
    float* pPhase = a_pPhase + nBegin;
    float* pFreq = a_pFreq + nBegin;
    int k = 0;
    for (; k < nCount && !bSteady; ++k) {
      state.SetGains(dR);
      state.UpdateAndPredict(afMeasured[k]);
      state.Output(pPhase[k], pFreq[k]);
      bSteady = state.UpdateAndPredictCovariance(dQ00, dQ11);
    }
    for (; k < nCount; ++k) {
      state.SteadyStep(afMeasured[k]);
      state.Output(pPhase[k], pFreq[k]);
    }
  }
}

void CPhaseTracker::TrackWeighted(const Ipp32fc* a_pSrc, int a_nLength, float a_fPhase0,
                                  float a_fFreq0, float* a_pPhase, float* a_pFreq) {
  const double dQ00 = m_fPhaseNoiseVar;
  const double dQ11 = m_fFreqNoiseVar;
  const double dR = m_fMeasNoiseVar;
  const double dMeanPower = MeanPower(a_pSrc, a_nLength);
  // Sample k's information 1 / R_k = |p_k|^2 / (R m); none at all when
  // every sample vanishes.
  const double dInvRm = dMeanPower > 0.0 ? 1.0 / (dR * dMeanPower) : 0.0;
  SKalmanState state = {a_fPhase0, a_fFreq0, {0, 0, 0, 0}, 0, 0};
  // The gains change from sample to sample, so the covariance never
  // settles and the steady step's shortcut does not apply.
  SCovariance covariance = {0, 0, 0, 0};
  float afMeasured[kPhaseBlock];
  double adWeight[kPhaseBlock], adK0[kPhaseBlock], adK1[kPhaseBlock];
  for (int nBegin = 0; nBegin < a_nLength; nBegin += kPhaseBlock) {
    const int nCount = std::min(kPhaseBlock, a_nLength - nBegin);
    MeasurePhases(a_pSrc, nBegin, nCount, afMeasured);
    for (int k = 0; k < nCount; ++k) adWeight[k] = Power(a_pSrc[nBegin + k]) * dInvRm;
    TrackWeightedBlock(adWeight, afMeasured, nCount, dQ00, dQ11, state, covariance, adK0, adK1,
                       a_pPhase + nBegin, a_pFreq + nBegin);
  }
}

void CPhaseTracker::MeasurePhases(const Ipp32fc* a_pSrc, int a_nBegin, int a_nCount,
                                  float* a_pMeasured) {
  if (m_pAwait != nullptr) (*m_pAwait)(a_nBegin + a_nCount);
  if (m_pMeasuredPhases != nullptr)
    m_nIppStatus = ippsCopy_32f(m_pMeasuredPhases + a_nBegin, a_pMeasured, a_nCount);
  else
    m_nIppStatus = ippsPhase_32fc(a_pSrc + a_nBegin, a_pMeasured, a_nCount);
}

}  // namespace KwSigLib
