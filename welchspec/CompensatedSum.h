// The compensated summation step of the Welch estimator's sums of segment
// spectra, shared by the power of x and the cross spectra so that both
// round alike.
#ifndef KW_WELCHSPEC_COMPENSATEDSUM_H
#define KW_WELCHSPEC_COMPENSATEDSUM_H

namespace KwSigLib {

// a_fSum += a_fValue with compensated (Kahan) summation: the rounding error
// of every addition is carried in a_fCompensation and fed back into the next
// one, so that a sum over any number of segments stays exact to single
// precision. A plain float sum drifts by up to S eps after S segments and
// stops growing once A is 2^24 times a segment spectrum.
inline void CompensatedAdd(float a_fValue, float& a_fSum, float& a_fCompensation) {
  const float fAddend = a_fValue - a_fCompensation;
  const float fNewSum = a_fSum + fAddend;
  a_fCompensation = (fNewSum - a_fSum) - fAddend;
  a_fSum = fNewSum;
}

}  // namespace KwSigLib

#endif
