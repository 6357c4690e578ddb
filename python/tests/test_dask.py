"""kwsiglib.dask on a LocalCluster of 4 worker processes: chunked estimates
against the in-memory calls (and scipy), a worker killed mid-computation,
and an archive of captures on disk."""

import json
import os
import pathlib
import signal
import time

import numpy as np
import pytest
import scipy.signal

import kwsiglib

dask = pytest.importorskip("dask")
distributed = pytest.importorskip("distributed")
import dask.array as da  # noqa: E402

import kwsiglib.dask as kd  # noqa: E402

# Debian's distributed 2022.12 starts its event loop in a way tornado 6.2
# deprecates.
pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")

# The merged sums differ from one pass by their rounding; the holds, the
# median and the per-segment spectra are equal.
PEAK_TOLERANCE = 1e-6
# How long each source chunk of the fault test takes to produce, so that a
# worker can be killed while it holds one.
SOURCE_SECONDS = 0.6


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=4, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster:
        with distributed.Client(cluster) as client:
            yield client


def noise(rng, shape, dtype=np.complex64):
    return (rng.standard_normal(shape) + 1j * rng.standard_normal(shape)).astype(dtype)


def assert_close_to_peak(ours, reference, exact=False):
    assert ours.shape == reference.shape and ours.dtype == reference.dtype
    if exact:
        np.testing.assert_array_equal(ours, reference)
        return
    deviation = np.abs(ours - reference).max()
    assert deviation <= PEAK_TOLERANCE * np.abs(reference).max(), deviation


# (options, chunks along the signal, whether the merge is exact): chunks of
# a few segments, uneven ones, finer than a segment (rechunked), one chunk.
WELCHSPEC_CASES = [
    ({}, 10000, False),
    ({"average": "maxhold"}, (7000, 30000, 63000), True),
    ({"average": "median", "detrend": "linear"}, 700, True),
    ({"average": "exponential", "average_factor": 0.8}, 25000, False),
    ({"remainder": "lastsegment", "sample_rate": 1e6, "threads": 2}, 33333, False),
    ({"average": "none"}, 100000, True),
]


@pytest.mark.parametrize("options, chunks, exact", WELCHSPEC_CASES)
def test_welchspec_over_chunkings_equals_the_in_memory_call(client, rng, options, chunks, exact):
    x = noise(rng, 100000)
    lazy = kd.welchspec(da.from_array(x, chunks=chunks), 1024, 5, 0.5, 1024,
                        return_frequencies=True, **options)
    assert all(isinstance(result, da.Array) for result in lazy)
    P_ref, *axes_ref = kwsiglib.welchspec(x, 1024, 5, 0.5, 1024, return_frequencies=True,
                                          **options)
    P, *axes = client.compute(list(lazy), sync=True)
    assert_close_to_peak(P, P_ref, exact)
    for axis, axis_ref in zip(axes, axes_ref, strict=True):
        np.testing.assert_array_equal(axis, axis_ref)


@pytest.mark.parametrize("kind", ["npy", "raw"])
def test_a_file_mapped_by_the_tasks_equals_the_in_memory_call(client, rng, tmp_path, kind):
    x = noise(rng, 150001)
    if kind == "npy":
        np.save(tmp_path / "x.npy", x)
        lazy = kd.from_file(tmp_path / "x.npy", chunks=40000)
    else:
        (tmp_path / "x.raw").write_bytes(b"head" + x.tobytes())
        lazy = kd.from_file(tmp_path / "x.raw", np.complex64, chunks=40000, offset=4)
    assert lazy.chunks == ((40000, 40000, 40000, 30001),)
    P = client.compute(kd.welchspec(lazy, 4096, 4, 0.75, 4096, average="minhold"), sync=True)
    assert_close_to_peak(P, kwsiglib.welchspec(x, 4096, 4, 0.75, 4096, average="minhold"),
                         exact=True)


@pytest.mark.parametrize("chunks, axis", [((2, 9000), -1), ((20000, 1), 0)])
def test_welch_on_signals_of_several_axes_matches_scipy(client, rng, chunks, axis):
    x = rng.standard_normal((3, 60000)) + 2.0
    x = x if axis == -1 else x.T.copy()
    f, P = kd.welch(da.from_array(x, chunks=chunks), fs=8e3, nperseg=1000, noverlap=300,
                    axis=axis)
    f, P = client.compute([f, P], sync=True)
    f_ref, P_ref = kwsiglib.welch(x, fs=8e3, nperseg=1000, noverlap=300, axis=axis)
    _, P_scipy = scipy.signal.welch(x, fs=8e3, nperseg=1000, noverlap=300, axis=axis)
    np.testing.assert_array_equal(f, f_ref)
    assert_close_to_peak(P, P_ref)
    assert np.abs(P - P_scipy).max() <= 2e-6 * P_scipy.max()


@pytest.mark.parametrize("options, error, text", [
    ({"cross": np.ones(4096)}, ValueError, "cannot take cross: cross spectra do not merge"),
    ({"confidence": 0.95}, ValueError, "cannot take confidence"),
    ({"detrend": "long-mean"}, ValueError, "cannot take detrend='long-mean'"),
    ({"split_every": 1}, ValueError, "split_every must be 2 or more"),
    ({"L": 8192, "N": 8192}, ValueError, "x has 4096 samples, fewer than the segment length L = 8192"),
    ({"average": "median?"}, ValueError, "Average must be"),
    ({"x": da.zeros(4096, dtype=bool)}, TypeError, "x must be an array of real or complex"),
])
def test_what_cannot_be_shared_out_is_refused_when_the_graph_is_built(options, error, text):
    call = {"x": da.zeros(4096, np.complex64, chunks=1000), "L": 256, "window_code": 5,
            "overlap": 0.5, "N": 256, **options}
    with pytest.raises(error, match=text):
        kd.welchspec(**call)


