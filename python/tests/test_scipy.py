"""kwsiglib.welch and kwsiglib.spectrogram against scipy.signal's, computed
live: the same shapes, dtypes, frequencies, times, warnings and exception
types, and values within 2e-6 of the peak of each output row."""

import warnings

import numpy as np
import pytest
import scipy.signal

import kwsiglib

# Largest deviation from scipy per output row, relative to the row's peak:
# the single-precision engine (float32 samples, taps and DFT, sums and
# detrending in double precision); the largest seen over this table is
# about 5e-7.
ROW_PEAK_TOLERANCE = 2e-6


def assert_rows_close(ours, theirs):
    assert ours.shape == theirs.shape and ours.dtype == theirs.dtype
    deviation = np.abs(ours - theirs)
    peak = np.max(np.abs(theirs), axis=-1, keepdims=True)
    assert np.all(deviation <= ROW_PEAK_TOLERANCE * peak + 1e-30), \
        f"largest deviation {np.max(deviation / (peak + 1e-30)):.2e} of the row's peak"


CALLS = [
    {},
    {"nperseg": 1000, "noverlap": 333, "nfft": 1501},
    {"nperseg": 1024},
    {"nperseg": 512, "nfft": 1024, "detrend": "linear"},
    {"nperseg": 300, "detrend": False, "return_onesided": False},
    {"nperseg": 256, "scaling": "spectrum", "window": ("kaiser", 8.0)},
    {"nperseg": 128, "window": "blackmanharris", "average": "median"},
    {"window": np.hanning(200), "noverlap": 150, "average": "median"},
    {"nperseg": 257, "window": "hamming", "nfft": 257},
]


@pytest.mark.parametrize("call", CALLS)
@pytest.mark.parametrize("shape, axis", [((6000,), -1), ((3, 4000), -1), ((4000, 2), 0),
                                         ((2, 3000, 2), 1)])
def test_welch_matches_scipy(rng, call, shape, axis):
    x = rng.standard_normal(shape) + 3.0
    f, P = kwsiglib.welch(x, fs=48000.0, axis=axis, **call)
    f_ref, P_ref = scipy.signal.welch(x, fs=48000.0, axis=axis, **call)
    np.testing.assert_array_equal(f, f_ref)
    assert_rows_close(np.moveaxis(P, axis, -1), np.moveaxis(P_ref, axis, -1))


@pytest.mark.parametrize("dtype", [np.float16, np.float32, np.float64, np.complex64,
                                   np.complex128, np.int8, np.int16, np.int32, np.uint8,
                                   np.uint16, np.int64])
def test_welch_every_dtype(rng, dtype):
    values = rng.standard_normal(5000) * 20 + (100 if np.dtype(dtype).kind == "u" else 0)
    if np.dtype(dtype).kind == "c":
        values = values + 1j * rng.standard_normal(5000)
    x = values.astype(dtype)
    # scipy computes in the input's precision (float16 too): the values are
    # compared with its double-precision result on the same values.
    wide = x.astype(np.complex128 if x.dtype.kind == "c" else np.float64)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        f, P = kwsiglib.welch(x, nperseg=500)
        f_ref, P_ref = scipy.signal.welch(wide, nperseg=500)
        assert P.dtype == scipy.signal.welch(x, nperseg=500)[1].dtype
    np.testing.assert_array_equal(f, f_ref)
    assert_rows_close(P, P_ref.astype(P.dtype))


@pytest.mark.parametrize("call", CALLS[:5] + [{"nperseg": 64, "noverlap": 0,
                                              "return_onesided": False}])
def test_spectrogram_matches_scipy(rng, call):
    call = {k: v for k, v in call.items() if k != "average"}
    x = rng.standard_normal((2, 7000)) + 1j * rng.standard_normal((2, 7000)) \
        if call.get("return_onesided") is False else rng.standard_normal((2, 7000))
    f, t, S = kwsiglib.spectrogram(x, fs=10.0, **call)
    f_ref, t_ref, S_ref = scipy.signal.spectrogram(x, fs=10.0, **call)
    np.testing.assert_array_equal(f, f_ref)
    np.testing.assert_array_equal(t, t_ref)
    assert_rows_close(np.swapaxes(S, -1, -2), np.swapaxes(S_ref, -1, -2))


