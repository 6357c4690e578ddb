// devtrace's measurement floor: unimpaired OFDM captures from a modulator
// of its own in double precision (QPSK on the occupied bins, each symbol a
// direct inverse DFT of its bins with its cyclic prefix), measured from the
// sample after the first prefix on, clean and at 30 dB SNR, traced with the
// defaults, each option alone and both. Prints phaseDev's RMS and largest
// magnitude (the worst of three symbol sets), the time per trace sample
// (median of calls taken in turn), and the recovery of a frequency offset
// and a sinusoidal phase modulation:
//   build/release/bench/devtrace_floor
#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <random>
#include <vector>

#include "InstFreqPhaseEst.h"

namespace {

using namespace KwSigLib;
using Complex = std::complex<double>;

const double kTwoPi = 2 * std::acos(-1.0);
const double kClean = 1e9;  // an SNR in dB that adds no noise

struct SShape {
  const char* szName;
  int nFft;
  std::vector<int> vCp;
  int nBins;
  int nSymbols;
};

struct SCapture {
  std::vector<Ipp32fc> vSignal, vSymbols, vWeights;  // symbols column-major, rows x nfft
  int nRows;
};

// The capture of a_Shape with symbol set a_nSeed, additive noise at
// a_dSnrDb, a frequency offset of a_dOffset cycles/sample and a phase
// modulation of a_dPmAmplitude rad at a_dPmFrequency cycles/sample.
SCapture MakeCapture(const SShape& a_Shape, unsigned a_nSeed, double a_dSnrDb, double a_dOffset,
                     double a_dPmAmplitude, double a_dPmFrequency) {
  std::mt19937 engine(a_nSeed);
  std::uniform_int_distribution<int> bit(0, 1);
  const int nFft = a_Shape.nFft, nRows = a_Shape.nSymbols + 1, nZero = nFft / 2;
  std::vector<int> vUsed;
  for (int k = -a_Shape.nBins / 2; k <= a_Shape.nBins / 2; ++k)
    if (k != 0) vUsed.push_back(k);
  const double a = std::sqrt(0.5);
  std::vector<Complex> vBins(static_cast<size_t>(nRows) * nFft, 0.0);
  for (int r = 0; r < nRows; ++r)
    for (int k : vUsed)
      vBins[static_cast<size_t>(r) * nFft + nZero + k] = {bit(engine) ? a : -a,
                                                          bit(engine) ? a : -a};
  std::vector<Complex> vTwiddles(nFft);
  for (int m = 0; m < nFft; ++m) vTwiddles[m] = std::polar(1.0, kTwoPi * m / nFft);
  std::vector<Complex> vReference;
  for (int r = 0; r < nRows; ++r) {
    std::vector<Complex> vBlock(nFft, 0.0);
    for (int n = 0; n < nFft; ++n)
      for (int k : vUsed)
        vBlock[n] += vBins[static_cast<size_t>(r) * nFft + nZero + k] *
                     vTwiddles[(static_cast<long long>(k + nFft) * n) % nFft] / double(nFft);
    const int nCp = a_Shape.vCp[r % a_Shape.vCp.size()];
    vReference.insert(vReference.end(), vBlock.end() - nCp, vBlock.end());
    vReference.insert(vReference.end(), vBlock.begin(), vBlock.end());
  }
  const size_t nCp0 = a_Shape.vCp[0];
  double dPower = 0;
  for (size_t i = nCp0; i < vReference.size(); ++i) dPower += std::norm(vReference[i]);
  dPower /= vReference.size() - nCp0;
  const double dSigma = std::sqrt(dPower / std::pow(10.0, a_dSnrDb / 10) / 2);
  std::normal_distribution<double> noise(0.0, 1.0);
  SCapture capture;
  capture.nRows = nRows;
  for (size_t m = 0; m + nCp0 < vReference.size(); ++m) {
    const double dPhase =
        kTwoPi * a_dOffset * m + a_dPmAmplitude * std::sin(kTwoPi * a_dPmFrequency * m);
    const Complex z = vReference[m + nCp0] * std::polar(1.0, dPhase) +
                      dSigma * Complex(noise(engine), noise(engine));
    capture.vSignal.push_back({static_cast<float>(z.real()), static_cast<float>(z.imag())});
  }
  capture.vSymbols.resize(vBins.size());
  for (int r = 0; r < nRows; ++r)
    for (int i = 0; i < nFft; ++i) {
      const Complex z = vBins[static_cast<size_t>(r) * nFft + i];
      capture.vSymbols[r + static_cast<size_t>(i) * nRows] = {static_cast<float>(z.real()),
                                                              static_cast<float>(z.imag())};
    }
  capture.vWeights.assign(nFft, Ipp32fc{0, 0});
  for (int k : vUsed) capture.vWeights[nZero + k] = {1, 0};
  return capture;
}

void ConfigureFor(const SShape& a_Shape, const SCapture& a_Capture, int a_nOptions,
                  CInstFreqPhaseEst& a_Est) {
  CInstFreqPhaseEst::CSettings settings;
  settings.eFilters = (a_nOptions & 1) != 0 ? FM_MATCHED : FM_SPECIFIED;
  settings.eWeighting = (a_nOptions & 2) != 0 ? WM_AMPLITUDE : WM_NONE;
  a_Est.SetSettings(settings);
  a_Est.Configure(a_Capture.vSignal.data(), static_cast<int>(a_Capture.vSignal.size()),
                  a_Capture.vSymbols.data(), a_Capture.nRows, a_Shape.nFft, a_Shape.nSymbols,
                  a_Shape.nFft, a_Shape.vCp.data(), static_cast<int>(a_Shape.vCp.size()), 0.0, 0.0,
                  a_Capture.vWeights.data(), a_Shape.nFft, 1e-2, 1e-6, 1e-5);
}

struct STraces {
  std::vector<float> vFreq, vPhase;
  int nHalf;  // G, the leading zeros
};

STraces Trace(const SShape& a_Shape, const SCapture& a_Capture, int a_nOptions) {
  CInstFreqPhaseEst est;
  ConfigureFor(a_Shape, a_Capture, a_nOptions, est);
  const int nLength = est.GetLengthOfDeviationVector();
  STraces traces{std::vector<float>(nLength), std::vector<float>(nLength), 0};
  est.Calc(traces.vFreq.data(), traces.vPhase.data());
  const int nCp0 = a_Shape.vCp[0];
  traces.nHalf = (nCp0 + (nCp0 % 2 == 1 ? 3 : 2) + 2) / 2;
  return traces;
}

const char* const kOptionNames[] = {"defaults", "'Filters' 'matched'", "'Weighting' 'amplitude'",
                                    "both"};

void PrintFloor(const SShape& a_Shape, double a_dSnrDb) {
  for (int nOptions = 0; nOptions < 4; ++nOptions) {
    double dWorstRms = 0, dWorstMax = 0;
    for (unsigned nSeed = 1; nSeed <= 3; ++nSeed) {
      const STraces t = Trace(a_Shape, MakeCapture(a_Shape, nSeed, a_dSnrDb, 0, 0, 0), nOptions);
      double dSquares = 0, dMax = 0;
      for (size_t i = t.nHalf; i < t.vPhase.size(); ++i) {
        dSquares += double(t.vPhase[i]) * t.vPhase[i];
        dMax = std::max(dMax, std::fabs(double(t.vPhase[i])));
      }
      dWorstRms = std::max(dWorstRms, std::sqrt(dSquares / (t.vPhase.size() - t.nHalf)));
      dWorstMax = std::max(dWorstMax, dMax);
    }
    std::printf("%-14s %-6s %-24s %10.3g %10.3g\n", a_Shape.szName,
                a_dSnrDb == kClean ? "clean" : "30 dB", kOptionNames[nOptions], dWorstRms,
                dWorstMax);
  }
}

void PrintCost(const SShape& a_Shape) {
  const SCapture capture = MakeCapture(a_Shape, 1, 30, 0, 0, 0);
  CInstFreqPhaseEst aEst[4];
  for (int i = 0; i < 4; ++i) ConfigureFor(a_Shape, capture, i, aEst[i]);
  const int nLength = aEst[0].GetLengthOfDeviationVector();
  std::vector<float> vFreq(nLength), vPhase(nLength);
  std::vector<double> avSeconds[4];
  for (int nRep = 0; nRep < 21; ++nRep)
    for (int i = 0; i < 4; ++i) {
      const auto start = std::chrono::steady_clock::now();
      aEst[i].Calc(vFreq.data(), vPhase.data());
      avSeconds[i].push_back(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  double dDefault = 0;
  for (int i = 0; i < 4; ++i) {
    std::sort(avSeconds[i].begin(), avSeconds[i].end());
    const double dNs = 1e9 * avSeconds[i][avSeconds[i].size() / 2] / nLength;
    if (i == 0) dDefault = dNs;
    std::printf("%-14s %-24s %8.1f ns/sample %6.2fx\n", a_Shape.szName, kOptionNames[i], dNs,
                dNs / dDefault);
  }
}

void PrintRecovery(const SShape& a_Shape) {
  const double kOffset = 1e-4, kPmAmplitude = 0.1, kPmFrequency = 1e-3;
  for (int nOptions : {0, 3}) {
    const STraces f = Trace(a_Shape, MakeCapture(a_Shape, 1, kClean, kOffset, 0, 0), nOptions);
    double dMean = 0;
    for (size_t i = f.nHalf; i < f.vFreq.size(); ++i) dMean += f.vFreq[i];
    dMean /= f.vFreq.size() - f.nHalf;
    const STraces p =
        Trace(a_Shape, MakeCapture(a_Shape, 1, kClean, 0, kPmAmplitude, kPmFrequency), nOptions);
    double dSin = 0, dCos = 0;
    for (size_t i = p.nHalf; i < p.vPhase.size(); ++i) {
      dSin += p.vPhase[i] * std::sin(kTwoPi * kPmFrequency * i);
      dCos += p.vPhase[i] * std::cos(kTwoPi * kPmFrequency * i);
    }
    const double dAmplitude = 2 * std::hypot(dSin, dCos) / (p.vPhase.size() - p.nHalf);
    std::printf("%-14s %-24s offset 1e-4: mean freqDev %+.2f %%; PM 0.1 rad: amplitude %+.2f %%\n",
                a_Shape.szName, kOptionNames[nOptions], 100 * (dMean / (kTwoPi * kOffset) - 1),
                100 * (dAmplitude / kPmAmplitude - 1));
  }
}

}  // namespace

int main() {
  const SShape aShapes[] = {
      {"nfft 256", 256, {20}, 200, 50},
      {"LTE-like 2048", 2048, {160, 144, 144, 144, 144, 144, 144}, 1200, 20},
  };
  std::printf("%-14s %-6s %-24s %10s %10s\n", "signal", "", "options", "RMS rad", "max rad");
  for (const SShape& shape : aShapes)
    for (double dSnrDb : {kClean, 30.0}) PrintFloor(shape, dSnrDb);
  for (const SShape& shape : aShapes) PrintRecovery(shape);
  for (const SShape& shape : aShapes) PrintCost(shape);
  return 0;
}
