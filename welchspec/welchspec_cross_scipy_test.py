"""welchspec's cross spectra against scipy.signal.csd and scipy.signal.coherence.

Runs the plug-in in one octave-cli session over a table of cases (real and
complex signals, odd and even N, unequal lengths, both scalings, mean and
median, detrending, every range) and compares 'Cross' with scipy's csd
within 2e-6 of the peak, 'Output', 'transfer' with csd / welch (the H1
estimate) and 'Output', 'coherence' with scipy's coherence within 1e-4 of
each bin's value (the division amplifies single-precision rounding).

Usage: welchspec_cross_scipy_test.py <folder with the built plug-in>
"""

import os
import subprocess
import sys
import tempfile

import numpy as np
import scipy.io
import scipy.signal

from welchspec_scipy_test import segment_shift, window_taps

PEAK_RELATIVE_TOLERANCE = 2e-6
RATIO_RELATIVE_TOLERANCE = 1e-4

SCALINGS = {"noise": "density", "peak": "spectrum"}
DETRENDS = {"none": False, "constant": "constant", "linear": "linear"}


def make_signals():
    rng = np.random.default_rng(41)
    n = 6000
    x = rng.standard_normal(n)
    y = scipy.signal.lfilter([1.0, -0.6, 0.3], [1.0], x) + 0.3 * rng.standard_normal(n)
    xc = x + 1j * rng.standard_normal(n)
    yc = scipy.signal.lfilter([0.8, 0.2j], [1.0], xc) + 0.3 * (rng.standard_normal(n) +
                                                            1j * rng.standard_normal(n))
    single = {k: v.astype(np.complex64 if np.iscomplexobj(v) else np.float32)
              for k, v in dict(x=x, y=y, xc=xc, yc=yc).items()}
    single["yshort"] = single["y"][:4500]
    single["xcshort"] = single["xc"][:5100]
    return single


# (x, y, L, window code, overlap %, N, options)
CASES = [
    ("x", "y", 256, 5, 50, 256, {"Range": "onesided"}),
    ("x", "y", 255, 5, 50, 255, {"Range": "onesided", "Detrend": "constant"}),
    ("x", "yshort", 200, 4, 50, 256, {"Range": "onesided", "SampleRate": 1000.0}),
    ("x", "y", 128, 6, 25, 129, {"Range": "twosided", "Normalization": "peak"}),
    ("x", "y", 256, 5, 50, 256, {"Range": "onesided", "Average": "median"}),
    ("xc", "yc", 256, 5, 50, 256, {}),
    ("xc", "yc", 100, 5, 50, 101, {"Detrend": "linear", "Range": "twosided"}),
    ("xcshort", "yc", 128, 0, 0, 128, {"Average": "median"}),
    ("xc", "yc", 1024, 5, 50, 1024, {"Normalization": "peak", "SampleRate": 8.0}),
]
OUTPUTS = ("psd", "transfer", "coherence")


def octave_options(options, output, y_name):
    items = [f"'{k}', {v!r}" if isinstance(v, float) else f"'{k}', '{v}'"
             for k, v in options.items()]
    items += [f"'Cross', s.{y_name}", f"'Output', '{output}'"]
    return "{" + ", ".join(items) + "}"


def arrange(values, side):
    """scipy's two-sided DFT order into welchspec's centred order."""
    return np.fft.fftshift(values) if side == "centered" else values


