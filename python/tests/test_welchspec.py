"""kwsiglib.welchspec and WelchStream against the Octave plug-in, against
themselves over dtypes, layouts and block sizes, and on bad input."""

import threading

import hypothesis
import hypothesis.strategies as st
import numpy as np
import pytest
import scipy.signal

import kwsiglib


def complex_noise(rng, n, dtype=np.complex64):
    return (rng.standard_normal(n) + 1j * rng.standard_normal(n)).astype(dtype)


# (name, Python keyword options, the plug-in's name-value pairs in Octave)
OPTION_CASES = [
    ("plain", {}, ""),
    ("exponential", {"average": "exponential", "average_factor": 0.75},
     ", 'Average', 'exponential', 'AverageFactor', 0.75"),
    ("maxhold", {"average": "maxhold"}, ", 'Average', 'maxhold'"),
    ("peak_rate", {"normalization": "peak", "sample_rate": 2.5e6},
     ", 'Normalization', 'peak', 'SampleRate', 2.5e6"),
    ("density_last", {"sample_rate": 48000.0, "remainder": "lastsegment"},
     ", 'SampleRate', 48000, 'Remainder', 'lastsegment'"),
    ("chebyshev", {"attenuation": 60.0}, ", 'Attenuation', 60"),
    ("detrend_twosided", {"detrend": "linear", "range": "twosided"},
     ", 'Detrend', 'linear', 'Range', 'twosided'"),
    ("median_long_mean", {"average": "median", "detrend": "long-mean"},
     ", 'Average', 'median', 'Detrend', 'long-mean'"),
]
# (name, dtype, L, window code, overlap, N); the code of the Chebyshev case
# is 2 so that its attenuation applies.
SHAPE_CASES = [
    ("complex64", np.complex64, 256, 5, 0.5, 256),
    ("float64", np.float64, 100, 2, 0.25, 128),
    ("complex128", np.complex128, 64, 4, 0.75, 97),
]


def test_bit_identical_with_the_plugin(octave, rng):
    lines, arrays, expected = [], {}, {}
    for s, (_, dtype, L, code, overlap, N) in enumerate(SHAPE_CASES):
        x = complex_noise(rng, 5000 + 37 * s, np.complex128)
        x = (x.real if np.dtype(dtype).kind == "f" else x).astype(dtype)
        arrays[f"x{s}"] = x
        for o, (_, options, pairs) in enumerate(OPTION_CASES):
            code_here = 2 if "attenuation" in options else code
            lines.append(f"P{s}_{o} = welchspec(x{s}, {L}, {code_here}, {overlap}, {N}{pairs})")
            expected[f"P{s}_{o}"] = kwsiglib.welchspec(x, L, code_here, overlap, N, **options)
    taps = rng.random(100)
    arrays["taps"] = taps
    lines.append("Pw = welchspec(x1, 100, 0, 0.5, 128, 'Window', taps)")
    expected["Pw"] = kwsiglib.welchspec(arrays["x1"], 100, 0, 0.5, 128, window=taps)
    channels = complex_noise(rng, 3 * 1000).reshape(3, 1000)
    arrays["columns"] = channels.T
    lines.append("Pc = welchspec(columns, 128, 5, 0.5, 128, 'Channels', true)")
    expected["Pc"] = kwsiglib.welchspec(channels, 128, 5, 0.5, 128)
    integers = rng.integers(-2000, 2000, 2 * 3000).astype(np.int16)
    arrays["x_int"] = integers
    lines.append("Pi = welchspec(x_int, 200, 5, 0.5, 256, 'Range', 'onesided', 'Detrend', "
                 "'constant')")
    expected["Pi"] = kwsiglib.welchspec(integers, 200, 5, 0.5, 256, range="onesided",
                                        detrend="constant")
    lines.append("[Ps, fs, ts] = welchspec(x1, 100, 5, 0.5, 128, 'Average', 'none', "
                 "'SampleRate', 8000)")
    expected["Ps"], expected["fs"], expected["ts"] = kwsiglib.welchspec(
        arrays["x1"], 100, 5, 0.5, 128, average="none", sample_rate=8000.0,
        return_frequencies=True)
    got = octave.run("; ".join(lines), list(expected), **arrays)
    for name, P in expected.items():
        assert P.dtype == (np.float64 if name in ("fs", "ts") else np.float32)
        reference = got[name].reshape(P.shape)
        assert np.array_equal(P, reference), name


