"""kwsiglib.welch and kwsiglib.spectrogram: drop-ins for scipy.signal's, on
the welchspec run (detrending, one or two sides, mean, median or per-segment
spectra)."""

from __future__ import annotations

import warnings

import numpy as np

from kwsiglib._welch import estimate_rows

# Largest deviation from scipy relative to the peak of each output row
# measured over the test suite's table (single-precision engine).
MEASURED_DEVIATION = "5.2e-7"


def _segments(window, nperseg, noverlap, nfft, length, default_overlap):
    """scipy's rules for the segmentation: the window's taps, L, K and N."""
    import scipy.signal

    if nperseg is not None:
        nperseg = int(nperseg)
        if nperseg < 1:
            raise ValueError("nperseg must be a positive integer")
    if isinstance(window, (str, tuple)):
        if nperseg is None:
            nperseg = 256
        if nperseg > length:
            warnings.warn(f"nperseg = {nperseg:d} is greater than input length  = "
                          f"{length:d}, using nperseg = {length:d}", stacklevel=3)
            nperseg = length
        taps = scipy.signal.get_window(window, nperseg)
    else:
        taps = np.asarray(window)
        if taps.ndim != 1:
            raise ValueError("window must be 1-D")
        if length < taps.shape[-1]:
            raise ValueError("window is longer than input signal")
        if nperseg is None:
            nperseg = taps.shape[0]
        elif nperseg != taps.shape[0]:
            raise ValueError("value specified for nperseg is different from length of window")
    if nfft is None:
        nfft = nperseg
    elif nfft < nperseg:
        raise ValueError("nfft must be greater than or equal to nperseg.")
    else:
        nfft = int(nfft)
    noverlap = default_overlap(nperseg) if noverlap is None else int(noverlap)
    if noverlap >= nperseg:
        raise ValueError("noverlap must be less than nperseg.")
    return taps, nperseg, noverlap, nfft


def _detrend_option(detrend):
    if not detrend:
        return "none"
    if callable(detrend):
        raise TypeError("detrend: a callable is not supported by kwsiglib (its detrending "
                        "runs inside the estimator); use 'constant', 'linear' or False, or "
                        "scipy.signal for a function of your own")
    if detrend in ("constant", "c"):
        return "constant"
    if detrend in ("linear", "l"):
        return "linear"
    raise ValueError("Trend type must be 'linear' or 'constant'.")


def plan(x, fs, window, nperseg, noverlap, nfft, detrend, return_onesided, scaling, axis,
         average, default_overlap, threads):
    """scipy's rules applied to x (a numpy or dask array) and the parameters:
    x with the samples on its last axis, the run's request (L, overlap, N)
    and options, scipy's frequencies, the output dtype and the axis. Called
    by the public functions themselves, so that the warnings name their
    callers' lines."""
    import scipy.fft

    outdtype = np.result_type(x if isinstance(x, np.ndarray) else x.dtype, np.complex64)
    axis = int(axis)
    moved = np.moveaxis(x, axis, -1) if x.ndim > 1 else x
    taps, nperseg, noverlap, nfft = _segments(window, nperseg, noverlap, nfft,
                                              moved.shape[-1], default_overlap)
    if scaling not in ("density", "spectrum"):
        raise ValueError(f"Unknown scaling: {scaling!r}")
    sides = "onesided" if return_onesided else "twosided"
    if return_onesided and np.iscomplexobj(x):
        warnings.warn("Input data is complex, switching to return_onesided=False",
                      stacklevel=3)
        sides = "twosided"
    options = {"window": taps, "normalization": "noise" if scaling == "density" else "peak",
               "sample_rate": fs, "detrend": _detrend_option(detrend), "range": sides,
               "average": average, "threads": threads}
    freqs = (scipy.fft.rfftfreq if sides == "onesided" else scipy.fft.fftfreq)(nfft, 1 / fs)
    request = (nperseg, noverlap / nperseg, nfft)
    return moved, request, options, freqs, outdtype.type(0).real.dtype, axis


