"""kwsiglib.welchspec and kwsiglib.WelchStream: the welchspec plug-in's call
and its stream form on numpy arrays."""

from __future__ import annotations

import numpy as np
from numpy.core.multiarray import normalize_axis_index

from kwsiglib import _core
from kwsiglib._arrays import (NUMERIC_SIGNAL_TYPES, core_numbers, numeric_array,
                              option_value, plugin_name)

# Samples converted at a time where the core cannot read the signal as it
# lies: 512 KiB of complex64, as the plug-in converts its host arrays.
CONVERSION_BLOCK = 65536

# The keyword options and the plug-in's defaults; an option left at its
# default is not passed, so that the plug-in's own rules (AverageFactor only
# with exponential averaging, say) see what the caller asked for.
_DEFAULTS = {"average": "mean", "average_factor": 0.9, "normalization": "noise",
             "sample_rate": None, "remainder": "discard", "window": None,
             "attenuation": 80.0, "alpha": 2.5, "threads": 1}


def _core_options(options: dict) -> list:
    """The plug-in's name-value pairs for keyword options, those at their
    default left out; the core's option reader checks names and values."""
    if "channels" in options:
        raise TypeError("channels is not an option of the Python call: give the axis of "
                        "the samples with axis=")
    pairs = []
    for name, value in options.items():
        if name in _DEFAULTS and (value is None or (isinstance(value, (str, float, int))
                                                    and value == _DEFAULTS[name])):
            continue
        pairs += [plugin_name(name), option_value(value)]
    return pairs


def _scalar(value):
    """A positional scalar as an array for the core's readers, which check it
    and say what they accept."""
    return option_value(value) if not isinstance(value, str) else np.asarray(value)


def _feed_converted(stream, samples: np.ndarray) -> None:
    """A 1-D view of any layout and numeric dtype fed as complex64, converted
    a block at a time."""
    for start in range(0, samples.shape[0], CONVERSION_BLOCK):
        block = samples[start:start + CONVERSION_BLOCK]
        stream.feed(np.ascontiguousarray(block, dtype=np.complex64))


def welchspec(x, L, window_code, overlap, N, *, average="mean", average_factor=0.9,
              normalization="noise", sample_rate=None, remainder="discard", window=None,
              attenuation=80.0, alpha=2.5, axis=-1, return_frequencies=False, **more):
    """Welch power spectrum, centred on zero frequency: the welchspec plug-in.

    Cuts each signal along ``axis`` into segments of ``L`` samples that
    overlap by the fraction ``overlap``, windows each, pads it to ``N``
    samples, transforms it and averages the spectra. Bit for bit the
    plug-in's P on the same samples (single-precision engine).

    Parameters
    ----------
    x : array_like
        Signal(s), real or complex, any numeric dtype (float16/32/64,
        complex64/128, int8 ... uint64); computed in single precision.
    L : int
        Segment length in samples, 1 <= L <= N.
    window_code : int
        0 rectangular, 1 Gaussian, 2 Dolph-Chebyshev, 3 flat top, 4 Hamming,
        5 Hann, 6 Blackman-Harris; any other value rectangular.
    overlap : float
        Overlap of consecutive segments as a fraction of L, 0 <= overlap < 1.
    N : int
        DFT length (number of output bins).
    average : {'mean', 'median', 'maxhold', 'minhold', 'exponential', 'none'}, optional
        How the segment spectra are combined: 'median' is scipy's
        bias-corrected median (it keeps every segment's spectrum, S x N
        floats); 'none' returns every segment's spectrum (the spectrogram).
    average_factor : float, optional
        Weight f of the previous average, 0 <= f < 1 (exponential only).
    normalization : {'noise', 'peak'}, optional
        'noise': white noise of power s^2 gives s^2 per bin (a density per
        Hz with ``sample_rate``); 'peak': a bin-centred tone of amplitude a
        gives a^2.
    sample_rate : float, optional
        fs in Hz: frequencies in Hz, and the 'noise' result divided by fs.
    remainder : {'discard', 'lastsegment'}, optional
        What becomes of the samples after the last complete segment.
    window : array_like, optional
        L real taps in place of the window code.
    attenuation : float, optional
        Dolph-Chebyshev sidelobe attenuation in dB (code 2), default 80.
    alpha : float, optional
        Gaussian alpha (code 1), default 2.5.
    axis : int, optional
        The axis holding each signal's samples (the plug-in's 'Channels'
        takes columns); default the last.
    return_frequencies : bool, optional
        Also return the frequency of each bin (and with ``average='none'``
        each segment's centre time).
    **more
        Further plug-in options in snake_case, passed on as its name-value
        pairs: ``detrend`` ('none', 'constant', 'linear', 'long-mean'),
        ``range`` ('centered', 'twosided', 'onesided' for real signals),
        ``threads`` (1, the default, starts no thread; n shares each
        signal's segments out over n threads merged in a fixed order, so
        that a given n gives the same result on every run, within rounding
        of one thread's; 0 one thread per core), ``cross`` (a second signal
        y, of x's shape when x holds several signals, each signal of x
        paired with y's at the same place: P is then the complex cross
        spectrum, or with ``output`` the transfer function or the real
        coherence), and any the plug-in gains
        (``help welchspec``).

    Returns
    -------
    P : ndarray of float32 (complex64 for the cross spectra)
        The spectra: ``x``'s shape with ``axis`` replaced by N; bin j holds
        the frequency ``(j - N // 2) / N`` (times fs), zero frequency at
        index ``N // 2``.
        With ``average='none'``, the spectrum of every segment: ``axis`` is
        replaced by two, (segments, bins).
    f : ndarray of float64, shape (N,)
        With ``return_frequencies=True``.
    t : ndarray of float64
        With ``return_frequencies=True`` and ``average='none'``: each
        segment's centre, ``(s H + L / 2) / fs``.

    Raises
    ------
    TypeError
        ``x`` is not numeric (booleans, text, objects).
    ValueError
        An argument or option the plug-in refuses, with the plug-in's text
        (options by the plug-in's names, e.g. 'AverageFactor').

    Notes
    -----
    A C-contiguous complex64 ``x`` is read where it lies; the other types
    the plug-in takes (float32, float64, complex128, the integers), and
    views of them of any layout (strided, reversed, another axis), are
    converted by the core a block of 65536 samples at a time, with no copy
    of the whole signal. float16, extended precision and non-native byte
    orders are converted here first, one signal at a time. The GIL is
    released while the estimator runs.

    Examples
    --------
    >>> import numpy as np, kwsiglib
    >>> n = np.arange(4096)
    >>> x = np.exp(2j * np.pi * 0.125 * n).astype(np.complex64)
    >>> P, f = kwsiglib.welchspec(x, 256, 5, 0.5, 256, normalization='peak',
    ...                           return_frequencies=True)
    >>> float(f[np.argmax(P)]), round(float(P.max()), 4)
    (0.125, 1.0)
    """
    x = numeric_array(x, "x")
    if x.ndim == 0:
        raise ValueError("x must have at least one dimension")
    axis = normalize_axis_index(axis, x.ndim)
    options = keyword_options(average, average_factor, normalization, sample_rate, remainder,
                              window, attenuation, alpha, more)
    x = np.moveaxis(x, axis, -1)
    if x.ndim > 1 and options.get("cross") is not None:
        P, f, t = _cross_rows(x, _paired_signals(options["cross"], x.shape, axis), L,
                              window_code, overlap, N, options)
    else:
        P, f, t = estimate_rows(x, L, window_code, overlap, N, options)
    return arrange(P, f, t, axis, average, return_frequencies)


