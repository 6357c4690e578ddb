#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <numeric>
#include <type_traits>
#include <vector>

#include "KwArray.h"
#include "MatrixIpp.h"
#include "VectorExt.h"
#include "VectorIpp.h"

using namespace KwSigLib;
using ::testing::StrEq;
using ::testing::Throws;
using ::testing::ThrowsMessage;

namespace {

template <typename T>
T ElementFor(int a_nIndex) {
  return static_cast<T>(a_nIndex);
}
template <>
Ipp32fc ElementFor<Ipp32fc>(int a_nIndex) {
  return {static_cast<float>(a_nIndex), -static_cast<float>(a_nIndex)};
}
template <>
Ipp64fc ElementFor<Ipp64fc>(int a_nIndex) {
  return {static_cast<double>(a_nIndex), 0.5 * a_nIndex};
}

bool SameElement(int a, int b) { return a == b; }
bool SameElement(float a, float b) { return a == b; }
bool SameElement(double a, double b) { return a == b; }
bool SameElement(Ipp32fc a, Ipp32fc b) { return a.re == b.re && a.im == b.im; }
bool SameElement(Ipp64fc a, Ipp64fc b) { return a.re == b.re && a.im == b.im; }

template <typename T>
void Fill(T* a_pData, int a_nCount) {
  for (int i = 0; i < a_nCount; ++i) a_pData[i] = ElementFor<T>(i);
}

template <typename T>
bool HoldsSequence(const T* a_pData, int a_nCount) {
  for (int i = 0; i < a_nCount; ++i)
    if (!SameElement(a_pData[i], ElementFor<T>(i))) return false;
  return true;
}

template <typename T>
class VectorIppTest : public ::testing::Test {};
using ElementTypes = ::testing::Types<int, float, Ipp32fc, Ipp64fc>;
TYPED_TEST_SUITE(VectorIppTest, ElementTypes);

TYPED_TEST(VectorIppTest, EmptyVectorHasNoStorage) {
  for (int nLength : {0, -3}) {
    CVectorIpp<TypeParam> v(nLength);
    EXPECT_EQ(v.GetLength(), nLength);
    EXPECT_EQ(v.m_nCapacity, 0);
    EXPECT_EQ(v.m_pData, nullptr);
    EXPECT_EQ(v.m_nViews, 0);
  }
}

TYPED_TEST(VectorIppTest, SetLengthGrowsOnlyBeyondCapacityAndToExactCount) {
  CVectorIpp<TypeParam> v(8);
  Fill(v.m_pData, 8);
  TypeParam* pBlock = v.m_pData;

  v.SetLength(3);
  v.SetLength(8);
  EXPECT_EQ(v.m_pData, pBlock);
  EXPECT_EQ(v.m_nCapacity, 8);
  EXPECT_TRUE(HoldsSequence(v.m_pData, 8)) << "shrinking or refilling the capacity keeps content";

  v.SetLength(13);
  EXPECT_EQ(v.GetLength(), 13);
  EXPECT_EQ(v.m_nCapacity, 13);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.m_pData) % 64, 0u);
}

TYPED_TEST(VectorIppTest, ReallocKeepsTheElements) {
  CVectorIpp<TypeParam> v(5);
  Fill(v.m_pData, 5);
  v.Realloc(4);
  EXPECT_EQ(v.m_nCapacity, 5) << "no growth when the capacity suffices";
  v.Realloc(1000);
  EXPECT_EQ(v.m_nCapacity, 1000);
  EXPECT_EQ(v.GetLength(), 5);
  EXPECT_TRUE(HoldsSequence(v.m_pData, 5));
}

TYPED_TEST(VectorIppTest, ReleaseEmptiesButKeepsTheViewCount) {
  CVectorIpp<TypeParam> v(7);
  v.m_nViews = 2;
  v.Release();
  EXPECT_EQ(v.GetLength(), 0);
  EXPECT_EQ(v.m_nCapacity, 0);
  EXPECT_EQ(v.m_pData, nullptr);
  EXPECT_EQ(v.m_nViews, 2);
  v.m_nViews = 0;
  v.SetLength(3);
  EXPECT_EQ(v.m_nCapacity, 3);
}

// Empty includes the length: a vector that kept its length without storage
// would claim that many elements over the next, smaller block it receives.
TYPED_TEST(VectorIppTest, UnrepresentableSizeThrowsAndLeavesAnEmptyVector) {
  CVectorIpp<TypeParam> v(4);
  EXPECT_THAT([&] { v.SetLength(INT_MAX); },
              ThrowsMessage<std::bad_alloc>(StrEq("bad allocation")));
  EXPECT_EQ(v.GetLength(), 0);
  EXPECT_EQ(v.m_nCapacity, 0);
  EXPECT_EQ(v.m_pData, nullptr);
  v.Alloc(2);
  EXPECT_EQ(v.GetLength(), 0);
  EXPECT_EQ(v.m_nCapacity, 2);
  EXPECT_THAT([] { CVectorIpp<TypeParam> w(INT_MAX); }, Throws<std::bad_alloc>());
}

