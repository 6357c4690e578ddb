"""welchspec against scipy.signal.welch and scipy.signal.spectrogram.

Runs the plug-in in one octave-cli session over a table of cases and compares
each result with scipy's estimate with the same window taps and noverlap =
L - H: without options the two-sided density (fs = 1, no detrending),
shifted so that zero frequency is at index floor(N/2); with options the
detrending, range, scaling, averaging and sample rate they name, and with
'Average', 'none' scipy's spectrogram, times and frequencies included. Both
scale by the sum of the squared taps (or of the taps for 'peak', scipy's
'spectrum'), so the window normalisation of the plug-in cancels.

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


# welchspec's option values and scipy's arguments for them.
DETRENDS = {"none": False, "constant": "constant", "linear": "linear"}
SCALINGS = {"noise": "density", "peak": "spectrum"}


def scipy_with_options(x, length, code, shift, nfft, options):
    """scipy's spectrum, frequencies and times for a case with options, in
    welchspec's order and shape."""
    window = window_taps(code, length)
    fs = options.get("SampleRate", 1.0)
    side = options.get("Range", "centered")
    common = dict(fs=fs, window=window, nperseg=length, noverlap=length - shift, nfft=nfft,
                  detrend=DETRENDS[options.get("Detrend", "none")],
                  return_onesided=side == "onesided",
                  scaling=SCALINGS[options.get("Normalization", "noise")])
    data = x.astype(np.float64) if side == "onesided" else x.astype(np.complex128)
    times = None
    if options.get("Average") == "none":
        f, times, p = scipy.signal.spectrogram(data, mode="psd", **common)
        p = p.T
    else:
        f, p = scipy.signal.welch(data, average=options.get("Average", "mean"), **common)
    if side == "centered":
        f, p = np.fft.fftshift(f), np.fft.fftshift(p, axes=-1)
    elif side == "twosided":
        f = np.arange(nfft) / nfft * fs
    return p, f, times


def scipy_default(x, options):
    """scipy's default call welch(x, fs), which docs/equivalence.md writes as
    a welchspec call with options."""
    f, p = scipy.signal.welch(x.astype(np.float64), options["SampleRate"])
    return p, f, None


def octave_options(options):
    """The options as an Octave cell of name-value pairs."""
    items = []
    for name, value in options.items():
        if name == "scipy":
            continue
        items += [f"'{name}'", f"'{value}'" if isinstance(value, str) else repr(value)]
    return "{" + ", ".join(items) + "}"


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
    cases = [case + ({},) for case in cases]

    # A trend on an offset, for the detrending, and every input class: the
    # integer signals carry a tone and noise of some hundred steps.
    m = np.arange(6000)
    trend = 5.0 + 1e-3 * m + np.cos(2 * np.pi * 0.13 * m) + 0.1 * rng.standard_normal(m.size)
    signals["trend"] = trend.astype(np.float32)
    signals["ctrend"] = (trend + 1j * (2.0 - 2e-3 * m + np.sin(2 * np.pi * 0.05 * m))).astype(
        np.complex64)
    steps = 300 * np.cos(2 * np.pi * 0.21 * m) + 40 * rng.standard_normal(m.size)
    signals["int16"] = np.round(steps).astype(np.int16)
    signals["uint8"] = np.round(steps / 4 + 128).clip(0, 255).astype(np.uint8)
    signals["int32"] = np.round(1000 * steps).astype(np.int32)
    signals["double"] = trend
    for detrend in ("constant", "linear"):
        for side in ("onesided", "centered", "twosided"):
            for length, nfft in ((100, 128), (99, 129)):
                cases.append(("trend", length, 5, 50, nfft, {"Detrend": detrend, "Range": side}))
        cases.append(("ctrend", 100, 4, 50, 128, {"Detrend": detrend}))
    for name in ("int16", "uint8", "int32", "double"):
        cases.append((name, 128, 5, 50, 128, {"Detrend": "constant", "Range": "onesided"}))
        cases.append((name, 63, 6, 25, 63, {"Range": "twosided", "Normalization": "peak"}))
    for length, percent in ((128, 50), (100, 0)):  # odd and even segment counts
        cases.append(("noise", length, 5, percent, 200, {"Average": "median"}))
        cases.append(("real", length, 5, percent, 201,
                      {"Average": "median", "Range": "onesided", "Detrend": "constant"}))
    for scaling in ("noise", "peak"):
        for nfft in (64, 65):
            cases.append(("real", 64, 3, 50, nfft,
                          {"Range": "onesided", "Normalization": scaling, "SampleRate": 1000.0}))
            cases.append(("tones", 64, 5, 50, nfft, {"Range": "twosided", "Normalization": scaling}))
    cases.append(("real", 256, 5, 50, 256,
                  {"Average": "none", "Range": "onesided", "Detrend": "constant",
                   "SampleRate": 48000.0}))
    # scipy's default welch(x, fs): a Hann window of 256, half overlap,
    # constant detrend, one side, density.
    cases.append(("trend", 256, 5, 50, 256,
                  {"Detrend": "constant", "Range": "onesided", "SampleRate": 8000.0,
                   "scipy": "default"}))
    cases.append(("tones", 255, 4, 75, 300, {"Average": "none", "Range": "twosided"}))
    cases.append(("int16", 128, 5, 50, 129,
                  {"Average": "none", "Normalization": "peak", "Detrend": "linear"}))
    # Complex integers exist only on the host side: the real and imaginary
    # parts are sent apart and joined there.
    signals["cint16_re"] = signals["int16"]
    signals["cint16_im"] = np.round(steps[::-1]).astype(np.int16)
    cases.append(("cint16", 128, 5, 50, 128, {"Detrend": "constant"}))
    cases.append(("cint16", 128, 5, 50, 128, {"Average": "median", "Range": "twosided"}))
    return signals, cases


