// Helpers shared by the fuzz targets: drawing arguments from the fuzzer's
// bytes and reporting a broken expectation as a finding.
#ifndef KW_FUZZ_FUZZSUPPORT_H
#define KW_FUZZ_FUZZSUPPORT_H

#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

namespace KwFuzz {

// Prints what was expected and aborts, which libFuzzer records as a crash
// and saves the input that caused it.
[[noreturn]] inline void Fail(const std::string& a_sWhat) {
  std::fprintf(stderr, "fuzz expectation failed: %s\n", a_sWhat.c_str());
  std::abort();
}

inline void Expect(bool a_bHolds, const std::string& a_sWhat) {
  if (!a_bHolds) Fail(a_sWhat);
}

// An int that is mostly in [a_nLow, a_nHigh] and sometimes one of the
// values at which sizes and indexes overflow.
inline int ConsumeCount(FuzzedDataProvider& a_Data, int a_nLow, int a_nHigh) {
  static constexpr int kExtremes[] = {INT_MIN, INT_MIN + 1, -1, 0, INT_MAX - 1, INT_MAX};
  if (a_Data.ConsumeIntegralInRange(0, 15) == 0)
    return kExtremes[a_Data.ConsumeIntegralInRange<size_t>(0, std::size(kExtremes) - 1)];
  return a_Data.ConsumeIntegralInRange(a_nLow, a_nHigh);
}

}  // namespace KwFuzz

#endif