def test_spectrogram_along_axis_0(rng):
    x = rng.standard_normal((3000, 2))
    f, t, S = kwsiglib.spectrogram(x, axis=0)
    f_ref, t_ref, S_ref = scipy.signal.spectrogram(x, axis=0)
    assert S.shape == S_ref.shape
    assert_rows_close(np.moveaxis(S, 0, -1), np.moveaxis(S_ref, 0, -1))


def test_scipys_edge_rules(rng):
    for function in (kwsiglib.welch, scipy.signal.welch):
        f, P = function(np.zeros((0, 5)))
        assert f.shape == P.shape == (0, 5) and P.dtype == np.float64
    short = rng.standard_normal(100)
    with pytest.warns(UserWarning, match="nperseg = 256 is greater than input length"):
        f, P = kwsiglib.welch(short)
    assert_rows_close(P, scipy.signal.welch(short, nperseg=100)[1])
    complex_signal = short + 1j * rng.standard_normal(100)
    with pytest.warns(UserWarning, match="Input data is complex, switching to return_onesided"):
        f, P = kwsiglib.welch(complex_signal, nperseg=50)
    np.testing.assert_array_equal(f, scipy.fft.fftfreq(50))


REFUSED = [
    ({"nperseg": 0}, ValueError),
    ({"nperseg": 64, "noverlap": 64}, ValueError),
    ({"nperseg": 64, "nfft": 32}, ValueError),
    ({"scaling": "power"}, ValueError),
    ({"average": "max"}, ValueError),
    ({"detrend": "quadratic"}, ValueError),
    ({"window": np.ones(64), "nperseg": 32}, ValueError),
    ({"window": np.ones(2000)}, ValueError),
]


@pytest.mark.parametrize("call, error", REFUSED)
def test_refuses_what_scipy_refuses(rng, call, error):
    x = rng.standard_normal(1000)
    with pytest.raises(error):
        scipy.signal.welch(x, **call)
    with pytest.raises(error):
        kwsiglib.welch(x, **call)


def test_what_kwsiglib_does_not_do_is_refused_clearly(rng):
    x = rng.standard_normal(1000)
    with pytest.raises(TypeError, match="a callable is not supported"):
        kwsiglib.welch(x, detrend=lambda d: d)
    with pytest.raises(ValueError, match="only 'psd'"):
        kwsiglib.spectrogram(x, mode="magnitude")


@pytest.mark.parametrize("threads", [3, 0])
def test_threads_share_the_segments_and_match_scipy(rng, threads):
    # 2^17 samples at nperseg 256 give enough segments for every thread.
    x = rng.standard_normal((2, 1 << 17))
    f, P = kwsiglib.welch(x, nperseg=256, average="median", threads=threads)
    _, P_mean = kwsiglib.welch(x, nperseg=256, threads=threads)
    _, P_ref = scipy.signal.welch(x, nperseg=256, average="median")
    _, P_mean_ref = scipy.signal.welch(x, nperseg=256)
    assert_rows_close(P, P_ref)
    assert_rows_close(P_mean, P_mean_ref)
    # Each segment's spectrum is one thread's bit for bit.
    S = kwsiglib.spectrogram(x, nperseg=256, threads=threads)[2]
    np.testing.assert_array_equal(S, kwsiglib.spectrogram(x, nperseg=256)[2])


@pytest.mark.parametrize("threads, text", [(-1, "not -1"), (1.5, "not 1.5"), (2000, "1024")])
def test_bad_thread_counts_are_refused_naming_threads(rng, threads, text):
    x = rng.standard_normal(4096)
    for call in (kwsiglib.welch, kwsiglib.spectrogram):
        with pytest.raises(ValueError, match=f"^Threads must be 0 .*{text}"):
            call(x, threads=threads)
