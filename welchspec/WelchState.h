// The framing of a Welch estimator's saved state, in the machine's byte
// order:
//   8 bytes   the tag "KWWELCH\0"
//   4 bytes   the version
//   8 bytes   the length of the body in bytes
//   8 bytes   the body's FNV-1a checksum
//   the body, which the estimator writes and reads front to back.
// A buffer that is not a whole state of this version throws
// std::invalid_argument "CPWelch::LoadState() ..." with the reason.
#ifndef KW_WELCHSPEC_WELCHSTATE_H
#define KW_WELCHSPEC_WELCHSTATE_H

#include <cstddef>
#include <cstring>
#include <vector>

#include "KwExport.h"

namespace KwSigLib {

// Collects a state's body and frames it.
class KW_EXPORT CStateWriter {
 public:
  void Append(const void* a_pData, size_t a_nSize);
  template <typename T>
  void AppendValue(const T& a_Value) {
    Append(&a_Value, sizeof a_Value);
  }
  // a_nSize bytes of 0.
  void AppendZeros(size_t a_nSize);
  // Header and body.
  std::vector<unsigned char> Framed() const;

 private:
  std::vector<unsigned char> m_vBody;
};

// Reads a state's body front to back; running past the end is a truncated
// state.
class KW_EXPORT CStateReader {
 public:
  // The body of the framed state at a_pBytes, once tag, version, length and
  // checksum are checked.
  static CStateReader Body(const unsigned char* a_pBytes, size_t a_nSize);
  [[noreturn]] static void ThrowBadState(const char* a_szWhat);

  CStateReader(const unsigned char* a_pBytes, size_t a_nSize)
      : m_pNext(a_pBytes), m_nLeft(a_nSize) {}
  const unsigned char* Take(size_t a_nSize);
  template <typename T>
  T Value() {
    T value;
    std::memcpy(&value, Take(sizeof value), sizeof value);
    return value;
  }
  size_t Left() const { return m_nLeft; }

 private:
  const unsigned char* m_pNext;
  size_t m_nLeft;
};

}  // namespace KwSigLib

#endif
