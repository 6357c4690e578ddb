"""The median average of a signal that can be read more than once, such as a
recording on disk: the per-bin median of every segment's spectrum, found
exactly by a selection over several passes through the samples, in memory
that does not grow with the signal's length.

Each pass forms the segment spectra again, a few hundred at a time on the
segment grid of one run over the whole signal, and counts per bin how many
of them fall into each of B buckets of that bin's search interval. The bit
pattern of a non-negative float32, read as an unsigned integer, grows with
its value, so an interval is a range of patterns: the first pass buckets
the top bits, each further one the next bits inside the bucket that holds
the middle rank, and the last one single values. For an even count the
lower middle value is in the last pass's buckets or, when the upper one
opens them, the largest value below them, which that pass keeps.

The segment spectra are those of welchspec's ``average='none'``, scaled by
the window; the median is divided by the median bias of their count as
welchspec's ``average='median'`` divides its own. That call takes the
median of the spectra before their scaling, so the two agree bit for bit
when the scale L is a power of two and otherwise within 2 units in the last
place (measured).
"""

from __future__ import annotations

import concurrent.futures

import numpy as np

from kwsiglib._welch import welchspec

# Bucket counters of one pass, N bins x B buckets of int64 (16 MiB), and
# segment spectrum values formed per call (4 MiB of float32): the memory
# of the selection, whatever the signal's length.
COUNTER_BUDGET = 1 << 21
ROW_BUDGET = 1 << 20
PATTERN_BITS = 32
MOST_BUCKET_BITS = 16