def test_frequencies_are_the_plugins_axis():
    x = np.ones(64, np.complex64)
    _, f = kwsiglib.welchspec(x, 8, 0, 0, 8, sample_rate=8.0, return_frequencies=True)
    np.testing.assert_array_equal(f, np.arange(-4, 4, dtype=np.float64))


@pytest.mark.parametrize("dtype", [np.float16, np.float32, np.float64, np.complex64,
                                   np.complex128, np.int8, np.int16, np.int32, np.int64,
                                   np.uint8, np.uint16, np.dtype(">f8")])
def test_every_dtype_is_its_values_in_single_precision(rng, dtype):
    values = rng.integers(-100, 100, 3000) if np.dtype(dtype).kind == "i" else \
        rng.integers(0, 200, 3000) if np.dtype(dtype).kind == "u" else \
        complex_noise(rng, 3000, np.complex128)
    if np.dtype(dtype).kind != "c":
        values = values.real
    x = values.astype(dtype)
    expected = kwsiglib.welchspec(x.astype(np.complex64), 128, 5, 0.5, 128)
    np.testing.assert_array_equal(kwsiglib.welchspec(x, 128, 5, 0.5, 128), expected)


def test_views_and_axes_give_the_contiguous_result(rng, tmp_path):
    base = complex_noise(rng, 4 * 3 * 2000, np.complex128).reshape(4, 3, 2000)
    args = (200, 5, 0.5, 256)
    contiguous = kwsiglib.welchspec(np.ascontiguousarray(base), *args)
    assert contiguous.shape == (4, 3, 256)
    # Another axis: the spectra lie along it, the streamed path agrees with
    # the in-place run bit for bit.
    moved = np.ascontiguousarray(np.moveaxis(base, -1, 1))
    np.testing.assert_array_equal(np.moveaxis(kwsiglib.welchspec(moved, *args, axis=1), 1, -1),
                                  contiguous)
    signal = base[1, 2]
    for view in (base[1, 2, ::1], np.ascontiguousarray(signal[::-1])[::-1],
                 np.repeat(signal, 3)[::3]):
        np.testing.assert_array_equal(kwsiglib.welchspec(view, *args), contiguous[1, 2])
    read_only = signal.copy()
    read_only.setflags(write=False)
    np.testing.assert_array_equal(kwsiglib.welchspec(read_only, *args), contiguous[1, 2])
    mapped = np.memmap(tmp_path / "x.c64", dtype=np.complex64, mode="w+", shape=signal.shape)
    mapped[:] = signal
    mapped.flush()
    read_back = np.memmap(tmp_path / "x.c64", dtype=np.complex64, mode="r", shape=signal.shape)
    np.testing.assert_array_equal(kwsiglib.welchspec(read_back, *args),
                                  kwsiglib.welchspec(signal.astype(np.complex64), *args))


@pytest.mark.parametrize("remainder", ["discard", "lastsegment"])
def test_stream_in_random_blocks_equals_one_call(rng, remainder):
    x = complex_noise(rng, 20000)
    args = (1000, 6, 0.6, 1024)
    expected = kwsiglib.welchspec(x, *args, remainder=remainder, average="exponential")
    stream = kwsiglib.WelchStream(*args, remainder=remainder, average="exponential")
    for trial in range(5):
        cuts = np.sort(rng.integers(0, x.size, rng.integers(0, 40)))
        for block in np.split(x, cuts):
            stream.feed(block)
        np.testing.assert_array_equal(stream.spectrum(), expected, err_msg=f"trial {trial}")
        stream.reset()


def test_stream_spectrum_midway_and_segment_count(rng):
    x = complex_noise(rng, 5000)
    stream = kwsiglib.WelchStream(512, 5, 0.5, 512)
    stream.feed(x[:3000])
    np.testing.assert_array_equal(stream.spectrum(), kwsiglib.welchspec(x[:3000], 512, 5, 0.5,
                                                                        512))
    stream.feed(x[3000:].astype(np.complex128))
    np.testing.assert_array_equal(stream.spectrum(), kwsiglib.welchspec(x, 512, 5, 0.5, 512))
    assert stream.segments == (5000 - 512) // 256 + 1


