#include "WisdomWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>

namespace KwSigLib {

namespace {

// Writes all of a_sText to the open file; false on an error.
bool WriteAll(int a_nFd, const std::string& a_sText) {
  std::size_t nDone = 0;
  while (nDone < a_sText.size()) {
    const ssize_t n = write(a_nFd, a_sText.data() + nDone, a_sText.size() - nDone);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    nDone += static_cast<std::size_t>(n);
  }
  return true;
}

// std::system_error appends ": " and the reason (strerror's) to the text.
[[noreturn]] void ThrowWriteError(const std::string& a_sPath, int a_nErrno) {
  throw std::system_error(a_nErrno, std::generic_category(),
                          "CWisdomWriter::Write: cannot write " + a_sPath);
}

}  // namespace

CWisdomWriter::CWisdomWriter(bool a_bPatient)
    : m_eRigour(a_bPatient ? KwPrimitives::PR_PATIENT : KwPrimitives::PR_MEASURE) {}

std::vector<int> CWisdomWriter::DefaultLengths() {
  std::vector<int> vLengths;
  for (int n = 64; n <= 65536; n *= 2) vLengths.push_back(n);
  vLengths.push_back(1000);
  return vLengths;
}

void CWisdomWriter::Plan(int a_nLength) const {
  if (a_nLength < 1 || a_nLength > kMaxLength) {
    throw std::out_of_range("CWisdomWriter::Plan: length " + std::to_string(a_nLength) +
                            " outside 1 ... " + std::to_string(kMaxLength));
  }
  if (KwPrimitives::PlanEveryTransform(a_nLength, m_eRigour) != ippStsNoErr) {
    throw std::runtime_error("CWisdomWriter::Plan: no plan for length " +
                             std::to_string(a_nLength));
  }
}

void CWisdomWriter::Write(const std::string& a_sPath) const {
  const std::string sWisdom = KwPrimitives::ExportWisdom();
  const std::string sTemporary = a_sPath + ".tmp" + std::to_string(getpid());
  const int nFd = open(sTemporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (nFd < 0) ThrowWriteError(a_sPath, errno);
  const bool bWritten = WriteAll(nFd, sWisdom);
  const int nWriteErrno = errno;
  const bool bClosed = close(nFd) == 0;
  if (!bWritten || !bClosed || std::rename(sTemporary.c_str(), a_sPath.c_str()) != 0) {
    const int nErrno = !bWritten ? nWriteErrno : errno;
    std::remove(sTemporary.c_str());
    ThrowWriteError(a_sPath, nErrno);
  }
}

}  // namespace KwSigLib
