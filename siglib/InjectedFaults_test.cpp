// Injected failures of every allocation and transform set-up of the classes
// that own storage: each raises the specified error, leaks nothing and
// leaves the object cleanly empty or as it was, ready for the next call.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "Allocation.h"
#include "Dft.h"
#include "FaultSweep.h"
#include "Fft.h"
#include "MatrixIpp.h"
#include "VectorExpressions.h"
#include "VectorIpp.h"
#include "Window.h"

using namespace KwSigLib;
using KwPrimitives::FaultPoint;
using KwTest::CallWithFault;
using KwTest::FaultOutcome;

namespace {

// The storage invariant that a failed call must keep: no more elements than
// capacity, and storage exactly when the capacity is positive.
template <typename Array>
::testing::AssertionResult IsConsistent(const Array& a_Array, int a_nElements) {
  if (a_nElements <= a_Array.m_nCapacity &&
      (a_Array.m_pData == nullptr) == (a_Array.m_nCapacity == 0))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << a_nElements << " elements, capacity " << a_Array.m_nCapacity << ", data "
         << static_cast<const void*>(a_Array.m_pData);
}

template <typename T>
void Fill(CVectorIpp<T>& a_v, T a_Value) {
  for (int i = 0; i < a_v.GetLength(); ++i) a_v.m_pData[i] = a_Value;
}

FaultOutcome VectorGrowth(FaultPoint a_ePoint, int a_nNth) {
  CVectorIpp<Ipp32fc> v(8);
  const FaultOutcome outcome = CallWithFault(a_ePoint, a_nNth, [&] { v.SetLength(64); });
  EXPECT_TRUE(IsConsistent(v, v.GetLength()));
  v.SetLength(64);
  Fill(v, Ipp32fc{1.0f, 2.0f});
  EXPECT_EQ(v.m_nCapacity, 64);
  return outcome;
}

FaultOutcome VectorConstruction(FaultPoint a_ePoint, int a_nNth) {
  return CallWithFault(a_ePoint, a_nNth, [] {
    CVectorIpp<int> v(16);
    Fill(v, 7);
  });
}

FaultOutcome VectorRealloc(FaultPoint a_ePoint, int a_nNth) {
  CVectorIpp<float> v(4);
  for (int i = 0; i < 4; ++i) v.m_pData[i] = static_cast<float>(i + 1);
  const FaultOutcome outcome = CallWithFault(a_ePoint, a_nNth, [&] { v.Realloc(32); });
  v.Realloc(32);
  EXPECT_EQ(v.m_nCapacity, 32);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(v.m_pData[i], static_cast<float>(i + 1));
  return outcome;
}

FaultOutcome VectorAssignment(FaultPoint a_ePoint, int a_nNth) {
  CVectorIpp<float> vSource(50);
  Fill(vSource, 3.0f);
  CVectorIpp<float> vTarget(2);
  const FaultOutcome outcome = CallWithFault(a_ePoint, a_nNth, [&] { vTarget = vSource; });
  EXPECT_TRUE(IsConsistent(vTarget, vTarget.GetLength()));
  vTarget = vSource;
  EXPECT_EQ(vTarget.GetLength(), 50);
  EXPECT_EQ(vTarget.m_pData[49], 3.0f);
  return outcome;
}

FaultOutcome MatrixGrowth(FaultPoint a_ePoint, int a_nNth) {
  CMatrixIpp<Ipp32fc, 1> m(2, 2);
  const FaultOutcome outcome = CallWithFault(a_ePoint, a_nNth, [&] { m.SetSize(8, 9); });
  EXPECT_TRUE(IsConsistent(m, m.m_aSize[0] * m.m_aSize[1]));
  m.SetSize(8, 9);
  EXPECT_EQ(m.m_nCapacity, 72);
  return outcome;
}

FaultOutcome MatrixRealloc(FaultPoint a_ePoint, int a_nNth) {
  CMatrixIpp<double, 0> m(2, 3);
  for (int i = 0; i < 6; ++i) m.m_pData[i] = i;
  const FaultOutcome outcome = CallWithFault(a_ePoint, a_nNth, [&] { m.Realloc(60); });
  m.Realloc(60);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m.m_pData[i], i);
  return outcome;
}

FaultOutcome Reduction(FaultPoint a_ePoint, int a_nNth) {
  CVectorIpp<float> v(100);
  Fill(v, 0.5f);
  const FaultOutcome outcome = CallWithFault(a_ePoint, a_nNth, [&] { EXPECT_EQ(Mean(v), 0.5f); });
  EXPECT_EQ(v.m_nViews, 0);
  EXPECT_EQ(Sum(v), 50.0f);
  return outcome;
}

