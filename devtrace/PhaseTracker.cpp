#include "PhaseTracker.h"

#include <algorithm>
#include <cmath>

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

  // The gains for a sample of information a_dWeight = 1 / R_k (0: none),
  // then the covariance updated and predicted, in one: with c = 1 / (1 +
  // w P00), K = w c (P00, P10) and the updated covariance is c P but for
  // Pu11 = P11 - w c P10 P01. The terms that need no c are formed beside its
  // division, which alone stands on the chain from one sample's covariance
  // to the next.
  void WeightedGainsAndCovariance(double a_dWeight, double a_dQ00, double a_dQ11) {
    const double dCross = a_dWeight * P.d10 * P.d01;
    const double dC = 1.0 / (1.0 + a_dWeight * P.d00);
    dK0 = a_dWeight * P.d00 * dC;
    dK1 = a_dWeight * P.d10 * dC;
    P = {dC * (P.d00 + P.d01 + P.d10 - dCross) + (P.d11 + a_dQ00), dC * (P.d01 - dCross) + P.d11,
         dC * (P.d10 - dCross) + P.d11, (P.d11 + a_dQ11) - dC * dCross};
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
      const double dInnovation = WrapToPi(dRaw);
      dX0 = (dX0 + dX1) + dKSum * dInnovation;
      dX1 += dK1 * dInnovation;
    }
  }

  void Output(float& a_fPhase, float& a_fFreq) const {
    a_fPhase = static_cast<float>(dX0);
    a_fFreq = static_cast<float>(dX1);
  }
};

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
  double dMeanPower = 0.0;
  for (int i = 0; i < a_nLength; ++i) dMeanPower += Power(a_pSrc[i]);
  if (a_nLength > 0) dMeanPower /= a_nLength;
  // Sample k's information 1 / R_k = |p_k|^2 / (R m); none at all when
  // every sample vanishes.
  const double dInvRm = dMeanPower > 0.0 ? 1.0 / (dR * dMeanPower) : 0.0;
  SKalmanState state = {a_fPhase0, a_fFreq0, {0, 0, 0, 0}, 0, 0};
  // The gains change from sample to sample, so the covariance never settles
  // and the steady step does not apply.
  float afMeasured[kPhaseBlock];
  for (int nBegin = 0; nBegin < a_nLength; nBegin += kPhaseBlock) {
    const int nCount = std::min(kPhaseBlock, a_nLength - nBegin);
    MeasurePhases(a_pSrc, nBegin, nCount, afMeasured);
    for (int k = 0; k < nCount; ++k) {
      state.WeightedGainsAndCovariance(Power(a_pSrc[nBegin + k]) * dInvRm, dQ00, dQ11);
      state.UpdateAndPredict(afMeasured[k]);
      state.Output(a_pPhase[nBegin + k], a_pFreq[nBegin + k]);
    }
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
