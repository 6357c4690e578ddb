// Saved Welch states from the fuzzer's bytes, loaded into an estimator of
// one of a few configurations. The bytes are either taken as a whole state
// or, to reach the checks behind the checksum, laid over the body of a
// genuine state whose header (length, checksum) is then made to fit.
// Either way LoadState must refuse the buffer with std::invalid_argument,
// leaving the estimator's result as it was, or accept it, after which the
// result can be read and the state saves back to the very bytes loaded.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "FuzzSupport.h"
#include "PWelch.h"

namespace {

using KwFuzz::Expect;
using KwSigLib::CPWelch;

// The state layout's header: tag, version, body length, body checksum.
constexpr size_t kLengthAt = 12;
constexpr size_t kChecksumAt = 20;
constexpr size_t kHeader = 28;

unsigned long long Checksum(const unsigned char* a_pBytes, size_t a_nSize) {
  unsigned long long nHash = 14695981039346656037ULL;
  for (size_t i = 0; i < a_nSize; ++i) nHash = (nHash ^ a_pBytes[i]) * 1099511628211ULL;
  return nHash;
}

void Configure(CPWelch& a_Welch, int a_nConfiguration) {
  a_Welch.Init(16, 0.5, 16);
  const int aModes[] = {KwSigLib::AM_LINEAR, KwSigLib::AM_EXPONENTIAL, KwSigLib::AM_MEDIAN,
                        KwSigLib::AM_MAX_HOLD};
  a_Welch.SetAverageMode(aModes[a_nConfiguration], 0.5, 0);
  if (a_nConfiguration == 2) a_Welch.ReserveSegmentSpectra(8);
  a_Welch.SetWindow(KwSigLib::WT_HANN, 0.0);
}

std::vector<Ipp32fc> Ramp(int a_nLength) {
  std::vector<Ipp32fc> v(a_nLength);
  for (int n = 0; n < a_nLength; ++n) v[n] = {0.25f * (n % 7), -0.5f * (n % 3)};
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* a_pData, size_t a_nSize) {
  FuzzedDataProvider data(a_pData, a_nSize);
  const int nConfiguration = data.ConsumeIntegralInRange(0, 3);
  const bool bOverGenuine = data.ConsumeBool();
  std::vector<unsigned char> vBytes = data.ConsumeRemainingBytes<unsigned char>();

  CPWelch source;
  Configure(source, nConfiguration);
  const std::vector<Ipp32fc> vSignal = Ramp(56);
  source.Process(vSignal.data(), static_cast<int>(vSignal.size()));
  source.Flush();
  if (bOverGenuine) {
    std::vector<unsigned char> vState = source.SaveState();
    vState.resize(std::max(vState.size(), kHeader + vBytes.size()));
    std::copy(vBytes.begin(), vBytes.end(), vState.begin() + kHeader);
    const unsigned long long nLength = vState.size() - kHeader;
    const unsigned long long nChecksum = Checksum(vState.data() + kHeader, nLength);
    std::memcpy(vState.data() + kLengthAt, &nLength, sizeof nLength);
    std::memcpy(vState.data() + kChecksumAt, &nChecksum, sizeof nChecksum);
    vBytes.swap(vState);
  }

  CPWelch target;
  Configure(target, nConfiguration);
  target.Process(vSignal.data(), 20);
  target.Flush();
  std::vector<float> vBefore(16), vAfter(16);
  target.GetResult(vBefore.data());
  try {
    target.LoadState(vBytes.data(), vBytes.size());
  } catch (const std::invalid_argument&) {
    target.GetResult(vAfter.data());
    Expect(std::memcmp(vBefore.data(), vAfter.data(), sizeof(float) * 16) == 0,
           "a refused state changed the result");
    return 0;
  }
  Expect(target.SaveState() == vBytes, "an accepted state does not save back to its bytes");
  target.GetResult(vAfter.data());
  return 0;
}