FaultOutcome ElementwiseExpression(FaultPoint a_ePoint, int a_nNth) {
  CVectorIpp<Ipp32fc> x(33);
  Fill(x, Ipp32fc{3.0f, 4.0f});
  CVectorIpp<float> y;
  const FaultOutcome outcome = CallWithFault(a_ePoint, a_nNth, [&] { y = PowerSpectr(x); });
  EXPECT_EQ(x.m_nViews, 0);
  y = Magnitude(x);
  EXPECT_EQ(y.GetLength(), 33);
  EXPECT_EQ(y.m_pData[32], 5.0f);
  return outcome;
}

std::vector<float> TapsOf(const CWindow& a_Window) {
  return std::vector<float>(a_Window.m_vTaps.m_pData,
                            a_Window.m_vTaps.m_pData + a_Window.m_vTaps.GetLength());
}

void SetUpWindow(CWindow& a_Window, int a_eType) {
  a_Window.m_eWindowType = a_eType;
  a_Window.m_nNumTaps = 33;
  a_Window.m_eNormalizationMethod = NM_RMS;
  a_Window.m_dParameter = a_eType == WT_CHEBYSHEV ? 80.0 : 2.5;
}

FaultOutcome WindowTaps(int a_eType, FaultPoint a_ePoint, int a_nNth) {
  CWindow reference;
  SetUpWindow(reference, a_eType);
  reference.SetTaps();
  CWindow window;
  SetUpWindow(window, a_eType);
  const FaultOutcome outcome = CallWithFault(a_ePoint, a_nNth, [&] { window.SetTaps(); });
  window.SetTaps();
  EXPECT_EQ(TapsOf(window), TapsOf(reference));
  return outcome;
}

// A transform of length 12 of a unit impulse: all ones.
template <typename Transform>
void ExpectImpulseResponse(Transform& a_Dft) {
  CVectorIpp<Ipp32fc> x(12);
  CVectorIpp<Ipp32fc> y(12);
  Fill(x, Ipp32fc{0.0f, 0.0f});
  x.m_pData[0] = {1.0f, 0.0f};
  a_Dft.DFTFwd(x.m_pData, y.m_pData);
  for (int k = 0; k < 12; ++k) EXPECT_EQ(y.m_pData[k].re, 1.0f);
}