def welch(x, fs=1.0, window="hann", nperseg=None, noverlap=None, nfft=None,
          detrend="constant", return_onesided=True, scaling="density", axis=-1,
          average="mean", threads=1):
    """Power spectral density by Welch's method: a drop-in for
    :func:`scipy.signal.welch`.

    The same parameters, defaults, rules, output shapes and dtypes as
    scipy's (see its documentation): ``window`` by any spec
    :func:`scipy.signal.get_window` takes or an array of taps; ``nperseg``
    beyond the signal's length shrinks to it with scipy's warning; complex
    input with ``return_onesided=True`` gives the two-sided result with
    scipy's warning; empty input gives empty arrays.

    The spectra come from the single-precision engine of the welchspec
    plug-in (float32 transforms, sums and detrending in double precision):
    each output row lies within 2e-6 of its peak of scipy's double-precision
    result (the test suite's table measured at most {MEASURED_DEVIATION}).
    A callable ``detrend`` is refused (TypeError): the detrending runs
    inside the estimator; use scipy for a function of your own.

    One parameter beyond scipy's: ``threads`` (default 1, no thread
    started) shares each signal's segments out over that many threads (0:
    one per core), each accumulating its consecutive share, merged in share
    order, so that a given count gives the same result on every run (within
    rounding of one thread's); anything but 0 ... 1024 raises ValueError
    naming Threads.

    Returns
    -------
    f : ndarray of float64
        Sample frequencies, as scipy orders them.
    Pxx : ndarray
        Power spectral density or power spectrum of ``x``: float32 for
        float32, complex64 and small integer input, float64 otherwise.

    Examples
    --------
    >>> import numpy as np, scipy.signal, kwsiglib
    >>> x = np.random.default_rng(0).standard_normal(100000)
    >>> f, P = kwsiglib.welch(x, fs=1e3, nperseg=1024)
    >>> f_ref, P_ref = scipy.signal.welch(x, fs=1e3, nperseg=1024)
    >>> bool(np.array_equal(f, f_ref)), bool(np.abs(P - P_ref).max() < 2e-6 * P_ref.max())
    (True, True)
    """
    x = np.asarray(x)
    if x.size == 0:
        return np.empty(x.shape), np.empty(x.shape)
    if average not in ("mean", "median"):
        raise ValueError(f'average must be "median" or "mean", got {average}')
    moved, (L, overlap, N), options, freqs, dtype, axis = plan(
        x, fs, window, nperseg, noverlap, nfft, detrend, return_onesided, scaling, axis,
        average, lambda length: length // 2, threads)
    P, _, _ = estimate_rows(moved, L, 0, overlap, N, options)
    P = np.moveaxis(P, -1, axis if axis >= 0 else axis - 1)[..., 0]
    return freqs, P.astype(dtype)


def spectrogram(x, fs=1.0, window=("tukey", 0.25), nperseg=None, noverlap=None, nfft=None,
                detrend="constant", return_onesided=True, scaling="density", axis=-1,
                mode="psd", threads=1):
    """Spectrogram (per-segment power spectral densities): a drop-in for
    :func:`scipy.signal.spectrogram` with ``mode='psd'``.

    The same parameters, defaults (a Tukey window of 256 taps, overlap of
    nperseg // 8), rules, output shapes and dtypes as scipy's; the other
    modes raise ValueError. Computed by the welchspec plug-in's engine in
    single precision, each row within 2e-6 of its peak of scipy's result
    (measured: at most {MEASURED_DEVIATION}). ``threads`` as for
    :func:`welch` (the segments' spectra bit for bit those of one thread).

    Returns
    -------
    f : ndarray of float64
        Sample frequencies.
    t : ndarray of float64
        Segment centres in seconds.
    Sxx : ndarray
        The spectrogram; by default its last axis holds the segment times.

    Examples
    --------
    >>> import numpy as np, scipy.signal, kwsiglib
    >>> x = np.random.default_rng(0).standard_normal(4096)
    >>> f, t, S = kwsiglib.spectrogram(x, fs=8000.0)
    >>> f_ref, t_ref, S_ref = scipy.signal.spectrogram(x, fs=8000.0)
    >>> S.shape, bool(np.array_equal(t, t_ref)), bool(np.abs(S - S_ref).max() < 2e-6 * S_ref.max())
    ((129, 18), True, True)
    """
    if mode != "psd":
        raise ValueError(f"mode {mode!r} is not supported by kwsiglib.spectrogram: only 'psd' "
                         "(use scipy.signal.spectrogram for the others)")
    x = np.asarray(x)
    if x.size == 0:
        return np.empty(x.shape), np.empty(x.shape), np.empty(x.shape)
    moved, (L, overlap, N), options, freqs, dtype, axis = plan(
        x, fs, window, nperseg, noverlap, nfft, detrend, return_onesided, scaling, axis,
        "none", lambda length: length // 8, threads)
    S, _, times = estimate_rows(moved, L, 0, overlap, N, options)
    S = np.moveaxis(S, -1, axis if axis >= 0 else axis - 1)
    return freqs, times, S.astype(dtype)


welch.__doc__ = welch.__doc__.replace("{MEASURED_DEVIATION}", MEASURED_DEVIATION)
spectrogram.__doc__ = spectrogram.__doc__.replace("{MEASURED_DEVIATION}", MEASURED_DEVIATION)
