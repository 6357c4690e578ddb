// Host arrays of every class, shape, complexity, storage layout and content
// handed to the gateways' argument readers. Each reader must either raise
// std::invalid_argument with a text that names the argument (or
// std::bad_alloc), exactly when the array is not one it accepts, or return
// what a plain reading of the array gives: the value of a scalar, the
// truncated integers of a list, the complex samples of a signal or matrix,
// and, through the streaming reader, any run of samples, in place where the
// array already holds interleaved single-precision pairs.
//
// Arrays of more than 2^31 - 1 elements are described with only a few bytes
// behind them: every reader must refuse them before it reads any data.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "ArrayReaders.h"
#include "FuzzSupport.h"
#include "FuzzedArray.h"
#include "SignalReader.h"

namespace {

using KwFuzz::Expect;
using KwFuzz::Fail;
using namespace KwMex;

constexpr int kMaxExtent = 6;
constexpr char kName[] = "arg";

using HostArray = KwFuzz::FuzzedArray;

// More elements than an int counts.
bool IsTooLarge(const HostArray& a_Array) {
  return a_Array.description.ElementCount() > static_cast<size_t>(std::numeric_limits<int>::max());
}

size_t ConsumeExtent(FuzzedDataProvider& a_Data) {
  static constexpr size_t kLarge[] = {size_t{1} << 31, (size_t{1} << 31) + 1, size_t{1} << 32,
                                      size_t{3} << 30};
  if (a_Data.ConsumeIntegralInRange(0, 15) == 0)
    return kLarge[a_Data.ConsumeIntegralInRange<size_t>(0, std::size(kLarge) - 1)];
  return a_Data.ConsumeIntegralInRange<size_t>(0, kMaxExtent);
}

HostArray ConsumeArray(FuzzedDataProvider& a_Data) {
  HostArray array;
  CArrayDescription& d = array.description;
  d.eClass = a_Data.ConsumeIntegralInRange<int>(AC_DOUBLE, AC_OTHER);
  d.nRows = ConsumeExtent(a_Data);
  d.nCols = ConsumeExtent(a_Data);
  // One large extent times a small one stays large; two large ones would
  // overflow, which no host allows.
  if (d.nRows > kMaxExtent && d.nCols > kMaxExtent) d.nCols = 1;
  d.bComplex = d.IsNumeric() && a_Data.ConsumeBool();
  d.bSparse =
      (d.eClass == AC_DOUBLE || d.eClass == AC_LOGICAL) && a_Data.ConsumeIntegralInRange(0, 7) == 0;
  const bool bSeparate = d.bComplex && a_Data.ConsumeBool();
  const size_t nCount = d.ElementCount();
  if (d.eClass == AC_CHAR || d.eClass == AC_OTHER || d.bSparse || nCount == 0) return array;
  // Behind a large array lie only a few bytes: readers must not get there.
  KwFuzz::ConsumeElements(a_Data, IsTooLarge(array) ? 1 : nCount, bSeparate, array);
  return array;
}

template <typename Result, typename T>
Result Load(const uint8_t* a_pBytes, size_t a_nIndex) {
  T value;
  std::memcpy(&value, a_pBytes + a_nIndex * sizeof(T), sizeof(T));
  return static_cast<Result>(value);
}

// Element a_nIndex of the real (a_bImag false) or imaginary part, converted
// straight to Result (a 64-bit integer taken to float through double would
// be rounded twice).
template <typename Result = double>
Result Element(const HostArray& a_Array, size_t a_nIndex, bool a_bImag) {
  const CArrayDescription& d = a_Array.description;
  const bool bSeparate = d.pImag != nullptr;
  const uint8_t* pBytes = a_bImag && bSeparate ? a_Array.vImag.data() : a_Array.vReal.data();
  const size_t nIndex = d.bComplex && !bSeparate ? 2 * a_nIndex + (a_bImag ? 1 : 0) : a_nIndex;
  if (a_bImag && !d.bComplex) return Result(0);
  switch (d.eClass) {
    case AC_DOUBLE:
      return Load<Result, double>(pBytes, nIndex);
    case AC_SINGLE:
      return Load<Result, float>(pBytes, nIndex);
    case AC_INT8:
      return Load<Result, int8_t>(pBytes, nIndex);
    case AC_UINT8:
    case AC_LOGICAL:
      return Load<Result, uint8_t>(pBytes, nIndex);
    case AC_INT16:
      return Load<Result, int16_t>(pBytes, nIndex);
    case AC_UINT16:
      return Load<Result, uint16_t>(pBytes, nIndex);
    case AC_INT32:
      return Load<Result, int32_t>(pBytes, nIndex);
    case AC_UINT32:
      return Load<Result, uint32_t>(pBytes, nIndex);
    case AC_INT64:
      return Load<Result, int64_t>(pBytes, nIndex);
    default:
      return Load<Result, uint64_t>(pBytes, nIndex);
  }
}

// Runs a reader; true when it raised, which must be the argument error (or a
// failed allocation).
template <typename Operation>
bool Refused(Operation a_Operation, const char* a_szReader) {
  try {
    a_Operation();
    return false;
  } catch (const std::invalid_argument& e) {
    const std::string sText = e.what();
    Expect(sText.rfind(std::string(kName) + " must be ", 0) == 0,
           std::string(a_szReader) + ": the error does not name the argument: " + sText);
    return true;
  } catch (const std::bad_alloc&) {
    return true;
  } catch (const std::exception& e) {
    Fail(std::string(a_szReader) + ": unspecified exception: " + e.what());
  }
}

bool SameFloat(float a_fA, float a_fB) {
  return (std::isnan(a_fA) && std::isnan(a_fB)) || std::memcmp(&a_fA, &a_fB, sizeof a_fA) == 0;
}

bool SameSample(const Ipp32fc& a_Sample, float a_fRe, float a_fIm) {
  return SameFloat(a_Sample.re, a_fRe) && SameFloat(a_Sample.im, a_fIm);
}

bool IsRealNumericScalar(const CArrayDescription& a_d) {
  return a_d.IsNumeric() && !a_d.bComplex && !a_d.bSparse && a_d.ElementCount() == 1;
}

bool TruncatesIntoInt(double a_dValue) {
  const double dTruncated = std::trunc(a_dValue);
  return dTruncated >= std::numeric_limits<int>::min() &&
         dTruncated <= std::numeric_limits<int>::max();
}

void CheckScalars(const HostArray& a_Array) {
  const CArrayDescription& d = a_Array.description;
  const bool bScalar = IsRealNumericScalar(d);
  const double dValue = bScalar ? Element(a_Array, 0, false) : 0.0;

  double dRead = 0;
  const bool bRealRefused = Refused([&] { dRead = ReadRealScalar(d, kName); }, "ReadRealScalar");
  Expect(bRealRefused == !bScalar, "ReadRealScalar: accepted or refused wrongly");
  if (!bRealRefused)
    Expect(std::memcmp(&dRead, &dValue, sizeof dRead) == 0 ||
               (std::isnan(dRead) && std::isnan(dValue)),
           "ReadRealScalar: wrong value");

  int nRead = 0;
  const bool bWhole = bScalar && TruncatesIntoInt(dValue) && std::trunc(dValue) == dValue;
  const bool bIntRefused = Refused([&] { nRead = ReadIntScalar(d, kName); }, "ReadIntScalar");
  Expect(bIntRefused == !bWhole, "ReadIntScalar: accepted or refused wrongly");
  if (!bIntRefused) Expect(nRead == dValue, "ReadIntScalar: wrong value");

  const bool bTruncates = bScalar && TruncatesIntoInt(dValue);
  const bool bTruncRefused =
      Refused([&] { nRead = ReadTruncatedIntScalar(d, kName); }, "ReadTruncatedIntScalar");
  Expect(bTruncRefused == !bTruncates, "ReadTruncatedIntScalar: accepted or refused wrongly");
  if (!bTruncRefused) Expect(nRead == std::trunc(dValue), "ReadTruncatedIntScalar: wrong value");
}

void CheckIntList(const HostArray& a_Array) {
  const CArrayDescription& d = a_Array.description;
  bool bValid = d.IsNumeric() && !d.bComplex && !d.bSparse && !IsTooLarge(a_Array);
  for (size_t i = 0; bValid && i < d.ElementCount(); ++i)
    bValid = TruncatesIntoInt(Element(a_Array, i, false));
  KwSigLib::CVectorIpp<int> vList;
  const bool bRefused =
      Refused([&] { ReadTruncatedIntList(d, kName, vList); }, "ReadTruncatedIntList");
  Expect(bRefused == !bValid, "ReadTruncatedIntList: accepted or refused wrongly");
  if (bRefused) return;
  Expect(vList.GetLength() == static_cast<int>(d.ElementCount()), "ReadTruncatedIntList: length");
  for (int i = 0; i < vList.GetLength(); ++i)
    Expect(vList.m_pData[i] == std::trunc(Element(a_Array, i, false)),
           "ReadTruncatedIntList: element " + std::to_string(i));
}

bool IsSignal(const HostArray& a_Array) {
  const CArrayDescription& d = a_Array.description;
  return (d.eClass == AC_SINGLE || d.eClass == AC_DOUBLE) && !d.bSparse && !IsTooLarge(a_Array);
}

// The streaming reader takes the integer classes too.
bool IsStreamableSignal(const HostArray& a_Array) {
  const CArrayDescription& d = a_Array.description;
  return d.IsNumeric() && !d.bSparse && !IsTooLarge(a_Array);
}

void ExpectSamples(const HostArray& a_Array, const Ipp32fc* a_pSamples, size_t a_nStart,
                   size_t a_nCount, const char* a_szReader) {
  for (size_t i = 0; i < a_nCount; ++i)
    Expect(SameSample(a_pSamples[i], Element<float>(a_Array, a_nStart + i, false),
                      Element<float>(a_Array, a_nStart + i, true)),
           std::string(a_szReader) + ": sample " + std::to_string(a_nStart + i));
}

void CheckSignalAndMatrix(const HostArray& a_Array) {
  const CArrayDescription& d = a_Array.description;
  const bool bSignal = IsSignal(a_Array);
  KwSigLib::CVectorIpp<Ipp32fc> vSignal;
  const bool bRefused = Refused([&] { ReadComplexSignal(d, kName, vSignal); }, "ReadComplexSignal");
  Expect(bRefused == !bSignal, "ReadComplexSignal: accepted or refused wrongly");
  if (!bRefused) {
    Expect(vSignal.GetLength() == static_cast<int>(d.ElementCount()), "ReadComplexSignal: length");
    ExpectSamples(a_Array, vSignal.m_pData, 0, d.ElementCount(), "ReadComplexSignal");
  }

  KwSigLib::CMatrixIpp<Ipp32fc, 0> mMatrix;
  const bool bMatrixRefused =
      Refused([&] { ReadComplexMatrix(d, kName, mMatrix); }, "ReadComplexMatrix");
  // Extents must fit the matrix's ints even when the other one is 0.
  const size_t nMaxExtent = static_cast<size_t>(std::numeric_limits<int>::max());
  const bool bMatrix = bSignal && d.nRows <= nMaxExtent && d.nCols <= nMaxExtent;
  Expect(bMatrixRefused == !bMatrix, "ReadComplexMatrix: accepted or refused wrongly");
  if (!bMatrixRefused) {
    Expect(mMatrix.m_aSize[0] == static_cast<int>(d.nRows) &&
               mMatrix.m_aSize[1] == static_cast<int>(d.nCols),
           "ReadComplexMatrix: extents");
    ExpectSamples(a_Array, mMatrix.m_pData, 0, d.ElementCount(), "ReadComplexMatrix");
  }
}

void CheckStreaming(FuzzedDataProvider& a_Data, const HostArray& a_Array) {
  const CArrayDescription& d = a_Array.description;
  std::unique_ptr<CSignalReader> pReader;
  const bool bRefused = Refused(
      [&] { pReader = std::make_unique<CSignalReader>(d, kName, SC_NUMERIC); }, "CSignalReader");
  Expect(bRefused == !IsStreamableSignal(a_Array), "CSignalReader: accepted or refused wrongly");
  if (bRefused) return;
  const int nLength = pReader->GetLength();
  Expect(nLength == static_cast<int>(d.ElementCount()), "CSignalReader: length");
  const bool bInPlace = d.eClass == AC_SINGLE && d.bComplex && d.pImag == nullptr && nLength > 0;
  Expect((pReader->InPlaceSamples() != nullptr) == bInPlace, "CSignalReader: in place or not");
  if (bInPlace)
    Expect(pReader->InPlaceSamples() == d.pReal, "CSignalReader: not the array's own samples");
  for (int nRuns = 0; nRuns < 3 && nLength > 0; ++nRuns) {
    const int nStart = a_Data.ConsumeIntegralInRange(0, nLength - 1);
    const int nCount = a_Data.ConsumeIntegralInRange(0, nLength - nStart);
    std::vector<Ipp32fc> vBlock(nCount);
    const Ipp32fc* pRun = pReader->Read(nStart, nCount, vBlock.data());
    if (bInPlace)
      Expect(pRun == pReader->InPlaceSamples() + nStart, "CSignalReader::Read: not in place");
    ExpectSamples(a_Array, pRun, nStart, nCount, "CSignalReader::Read");
    std::vector<Ipp32fc> vCopy(nCount);
    pReader->CopyTo(nStart, nCount, vCopy.data());
    ExpectSamples(a_Array, vCopy.data(), nStart, nCount, "CSignalReader::CopyTo");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pData, size_t a_nSize) {
  FuzzedDataProvider data(a_pData, a_nSize);
  const HostArray array = ConsumeArray(data);
  CheckScalars(array);
  CheckIntList(array);
  CheckSignalAndMatrix(array);
  CheckStreaming(data, array);
  return 0;
}