FaultOutcome DftInit(FaultPoint a_ePoint, int a_nNth) {
  CDftC<DFTSpec_C_32fc> dft;
  dft.Init(16, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
  const FaultOutcome outcome =
      CallWithFault(a_ePoint, a_nNth, [&] { dft.Init(12, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone); });
  dft.Init(12, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
  ExpectImpulseResponse(dft);
  return outcome;
}

FaultOutcome DftConstruction(FaultPoint a_ePoint, int a_nNth) {
  return CallWithFault(a_ePoint, a_nNth,
                       [] { CDftC<DFTSpec_C_64fc> dft(12, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone); });
}

FaultOutcome FftInit(FaultPoint a_ePoint, int a_nNth) {
  CFftC<FFTSpec_C_32fc> fft;
  const FaultOutcome outcome =
      CallWithFault(a_ePoint, a_nNth, [&] { fft.Init(4, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone); });
  fft.Init(4, IPP_FFT_DIV_INV_BY_N, ippAlgHintNone);
  CVectorIpp<Ipp32fc> x(16);
  CVectorIpp<Ipp32fc> y(16);
  Fill(x, Ipp32fc{1.0f, 0.0f});
  fft.FFTFwd(x.m_pData, y.m_pData);
  EXPECT_EQ(y.m_pData[0].re, 16.0f);
  return outcome;
}

struct SweepCase {
  std::string sName;
  std::function<FaultOutcome(FaultPoint, int)> fnStep;
};

// Every window type, the Dolph-Chebyshev design with its own transform among
// them.
SweepCase WindowCase(int a_eType, const char* a_szName) {
  return {std::string("Window") + a_szName, [a_eType](FaultPoint a_ePoint, int a_nNth) {
            return WindowTaps(a_eType, a_ePoint, a_nNth);
          }};
}

const SweepCase kCases[] = {
    {"VectorGrowth", VectorGrowth},
    {"VectorConstruction", VectorConstruction},
    {"VectorRealloc", VectorRealloc},
    {"VectorAssignment", VectorAssignment},
    {"MatrixGrowth", MatrixGrowth},
    {"MatrixRealloc", MatrixRealloc},
    {"Reduction", Reduction},
    {"ElementwiseExpression", ElementwiseExpression},
    WindowCase(WT_RECTANGULAR, "Rectangular"),
    WindowCase(WT_GAUSSIAN, "Gaussian"),
    WindowCase(WT_CHEBYSHEV, "Chebyshev"),
    WindowCase(WT_FLATTOP, "Flattop"),
    WindowCase(WT_HAMMING, "Hamming"),
    WindowCase(WT_HANN, "Hann"),
    WindowCase(WT_BLACKMAN_HARRIS, "BlackmanHarris"),
    {"DftInit", DftInit},
    {"DftConstruction", DftConstruction},
    {"FftInit", FftInit},
};

class InjectedFaultTest : public ::testing::TestWithParam<std::tuple<SweepCase, FaultPoint>> {};

TEST_P(InjectedFaultTest, RaisesSpecifiedErrorLeaksNothingAndStaysUsable) {
  const SweepCase& sweepCase = std::get<0>(GetParam());
  const FaultPoint ePoint = std::get<1>(GetParam());
  KwTest::SweepFaults(ePoint, [&](int a_nNth) { return sweepCase.fnStep(ePoint, a_nNth); });
}

INSTANTIATE_TEST_SUITE_P(OwnersOfStorage, InjectedFaultTest,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(KwPrimitives::FP_ALLOCATION,
                                                              KwPrimitives::FP_TRANSFORM_SETUP)),
                         [](const ::testing::TestParamInfo<InjectedFaultTest::ParamType>& a_Info) {
                           return std::get<0>(a_Info.param).sName +
                                  KwTest::FaultPointName(std::get<1>(a_Info.param));
                         });

// Sizes at the 32-bit limit of the allocator's byte count. The largest
// element count of each type must reach the allocator, whose request the
// switch fails here so that no gigabytes are taken; one more must be refused
// before any request, never wrapped into a short block.
template <typename Call>
void ExpectReachesTheAllocator(const char* a_szWhat, Call&& a_fnCall) {
  const FaultOutcome outcome = CallWithFault(KwPrimitives::FP_ALLOCATION, 1, a_fnCall);
  EXPECT_TRUE(outcome.bFired) << a_szWhat;
  EXPECT_TRUE(KwTest::IsSpecifiedError(KwPrimitives::FP_ALLOCATION, outcome.pError)) << a_szWhat;
}

template <typename Call>
void ExpectRefusedBeforeAllocating(const char* a_szWhat, Call&& a_fnCall) {
  const FaultOutcome outcome = CallWithFault(KwPrimitives::FP_ALLOCATION, 0, a_fnCall);
  EXPECT_EQ(outcome.nPointsPassed, 0) << a_szWhat;
  EXPECT_TRUE(KwTest::IsSpecifiedError(KwPrimitives::FP_ALLOCATION, outcome.pError)) << a_szWhat;
}

template <typename T>
void ExpectElementLimit(const char* a_szType) {
  const int nLargest = static_cast<int>(INT_MAX / sizeof(T));
  ExpectReachesTheAllocator(a_szType, [&] { AllocateElements<T>(nLargest); });
  ExpectRefusedBeforeAllocating(a_szType, [&] { AllocateElements<T>(nLargest + 1); });
  ExpectRefusedBeforeAllocating(a_szType, [] { AllocateElements<T>(INT_MAX); });
}

TEST(SizeLimits, ElementStorageReachesTheAllocatorUpToTheLargestByteCount) {
  ExpectElementLimit<int>("int");
  ExpectElementLimit<float>("float");
  ExpectElementLimit<double>("double");
  ExpectElementLimit<Ipp32fc>("Ipp32fc");
  ExpectElementLimit<Ipp64fc>("Ipp64fc");
  Ipp8u* pBuffer = nullptr;
  ExpectReachesTheAllocator("work buffer", [&] { ReplaceWorkBuffer(pBuffer, INT_MAX); });
}

// Matrix extents multiply in 64 bits: 46340^2 elements fit an int, 46341^2
// and 2^16 * 2^15 do not; the vector sizes of a single extent follow the
// element limit.
TEST(SizeLimits, MatrixAndVectorSizesAtTheLimit) {
  const int nLargest = INT_MAX / static_cast<int>(sizeof(Ipp32fc));
  CMatrixIpp<Ipp32fc, 1> m;
  ExpectReachesTheAllocator("matrix", [&] { m.SetSize(nLargest, 1); });
  ExpectRefusedBeforeAllocating("matrix", [&] { m.SetSize(nLargest + 1, 1); });
  ExpectRefusedBeforeAllocating("matrix", [&] { m.SetSize(46341, 46341); });
  ExpectRefusedBeforeAllocating("matrix", [&] { m.SetSize(1 << 16, 1 << 15); });
  EXPECT_EQ(MatrixElementCount(46340, 46340), 46340 * 46340);
  EXPECT_EQ(MatrixElementCount(INT_MAX, 1), INT_MAX);
  CVectorIpp<Ipp32fc> v;
  ExpectReachesTheAllocator("vector", [&] { v.SetLength(nLargest); });
  ExpectRefusedBeforeAllocating("vector", [&] { v.SetLength(nLargest + 1); });
  EXPECT_EQ(v.GetLength(), 0);
}

}  // namespace
