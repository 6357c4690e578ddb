// Support for the contract tests of the vector primitives: scratch blocks
// that invalid calls point into, the table checks that every failing call
// reports its own status and leaves both blocks as they were, and
// reproducible random vectors.
#ifndef KW_PRIMITIVES_IPPS_TEST_SUPPORT_H
#define KW_PRIMITIVES_IPPS_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ipps.h"

namespace KwTest {

// Two byte-patterned blocks of 16 elements of the widest type. Sources point
// into m_aSrc, destinations and result arguments into m_aDst.
struct CScratch {
  static constexpr int kBytes = 16 * static_cast<int>(sizeof(Ipp64fc));
  alignas(64) unsigned char m_aSrc[kBytes];
  alignas(64) unsigned char m_aDst[kBytes];

  CScratch() { Reset(); }
  void Reset() {
    for (int i = 0; i < kBytes; ++i) {
      m_aSrc[i] = static_cast<unsigned char>(PatternByte(i));
      m_aDst[i] = static_cast<unsigned char>(PatternByte(i + 1));
    }
  }
  bool Unchanged() const {
    for (int i = 0; i < kBytes; ++i)
      if (m_aSrc[i] != PatternByte(i) || m_aDst[i] != PatternByte(i + 1)) return false;
    return true;
  }
  template <typename T>
  T* Src() {
    return reinterpret_cast<T*>(m_aSrc);
  }
  template <typename T>
  T* Dst() {
    return reinterpret_cast<T*>(m_aDst);
  }

 private:
  // Bytes that make small, finite, non-zero floats and doubles (0x3F..).
  static int PatternByte(int a_nIndex) { return a_nIndex % 4 == 3 ? 0x3F : 0x40 + a_nIndex % 61; }
};

// One call that must fail: a description for the failure message, the status
// it must report, and the call itself on a scratch block.
struct SInvalidCall {
  std::string m_sWhat;
  IppStatus m_nExpected;
  std::function<IppStatus(CScratch&)> m_Call;
};

inline void ExpectAllFail(const std::vector<SInvalidCall>& a_vCalls) {
  for (const SInvalidCall& call : a_vCalls) {
    CScratch scratch;
    EXPECT_EQ(call.m_Call(scratch), call.m_nExpected) << call.m_sWhat;
    EXPECT_TRUE(scratch.Unchanged()) << call.m_sWhat << " touched its buffers";
  }
}

// A primitive called with its pointer argument number a_nNull null (none for
// -1) and length a_nLength; every other pointer points into the scratch.
typedef std::function<IppStatus(CScratch& a_Scratch, int a_nNull, int a_nLength)> TPointerCall;

template <typename T>
T* NullIf(int a_nNull, int a_nArgument, T* a_p) {
  return a_nNull == a_nArgument ? nullptr : a_p;
}

// The checks every primitive with pointers and a length makes, in their
// order: each null pointer, then a length of 0, -1 and INT_MIN; a null
// pointer with a zero length reports the pointer.
inline std::vector<SInvalidCall> PointerAndLengthCalls(const std::string& a_sName, int a_nPointers,
                                                       TPointerCall a_Call) {
  std::vector<SInvalidCall> vCalls;
  for (int k = 0; k < a_nPointers; ++k) {
    const std::string sWhat = a_sName + ": null pointer argument " + std::to_string(k);
    vCalls.push_back({sWhat, ippStsNullPtrErr, [=](CScratch& s) { return a_Call(s, k, 4); }});
    vCalls.push_back(
        {sWhat + " and length 0", ippStsNullPtrErr, [=](CScratch& s) { return a_Call(s, k, 0); }});
  }
  for (int nLength : {0, -1, INT_MIN})
    vCalls.push_back({a_sName + ": length " + std::to_string(nLength), ippStsSizeErr,
                      [=](CScratch& s) { return a_Call(s, -1, nLength); }});
  return vCalls;
}

inline void Append(std::vector<SInvalidCall>& a_vTo, const std::vector<SInvalidCall>& a_vFrom) {
  a_vTo.insert(a_vTo.end(), a_vFrom.begin(), a_vFrom.end());
}

// a_nLength floats uniform in [a_fLow, a_fHigh), reproducible from the seed.
inline std::vector<Ipp32f> RandomReal(int a_nLength, unsigned a_nSeed, float a_fLow = -1.0f,
                                      float a_fHigh = 1.0f) {
  std::mt19937 engine(a_nSeed);
  std::uniform_real_distribution<float> value(a_fLow, a_fHigh);
  std::vector<Ipp32f> v(a_nLength);
  for (Ipp32f& x : v) x = value(engine);
  return v;
}

// Complex values whose parts are RandomReal with the seed (real parts) and
// the seed + 1000 (imaginary parts).
inline std::vector<Ipp32fc> RandomComplex(int a_nLength, unsigned a_nSeed, float a_fLow = -1.0f,
                                          float a_fHigh = 1.0f) {
  const std::vector<Ipp32f> vRe = RandomReal(a_nLength, a_nSeed, a_fLow, a_fHigh);
  const std::vector<Ipp32f> vIm = RandomReal(a_nLength, a_nSeed + 1000, a_fLow, a_fHigh);
  std::vector<Ipp32fc> v(a_nLength);
  for (int i = 0; i < a_nLength; ++i) v[i] = {vRe[i], vIm[i]};
  return v;
}

}  // namespace KwTest

#endif
