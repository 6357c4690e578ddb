// Random sequences of container operations (SetLength, Alloc, Realloc,
// Release, assignment, matrix SetSize, a vector over a borrowed block) and
// vector expressions (PowerSpectr and Magnitude assigned to float vectors,
// Mean, Sum, expressions kept alive across operations, targets that a live
// expression reads), each checked against a plain model: every array's
// length or extents, capacity, storage pointer and view count after every
// operation, and every element whose value is defined.
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "FuzzSupport.h"
#include "MatrixIpp.h"
#include "VectorExpressions.h"
#include "VectorExt.h"
#include "VectorIpp.h"

namespace {

using KwFuzz::Expect;
using KwSigLib::CElementwiseExpression;
using KwSigLib::CMatrixIpp;
using KwSigLib::CVectorExt;
using KwSigLib::CVectorIpp;

constexpr int kMaxLength = 48;
constexpr int kVectors = 3;
constexpr int kMaxLive = 4;
constexpr int kBorrowedLength = 16;

bool Same(float a_fA, float a_fB) { return a_fA == a_fB; }
bool Same(const Ipp32fc& a_A, const Ipp32fc& a_B) { return a_A.re == a_B.re && a_A.im == a_B.im; }

// What an array must hold: its extents, capacity and view count, and its
// storage, element by element, with a flag for the elements whose value is
// defined (storage grown without keeping the content is not).
template <typename T>
struct ArrayModel {
  int aSize[2] = {0, 0};
  int nCapacity = 0;
  int nViews = 0;
  std::vector<T> vValues;
  std::vector<bool> vKnown;

  // Elements in use: the length, or the product of the extents.
  long long Count(int a_nDims) const {
    return a_nDims == 1 ? aSize[0] : std::max(aSize[0], 0) * 1LL * std::max(aSize[1], 0);
  }
  // Alloc: a larger block of undefined elements.
  void Grow(int a_nCount) {
    if (nCapacity >= a_nCount) return;
    nCapacity = a_nCount;
    vValues.assign(a_nCount, T{});
    vKnown.assign(a_nCount, false);
  }
  // Realloc: a larger block with the first a_nKeep elements carried over.
  void GrowKeeping(int a_nCount, long long a_nKeep) {
    if (nCapacity >= a_nCount) return;
    vValues.resize(a_nCount);
    vKnown.resize(a_nCount, false);
    for (long long i = std::max(a_nKeep, 0LL); i < nCapacity; ++i) vKnown[i] = false;
    nCapacity = a_nCount;
  }
  // Release, and an Alloc that could not obtain its block: empty, extents
  // included.
  void Release() {
    nCapacity = 0;
    vValues.clear();
    vKnown.clear();
    aSize[0] = aSize[1] = 0;
  }
};

template <typename Array, typename T>
void ExpectMatches(const Array& a_Array, const ArrayModel<T>& a_Model, int a_nDims,
                   const char* a_szName) {
  const std::string sName(a_szName);
  for (int d = 0; d < a_nDims; ++d)
    Expect(a_Array.m_aSize[d] == a_Model.aSize[d], sName + ": extent " + std::to_string(d));
  Expect(a_Array.m_nCapacity == a_Model.nCapacity, sName + ": capacity");
  Expect((a_Array.m_pData == nullptr) == (a_Model.nCapacity == 0), sName + ": storage pointer");
  Expect(a_Array.m_nViews == a_Model.nViews, sName + ": view count");
  const long long nCheck = std::min<long long>(a_Model.Count(a_nDims), a_Model.nCapacity);
  for (long long i = 0; i < nCheck; ++i)
    if (a_Model.vKnown[i])
      Expect(Same(a_Array.m_pData[i], a_Model.vValues[i]),
             sName + ": element " + std::to_string(i));
}

// The arrays under test, their models, and the live expressions.
struct World {
  CVectorIpp<Ipp32fc> avComplex[kVectors];
  CVectorIpp<float> avFloat[kVectors];
  CMatrixIpp<Ipp32fc, 0> mMatrix;
  std::vector<float> vBorrowed = std::vector<float>(kBorrowedLength, 0.25f);
  CVectorExt<float> vExt{vBorrowed.data(), kBorrowedLength};
  ArrayModel<Ipp32fc> aComplexModel[kVectors];
  ArrayModel<float> aFloatModel[kVectors];
  ArrayModel<Ipp32fc> matrixModel;
  bool bExtReleased = false;
  // Declared last, so destroyed first: expressions must not outlive their
  // operands.
  std::vector<std::unique_ptr<CElementwiseExpression>> vLive;
  std::vector<int> vLiveOperand;
  std::vector<bool> vLivePower;
  std::minstd_rand generator;