@pytest.mark.parametrize("option, text", [
    ({"detrend": "long-mean"}, "Detrend 'long-mean' needs the mean of the whole signal"),
    ({"average": "median"}, "Average 'median' and 'none' keep every segment's spectrum"),
    ({"range": "onesided"}, "Range 'onesided' needs a real signal, which a stream cannot check"),
])
def test_stream_refuses_what_needs_the_whole_signal(option, text):
    with pytest.raises(ValueError, match=text):
        kwsiglib.WelchStream(8, 0, 0.5, 8, **option)


def test_stream_ends_with_its_last_segment():
    stream = kwsiglib.WelchStream(8, 0, 0.5, 8, remainder="lastsegment")
    stream.feed(np.ones(21))
    first = stream.spectrum()
    np.testing.assert_array_equal(stream.spectrum(), first)
    with pytest.raises(ValueError, match="reset"):
        stream.feed(np.ones(4))
    stream.reset()
    stream.feed(np.ones(21))
    np.testing.assert_array_equal(stream.spectrum(), first)


def test_cross_spectra_are_complex_and_match_scipy(rng):
    x = complex_noise(rng, 20000)
    y = (np.roll(x, 3) * 0.5 + complex_noise(rng, 20000) * 0.1).astype(np.complex64)
    Pxy, f = kwsiglib.welchspec(x, 256, 5, 0.5, 256, cross=y, return_frequencies=True)
    f_ref, P_ref = scipy.signal.csd(x.astype(np.complex128), y.astype(np.complex128),
                                    window="hann", nperseg=256, detrend=False,
                                    return_onesided=False, scaling="density")
    P_ref = np.fft.fftshift(P_ref)
    assert Pxy.dtype == np.complex64
    np.testing.assert_allclose(f, np.fft.fftshift(f_ref))
    assert np.abs(Pxy - P_ref).max() <= 2e-6 * np.abs(P_ref).max()



@pytest.mark.parametrize("shape, axis", [((1500, 3), 0), ((2, 3, 1500), -1), ((2, 1500, 3), 1)])
def test_each_signal_meets_its_own_cross_signal(rng, shape, axis):
    x, y = complex_noise(rng, shape), complex_noise(rng, shape)
    for output in ["psd", "coherence"]:
        P = kwsiglib.welchspec(x, 128, 5, 0.5, 128, cross=y, output=output, axis=axis)
        for index in np.ndindex(np.moveaxis(x, axis, -1).shape[:-1]):
            one = kwsiglib.welchspec(np.ascontiguousarray(np.moveaxis(x, axis, -1)[index]), 128,
                                     5, 0.5, 128, output=output,
                                     cross=np.ascontiguousarray(np.moveaxis(y, axis, -1)[index]))
            np.testing.assert_array_equal(np.moveaxis(P, axis, -1)[index], one)
    with pytest.raises(ValueError, match="cross must have the shape of x but along axis"):
        kwsiglib.welchspec(x, 128, 5, 0.5, 128, cross=np.delete(y, 0, axis=int(axis == 0)),
                           axis=axis)


def test_a_strided_cross_signal_is_read_as_its_values(rng):
    x, y = complex_noise(rng, 3000), complex_noise(rng, 6000)
    np.testing.assert_array_equal(kwsiglib.welchspec(x, 128, 5, 0.5, 128, cross=y[::-2]),
                                  kwsiglib.welchspec(x, 128, 5, 0.5, 128, cross=y[::-2].copy()))

