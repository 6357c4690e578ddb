"""kwsiglib.devtrace against the Octave plug-in, over layouts, and on bad
input."""

import numpy as np
import pytest

import kwsiglib

NFFT, CP, COUNT = 64, 16, 8


def ofdm_signal(rng, frequency_offset=0.0):
    """COUNT symbols of random phases, their time signal with cyclic prefixes
    from the first symbol's DFT part on, with a small frequency offset and
    noise."""
    symbols = np.exp(2j * np.pi * rng.random((COUNT, NFFT)))
    time = np.fft.ifft(np.fft.ifftshift(symbols, axes=1), axis=1)
    x = np.concatenate([np.r_[s[-CP:], s] for s in time])[CP:]
    x = x * np.exp(2j * np.pi * frequency_offset * np.arange(x.size))
    return x + 0.01 * (rng.standard_normal(x.size) + 1j * rng.standard_normal(x.size)), symbols


def call(x, symbols, sample_rate_offset=0.0):
    return (x, symbols, COUNT - 1, NFFT, CP, 0.25, sample_rate_offset, np.ones(NFFT), 1e-2,
            1e-8, 1e-6)


def test_bit_identical_with_the_plugin(octave, rng):
    x, symbols = ofdm_signal(rng, 1e-4)
    single = x.astype(np.complex64)
    expected = {"f1": None, "p1": None, "f2": None, "p2": None}
    expected["f1"], expected["p1"] = kwsiglib.devtrace(*call(single, symbols))
    expected["f2"], expected["p2"] = kwsiglib.devtrace(*call(x, symbols, 2e-5))
    code = (f"[f1, p1] = devtrace(xs, symbols, {COUNT - 1}, {NFFT}, {CP}, 0.25, 0, ones(1, {NFFT}),"
            f" 1e-2, 1e-8, 1e-6); [f2, p2] = devtrace(x, symbols, {COUNT - 1}, {NFFT}, {CP}, "
            f"0.25, 2e-5, ones(1, {NFFT}), 1e-2, 1e-8, 1e-6)")
    got = octave.run(code, list(expected), x=x, xs=single, symbols=symbols)
    for name, trace in expected.items():
        assert trace.dtype == np.float64 and trace.ndim == 1 and trace.size > 0
        assert np.array_equal(trace, got[name].ravel()), name


def test_options_reach_the_estimator_as_the_plugin_reads_them(octave, rng):
    x, symbols = ofdm_signal(rng, 1e-4)
    expected = {"f": None, "p": None}
    expected["f"], expected["p"] = kwsiglib.devtrace(*call(x, symbols), filters="matched",
                                                     weighting="Amplitude")
    code = (f"[f, p] = devtrace(x, symbols, {COUNT - 1}, {NFFT}, {CP}, 0.25, 0, ones(1, {NFFT}),"
            f" 1e-2, 1e-8, 1e-6, 'Filters', 'matched', 'Weighting', 'amplitude')")
    got = octave.run(code, list(expected), x=x, symbols=symbols)
    for name, trace in expected.items():
        assert np.array_equal(trace, got[name].ravel()), name
    assert not np.array_equal(expected["p"], kwsiglib.devtrace(*call(x, symbols))[1])
    with pytest.raises(ValueError, match="Filters must be"):
        kwsiglib.devtrace(*call(x, symbols), filters="wide")