def signal_of(signals, name):
    if name == "cint16":
        return signals["cint16_re"].astype(np.float64) + 1j * signals["cint16_im"]
    return signals[name]


def run_plugin(mex_dir, signals, cases):
    with tempfile.TemporaryDirectory() as work:
        inputs = os.path.join(work, "in.mat")
        outputs = os.path.join(work, "out.mat")
        table = np.array([[l, c, p / 100.0, n] for _, l, c, p, n, _ in cases], dtype=np.float64)
        names = np.array([name for name, *_ in cases], dtype=object)
        options = np.array([octave_options(case[-1]) for case in cases], dtype=object)
        segmented = np.array([case[-1].get("Average") == "none" for case in cases])
        scipy.io.savemat(inputs, dict(signals, table=table, names=names, options=options,
                                      segmented=segmented.astype(np.float64)))
        script = f"""
          addpath('{mex_dir}');
          s = load('{inputs}');
          s.cint16 = complex(s.cint16_re, s.cint16_im);
          results = cell(1, rows(s.table));
          frequencies = cell(1, rows(s.table));
          times = cell(1, rows(s.table));
          for i = 1:rows(s.table)
            x = s.(strtrim(s.names{{i}}));
            options = eval(strtrim(s.options{{i}}));
            if (s.segmented(i))
              [results{{i}}, frequencies{{i}}, times{{i}}] = welchspec(x, s.table(i, 1), ...
                  s.table(i, 2), s.table(i, 3), s.table(i, 4), options{{:}});
            else
              [results{{i}}, frequencies{{i}}] = welchspec(x, s.table(i, 1), s.table(i, 2), ...
                  s.table(i, 3), s.table(i, 4), options{{:}});
            end
          end
          save('-v7', '{outputs}', 'results', 'frequencies', 'times');
        """
        env = dict(os.environ)
        if env.get("KW_OCTAVE_PRELOAD"):
            env["LD_PRELOAD"] = env["KW_OCTAVE_PRELOAD"]
        # A plug-in that hangs the host (which then ignores SIGTERM) is killed.
        timeout = env.get("KW_OCTAVE_TIMEOUT", "600")
        subprocess.run(["timeout", "-s", "KILL", timeout, "octave-cli", "--no-gui", "--norc",
                        "--quiet", "--eval", script], check=True, env=env)
        saved = scipy.io.loadmat(outputs)
        return [tuple(np.asarray(saved[key][0, i], dtype=np.float64)
                      for key in ("results", "frequencies", "times"))
                for i in range(len(cases))]


def main():
    mex_dir = sys.argv[1]
    signals, cases = make_cases()
    results = run_plugin(mex_dir, signals, cases)
    failed = 0
    worst_peak = worst_bin = 0.0
    worst_by_option = {}
    for (name, length, code, percent, nfft, options), (ours, f, t) in zip(cases, results):
        x = signal_of(signals, name).ravel()
        shift = segment_shift(length, percent)
        if options.get("scipy") == "default":
            expected, expected_f, expected_t = scipy_default(x, options)
        elif options:
            expected, expected_f, expected_t = scipy_with_options(x, length, code, shift, nfft,
                                                                  options)
            axes_ok = np.allclose(f.ravel(), expected_f, rtol=1e-12, atol=0)
            if expected_t is not None:
                axes_ok = axes_ok and np.allclose(t.ravel(), expected_t, rtol=1e-12, atol=0)
        else:
            expected, axes_ok = scipy_spectrum(x, length, code, shift, nfft), True
        if expected.ndim == 1:
            ours = ours.ravel()
        same_shape = ours.shape == expected.shape
        peak_deviation = (np.max(np.abs(ours - expected)) / np.max(expected) if same_shape
                          else math.inf)
        worst_peak = max(worst_peak, peak_deviation)
        keys = [f"{n} {v}" for n, v in options.items()] if options else ["(no options)"]
        keys.append(f"x {name}")
        for key in keys:
            worst_by_option[key] = max(worst_by_option.get(key, 0.0), peak_deviation)
        ok = same_shape and axes_ok and peak_deviation <= PEAK_RELATIVE_TOLERANCE
        if name in ("noise", "long"):
            bin_deviation = np.max(np.abs(ours - expected) / expected)
            worst_bin = max(worst_bin, bin_deviation)
            ok = ok and bin_deviation <= NOISE_BIN_RELATIVE_TOLERANCE
        if not ok:
            failed += 1
            print(f"FAIL {name} L={length} code={code} overlap={percent}% N={nfft} {options}: "
                  f"deviation {peak_deviation:.3g} of the peak, shape {ours.shape} against "
                  f"{expected.shape}, axes {'right' if axes_ok else 'wrong'}")
    print(f"largest deviation from scipy: {worst_peak:.3g} of the peak, "
          f"{worst_bin:.3g} per noise bin")
    for key, deviation in sorted(worst_by_option.items()):
        print(f"  {key}: {deviation:.3g} of the peak")
    print(f"{len(cases) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
