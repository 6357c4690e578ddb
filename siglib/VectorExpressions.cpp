#include "VectorExpressions.h"

#include "KwArray.h"

namespace KwSigLib {

namespace {

typedef CKwArray<float, 1, DefaultAllocator<float>> CFloatArray;

typedef IppStatus (*ReductionPrimitive)(const Ipp32f* a_pSrc, int a_nLength, Ipp32f* a_pResult,
                                        IppHintAlgorithm a_eHint);

// A reduction of a float vector to one float, evaluated on a temporary copy
// of its operand; counted in the operand's view count while it lives.
class CReduction {
 public:
  CReduction(const CVectorIpp<float>& a_vOperand, ReductionPrimitive a_pPrimitive)
      : m_vOperand(a_vOperand), m_pPrimitive(a_pPrimitive), m_nLength(0), m_fResult(0.0f) {
    ++m_vOperand.m_nViews;
  }
  ~CReduction() { --m_vOperand.m_nViews; }

  CReduction(const CReduction&) = delete;
  CReduction& operator=(const CReduction&) = delete;

  float Evaluate() {
    m_nLength = m_vOperand.GetLength();
    const CFloatArray aCopy(m_vOperand.m_pData, m_nLength);
    if (m_nLength > 0) m_pPrimitive(aCopy.m_pData, m_nLength, &m_fResult, ippAlgHintNone);
    return m_fResult;
  }

 private:
  const CVectorIpp<float>& m_vOperand;
  ReductionPrimitive m_pPrimitive;
  int m_nLength;
  float m_fResult;
};

}  // namespace

CElementwiseExpression::CElementwiseExpression(const CVectorIpp<Ipp32fc>& a_vOperand,
                                               Primitive a_pPrimitive)
    : m_vOperand(a_vOperand), m_pPrimitive(a_pPrimitive), m_nRunLength(0) {
  ++m_vOperand.m_nViews;
}

CElementwiseExpression::CElementwiseExpression(const CElementwiseExpression& a_Other)
    : m_vOperand(a_Other.m_vOperand),
      m_pPrimitive(a_Other.m_pPrimitive),
      m_nRunLength(a_Other.m_nRunLength) {
  ++m_vOperand.m_nViews;
}

CElementwiseExpression::~CElementwiseExpression() { --m_vOperand.m_nViews; }

int CElementwiseExpression::GetLength() const { return m_vOperand.GetLength(); }

void CElementwiseExpression::Evaluate(float* a_pDst) const {
  m_nRunLength = m_vOperand.GetLength();
  if (m_nRunLength > 0) m_pPrimitive(m_vOperand.m_pData, a_pDst, m_nRunLength);
}

CElementwiseExpression PowerSpectr(const CVectorIpp<Ipp32fc>& a_vSource) {
  return CElementwiseExpression(a_vSource, ippsPowerSpectr_32fc);
}

CElementwiseExpression Magnitude(const CVectorIpp<Ipp32fc>& a_vSource) {
  return CElementwiseExpression(a_vSource, ippsMagnitude_32fc);
}

float Mean(const CVectorIpp<float>& a_vSource) {
  return CReduction(a_vSource, ippsMean_32f).Evaluate();
}

float Sum(const CVectorIpp<float>& a_vSource) {
  return CReduction(a_vSource, ippsSum_32f).Evaluate();
}

template <>
CVectorIpp<float>& CVectorIpp<float>::operator=(const CElementwiseExpression& a_Expression) {
  const int nLength = a_Expression.GetLength();
  if (m_nViews > 0) {
    CFloatArray aBlock;
    aBlock.Alloc(nLength);
    a_Expression.Evaluate(aBlock.m_pData);
    SetLength(nLength);
    if (nLength > 0) CopyElements(aBlock.m_pData, m_pData, nLength);
  } else {
    SetLength(nLength);
    a_Expression.Evaluate(m_pData);
  }
  return *this;
}

}  // namespace KwSigLib