def pass_bits(bins: int) -> list:
    """The bits of the pattern each pass resolves for N bins: as few passes
    as the counter budget allows, the bits shared evenly among them, the
    first pass (which counts every value) taking the fewest."""
    most = (COUNTER_BUDGET // max(bins, 1)).bit_length() - 1
    most = max(1, min(MOST_BUCKET_BITS, most))
    passes = -(-PATTERN_BITS // most)
    share, extra = divmod(PATTERN_BITS, passes)
    return [share] * (passes - extra) + [share + 1] * extra


def median_bias(count: int) -> float:
    """scipy's bias of the median of ``count`` exponentially distributed
    values against their mean, summed in the engine's order."""
    bias = 1.0
    for k in range(1, (count - 1) // 2 + 1):
        bias += 1.0 / (2 * k + 1) - 1.0 / (2 * k)
    return bias


class SegmentSpectra:
    """The spectrum of every segment of a signal given as blocks of
    samples, each segment where one run over the whole signal puts it.

    Parameters
    ----------
    L, overlap, N
        As for :func:`kwsiglib.welchspec`.
    window : array_like
        The L taps.
    detrend : {'none', 'constant', 'linear'}
        Per-segment detrending.
    """

    def __init__(self, L, overlap, N, window, detrend="none"):
        self._arguments = (L, 0, overlap, N)
        self._options = {"window": window, "detrend": detrend, "average": "none"}
        _, self.frequencies, times = welchspec(np.zeros(2 * max(L, 0), np.complex64),
                                               *self._arguments, return_frequencies=True,
                                               **self._options)
        self.length = L
        self.bins = self.frequencies.size
        self.hop = int(times[1] - times[0])

    def rows(self, blocks):
        """The spectra, in segment order, as (segments, N) float32 arrays of
        at most ROW_BUDGET values, from an iterable of 1-D complex64 blocks
        of any sizes; with no complete segment, the engine's error. The
        next array is formed on a thread of its own (the engine releases
        the GIL) while the caller works on the one before."""
        with concurrent.futures.ThreadPoolExecutor(1) as worker:
            formed = None
            for samples in self._segment_runs(blocks):
                following = worker.submit(self._spectra, samples)
                if formed is not None:
                    yield formed.result()
                formed = following
            if formed is not None:
                yield formed.result()

    def _segment_runs(self, blocks):
        """Runs of whole segments, each of at most ROW_BUDGET values of
        spectra, as views of the samples."""
        per_call = max(1, ROW_BUDGET // self.bins)
        carried = np.empty(0, np.complex64)
        segments = 0
        for block in blocks:
            samples = np.concatenate([carried, block]) if carried.size else block
            count = self._complete_segments(samples.size)
            for first in range(0, count, per_call):
                last = min(first + per_call, count) - 1
                yield samples[first * self.hop:last * self.hop + self.length]
            segments += count
            carried = samples[count * self.hop:].copy()
        if segments == 0:
            self._spectra(carried)

    def _complete_segments(self, samples: int) -> int:
        return (samples - self.length) // self.hop + 1 if samples >= self.length else 0

    def _spectra(self, samples: np.ndarray) -> np.ndarray:
        return welchspec(samples, *self._arguments, **self._options)


class _Selection:
    """The search of one pass: per bin, the interval of patterns still
    holding the middle ranks (from ``low``, B buckets of 2^shift patterns)
    and the count of the values below it."""

    def __init__(self, bins: int):
        self.low = np.zeros(bins, np.uint32)
        self.below = np.zeros(bins, np.int64)
        self.columns = np.arange(bins, dtype=np.uint32)
        self.bins = bins

    def start(self, bits: int, shift: int) -> None:
        self.buckets = 1 << bits
        self.shift = np.uint32(shift)
        # The first pass's interval holds every pattern; a later one ends
        # at high, inclusive.
        self.everything = bits + shift == PATTERN_BITS
        self.high = self.low + np.uint32(((1 << bits) << shift) - 1)
        self.counts = np.zeros(self.bins * self.buckets, np.int64)
        self.largest_below = np.zeros(self.bins, np.uint32)
        self.pending = []
        self.pending_size = 0

    def count(self, rows: np.ndarray, keep_largest_below: bool) -> None:
        """Counts the values of rows (segments, N) that lie in the interval
        into its buckets. The counters lie bucket by bucket, the bins side
        by side, as a row's values do."""
        patterns = rows.view(np.uint32)
        if self.everything:
            bucket = patterns >> self.shift
            columns = self.columns
        else:
            inside = patterns >= self.low
            inside &= patterns <= self.high
            bucket = (patterns[inside] - np.broadcast_to(self.low, patterns.shape)[inside])
            bucket >>= self.shift
            columns = np.broadcast_to(self.columns, patterns.shape)[inside]
        bucket *= np.uint32(self.bins)
        bucket += columns
        self.pending.append(bucket.ravel())
        self.pending_size += bucket.size
        if self.pending_size >= self.counts.size // 2:
            self.flush()
        if keep_largest_below:
            under = np.where(patterns < self.low, patterns, np.uint32(0)).max(axis=0)
            np.maximum(self.largest_below, under, out=self.largest_below)

    def flush(self) -> None:
        """The counts of the pending bucket indices, gathered over several
        blocks of rows so that each sum over the counters serves many."""
        if self.pending:
            self.counts += np.bincount(np.concatenate(self.pending), minlength=self.counts.size)
        self.pending = []
        self.pending_size = 0

    def bucket_of(self, rank: int):
        """Per bin, the bucket holding the value of ``rank`` (0-based over
        all values), and the count of values in the buckets before it; -1
        where that value lies below the interval."""
        self.flush()
        counts = self.counts.reshape(self.buckets, self.bins)
        through = np.cumsum(counts, axis=0)
        within = rank - self.below
        bucket = (through > within).argmax(axis=0)
        columns = np.arange(self.bins)
        before = through[bucket, columns] - counts[bucket, columns]
        return np.where(within >= 0, bucket, -1), before

    def narrow(self, rank: int) -> None:
        """The interval becomes the bucket that holds ``rank``."""
        bucket, before = self.bucket_of(rank)
        self.below += before
        self.low += bucket.astype(np.uint32) << self.shift

    def values(self, rank: int) -> np.ndarray:
        """After a pass of single patterns: the value of ``rank`` per bin."""
        bucket, _ = self.bucket_of(rank)
        patterns = np.where(bucket >= 0, self.low + bucket.astype(np.uint32),
                            self.largest_below)
        return patterns.view(np.float32)


def median_spectrum(read, spectra: SegmentSpectra, sample_rate=None, on_samples=None):
    """The median average of a signal: welchspec's ``average='median'``
    result of all its samples, computed in passes.

    Parameters
    ----------
    read : callable
        Called once per pass, returns an iterable of the signal's samples
        as 1-D complex64 blocks, the same samples each time.
    spectra : SegmentSpectra
        The segmentation, window and detrending.
    sample_rate : float, optional
        fs in Hz: the result is a density per Hz.
    on_samples : callable, optional
        Called with the size of each block read (progress).

    Returns
    -------
    P : ndarray of float32, shape (N,)
        Centred, as welchspec's.
    """
    bits = pass_bits(spectra.bins)
    selection = _Selection(spectra.bins)
    segments = 0
    shift = PATTERN_BITS
    for number, pass_width in enumerate(bits):
        shift -= pass_width
        selection.start(pass_width, shift)
        last = number == len(bits) - 1
        lower_may_lie_below = last and segments % 2 == 0
        for rows in spectra.rows(_reported(read(), on_samples)):
            selection.count(rows, lower_may_lie_below)
            if number == 0:
                segments += rows.shape[0]
        if not last:
            selection.narrow(segments // 2)
    upper = selection.values(segments // 2).astype(np.float64)
    lower = selection.values((segments - 1) // 2).astype(np.float64)
    P = (0.5 * (lower + upper) / median_bias(segments)).astype(np.float32)
    if sample_rate is not None:
        P = (P.astype(np.float64) / sample_rate).astype(np.float32)
    return P


def _reported(blocks, on_samples):
    for block in blocks:
        yield block
        if on_samples is not None:
            on_samples(block.size)
