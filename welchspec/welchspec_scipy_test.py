"""welchspec against scipy.signal.welch.

Runs the plug-in in one octave-cli session over a table of cases and compares
each result with scipy's two-sided density estimate (fs = 1, the same window
taps, noverlap = L - H, no detrending), shifted so that zero frequency is at
index floor(N/2). Both scale by the sum of the squared taps, so the window
normalisation of the plug-in cancels.

Usage: welchspec_scipy_test.py <folder with the built plug-in>
"""

import math
import os
import subprocess
import sys
import tempfile

import numpy as np
import scipy.io
import scipy.signal

# Largest deviation allowed, relative to the largest value of the spectrum.
# Single-precision samples, taps and DFT give errors of a few float epsilons
# times log2(N) relative to the peak (the segment sum is compensated, so the
# number of segments does not add to it); the largest seen is 3.7e-7, and
# 2e-6 leaves a margin of 5.
PEAK_RELATIVE_TOLERANCE = 2e-6
# Largest per-bin deviation where the spectrum is noise (no bin far below the
# mean level), relative to that bin; the largest seen is 4.2e-7.
NOISE_BIN_RELATIVE_TOLERANCE = 2e-6

COSINE_SUMS = {
    3: [0.209671, -0.407331, 0.281225, -0.092669, 0.009104],
    4: [0.54, -0.46],
    5: [0.5, -0.5],
    6: [0.35875, -0.48829, 0.14128, -0.01168],
}


def window_taps(code, length):
    """The plug-in's window for a code, as scipy builds it."""
    if code == 1:
        if length == 1:
            return np.ones(1)
        return scipy.signal.windows.gaussian(length, std=(length - 1) / (2 * 2.5), sym=True)
    if code == 2:
        return scipy.signal.windows.chebwin(length, at=80, sym=True)
    if code in COSINE_SUMS:
        return scipy.signal.windows.general_cosine(
            length, [abs(a) for a in COSINE_SUMS[code]], sym=False)
    return np.ones(length)


def segment_shift(length, overlap_percent):
    """H for an overlap of overlap_percent / 100, in exact integer arithmetic."""
    return -((overlap_percent - 100) * length // 100)


def scipy_spectrum(x, length, code, shift, nfft):
    _, p = scipy.signal.welch(
        x.astype(np.complex128), fs=1.0, window=window_taps(code, length), nperseg=length,
        noverlap=length - shift, nfft=nfft, detrend=False, return_onesided=False,
        scaling="density", average="mean")
    return np.fft.fftshift(p)


def make_cases():
    rng = np.random.default_rng(11)
    n = np.arange(20000)
    tone = np.exp(2j * np.pi * 0.0731 * n) + 0.01 * np.exp(-2j * np.pi * 0.31 * n)
    noise = (rng.standard_normal(n.size) + 1j * rng.standard_normal(n.size)) / math.sqrt(2)
    signals = {
        "tones": (tone + 1e-3 * noise).astype(np.complex64),
        "real": (np.cos(2 * np.pi * 0.2 * n) + 0.01 * rng.standard_normal(n.size)).astype(
            np.float32),
        "noise": noise.astype(np.complex64),
    }
    cases = []
    for code in range(7):
        for length, percent, nfft in [(64, 50, 64), (63, 0, 101), (100, 75, 256), (40, 99, 41)]:
            for name in ("tones", "real"):
                cases.append((name, length, code, percent, nfft))
        cases.append(("noise", 128, code, 50, 200))
    rng_long = rng.standard_normal(350001) + 1j * rng.standard_normal(350001)
    signals["long"] = rng_long.astype(np.complex64)
    cases.append(("long", 2000, 5, 50, 2048))
    return signals, cases


def run_plugin(mex_dir, signals, cases):
    with tempfile.TemporaryDirectory() as work:
        inputs = os.path.join(work, "in.mat")
        outputs = os.path.join(work, "out.mat")
        table = np.array([[l, c, p / 100.0, n] for _, l, c, p, n in cases], dtype=np.float64)
        names = np.array([name for name, *_ in cases], dtype=object)
        scipy.io.savemat(inputs, dict(signals, table=table, names=names))
        script = f"""
          addpath('{mex_dir}');
          s = load('{inputs}');
          results = cell(1, rows(s.table));
          for i = 1:rows(s.table)
            x = s.(strtrim(s.names{{i}}));
            results{{i}} = welchspec(x, s.table(i, 1), s.table(i, 2), s.table(i, 3), s.table(i, 4));
          end
          save('-v7', '{outputs}', 'results');
        """
        env = dict(os.environ)
        if env.get("KW_OCTAVE_PRELOAD"):
            env["LD_PRELOAD"] = env["KW_OCTAVE_PRELOAD"]
        # A plug-in that hangs the host (which then ignores SIGTERM) is killed.
        timeout = env.get("KW_OCTAVE_TIMEOUT", "600")
        subprocess.run(["timeout", "-s", "KILL", timeout, "octave-cli", "--no-gui", "--norc",
                        "--quiet", "--eval", script], check=True, env=env)
        results = scipy.io.loadmat(outputs)["results"]
        return [np.asarray(results[0, i], dtype=np.float64).ravel() for i in range(len(cases))]


def main():
    mex_dir = sys.argv[1]
    signals, cases = make_cases()
    results = run_plugin(mex_dir, signals, cases)
    failed = 0
    worst_peak = worst_bin = 0.0
    for (name, length, code, percent, nfft), ours in zip(cases, results):
        x = signals[name].ravel()
        expected = scipy_spectrum(x, length, code, segment_shift(length, percent), nfft)
        peak_deviation = np.max(np.abs(ours - expected)) / np.max(expected)
        worst_peak = max(worst_peak, peak_deviation)
        ok = ours.shape == expected.shape and peak_deviation <= PEAK_RELATIVE_TOLERANCE
        if name in ("noise", "long"):
            bin_deviation = np.max(np.abs(ours - expected) / expected)
            worst_bin = max(worst_bin, bin_deviation)
            ok = ok and bin_deviation <= NOISE_BIN_RELATIVE_TOLERANCE
        if not ok:
            failed += 1
            print(f"FAIL {name} L={length} code={code} overlap={percent}% N={nfft}: "
                  f"deviation {peak_deviation:.3g} of the peak")
    print(f"largest deviation from scipy: {worst_peak:.3g} of the peak, "
          f"{worst_bin:.3g} per noise bin")
    print(f"{len(cases) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
