"""The median average in passes against the in-memory median of welchspec,
and against a sort of every segment's spectrum, on signals fed as blocks of
random sizes."""

import numpy as np
import pytest
import scipy.signal

import kwsiglib
from kwsiglib import _median

RATE = 2.0e6


def complex_noise(rng, n):
    return (rng.standard_normal(n) + 1j * rng.standard_normal(n)).astype(np.complex64)


def in_passes(rng, x, L, overlap, N, window, detrend, sample_rate=RATE):
    """The median of x read as blocks split at random points, as often as
    the passes ask."""
    cuts = np.sort(rng.integers(0, x.size + 1, 6))
    spectra = _median.SegmentSpectra(L, overlap, N, scipy.signal.get_window(window, L), detrend)
    return _median.median_spectrum(lambda: iter(np.split(x, cuts)), spectra, sample_rate)


def in_memory(x, L, overlap, N, window, detrend, sample_rate=RATE):
    return kwsiglib.welchspec(x, L, 0, overlap, N, window=scipy.signal.get_window(window, L),
                              detrend=detrend, sample_rate=sample_rate, average="median")


# (name, samples, L, overlap, N, window, detrend): odd and even segment
# counts, one and two segments, padding, overlaps off the half.
CASES = [
    ("odd count", 30000, 256, 0.5, 256, "hann", "none"),
    ("even count", 30000 + 128, 256, 0.5, 256, "hann", "none"),
    ("one segment", 128, 128, 0.5, 128, "hamming", "constant"),
    ("two segments", 192, 128, 0.5, 128, "blackmanharris", "linear"),
    ("padded, linear", 20000, 64, 0.25, 100, "hann", "linear"),
    ("no overlap, constant", 16384, 512, 0.0, 512, "boxcar", "constant"),
    ("overlap 0.75", 10001, 32, 0.75, 32, ("tukey", 0.25), "none"),
]


@pytest.mark.parametrize("name, samples, L, overlap, N, window, detrend", CASES)
def test_equals_the_in_memory_median_bit_for_bit(rng, name, samples, L, overlap, N, window,
                                                 detrend):
    x = complex_noise(rng, samples) + np.complex64(0.5 + 0.25j)
    np.testing.assert_array_equal(in_passes(rng, x, L, overlap, N, window, detrend),
                                  in_memory(x, L, overlap, N, window, detrend), err_msg=name)


@pytest.mark.parametrize("name, signal", [
    ("constant", lambda rng, n: np.full(n, 0.75 - 0.5j, np.complex64)),
    ("zeros", lambda rng, n: np.zeros(n, np.complex64)),
    ("repeated blocks", lambda rng, n: np.tile(complex_noise(rng, 64), n // 64)),
    ("tone", lambda rng, n: np.exp(2j * np.pi * 0.125 * np.arange(n)).astype(np.complex64)),
])
@pytest.mark.parametrize("detrend", ["none", "constant"])
def test_ties_among_the_segment_spectra(rng, name, signal, detrend):
    x = signal(rng, 64 * 101)
    for samples in (x, x[:-64]):  # 100 and 99 segments
        np.testing.assert_array_equal(in_passes(rng, samples, 128, 0.5, 128, "hann", detrend),
                                      in_memory(samples, 128, 0.5, 128, "hann", detrend),
                                      err_msg=name)


def test_many_small_passes_and_calls(rng, monkeypatch):
    # Counters for 2 buckets per bin and one segment per call: 32 passes of
    # one bit each, every block boundary inside a segment.
    monkeypatch.setattr(_median, "COUNTER_BUDGET", 2 * 64)
    monkeypatch.setattr(_median, "ROW_BUDGET", 1)
    assert _median.pass_bits(64) == [1] * 32
    x = complex_noise(rng, 2000)
    np.testing.assert_array_equal(in_passes(rng, x, 64, 0.5, 64, "hann", "linear"),
                                  in_memory(x, 64, 0.5, 64, "hann", "linear"))


def median_of_sorted_rows(x, L, overlap, N, window, detrend):
    """The median of every segment's spectrum (welchspec's 'none') by a
    sort, in double precision, over the median bias of their count."""
    rows = kwsiglib.welchspec(x, L, 0, overlap, N, window=scipy.signal.get_window(window, L),
                              detrend=detrend, average="none")
    ordered = np.sort(rows, axis=0).astype(np.float64)
    count = rows.shape[0]
    middle = 0.5 * (ordered[(count - 1) // 2] + ordered[count // 2])
    bias = 1 + sum(1 / (2 * k + 1) - 1 / (2 * k) for k in range(1, (count - 1) // 2 + 1))
    return (middle / bias).astype(np.float32)


@pytest.mark.parametrize("samples, L, overlap, N", [(20000, 200, 0.5, 200),
                                                    (20100, 100, 0.3, 150),
                                                    (9000, 1000, 0.5, 1000)])
def test_window_scale_not_a_power_of_two(rng, samples, L, overlap, N):
    # The spectra are selected after their scaling by L: the sort of them
    # bit for bit, the in-memory median within 2 units in the last place.
    x = complex_noise(rng, samples)
    P = in_passes(rng, x, L, overlap, N, "hann", "constant", sample_rate=None)
    np.testing.assert_array_equal(P, median_of_sorted_rows(x, L, overlap, N, "hann", "constant"))
    reference = in_memory(x, L, overlap, N, "hann", "constant", sample_rate=None)
    assert np.abs(P.view(np.int32) - reference.view(np.int32)).max() <= 2


def test_counters_stay_within_their_budget():
    for bins in (1, 5, 64, 1000, 1024, 2048, 3000, 65536, 1 << 20):
        bits = _median.pass_bits(bins)
        assert sum(bits) == 32, bins
        assert bins << max(bits) <= max(_median.COUNTER_BUDGET, 2 * bins), bins


def test_a_signal_shorter_than_a_segment_is_the_engines_error(rng):
    with pytest.raises(ValueError, match="x has 100 samples, fewer than the segment length "
                                         "L = 128: no segment is complete"):
        in_passes(rng, complex_noise(rng, 100), 128, 0.5, 128, "hann", "none")
