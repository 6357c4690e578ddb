#!/usr/bin/python3
"""welchspec end to end through Octave beside the FFT-only bound,
scipy.signal.welch and Octave's pwelch.

For each signal length (2^22 and 2^24 samples by default), input class
(single complex, double complex, single real) and case (L, N, overlap), the
contenders run in rounds, their order rotating from round to round so that
the machine's drift falls on all of them alike:

- welchspec: the plug-in, Hann window (code 5);
- bound: FFTW executing the same segments' transforms (S forward transforms
  of length N, aligned, out of place) in the same Octave process
  (fftbound, a bench-only module);
- scipy: scipy.signal.welch on the same samples (their own class: complex64,
  complex128 or float32), the same periodic Hann taps, noverlap = L - H,
  nfft = N, two-sided, density, detrend=False;
- pwelch: Octave's pwelch (signal package), same taps, overlap and N,
  "centerdc".

Times are medians over the rounds, in ns per input sample; ratios are of
those medians, all from the same run. "extra MiB" is the peak resident
memory of one call above the resident memory before it (the input already
resident), and in brackets that as a multiple of the input's bytes. It is
measured once per contender in processes of its own (a second octave-cli,
and a python3 per scipy call) whose C library returns every large block to
the system when it is freed (MALLOC_MMAP_THRESHOLD_), so that memory an
earlier call left in the allocator's pool does not hide a call's own peak.
"dev" is welchspec's largest deviation from scipy relative to scipy's peak:
first against the timed scipy call (in the input's precision), then against
scipy on the same samples in double precision (untimed), which shows
welchspec's own error.

Usage (pin to one core; other work on the machine shifts all contenders):
  taskset -c 3 /usr/bin/python3 bench/welchspec_endtoend.py build/release \\
      [--sizes 22,24] [--rounds 5] [--welchspec-dir DIR]
--welchspec-dir times another build of the plug-in (e.g. an older one)
instead of <build>/mex. --classes and --lengths keep some input classes and
segment lengths L (comma-separated). Prints a Markdown table. With KWSIGLIB_WISDOM set
(see scripts/wisdom) the Octave processes import that wisdom, and the
bound's plans take it up as welchspec's do; run once without and once with
it to compare.

--short times instead the fixed cost of calls: short calls and many
channels of single complex noise, welchspec (each call timed over many
repetitions in Octave) beside scipy.signal.welch on the same shape
(complex64, axis -1 over the columns as rows), in us per call or per column
(per row for scipy). The cost per column at growing L + N shows that a
column costs what its own lengths ask, nothing fixed beside.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

import numpy as np
import scipy.signal

CASES = [(1024, 1024, 0.5), (4096, 8192, 0.75)]
CLASSES = ["single complex", "double complex", "single real"]
OCTAVE_CONTENDERS = ["welchspec", "bound", "pwelch"]
# pwelch takes seconds a call at 2^24 samples; fewer rounds keep the run short.
SLOW_ROUNDS = 3


def segment_shift(length, overlap):
    return int(np.ceil((1 - overlap) * length - 1e-9 * length))


def periodic_hann(length):
    return 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(length) / length)


def resident_bytes(field):
    with open("/proc/self/status") as f:
        return 1024 * int(re.search(field + r":\s+(\d+)", f.read()).group(1))


def reset_peak():
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")


class Octave:
    """One octave-cli process that evaluates a line at a time and answers
    with one line of numbers."""

    def __init__(self, paths, env=None):
        setup = "".join("addpath('%s');" % p for p in paths)
        loop = (setup + "pkg load signal;"
                "while true; l = fgetl(stdin); if ~ischar(l), break; end;"
                " eval(l); fflush(stdout); end")
        self.proc = subprocess.Popen(
            ["octave-cli", "--no-gui", "--norc", "--quiet", "--eval", loop],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1, env=env)

    def ask(self, command):
        # Octave's fgetl returns a line from a pipe only once the next one has
        # begun to arrive: an empty line follows every command.
        self.proc.stdin.write(command + "; printf('ANSWER %.9g %.9g\\n', t, extra);\n\n")
        while True:
            line = self.proc.stdout.readline()
            if not line:
                sys.exit("octave-cli ended: " + command)
            if line.startswith("ANSWER "):
                return [float(v) for v in line.split()[1:]]

    def run(self, command):
        self.ask("t = 0; extra = 0; " + command)

    def close(self):
        self.proc.stdin.close()
        self.proc.wait()


def make_signal(n, cls, path):
    rng = np.random.default_rng(5)
    k = np.arange(n)
    x = (np.exp(2j * np.pi * 0.1 * k) +
         0.3 * (rng.standard_normal(n) + 1j * rng.standard_normal(n))).astype(np.complex64)
    if cls == "single real":
        x = x.real.copy()
    x.tofile(path)
    if cls == "double complex":
        return x.astype(np.complex128)
    return x


def octave_call(contender, length, overlap, fft_length, result_file):
    tail = ", '%s'" % result_file if contender == "welchspec" else ""
    return ("[t, extra] = welchspec_bench_worker('%s', %d, %.17g, %d%s)" %
            (contender, length, overlap, fft_length, tail))


def time_scipy(x, length, fft_length, overlap):
    taps = periodic_hann(length)
    reset_peak()
    rss = resident_bytes("VmRSS")
    start = time.perf_counter()
    _, p = scipy.signal.welch(x, fs=1.0, window=taps, nperseg=length,
                              noverlap=length - segment_shift(length, overlap),
                              nfft=fft_length, detrend=False, return_onesided=False,
                              scaling="density")
    seconds = time.perf_counter() - start
    extra = resident_bytes("VmHWM") - rss
    return seconds, extra, np.fft.fftshift(p)


# Every block above 64 KiB its own mapping, unmapped when freed.
MEMORY_ENV = dict(os.environ, MALLOC_MMAP_THRESHOLD_="65536", MALLOC_TRIM_THRESHOLD_="0")


def load_signal(path, cls, n):
    if cls == "single real":
        return np.fromfile(path, dtype=np.float32, count=n)
    x = np.fromfile(path, dtype=np.complex64, count=n)
    return x.astype(np.complex128) if cls == "double complex" else x


def scipy_memory(path, cls, n, length, fft_length, overlap):
    """Peak extra resident bytes of one scipy call, in a fresh process."""
    out = subprocess.run([sys.executable, os.path.abspath(__file__), "--scipy-memory", path, cls,
                          str(n), str(length), str(fft_length), repr(overlap)],
                         env=MEMORY_ENV, check=True, capture_output=True, text=True).stdout
    return float(out.split()[-1])


# Short calls and many channels: (label, rows, columns, L, N, overlap,
# Channels, repetitions).
SHORT_CASES = [
    ("1024 samples, one call", 1024, 1, 256, 256, 0.5, False, 2000),
    ("4096 columns of 64, per column", 64, 4096, 64, 64, 0.5, True, 10),
    ("2^20 columns of 1, per column", 1, 1 << 20, 1, 1, 0.0, True, 2),
    ("1024 columns of 256, per column", 256, 1024, 256, 256, 0.5, True, 10),
    ("256 columns of 4096, per column", 4096, 256, 4096, 4096, 0.5, True, 4),
]


def time_scipy_short(rows, cols, length, fft_length, overlap, reps):
    """Seconds of one scipy call on cols signals of rows samples."""
    rng = np.random.default_rng(2)
    x = (rng.standard_normal((cols, rows)) + 1j * rng.standard_normal((cols, rows))).astype(
        np.complex64)
    if cols == 1:
        x = x[0]
    taps = periodic_hann(length) if length > 1 else np.ones(1)  # a 1-tap Hann is 0
    noverlap = length - segment_shift(length, overlap)
    start = time.perf_counter()
    for _ in range(reps):
        scipy.signal.welch(x, window=taps, nperseg=length, noverlap=noverlap, nfft=fft_length,
                           detrend=False, return_onesided=False, axis=-1)
    return (time.perf_counter() - start) / reps


def short_table(octave, rounds):
    print("| case | L, N, overlap | welchspec us | scipy us | vs scipy |")
    print("|---|---|---|---|---|")
    for label, rows, cols, length, fft_length, overlap, channels, reps in SHORT_CASES:
        times = {"welchspec": [], "scipy": []}
        for r in range(rounds):
            for c in (["welchspec", "scipy"] if r % 2 == 0 else ["scipy", "welchspec"]):
                if c == "scipy":
                    times[c].append(time_scipy_short(rows, cols, length, fft_length, overlap,
                                                     reps))
                else:
                    times[c].append(octave.ask(
                        "t = welchspec_bench_worker('repeat', %d, %d, %d, %.17g, %d, %s, %d); "
                        "extra = 0" % (rows, cols, length, overlap, fft_length,
                                       "true" if channels else "false", reps))[0])
        med = {c: float(np.median(v)) * 1e6 / cols for c, v in times.items()}
        print("| %s | %d, %d, %g | %.2f | %.2f | %.1fx |" %
              (label, length, fft_length, overlap, med["welchspec"], med["scipy"],
               med["scipy"] / med["welchspec"]))
        sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", nargs="?", default="build/release")
    parser.add_argument("--sizes", default="22,24")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--welchspec-dir")
    parser.add_argument("--classes", default=",".join(CLASSES))
    parser.add_argument("--lengths", default=",".join(str(c[0]) for c in CASES))
    parser.add_argument("--short", action="store_true")
    parser.add_argument("--scipy-memory", nargs=6, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.scipy_memory:
        path, cls, n, length, fft_length, overlap = args.scipy_memory
        x = load_signal(path, cls, int(n))
        print(time_scipy(x, int(length), int(fft_length), float(overlap))[1])
        return
    here = os.path.dirname(os.path.abspath(__file__))
    welchspec_dir = os.path.abspath(args.welchspec_dir or os.path.join(args.build, "mex"))
    bound_dir = os.path.abspath(os.path.join(args.build, "mex-test", "interleaved"))
    octave = Octave([welchspec_dir, bound_dir, here])
    if args.short:
        print("welchspec short calls and many channels (%s), Hann window, %d rounds, us" %
              (welchspec_dir, args.rounds))
        print()
        short_table(octave, args.rounds)
        octave.close()
        return
    octave_memory = Octave([welchspec_dir, bound_dir, here], MEMORY_ENV)
    work = tempfile.mkdtemp(prefix="welchspec_bench_")
    signal_file = os.path.join(work, "x.f32")
    result_file = os.path.join(work, "P.f32")

    print("welchspec end to end (%s), Hann window, %d rounds, ns per input sample, %s" %
          (welchspec_dir, args.rounds,
           "wisdom " + os.environ["KWSIGLIB_WISDOM"] if os.environ.get("KWSIGLIB_WISDOM")
           else "no wisdom"))
    print()
    print("| n | input | L, N, overlap | bound | welchspec | ratio | scipy | pwelch "
          "| vs scipy | vs pwelch | extra MiB (x input) welchspec / scipy / pwelch | dev |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|")
    for log_n in [int(v) for v in args.sizes.split(",")]:
        n = 1 << log_n
        for cls in args.classes.split(","):
            x = make_signal(n, cls, signal_file)
            for worker in (octave, octave_memory):
                worker.run("welchspec_bench_worker('load', '%s', '%s', %d)" %
                           (signal_file, cls, n))
            input_bytes = x.nbytes
            for length, fft_length, overlap in [
                    c for c in CASES if str(c[0]) in args.lengths.split(",")]:
                times = {c: [] for c in OCTAVE_CONTENDERS + ["scipy"]}
                contenders = OCTAVE_CONTENDERS + ["scipy"]
                scipy_p = None
                for r in range(args.rounds):
                    order = contenders[r % len(contenders):] + contenders[:r % len(contenders)]
                    for c in order:
                        if c == "pwelch" and r >= SLOW_ROUNDS:
                            continue
                        if c == "scipy":
                            seconds, _, scipy_p = time_scipy(x, length, fft_length, overlap)
                        else:
                            seconds, _ = octave.ask(octave_call(c, length, overlap, fft_length,
                                                                result_file))
                        times[c].append(seconds)
                extra = {c: octave_memory.ask(octave_call(c, length, overlap, fft_length,
                                                          result_file))[1]
                         for c in ("welchspec", "pwelch")}
                extra["scipy"] = scipy_memory(signal_file, cls, n, length, fft_length, overlap)
                med = {c: float(np.median(v)) * 1e9 / n for c, v in times.items()}
                p = np.fromfile(result_file, dtype=np.float32)
                dev = float(np.max(np.abs(p - scipy_p)) / np.max(scipy_p))
                exact_p = time_scipy(x.astype(np.complex128), length, fft_length, overlap)[2]
                dev_exact = float(np.max(np.abs(p - exact_p)) / np.max(exact_p))
                mib = {c: extra[c] / 2**20 for c in extra}
                ratio_in = {c: extra[c] / input_bytes for c in extra}
                print("| 2^%d | %s | %d, %d, %g | %.2f | %.2f | %.2fx | %.2f | %.2f | %.1fx "
                      "| %.1fx | %.1f (%.2f) / %.1f (%.2f) / %.1f (%.2f) | %.1e / %.1e |" %
                      (log_n, cls, length, fft_length, overlap, med["bound"], med["welchspec"],
                       med["welchspec"] / med["bound"], med["scipy"], med["pwelch"],
                       med["scipy"] / med["welchspec"], med["pwelch"] / med["welchspec"],
                       mib["welchspec"], ratio_in["welchspec"], mib["scipy"],
                       ratio_in["scipy"], mib["pwelch"], ratio_in["pwelch"], dev, dev_exact))
                sys.stdout.flush()
    octave.close()
    octave_memory.close()
    os.remove(signal_file)
    os.remove(result_file)
    os.rmdir(work)


if __name__ == "__main__":
    main()
