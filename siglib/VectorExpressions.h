// Whole-vector expressions: element-wise operations on complex vectors whose
// result is assigned to a float vector, and reductions of a float vector to
// one float.
//
// An expression object never copies its operand: it refers to it and raises
// the operand's view count (m_nViews) for as long as it lives, so that the
// count is back where it was once the statement that used the expression is
// over, also when an exception passes. Assigning an element-wise expression
// writes straight into the target unless the target's own view count is
// above 0 (some live expression reads it); only then does the result go
// through a temporary block first.
#ifndef KW_SIGLIB_VECTOREXPRESSIONS_H
#define KW_SIGLIB_VECTOREXPRESSIONS_H

#include "VectorIpp.h"

namespace KwSigLib {

// An element-wise operation from the elements of a CVectorIpp<Ipp32fc> to as
// many floats, made by PowerSpectr or Magnitude and consumed by assignment to
// a CVectorIpp<float>. The operand must outlive the expression. Copies count
// in the operand's view count too; expressions cannot be assigned.
class KW_EXPORT CElementwiseExpression {
 public:
  // The primitive applied to each contiguous run of the operand.
  typedef IppStatus (*Primitive)(const Ipp32fc* a_pSrc, Ipp32f* a_pDst, int a_nLength);

  CElementwiseExpression(const CVectorIpp<Ipp32fc>& a_vOperand, Primitive a_pPrimitive);
  CElementwiseExpression(const CElementwiseExpression& a_Other);
  ~CElementwiseExpression();

  CElementwiseExpression& operator=(const CElementwiseExpression&) = delete;

  // The number of results: the operand's length.
  int GetLength() const;
  // Writes GetLength() results to a_pDst, run by run; an empty operand
  // calls no primitive.
  void Evaluate(float* a_pDst) const;

 private:
  const CVectorIpp<Ipp32fc>& m_vOperand;
  Primitive m_pPrimitive;
  // Length of the run being evaluated; a vector is one run.
  mutable int m_nRunLength;
};

// re^2 + im^2 of each element.
KW_EXPORT CElementwiseExpression PowerSpectr(const CVectorIpp<Ipp32fc>& a_vSource);
// sqrt(re^2 + im^2) of each element.
KW_EXPORT CElementwiseExpression Magnitude(const CVectorIpp<Ipp32fc>& a_vSource);

// Arithmetic mean and sum of the elements, computed on a temporary copy of
// the vector; 0 for an empty vector.
KW_EXPORT float Mean(const CVectorIpp<float>& a_vSource);
KW_EXPORT float Sum(const CVectorIpp<float>& a_vSource);

// Sets this vector's length to the expression's and evaluates it into the
// elements (through a temporary block while this vector's m_nViews > 0).
template <>
KW_EXPORT CVectorIpp<float>& CVectorIpp<float>::operator=(
    const CElementwiseExpression& a_Expression);

}  // namespace KwSigLib

#endif