def test_planning_measure_keeps_the_traces_within_rounding(fresh_python, rng, tmp_path):
    # Measured plans stay in the process that makes them: a fresh one makes
    # them here, and gives the default traces, those measured, and those of
    # a second measured call (from the kept plans); FFTW's wisdom shows that
    # the measured call planned by measurement.
    x, symbols = ofdm_signal(rng, 1e-4)
    default = kwsiglib.devtrace(*call(x, symbols))
    assert all(np.array_equal(a, b) for a, b in
               zip(kwsiglib.devtrace(*call(x, symbols), planning="Estimate"), default))
    with pytest.raises(ValueError, match="Planning must be 'estimate' or 'measure', not 'x'"):
        kwsiglib.devtrace(*call(x, symbols), planning="x")
    np.savez(tmp_path / "in.npz", x=x, symbols=symbols)
    report = fresh_python.run(f"""
import numpy as np, kwsiglib
data = np.load({str(tmp_path / "in.npz")!r})
arguments = (data["x"], data["symbols"], {COUNT - 1}, {NFFT}, {CP}, 0.25, 0.0, np.ones({NFFT}),
             1e-2, 1e-8, 1e-6)
default = kwsiglib.devtrace(*arguments)
before = covered("fftwf", {NFFT})
measured = kwsiglib.devtrace(*arguments, planning="measure")
print(before, covered("fftwf", {NFFT}))
np.save({str(tmp_path / "out.npy")!r},
        [default, measured, kwsiglib.devtrace(*arguments, planning="MEASURE")])
""")
    # The measured call left measured wisdom for its DFT length.
    assert report.split() == ["False", "True"]
    fresh_default, measured, again = np.load(tmp_path / "out.npy")
    np.testing.assert_array_equal(fresh_default, default)
    np.testing.assert_allclose(measured[0], default[0], rtol=0, atol=1e-6)
    np.testing.assert_allclose(measured[1], default[1], rtol=0, atol=1e-5)
    np.testing.assert_array_equal(again, measured)


def test_threads_give_one_threads_traces(rng):
    """A capture long enough for several threads (1800 symbols of 80
    samples): every count gives the traces of one thread bit for bit."""
    count = 1800
    symbols = np.exp(2j * np.pi * rng.random((count + 1, NFFT)))
    time = np.fft.ifft(np.fft.ifftshift(symbols, axes=1), axis=1)
    x = np.concatenate([np.r_[s[-CP:], s] for s in time])[CP:].astype(np.complex64)
    args = (x, symbols, count, NFFT, CP, 0.3, 2e-5, np.ones(NFFT), 1e-2, 1e-8, 1e-6)
    one = kwsiglib.devtrace(*args)
    for threads in (2, 3, 0):
        got = kwsiglib.devtrace(*args, threads=threads)
        assert all(np.array_equal(a, b) for a, b in zip(got, one)), threads
    with pytest.raises(ValueError, match="Threads must be 0 \\(one thread per core\\)"):
        kwsiglib.devtrace(*args, threads=1.5)


def test_layouts_and_dtypes_give_the_contiguous_result(rng, tmp_path):
    x, symbols = ofdm_signal(rng)
    expected = kwsiglib.devtrace(*call(x.astype(np.complex64), symbols))
    mapped = np.memmap(tmp_path / "x.c64", dtype=np.complex64, mode="w+", shape=x.shape)
    mapped[:] = x
    read_only = x.copy()
    read_only.setflags(write=False)
    for view in (x, np.repeat(x, 2)[::2], np.ascontiguousarray(x[::-1])[::-1], mapped,
                 read_only):
        got = kwsiglib.devtrace(*call(view, np.asfortranarray(symbols)))
        for trace, reference in zip(got, expected):
            np.testing.assert_array_equal(trace, reference)


BAD_INPUTS = [
    (0, np.ones(10, bool), TypeError, "x must be an array of real or complex numbers"),
    (0, np.ones((2, 300)), ValueError, "x must be a 1-D array"),
    (1, np.ones(64), ValueError, "symbols must be a 2-D array"),
    (2, float("nan"), ValueError, "num_symbols must be a number within the range"),
    (3, "64", TypeError, "nfft must be an array of real or complex numbers"),
    (4, [NFFT + 1], ValueError, "cp_lengths"),
    (6, 1.5, ValueError, "sample_rate_offset"),
    (7, np.ones(3), ValueError, "bin_weights"),
    (8, 0.0, ValueError, "meas_noise_var"),
    (10, np.ones(2), ValueError, "phase_noise_var must be a scalar"),
]


@pytest.mark.parametrize("position, value, error, text", BAD_INPUTS)
def test_bad_input_is_refused_naming_the_argument(rng, position, value, error, text):
    x, symbols = ofdm_signal(rng)
    arguments = list(call(x, symbols))
    arguments[position] = value
    with pytest.raises(error) as raised:
        kwsiglib.devtrace(*arguments)
    assert text in str(raised.value)
