#!/usr/bin/python3
"""kwsiglib's Python call beside scipy.signal.welch and beside the C++ run
alone, on the same samples, in one run.

For each case (2^24 samples by default) the contenders run in rounds, their
order rotating so that the machine's drift falls on all of them alike:

- kwsiglib: kwsiglib.welch with scipy's arguments, in this process;
- scipy: scipy.signal.welch, the same call;
- C++: the welchspec run alone (bench/welchrun_time, the run the binding
  calls) with the same options (Hann, code 5, and for real input
  'Detrend' 'constant', 'Range' 'onesided') on the same samples read from
  a file, its own median over the rounds.

The cases: float64 real with scipy's defaults (detrend='constant',
one-sided) and nperseg 1024; complex64 (1024, 1024, 0.5) and (4096, 8192,
0.75), two-sided, detrend=False.

Times are medians in ns per sample; "dev" is kwsiglib's largest deviation
relative to the peak from scipy on the same samples in double precision
(untimed; scipy's own complex64 result deviates by some 4e-6).

Usage (pin to one core; other work on the machine shifts all contenders):
  taskset -c 3 /usr/bin/python3 bench/python_welch.py build/release [--log2 24] [--rounds 5]
Prints a Markdown table.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
import scipy.signal

# (label, dtype, L, N, overlap)
CASES = [
    ("float64 real, (1024, 1024, 0.5)", np.float64, 1024, 1024, 0.5),
    ("complex64, (1024, 1024, 0.5)", np.complex64, 1024, 1024, 0.5),
    ("complex64, (4096, 8192, 0.75)", np.complex64, 4096, 8192, 0.75),
]


def samples(dtype, count):
    rng = np.random.default_rng(1)
    if np.dtype(dtype).kind == "c":
        return (rng.standard_normal(count) + 1j * rng.standard_normal(count)).astype(dtype)
    return rng.standard_normal(count).astype(dtype)


def cpp_seconds(build, x, L, N, overlap, rounds, options):
    with tempfile.NamedTemporaryFile(suffix=".raw") as file:
        x.tofile(file.name)
        kind = "cf32" if x.dtype == np.complex64 else "rf64"
        out = subprocess.run([os.path.join(build, "bench", "welchrun_time"), file.name, kind,
                              str(L), "5", str(overlap), str(N), str(rounds), *options],
                             check=True, capture_output=True, text=True).stdout
    return float(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--log2", type=int, default=24)
    parser.add_argument("--rounds", type=int, default=5)
    arguments = parser.parse_args()
    sys.path.insert(0, os.path.join(arguments.build, "python"))
    import kwsiglib

    count = 1 << arguments.log2
    print(f"| case (2^{arguments.log2} samples) | kwsiglib ns/sample | scipy ns/sample | "
          "scipy / kwsiglib | C++ run ns/sample | kwsiglib / C++ | dev |")
    print("|---|---|---|---|---|---|---|")
    for label, dtype, L, N, overlap in CASES:
        x = samples(dtype, count)
        shift = L - int(round(overlap * L))
        real = x.dtype.kind == "f"
        call = dict(window="hann", nperseg=L, noverlap=L - shift, nfft=N) if not real else \
            dict(nperseg=L)
        call.update({} if real else dict(return_onesided=False, detrend=False))
        contenders = {
            "kwsiglib": lambda: kwsiglib.welch(x, **call)[1],
            "scipy": lambda: scipy.signal.welch(x, **call)[1],
        }
        times = {name: [] for name in contenders}
        names = list(contenders)
        for r in range(arguments.rounds):
            for name in names[r % 2:] + names[:r % 2]:
                start = time.perf_counter()
                result = contenders[name]()
                times[name].append(time.perf_counter() - start)
                if name == "kwsiglib":
                    ours = result
        options = ["Detrend", "constant", "Range", "onesided"] if real else []
        cpp = cpp_seconds(arguments.build, x, L, N, overlap, arguments.rounds, options)
        median = {name: np.median(values) for name, values in times.items()}
        wide = x.astype(np.complex128 if x.dtype.kind == "c" else np.float64)
        theirs = scipy.signal.welch(wide, **call)[1]
        dev = np.max(np.abs(ours - theirs)) / np.max(theirs)
        ns = {name: value * 1e9 / count for name, value in median.items()}
        print(f"| {label} | {ns['kwsiglib']:.2f} | {ns['scipy']:.2f} | "
              f"{median['scipy'] / median['kwsiglib']:.1f}x | {cpp * 1e9 / count:.2f} | "
              f"{median['kwsiglib'] / cpp:.3f} | {dev:.1e} |")


if __name__ == "__main__":
    main()