def test_a_state_delivered_for_another_length_is_refused(rng):
    from kwsiglib import _core
    from kwsiglib._welch import core_request

    x = noise(rng, 1000)
    scalars, pairs = core_request(256, 5, 0.5, 256, {})
    state = _core.welch_state(x, *scalars, pairs)
    template = np.zeros(256, np.complex64)
    spectra, _, _ = _core.welch_deliver_state(state, 1000, template, *scalars, pairs)
    np.testing.assert_array_equal(spectra[0, 0], kwsiglib.welchspec(x, 256, 5, 0.5, 256))
    with pytest.raises(ValueError, match="^the merged state holds 6 segments; a signal of 2000 "
                                         "samples has 14$"):
        _core.welch_deliver_state(state, 2000, template, *scalars, pairs)


def chunk_samples(index: int, size: int) -> np.ndarray:
    return noise(np.random.default_rng(index), size)


def slow_chunk(index: int, size: int, markers: str) -> np.ndarray:
    """A source chunk that leaves a marker naming the process computing it,
    then takes its time."""
    (pathlib.Path(markers) / f"chunk{index}-pid{os.getpid()}").touch()
    time.sleep(SOURCE_SECONDS)
    return chunk_samples(index, size)


def test_a_killed_worker_costs_its_tasks_not_the_result(client, tmp_path):
    count, size = 16, 50000
    sources = [dask.delayed(slow_chunk, pure=True)(j, size, str(tmp_path)) for j in range(count)]
    x = da.concatenate([da.from_delayed(source, (size,), np.complex64) for source in sources])
    began = time.time()
    future = client.compute(kd.welchspec(x, 2048, 5, 0.5, 2048))
    deadline = time.monotonic() + 60
    while not list(tmp_path.iterdir()) and time.monotonic() < deadline:
        time.sleep(0.01)
    victim = next(tmp_path.iterdir()).name
    chunk, pid = victim.split("-pid")
    os.kill(int(pid), signal.SIGKILL)
    P = future.result(timeout=120)
    # The killed process's chunk was computed again by another process.
    runs = [marker.name for marker in tmp_path.iterdir() if marker.name.startswith(chunk + "-")]
    assert len(runs) >= 2 and any(not name.endswith(f"-pid{pid}") for name in runs), runs
    # The scheduler's log since the computation began: tasks taken from the
    # killed worker while it ran them, then computed elsewhere.
    log = client.run_on_scheduler(lambda dask_scheduler: [
        (str(entry.key), entry.start, entry.finish, entry.stimulus_id)
        for entry in dask_scheduler.transition_log if entry.timestamp >= began])
    lost = {key for key, start, _, stimulus in log
            if start == "processing" and stimulus.startswith("handle-worker-cleanup")}
    assert lost, "the scheduler lost no task"
    done = {key for key, start, finish, _ in log if (start, finish) == ("processing", "memory")}
    assert lost <= done, lost - done
    print("".join(f"\n{key}: {start} -> {finish} ({stimulus})"
                  for key, start, finish, stimulus in log if key in lost))
    samples = np.concatenate([chunk_samples(j, size) for j in range(count)])
    assert_close_to_peak(P, kwsiglib.welchspec(samples, 2048, 5, 0.5, 2048))


NFFT, CP, SYMBOLS = 64, 16, 8


def ofdm_capture(rng):
    symbols = np.exp(2j * np.pi * rng.random((SYMBOLS, NFFT)))
    time_signal = np.fft.ifft(np.fft.ifftshift(symbols, axes=1), axis=1)
    x = np.concatenate([np.r_[s[-CP:], s] for s in time_signal])[CP:]
    return (x + 0.01 * noise(rng, x.size, np.complex128)).astype(np.complex64), symbols


def test_an_archive_of_captures_runs_through_the_cluster(client, rng, tmp_path):
    # One symbol table for the archive, each capture its own noise.
    _, symbols = ofdm_capture(np.random.default_rng(7))
    captures, expected = [], []
    for c in range(16):
        x, _ = ofdm_capture(np.random.default_rng(7))
        x = (x + 0.01 * noise(rng, x.size)).astype(np.complex64)
        if c % 2:
            np.save(tmp_path / f"capture{c}.npy", x)
            captures.append(tmp_path / f"capture{c}.npy")
        else:
            x.tofile(tmp_path / f"capture{c}.sigmf-data")
            meta = {"global": {"core:version": "1.0.0", "core:datatype": "cf32_le",
                               "core:sample_rate": 1e6}, "captures": [], "annotations": []}
            (tmp_path / f"capture{c}.sigmf-meta").write_text(json.dumps(meta))
            captures.append(tmp_path / f"capture{c}.sigmf-meta")
        expected.append(x)
    arguments = (symbols, SYMBOLS - 1, NFFT, CP, 0.0, 0.0, np.ones(NFFT), 1e-2, 1e-8, 1e-6)
    traces = client.compute(kd.map_captures(kwsiglib.devtrace, captures, *arguments),
                            sync=True)
    assert len(traces) == 16
    for (freq, phase), x in zip(traces, expected):
        freq_ref, phase_ref = kwsiglib.devtrace(x, *arguments)
        np.testing.assert_array_equal(freq, freq_ref)
        np.testing.assert_array_equal(phase, phase_ref)
