#include "WelchState.h"

#include <stdexcept>
#include <string>

namespace KwSigLib {

namespace {

constexpr char kStateTag[8] = {'K', 'W', 'W', 'E', 'L', 'C', 'H', '\0'};
constexpr unsigned kStateVersion = 1;
constexpr size_t kStateHeader =
    sizeof kStateTag + sizeof(unsigned) + 2 * sizeof(unsigned long long);

unsigned long long Checksum(const unsigned char* a_pBytes, size_t a_nSize) {
  unsigned long long nHash = 14695981039346656037ULL;
  for (size_t i = 0; i < a_nSize; ++i) nHash = (nHash ^ a_pBytes[i]) * 1099511628211ULL;
  return nHash;
}

void Append(std::vector<unsigned char>& a_vBytes, const void* a_pData, size_t a_nSize) {
  const unsigned char* pData = static_cast<const unsigned char*>(a_pData);
  a_vBytes.insert(a_vBytes.end(), pData, pData + a_nSize);
}

template <typename T>
void AppendValue(std::vector<unsigned char>& a_vBytes, const T& a_Value) {
  Append(a_vBytes, &a_Value, sizeof a_Value);
}

}  // namespace

void CStateWriter::Append(const void* a_pData, size_t a_nSize) {
  KwSigLib::Append(m_vBody, a_pData, a_nSize);
}

void CStateWriter::AppendZeros(size_t a_nSize) { m_vBody.insert(m_vBody.end(), a_nSize, 0); }

std::vector<unsigned char> CStateWriter::Framed() const {
  std::vector<unsigned char> vState;
  KwSigLib::Append(vState, kStateTag, sizeof kStateTag);
  KwSigLib::AppendValue(vState, kStateVersion);
  KwSigLib::AppendValue(vState, static_cast<unsigned long long>(m_vBody.size()));
  KwSigLib::AppendValue(vState, Checksum(m_vBody.data(), m_vBody.size()));
  vState.insert(vState.end(), m_vBody.begin(), m_vBody.end());
  return vState;
}

void CStateReader::ThrowBadState(const char* a_szWhat) {
  throw std::invalid_argument(std::string("CPWelch::LoadState() ") + a_szWhat + "\n");
}

CStateReader CStateReader::Body(const unsigned char* a_pBytes, size_t a_nSize) {
  if (a_pBytes == nullptr || a_nSize < kStateHeader ||
      std::memcmp(a_pBytes, kStateTag, sizeof kStateTag) != 0)
    ThrowBadState("Not an estimator state");
  CStateReader header(a_pBytes + sizeof kStateTag, kStateHeader - sizeof kStateTag);
  if (header.Value<unsigned>() != kStateVersion) ThrowBadState("State of another version");
  const unsigned long long nBodySize = header.Value<unsigned long long>();
  const unsigned long long nChecksum = header.Value<unsigned long long>();
  if (nBodySize > a_nSize - kStateHeader) ThrowBadState("Truncated state");
  if (nBodySize < a_nSize - kStateHeader) ThrowBadState("Bytes after the state");
  const unsigned char* pBody = a_pBytes + kStateHeader;
  if (Checksum(pBody, nBodySize) != nChecksum) ThrowBadState("Corrupt state (checksum)");
  return CStateReader(pBody, nBodySize);
}

const unsigned char* CStateReader::Take(size_t a_nSize) {
  if (a_nSize > m_nLeft) ThrowBadState("Truncated state");
  const unsigned char* pTaken = m_pNext;
  m_pNext += a_nSize;
  m_nLeft -= a_nSize;
  return pTaken;
}

}  // namespace KwSigLib