def scipy_outputs(x, y, length, code, shift, nfft, options):
    side = options.get("Range", "centered")
    args = dict(fs=options.get("SampleRate", 1.0), window=window_taps(code, length),
                nperseg=length, noverlap=length - shift, nfft=nfft,
                detrend=DETRENDS[options.get("Detrend", "none")],
                return_onesided=side == "onesided",
                scaling=SCALINGS[options.get("Normalization", "noise")])
    average = options.get("Average", "mean")
    x = x.astype(np.complex128 if np.iscomplexobj(x) else np.float64)
    y = y.astype(np.complex128 if np.iscomplexobj(y) else np.float64)
    # csd pads the shorter signal with zeros; welch and coherence need the
    # padded pair too.
    n = max(len(x), len(y))
    x = np.pad(x, (0, n - len(x)))
    y = np.pad(y, (0, n - len(y)))
    _, pxy = scipy.signal.csd(x, y, average=average, **args)
    _, pxx = scipy.signal.welch(x, average=average, **args)
    coherence_args = {k: v for k, v in args.items() if k not in ("scaling", "return_onesided")}
    if average == "mean" and side == "onesided":
        _, cxy = scipy.signal.coherence(x, y, **coherence_args)
    else:  # coherence has neither 'average' nor two sides for real signals
        _, pyy = scipy.signal.welch(y, average=average, **args)
        cxy = np.abs(pxy) ** 2 / (pxx * pyy)
    return {"psd": arrange(pxy, side), "transfer": arrange(pxy / pxx, side),
            "coherence": arrange(cxy, side)}


def run_plugin(mex_dir, signals, calls):
    with tempfile.TemporaryDirectory() as work:
        inputs = os.path.join(work, "in.mat")
        outputs = os.path.join(work, "out.mat")
        lines = [f"results{{{i + 1}}} = welchspec(s.{x}, {l}, {c}, {p / 100.0!r}, {n}, "
                 f"opts{{:}});".replace("opts", octave_options(o, out, y))
                 for i, (x, y, l, c, p, n, o, out) in enumerate(calls)]
        scipy.io.savemat(inputs, signals)
        script = (f"addpath('{mex_dir}'); s = load('{inputs}'); results = cell(1, {len(calls)});\n"
                  + "\n".join(lines) + f"\nsave('-v7', '{outputs}', 'results');")
        env = dict(os.environ)
        if env.get("KW_OCTAVE_PRELOAD"):
            env["LD_PRELOAD"] = env["KW_OCTAVE_PRELOAD"]
        timeout = env.get("KW_OCTAVE_TIMEOUT", "600")
        subprocess.run(["timeout", "-s", "KILL", timeout, "octave-cli", "--no-gui", "--norc",
                        "--quiet", "--eval", script], check=True, env=env)
        saved = scipy.io.loadmat(outputs)
        return [np.asarray(saved["results"][0, i]).ravel() for i in range(len(calls))]


def main():
    mex_dir = sys.argv[1]
    signals = make_signals()
    calls = [case + (output,) for case in CASES for output in OUTPUTS]
    results = run_plugin(mex_dir, signals, calls)
    failed = 0
    worst = {output: 0.0 for output in OUTPUTS}
    for (x, y, length, code, percent, nfft, options, output), ours in zip(calls, results):
        expected = scipy_outputs(signals[x].ravel(), signals[y].ravel(), length, code,
                                 segment_shift(length, percent), nfft, options)[output]
        if ours.shape != expected.shape:
            deviation = np.inf
        elif output == "psd":
            deviation = np.max(np.abs(ours - expected)) / np.max(np.abs(expected))
        else:
            deviation = np.max(np.abs(ours - expected) / np.abs(expected))
        worst[output] = max(worst[output], deviation)
        tolerance = PEAK_RELATIVE_TOLERANCE if output == "psd" else RATIO_RELATIVE_TOLERANCE
        if not deviation <= tolerance:
            failed += 1
            print(f"FAIL {x}, {y} L={length} code={code} overlap={percent}% N={nfft} "
                  f"{options} {output}: deviation {deviation:.3g}, shape {ours.shape} against "
                  f"{expected.shape}")
    for output in OUTPUTS:
        relative = "of the peak" if output == "psd" else "per bin"
        print(f"largest deviation of '{output}' from scipy: {worst[output]:.3g} {relative}")
    print(f"{len(calls) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