def _paired_signals(cross, shape: tuple, axis: int) -> np.ndarray:
    """y for several signals: x's shape but for the samples' axis (moved
    last here as x's is), so that each signal of x meets its own y."""
    y = numeric_array(cross, "cross")
    if y.ndim != len(shape) or np.moveaxis(y, axis, -1).shape[:-1] != shape[:-1]:
        raise ValueError(f"cross must have the shape of x but along axis, {shape[:-1]} "
                         f"signals, not an array of shape {y.shape}")
    return np.moveaxis(y, axis, -1)


def _cross_rows(x: np.ndarray, y: np.ndarray, L, window_code, overlap, N, options: dict):
    """The cross spectra of each signal of x with the signal of y at the
    same place, one run each."""
    P, f, t = None, None, None
    for index in np.ndindex(x.shape[:-1]):
        rows, f, t = estimate_rows(x[index], L, window_code, overlap, N,
                                   dict(options, cross=y[index]))
        if P is None:
            P = np.empty(x.shape[:-1] + rows.shape, dtype=rows.dtype)
        P[index] = rows
    return P, f, t


def keyword_options(average, average_factor, normalization, sample_rate, remainder, window,
                    attenuation, alpha, more: dict) -> dict:
    """welchspec's keyword options by name, as the calls pass them on."""
    return {"average": average, "average_factor": average_factor,
            "normalization": normalization, "sample_rate": sample_rate,
            "remainder": remainder, "window": window, "attenuation": attenuation,
            "alpha": alpha, **more}


def arrange(P, f, t, axis: int, average, return_frequencies: bool):
    """welchspec's results from the rows of estimate_rows (numpy or dask
    arrays): the bins (and with 'none' the segments) moved to ``axis``."""
    if str(average).lower() == "none":
        P = np.moveaxis(P, [-2, -1], [axis, axis + 1])
        return (P, f, t) if return_frequencies else P
    P = np.moveaxis(P[..., 0, :], -1, axis)
    return (P, f) if return_frequencies else P