  float RandomValue() { return std::uniform_real_distribution<float>(-100.0f, 100.0f)(generator); }

  void ExpectAllMatch() const {
    for (int i = 0; i < kVectors; ++i) {
      ExpectMatches(avComplex[i], aComplexModel[i], 1, "complex vector");
      ExpectMatches(avFloat[i], aFloatModel[i], 1, "float vector");
    }
    ExpectMatches(mMatrix, matrixModel, 2, "matrix");
    Expect(vExt.GetLength() == (bExtReleased ? 0 : kBorrowedLength), "borrowed vector: length");
    Expect(vExt.m_nCapacity == (bExtReleased ? 0 : kBorrowedLength), "borrowed vector: capacity");
    Expect(vExt.m_pData == (bExtReleased ? nullptr : vBorrowed.data()), "borrowed vector: data");
    Expect(vExt.m_nViews == 0, "borrowed vector: view count");
  }
};

// A sizing operation that may fail for want of storage; true when it did.
template <typename Operation>
bool RanOutOfStorage(Operation a_Operation) {
  try {
    a_Operation();
    return false;
  } catch (const std::bad_alloc& e) {
    Expect(std::string(e.what()) == "bad allocation", "bad_alloc text");
    return true;
  }
}

// Lengths mostly small; the extremes test the size checks of the allocator.
int ConsumeLength(FuzzedDataProvider& a_Data) {
  return KwFuzz::ConsumeCount(a_Data, -2, kMaxLength);
}

template <typename T>
void FuzzStorage(FuzzedDataProvider& a_Data, CVectorIpp<T>& a_vVector, ArrayModel<T>& a_Model) {
  const int nCount = ConsumeLength(a_Data);
  switch (a_Data.ConsumeIntegralInRange(0, 3)) {
    case 0:
      if (RanOutOfStorage([&] { a_vVector.SetLength(nCount); }))
        a_Model.Release();
      else
        a_Model.Grow(nCount), a_Model.aSize[0] = nCount;
      break;
    case 1:
      if (RanOutOfStorage([&] { a_vVector.Alloc(nCount); }))
        a_Model.Release();
      else
        a_Model.Grow(nCount);
      break;
    case 2:
      // Realloc obtains the new block first: a failure changes nothing.
      if (!RanOutOfStorage([&] { a_vVector.Realloc(nCount); }))
        a_Model.GrowKeeping(nCount, a_Model.aSize[0]);
      break;
    default:
      a_vVector.Release();
      a_Model.Release();
      break;
  }
}

template <typename T>
void Fill(World& a_World, T* a_pData, ArrayModel<T>& a_Model, long long a_nCount) {
  for (long long i = 0; i < std::min<long long>(a_nCount, a_Model.nCapacity); ++i) {
    T value;
    if constexpr (std::is_same_v<T, float>)
      value = a_World.RandomValue();
    else
      value = {a_World.RandomValue(), a_World.RandomValue()};
    a_pData[i] = value;
    a_Model.vValues[i] = value;
    a_Model.vKnown[i] = true;
  }
}

// Float results within a few units of the last place of the value computed
// in double precision.
bool Close(float a_fActual, double a_dExpected, double a_dScale) {
  return std::fabs(a_fActual - a_dExpected) <=
         4 * std::numeric_limits<float>::epsilon() * std::max(std::fabs(a_dExpected), a_dScale);
}

// t = PowerSpectr(c) or Magnitude(c), by a temporary expression or a live
// one, with t's view count raised by a_nReaders meanwhile.
void AssignElementwise(World& a_World, int a_nTarget, int a_nOperand, bool a_bPower,
                       const CElementwiseExpression* a_pLive, int a_nReaders) {
  CVectorIpp<float>& vTarget = a_World.avFloat[a_nTarget];
  ArrayModel<float>& target = a_World.aFloatModel[a_nTarget];
  const ArrayModel<Ipp32fc>& operand = a_World.aComplexModel[a_nOperand];
  const CVectorIpp<Ipp32fc>& vOperand = a_World.avComplex[a_nOperand];
  vTarget.m_nViews += a_nReaders;
  const bool bFailed = RanOutOfStorage([&] {
    if (a_pLive != nullptr)
      vTarget = *a_pLive;
    else
      vTarget = a_bPower ? KwSigLib::PowerSpectr(vOperand) : KwSigLib::Magnitude(vOperand);
  });
  vTarget.m_nViews -= a_nReaders;
  if (bFailed) {
    // Only the direct path grows the target; the other fails on its
    // temporary block before the target changes.
    if (a_nReaders == 0 && target.nCapacity < operand.aSize[0]) target.Release();
    return;
  }
  const int nLength = operand.aSize[0];
  target.Grow(nLength);
  target.aSize[0] = nLength;
  for (int i = 0; i < std::min(nLength, target.nCapacity); ++i) {
    const bool bDefined = i < operand.nCapacity && operand.vKnown[i];
    target.vKnown[i] = bDefined;
    if (!bDefined) continue;
    const double dRe = operand.vValues[i].re, dIm = operand.vValues[i].im;
    const double dPower = dRe * dRe + dIm * dIm;
    const double dExpected = a_bPower ? dPower : std::sqrt(dPower);
    Expect(Close(vTarget.m_pData[i], dExpected, 0.0),
           std::string(a_bPower ? "PowerSpectr" : "Magnitude") + " element " + std::to_string(i));
    target.vValues[i] = vTarget.m_pData[i];
  }
}

void Reduce(World& a_World, int a_nVector, bool a_bMean) {
  const CVectorIpp<float>& vVector = a_World.avFloat[a_nVector];
  const ArrayModel<float>& model = a_World.aFloatModel[a_nVector];
  float fResult = 0;
  if (RanOutOfStorage(
          [&] { fResult = a_bMean ? KwSigLib::Mean(vVector) : KwSigLib::Sum(vVector); }))
    return;
  const int nLength = model.aSize[0];
  if (nLength <= 0) {
    Expect(fResult == 0, "reduction of an empty vector");
    return;
  }
  if (nLength > model.nCapacity) return;
  double dSum = 0, dAbsSum = 0;
  for (int i = 0; i < nLength; ++i) {
    if (!model.vKnown[i]) return;
    dSum += model.vValues[i];
    dAbsSum += std::fabs(model.vValues[i]);
  }
  const double dExpected = a_bMean ? dSum / nLength : dSum;
  const double dScale = (a_bMean ? dAbsSum / nLength : dAbsSum) * nLength;
  Expect(Close(fResult, dExpected, dScale), a_bMean ? "Mean" : "Sum");
}

void AssignFloat(World& a_World, int a_nTarget, int a_nSource) {
  ArrayModel<float>& target = a_World.aFloatModel[a_nTarget];
  const ArrayModel<float> source = a_World.aFloatModel[a_nSource];
  if (RanOutOfStorage([&] { a_World.avFloat[a_nTarget] = a_World.avFloat[a_nSource]; })) {
    target.Release();
    return;
  }
  if (a_nTarget == a_nSource) return;
  const int nLength = source.aSize[0];
  target.Grow(nLength);
  target.aSize[0] = nLength;
  for (int i = 0; i < std::min(nLength, target.nCapacity); ++i) {
    target.vKnown[i] = i < source.nCapacity && source.vKnown[i];
    if (target.vKnown[i]) target.vValues[i] = source.vValues[i];
  }
}

void FuzzMatrix(FuzzedDataProvider& a_Data, World& a_World) {
  ArrayModel<Ipp32fc>& model = a_World.matrixModel;
  switch (a_Data.ConsumeIntegralInRange(0, 3)) {
    case 0: {
      const int nSize0 = KwFuzz::ConsumeCount(a_Data, -1, 8);
      const int nSize1 = KwFuzz::ConsumeCount(a_Data, -1, 8);
      const long long nCount = std::max(nSize0, 0) * 1LL * std::max(nSize1, 0);
      if (RanOutOfStorage([&] { a_World.mMatrix.SetSize(nSize0, nSize1); })) {
        // An element count beyond an int is refused before anything changes.
        if (nCount <= std::numeric_limits<int>::max()) model.Release();
        return;
      }
      model.Grow(static_cast<int>(nCount));
      model.aSize[0] = nSize0;
      model.aSize[1] = nSize1;
      break;
    }
    case 1: {
      const int nCount = ConsumeLength(a_Data);
      if (!RanOutOfStorage([&] { a_World.mMatrix.Realloc(nCount); }))
        model.GrowKeeping(nCount, model.Count(2));
      break;
    }
    case 2:
      a_World.mMatrix.Release();
      model.Release();
      break;
    default:
      Fill(a_World, a_World.mMatrix.m_pData, model, model.Count(2));
      break;
  }
}

void FuzzBorrowed(FuzzedDataProvider& a_Data, World& a_World) {
  switch (a_Data.ConsumeIntegralInRange(0, 2)) {
    case 0:
      a_World.vExt.Alloc(ConsumeLength(a_Data));
      break;
    case 1:
      a_World.vExt.Realloc(ConsumeLength(a_Data));
      break;
    default:
      a_World.vExt.Release();
      a_World.bExtReleased = true;
      break;
  }
}

void FuzzLive(FuzzedDataProvider& a_Data, World& a_World) {
  auto& vLive = a_World.vLive;
  const int nChoice = a_Data.ConsumeIntegralInRange(0, 3);
  if (nChoice == 0 && !vLive.empty()) {
    --a_World.aComplexModel[a_World.vLiveOperand.back()].nViews;
    vLive.pop_back();
    a_World.vLiveOperand.pop_back();
    a_World.vLivePower.pop_back();
  } else if (nChoice == 1 && !vLive.empty() && static_cast<int>(vLive.size()) < kMaxLive) {
    // A copy counts as one more view.
    vLive.push_back(std::make_unique<CElementwiseExpression>(*vLive.back()));
    a_World.vLiveOperand.push_back(a_World.vLiveOperand.back());
    a_World.vLivePower.push_back(a_World.vLivePower.back());
    ++a_World.aComplexModel[a_World.vLiveOperand.back()].nViews;
  } else if (nChoice == 2 && static_cast<int>(vLive.size()) < kMaxLive) {
    const int nOperand = a_Data.ConsumeIntegralInRange(0, kVectors - 1);
    const bool bPower = a_Data.ConsumeBool();
    const CVectorIpp<Ipp32fc>& vOperand = a_World.avComplex[nOperand];
    vLive.push_back(std::make_unique<CElementwiseExpression>(
        bPower ? KwSigLib::PowerSpectr(vOperand) : KwSigLib::Magnitude(vOperand)));
    a_World.vLiveOperand.push_back(nOperand);
    a_World.vLivePower.push_back(bPower);
    ++a_World.aComplexModel[nOperand].nViews;
  } else if (!vLive.empty()) {
    const size_t nWhich = a_Data.ConsumeIntegralInRange<size_t>(0, vLive.size() - 1);
    AssignElementwise(a_World, a_Data.ConsumeIntegralInRange(0, kVectors - 1),
                      a_World.vLiveOperand[nWhich], a_World.vLivePower[nWhich], vLive[nWhich].get(),
                      a_Data.ConsumeIntegralInRange(0, 2));
  }
}

void FuzzOperation(FuzzedDataProvider& a_Data, World& a_World) {
  const int nFirst = a_Data.ConsumeIntegralInRange(0, kVectors - 1);
  const int nSecond = a_Data.ConsumeIntegralInRange(0, kVectors - 1);
  switch (a_Data.ConsumeIntegralInRange(0, 9)) {
    case 0:
      FuzzStorage(a_Data, a_World.avComplex[nFirst], a_World.aComplexModel[nFirst]);
      break;
    case 1:
      FuzzStorage(a_Data, a_World.avFloat[nFirst], a_World.aFloatModel[nFirst]);
      break;
    case 2:
      Fill(a_World, a_World.avComplex[nFirst].m_pData, a_World.aComplexModel[nFirst],
           a_World.aComplexModel[nFirst].aSize[0]);
      break;
    case 3:
      Fill(a_World, a_World.avFloat[nFirst].m_pData, a_World.aFloatModel[nFirst],
           a_World.aFloatModel[nFirst].aSize[0]);
      break;
    case 4:
      AssignElementwise(a_World, nFirst, nSecond, a_Data.ConsumeBool(), nullptr,
                        a_Data.ConsumeIntegralInRange(0, 2));
      break;
    case 5:
      Reduce(a_World, nFirst, a_Data.ConsumeBool());
      break;
    case 6:
      AssignFloat(a_World, nFirst, nSecond);
      break;
    case 7:
      FuzzLive(a_Data, a_World);
      break;
    case 8:
      FuzzMatrix(a_Data, a_World);
      break;
    default:
      FuzzBorrowed(a_Data, a_World);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pData, size_t a_nSize) {
  FuzzedDataProvider data(a_pData, a_nSize);
  World world;
  world.generator.seed(data.ConsumeIntegral<uint32_t>());
  while (data.remaining_bytes() > 0) {
    FuzzOperation(data, world);
    world.ExpectAllMatch();
  }
  world.vLive.clear();
  for (int i = 0; i < kVectors; ++i)
    Expect(world.avComplex[i].m_nViews == 0, "views left after the expressions were destroyed");
  world.vExt.Release();
  for (float f : world.vBorrowed) Expect(f == 0.25f, "the borrowed block changed");
  return 0;
}
