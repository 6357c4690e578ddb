// Command-line front of CWisdomWriter, run by scripts/wisdom:
//
//   kwsiglib_wisdom [--patient] FILE [N ...]
//
// Plans every transform of the vector-primitive layer for each length N
// (default: CWisdomWriter::DefaultLengths) with FFTW_MEASURE, or
// FFTW_PATIENT with --patient, then writes the wisdom to FILE. Prints the
// planning time of each length and in all.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "WisdomWriter.h"

namespace {

const char kUsage[] = "usage: kwsiglib_wisdom [--patient] FILE [N ...]\n";

double SecondsSince(std::chrono::steady_clock::time_point a_Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - a_Start).count();
}

// The length of a_szText, all digits and within an int; -1 otherwise.
int ParseLength(const char* a_szText) {
  if (*a_szText == '\0' || std::strlen(a_szText) > 9) return -1;
  for (const char* p = a_szText; *p != '\0'; ++p)
    if (*p < '0' || *p > '9') return -1;
  return std::atoi(a_szText);
}

}  // namespace

int main(int argc, char* argv[]) {
  int nArg = 1;
  const bool bPatient = nArg < argc && std::strcmp(argv[nArg], "--patient") == 0;
  if (bPatient) ++nArg;
  if (nArg >= argc || argv[nArg][0] == '-') {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string sPath = argv[nArg++];
  std::vector<int> vLengths;
  for (; nArg < argc; ++nArg) {
    const int nLength = ParseLength(argv[nArg]);
    if (nLength < 0) {
      std::fprintf(stderr, "kwsiglib_wisdom: not a length: %s\n%s", argv[nArg], kUsage);
      return 2;
    }
    vLengths.push_back(nLength);
  }
  if (vLengths.empty()) vLengths = KwSigLib::CWisdomWriter::DefaultLengths();

  try {
    const KwSigLib::CWisdomWriter writer(bPatient);
    const auto start = std::chrono::steady_clock::now();
    for (int nLength : vLengths) {
      const auto lengthStart = std::chrono::steady_clock::now();
      writer.Plan(nLength);
      std::printf("%8d points: %8.3f s\n", nLength, SecondsSince(lengthStart));
    }
    writer.Write(sPath);
    std::printf("%zu lengths planned with %s in %.3f s; wisdom written to %s\n", vLengths.size(),
                bPatient ? "FFTW_PATIENT" : "FFTW_MEASURE", SecondsSince(start), sPath.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kwsiglib_wisdom: %s\n", e.what());
    return 1;
  }
  return 0;
}