def core_request(L, window_code, overlap, N, options: dict):
    """The core's positional scalars and name-value pairs for a call."""
    return [_scalar(value) for value in (L, window_code, overlap, N)], _core_options(options)


def estimate_rows(x: np.ndarray, L, window_code, overlap, N, options: dict):
    """The run on every signal along x's last axis: the spectra as x's outer
    shape + (segments, bins) (one segment unless 'Average' is 'none'), the
    frequencies and the segment times."""
    scalars, pairs = core_request(L, window_code, overlap, N, options)
    if _core_reads(x) and x.flags.c_contiguous:
        return _rows_in_place(x, scalars, pairs)
    return _rows_per_signal(x, scalars, pairs)


def _core_reads(x: np.ndarray) -> bool:
    return x.dtype in NUMERIC_SIGNAL_TYPES and x.dtype.isnative


def _rows_in_place(x: np.ndarray, scalars: list, pairs: list):
    """One run of the core over every signal of a C-contiguous x, each row
    of its last axis a signal ('Channels' for more than one dimension)."""
    if x.ndim == 1:
        P, f, t = _core.welchspec(x, *scalars, pairs)
        return P[0], f, t
    signals = x.reshape(int(np.prod(x.shape[:-1])), x.shape[-1])
    P, f, t = _core.welchspec(signals, *scalars, pairs + ["Channels", np.asarray(True)])
    return P.reshape(x.shape[:-1] + P.shape[1:]), f, t


def readable_signal(signal: np.ndarray) -> np.ndarray:
    """A 1-D signal as the core reads it: itself, read through its stride,
    when its elements are of a type the core reads, else converted to one
    first (real stays real)."""
    if _core_reads(signal) and signal.strides[0] % signal.dtype.itemsize == 0:
        return signal
    return np.ascontiguousarray(core_numbers(signal))


def _rows_per_signal(x: np.ndarray, scalars: list, pairs: list):
    """One run of the core for each signal along x's last axis: read through
    its stride when its elements are of a type the core reads, else
    converted to one first (real stays real)."""
    P, f, t = None, None, None
    for index in np.ndindex(x.shape[:-1]):
        rows, f, t = _core.welchspec(readable_signal(x[index]), *scalars, pairs)
        if P is None:
            P = np.empty(x.shape[:-1] + rows.shape[1:], dtype=rows.dtype)
        P[index] = rows[0]
    if P is None:
        return _rows_in_place(np.zeros(x.shape, np.complex64), scalars, pairs)
    return P, f, t


class WelchStream:
    """The Welch estimate of :func:`welchspec`, fed a block at a time.

    For live sources (an SDR's callback) and files beyond memory: a stream
    fed blocks of any sizes gives bit for bit the P of one
    :func:`welchspec` call on their concatenation.

    Parameters
    ----------
    L, window_code, overlap, N, **options
        As for :func:`welchspec` (``axis`` and ``return_frequencies`` aside),
        but for what needs the whole signal before its first segment or
        keeps every segment (``detrend='long-mean'``, ``average='median'``
        and ``'none'``), ``range='onesided'`` (a stream cannot tell a
        real signal) and ``threads`` other than 1 (a stream has no whole
        signal to share out): those raise ValueError.

    Examples
    --------
    >>> import numpy as np, kwsiglib
    >>> x = np.random.default_rng(0).standard_normal(10000).astype(np.complex64)
    >>> stream = kwsiglib.WelchStream(1024, 5, 0.5, 1024)
    >>> for block in np.array_split(x, 7):
    ...     stream.feed(block)
    >>> bool(np.array_equal(stream.spectrum(), kwsiglib.welchspec(x, 1024, 5, 0.5, 1024)))
    True
    >>> stream.segments
    18
    """

    def __init__(self, L, window_code, overlap, N, **options):
        options = {**_DEFAULTS, **options}
        self._stream = _core.WelchStream(*[_scalar(value) for value in (L, window_code,
                                                                         overlap, N)],
                                         _core_options(options))

    def feed(self, block) -> None:
        """Streams the samples of ``block`` (1-D, any length >= 0, any
        numeric dtype) on into the estimate.

        Raises ValueError after a ``remainder='lastsegment'`` spectrum,
        which ends the stream until :meth:`reset`."""
        block = numeric_array(block, "block")
        if block.ndim != 1:
            raise ValueError(f"block must be a 1-D array, not one of shape {block.shape}")
        _feed_converted(self._stream, block)

    def spectrum(self, return_frequencies: bool = False):
        """The spectrum (float32, N values, centred) of the samples fed so
        far, and with ``return_frequencies`` also the frequency of each bin.

        Raises ValueError while fewer than L samples were fed."""
        P = self._stream.spectrum()
        return (P, self._stream.frequencies()) if return_frequencies else P

    @property
    def segments(self) -> int:
        """Segment spectra combined so far."""
        return self._stream.segments

    def reset(self) -> None:
        """Starts a new stream with the same settings."""
        self._stream.reset()
