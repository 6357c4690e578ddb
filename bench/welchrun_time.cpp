// The welchspec run alone on samples from a file, for python_welch.py: the
// C++ side of a Python call without the binding. Prints the median of the
// rounds' times in seconds.
//
//   welchrun_time FILE cf32|rf64 L WINDOW_CODE OVERLAP N ROUNDS [NAME TEXT]...
//
// NAME TEXT: the plug-in's options with text values ('Detrend' 'constant').
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ArrayDescription.h"
#include "SignalReader.h"
#include "WelchOptions.h"
#include "WelchRun.h"

int main(int argc, char** argv) {
  if (argc < 8 || argc % 2 != 0) {
    std::fprintf(
        stderr,
        "usage: welchrun_time FILE cf32|rf64 L WINDOW_CODE OVERLAP N ROUNDS [NAME TEXT]...\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::vector<char> vBytes((std::istreambuf_iterator<char>(file)),
                                 std::istreambuf_iterator<char>());
  const bool bComplex = std::string(argv[2]) == "cf32";
  KwMex::CArrayDescription signal;
  signal.eClass = bComplex ? KwMex::AC_SINGLE : KwMex::AC_DOUBLE;
  signal.bComplex = bComplex;
  signal.nRows = vBytes.size() / 8;
  signal.nCols = 1;
  signal.pReal = vBytes.data();
  const KwSigLib::CWelchRequest request = {std::atoi(argv[3]), std::atoi(argv[4]),
                                           std::atof(argv[5]), std::atoi(argv[6])};
  std::vector<KwMex::CArrayDescription> vOptions;
  for (int i = 8; i < argc; ++i) {
    KwMex::CArrayDescription text;
    text.eClass = KwMex::AC_CHAR;
    text.sText = argv[i];
    text.nRows = 1;
    text.nCols = text.sText.size();
    vOptions.push_back(text);
  }
  const KwSigLib::CWelchOptions options(static_cast<int>(vOptions.size()), vOptions.data(), 6);
  const KwMex::CSignalReader reader(signal, "x", KwMex::SC_NUMERIC);
  std::vector<double> vSeconds;
  for (int r = 0; r < std::atoi(argv[7]); ++r) {
    const auto start = std::chrono::steady_clock::now();
    KwSigLib::CWelchRun run(reader, signal, request, options);
    run.Estimate();
    vSeconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(vSeconds.begin(), vSeconds.end());
  std::printf("%.9g\n", vSeconds[vSeconds.size() / 2]);
  return 0;
}
