#!/usr/bin/python3
"""kwsiglib.dask.welchspec on a LocalCluster of 1, 2 and 4 worker processes
(one thread each), on complex64 samples memory-mapped from a file on disk.

The file (2^28 samples, 2 GiB, by default) is written once under /tmp (or
--path) and is in the page cache after that, so the figures are those of
the estimate, not of the disk. Each chunk of 2^23 samples is a task that
maps its stretch of the file on the worker that runs it
(kwsiglib.dask.from_file: only the file's name travels), so the chunks'
segments run where their samples are read; the reach of each chunk into
the next is a slice of the next chunk's task.
Each cluster size runs --rounds times after one warm-up; the table gives
the median wall time of compute(), the speed-up over 1 worker, and the
largest deviation from the in-memory kwsiglib.welchspec on the same samples
relative to its peak (the merged sums' rounding). Below the table: that
in-memory call's time in this process, for scale.

Usage:
  PYTHONPATH=build/release/python /usr/bin/python3 bench/dask_welch.py \\
      [--log2 28] [--rounds 3] [--workers 1 2 4] [--path /tmp/kwsiglib_dask_bench.c64]
Prints a Markdown table.
"""

import argparse
import os
import statistics
import time

import numpy as np

CHUNK = 1 << 23
L = N = 1024


def write_samples(path: str, count: int) -> None:
    """White complex noise, written a block at a time."""
    if os.path.exists(path) and os.path.getsize(path) == 8 * count:
        return
    rng = np.random.default_rng(2026)
    with open(path, "wb") as file:
        for start in range(0, count, CHUNK):
            size = min(CHUNK, count - start)
            block = rng.standard_normal(2 * size, dtype=np.float32).view(np.complex64)
            block.tofile(file)


def main() -> None:
    import distributed

    import kwsiglib
    import kwsiglib.dask

    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--log2", type=int, default=28)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--workers", type=int, nargs="+", default=[1, 2, 4])
    parser.add_argument("--path", default="/tmp/kwsiglib_dask_bench.c64")
    arguments = parser.parse_args()
    count = 1 << arguments.log2
    write_samples(arguments.path, count)
    began = time.perf_counter()
    reference = kwsiglib.welchspec(np.memmap(arguments.path, np.complex64, "r"), L, 5, 0.5, N)
    in_memory = time.perf_counter() - began
    rows = []
    for workers in arguments.workers:
        with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                      dashboard_address=None) as cluster, \
                distributed.Client(cluster) as client:
            seconds = []
            for _ in range(arguments.rounds + 1):
                # A fresh array each round: its tasks' keys are new, so
                # that no round finds a result of an earlier one.
                x = kwsiglib.dask.from_file(arguments.path, np.complex64, chunks=CHUNK)
                spectrum = kwsiglib.dask.welchspec(x, L, 5, 0.5, N)
                began = time.perf_counter()
                P = client.compute(spectrum, sync=True)
                seconds.append(time.perf_counter() - began)
            seconds = seconds[1:]
        deviation = float(np.abs(P - reference).max() / reference.max())
        rows.append((workers, statistics.median(seconds), deviation))
    print(f"2^{arguments.log2} complex64 samples, ({L}, {N}, 0.5), Hann, chunks of "
          f"2^{CHUNK.bit_length() - 1}; median of {arguments.rounds} rounds\n")
    print("| workers | seconds | speed-up | deviation / peak |")
    print("|---|---|---|---|")
    for workers, seconds, deviation in rows:
        print(f"| {workers} | {seconds:.2f} | {rows[0][1] / seconds:.2f} | {deviation:.1e} |")
    print(f"\nkwsiglib.welchspec on the mapped file in this process: {in_memory:.2f} s")


if __name__ == "__main__":
    main()