BAD_CALLS = [
    ({"x": np.array(["a", "b"])}, TypeError, "x must be an array of real or complex numbers"),
    ({"x": np.ones(64, bool)}, TypeError, "x must be an array of real or complex numbers"),
    ({"x": np.array([object()] * 64)}, TypeError, "x must be an array"),
    ({"x": np.float64(1.0)}, ValueError, "x must have at least one dimension"),
    ({"x": np.ones(5)}, ValueError, "x has 5 samples, fewer than the segment length L = 8"),
    ({"x": np.lib.stride_tricks.as_strided(np.ones(1), shape=(2**31,), strides=(0,))},
     ValueError, "x must be shorter than 2^31 samples"),
    ({"L": float("nan")}, ValueError, "L must be a whole number"),
    ({"L": -8}, ValueError, ""),
    ({"L": 2.0**40}, ValueError, "L must be a whole number within the range of a 32-bit"),
    ({"L": True}, ValueError, "L must be a real numeric scalar"),
    ({"N": "8"}, ValueError, "N must be a real numeric scalar"),
    ({"overlap": 1.0}, ValueError, "Overlap out of range (0 <= Overlap < 1)"),
    ({"average": "median?"}, ValueError, "Average must be"),
    ({"average_factor": 0.5}, ValueError, "AverageFactor is the weight of exponential"),
    ({"sample_rate": -1.0}, ValueError, "SampleRate must be a finite number of Hz above 0"),
    ({"window": np.ones(7)}, ValueError, "Window must have L = 8 taps, not 7"),
    ({"frobnicate": 1}, ValueError, "unknown option 'Frobnicate'"),
    ({"channels": True}, TypeError, "axis="),
    ({"axis": 2}, np.AxisError, "axis 2 is out of bounds"),
]


@pytest.mark.parametrize("change, error, text", BAD_CALLS)
def test_bad_input_is_refused_clearly(change, error, text):
    call = {"x": np.ones(64, np.complex64), "L": 8, "window_code": 0, "overlap": 0.5, "N": 8}
    call.update(change)
    with pytest.raises(error) as raised:
        kwsiglib.welchspec(**call)
    assert text in str(raised.value)


def test_gil_is_released_while_the_estimator_runs(rng):
    x = complex_noise(rng, 1 << 22)
    started, other_ran = threading.Event(), threading.Event()
    seen = []

    def other():
        started.wait()
        other_ran.set()

    thread = threading.Thread(target=other)
    thread.start()
    started.set()
    result = kwsiglib.welchspec(x, 64, 5, 0.5, 64)
    seen.append(other_ran.is_set())
    thread.join()
    assert seen == [True]
    # Two threads at once compute what one does.
    results = [None, None]

    def worker(i):
        results[i] = kwsiglib.welchspec(x, 64, 5, 0.5, 64)

    threads = [threading.Thread(target=worker, args=(i,)) for i in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for r in results:
        np.testing.assert_array_equal(r, result)


@pytest.mark.parametrize("make_view", [lambda base: base[::2], lambda base: base[::-1],
                                       lambda base: base.reshape(2, -1).T[:, 1]])
def test_views_are_read_without_a_copy_of_the_signal(make_view):
    import tracemalloc

    base = np.ones(1 << 21, np.complex128)
    view = make_view(base)
    tracemalloc.start()
    kwsiglib.welchspec(view, 1024, 5, 0.5, 1024)
    _, peak = tracemalloc.get_traced_memory()
    tracemalloc.stop()
    assert peak < view.nbytes // 8, f"{peak} bytes allocated for a view of {view.nbytes}"


@hypothesis.settings(max_examples=60, deadline=None)
@hypothesis.given(L=st.integers(1, 300), extra=st.integers(0, 40), overlap=st.floats(0, 0.95),
                  length=st.integers(0, 3000), seed=st.integers(0, 2**32 - 1),
                  remainder=st.sampled_from(["discard", "lastsegment"]))
def test_stream_equals_one_call_for_any_segmentation(L, extra, overlap, length, seed, remainder):
    rng = np.random.default_rng(seed)
    x = complex_noise(rng, L + length)
    args = (L, 5, overlap, L + extra)
    stream = kwsiglib.WelchStream(*args, remainder=remainder)
    for block in np.split(x, np.sort(rng.integers(0, x.size + 1, rng.integers(0, 12)))):
        stream.feed(block)
    np.testing.assert_array_equal(stream.spectrum(),
                                  kwsiglib.welchspec(x, *args, remainder=remainder))


def test_threads_sharing_a_stream_feed_it_one_at_a_time(rng):
    x = complex_noise(rng, 1 << 20)
    stream = kwsiglib.WelchStream(256, 5, 0.5, 256)
    blocks = np.array_split(x, 64)

    def feed(part):
        for block in part:
            stream.feed(block)
            assert stream.segments >= 0

    threads = [threading.Thread(target=feed, args=(blocks[i::4],)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert stream.segments == (x.size - 256) // 128 + 1
    assert stream.spectrum().shape == (256,)