TEST(VectorIppAssignment, CopiesAndGrowsTheTarget) {
  CVectorIpp<float> source(6);
  Fill(source.m_pData, 6);
  CVectorIpp<float> target(2);
  target = source;
  EXPECT_EQ(target.GetLength(), 6);
  EXPECT_NE(target.m_pData, source.m_pData);
  EXPECT_TRUE(HoldsSequence(target.m_pData, 6));

  CVectorIpp<float> empty;
  target = empty;
  EXPECT_EQ(target.GetLength(), 0);
  EXPECT_EQ(target.m_nCapacity, 6);
}

TEST(VectorIppAssignment, SelfAssignmentChangesNothing) {
  CVectorIpp<float> v(5);
  Fill(v.m_pData, 5);
  float* pBlock = v.m_pData;
  CVectorIpp<float>& alias = v;
  v = alias;
  EXPECT_EQ(v.m_pData, pBlock);
  EXPECT_EQ(v.GetLength(), 5);
  EXPECT_TRUE(HoldsSequence(v.m_pData, 5));
}

// Only CVectorIpp copies by assignment; the other containers refuse it at
// compile time rather than accept an assignment that copies nothing.
static_assert(std::is_copy_assignable_v<CVectorIpp<float>>);
static_assert(!std::is_copy_assignable_v<CVectorExt<float>>);
static_assert(!std::is_copy_assignable_v<CMatrixIpp<float, 0>>);
static_assert(!std::is_copy_assignable_v<CKwArray<float, 1, DefaultAllocator<float>>>);

TEST(VectorExt, BorrowsWithoutOwning) {
  std::vector<float> buffer(10);
  std::iota(buffer.begin(), buffer.end(), 0.0f);
  {
    CVectorExt<float> v(buffer.data(), 10);
    EXPECT_EQ(v.GetLength(), 10);
    EXPECT_EQ(v.m_nCapacity, 10);
    v.Alloc(100);
    v.Realloc(100);
    v.SetLength(4);
    EXPECT_EQ(v.m_pData, buffer.data());
    EXPECT_EQ(v.m_nCapacity, 10);
    EXPECT_EQ(v.GetLength(), 4);
    v.Release();
    EXPECT_EQ(v.m_pData, nullptr);
    EXPECT_EQ(v.m_nCapacity, 0);
  }
  EXPECT_TRUE(HoldsSequence(buffer.data(), 10));
}

TEST(MatrixIpp, ExtentsAndStorage) {
  CMatrixIpp<float, 0> columns(3, 0);
  EXPECT_EQ(columns.m_aSize[0], 3);
  EXPECT_EQ(columns.m_aSize[1], 0);
  EXPECT_EQ(columns.m_pData, nullptr);

  CMatrixIpp<Ipp32fc, 1> m(4, 2);
  EXPECT_EQ(m.m_nCapacity, 8);
  Ipp32fc* pBlock = m.m_pData;
  m.SetSize(2, 4);
  EXPECT_EQ(m.m_pData, pBlock);
  m.SetSize(5, 3);
  EXPECT_EQ(m.m_nCapacity, 15);
  EXPECT_EQ(m.m_aSize[0], 5);
  EXPECT_EQ(m.m_aSize[1], 3);
}

TEST(MatrixIpp, ReallocKeepsEveryElementAndReleaseClearsBothExtents) {
  CMatrixIpp<double, 0> m(3, 4);
  Fill(m.m_pData, 12);
  m.Realloc(40);
  EXPECT_EQ(m.m_nCapacity, 40);
  EXPECT_TRUE(HoldsSequence(m.m_pData, 12));
  m.Release();
  EXPECT_EQ(m.m_aSize[0], 0);
  EXPECT_EQ(m.m_aSize[1], 0);
  EXPECT_EQ(m.m_pData, nullptr);
}

TEST(MatrixIpp, ElementCountBeyondIntThrows) {
  CMatrixIpp<Ipp32fc, 0> m;
  EXPECT_THAT([&] { m.SetSize(65536, 65536); },
              ThrowsMessage<std::bad_alloc>(StrEq("bad allocation")));
  // A count that fits an int but whose bytes do not: the failed request
  // leaves both extents 0.
  CMatrixIpp<Ipp32fc, 0> sized(2, 3);
  EXPECT_THAT([&] { sized.SetSize(20000, 20000); }, Throws<std::bad_alloc>());
  EXPECT_EQ(sized.m_aSize[0], 0);
  EXPECT_EQ(sized.m_aSize[1], 0);
  EXPECT_EQ(sized.m_pData, nullptr);
  auto constructHuge = [] { CMatrixIpp<float, 0> big(1 << 20, 1 << 12); };
  EXPECT_THAT(constructHuge, Throws<std::bad_alloc>());
}

TEST(KwArray, CopiesItsSource) {
  std::vector<float> source(9);
  std::iota(source.begin(), source.end(), 0.0f);
  CKwArray<float, 1, DefaultAllocator<float>> a(source.data(), 9);
  EXPECT_EQ(a.m_aSize[0], 9);
  EXPECT_NE(a.m_pData, source.data());
  EXPECT_TRUE(HoldsSequence(a.m_pData, 9));
  a.Realloc(20);
  EXPECT_TRUE(HoldsSequence(a.m_pData, 9));
  CKwArray<float, 1, DefaultAllocator<float>> empty(nullptr, 0);
  EXPECT_EQ(empty.m_pData, nullptr);
}

}  // namespace
