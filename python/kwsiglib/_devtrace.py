"""kwsiglib.devtrace: the devtrace plug-in's call on numpy arrays."""

from __future__ import annotations

import numpy as np

from kwsiglib import _core
from kwsiglib._arrays import (numeric_array, option_value, plugin_name, scalar,
                              signal_as_core_reads_it, vector)


def devtrace(x, symbols, num_symbols, nfft, cp_lengths, freq_offset_bins,
             sample_rate_offset, bin_weights, meas_noise_var, freq_noise_var,
             phase_noise_var, **more):
    """Instantaneous frequency and phase deviation of an OFDM-like signal.

    Builds the reference signal from the frequency-domain ``symbols`` (each
    inverse-transformed, scaled by 1/nfft, preceded by its cyclic prefix),
    shifts it by ``freq_offset_bins`` and resamples it by
    ``sample_rate_offset``, band-limits reference and measurement over the
    occupied bins and tracks the phase of ``conj(reference) * x`` with a
    two-state Kalman filter. The same estimator as the ``devtrace`` plug-in:
    the results are bit for bit the plug-in's on the same samples.

    Parameters
    ----------
    x : array_like, 1-D
        Measured complex baseband signal, any real or complex numeric dtype;
        computed in single precision. ``x[0]`` is the first sample of the DFT
        part of the first symbol (the one after the first cyclic prefix).
    symbols : array_like, 2-D
        Frequency-domain symbols, one row per symbol, one column per DFT bin
        in centred order (zero frequency in column ``nfft // 2``); at least
        ``nfft`` columns (the first ``nfft`` are used).
    num_symbols : int
        Symbols to evaluate (>= 0); the reference is built from
        ``min(num_symbols + 1, len(symbols))`` symbols. Truncated toward zero.
    nfft : int
        DFT length in samples (>= 1). Truncated toward zero.
    cp_lengths : int or array_like of int
        Cyclic-prefix lengths in samples, used per symbol in turn; each in
        ``[0, nfft]``. Truncated toward zero.
    freq_offset_bins : float
        Frequency offset of the reference in DFT bins.
    sample_rate_offset : float
        Relative sample-rate offset e (<= 1, not 1): the reference is
        resampled to ``1 - e`` times its rate.
    bin_weights : array_like, 1-D
        Complex weight per DFT bin, centred order, exactly ``nfft`` of them.
    meas_noise_var : float
        Measurement noise variance of the tracking filter, rad^2 (> 0).
    freq_noise_var : float
        Process noise variance of the frequency state, (rad/sample)^2 (>= 0).
    phase_noise_var : float
        Process noise variance of the phase state, rad^2 (>= 0).
    **more
        The plug-in's name-value options in snake_case: ``filters``
        (``'specified'`` or ``'matched'``: one band-limiting filter with one
        alignment for reference and measurement) and ``weighting``
        (``'none'`` or ``'amplitude'``: each sample trusted by the power of
        its product). Both lower the measurement floor; see
        ``help devtrace`` in the plug-in's documentation. ``planning``
        (``'estimate'`` or ``'measure'``): ``'measure'`` plans the
        transforms by timing FFTW's candidates and keeps the fastest for
        the process's later calls; the first call of an ``nfft`` pays the
        planning, and the results may differ in their last bits from those
        of an estimate-planned process (see :func:`wisdom` for measured
        plans without either). ``threads``: the threads the estimate runs
        on (1, the default, starts none; 0 one per core; at most 1024),
        every count giving the traces of one thread bit for bit.

    Returns
    -------
    freq_dev : ndarray of float64, 1-D
        Frequency deviation in radians per sample; entry m belongs to
        ``x[m]``; the first few entries (about half the first cyclic prefix)
        are 0.
    phase_dev : ndarray of float64, 1-D
        Phase deviation in radians, continuous across +-pi, its mean over the
        non-zero entries removed. Both are empty for fewer than two symbols.

    Raises
    ------
    TypeError
        An input that is not numeric (booleans, text, objects).
    ValueError
        An input the estimator cannot use; the text names the argument.

    Notes
    -----
    ``x`` is read where it lies when it is a contiguous complex64 array;
    every other form is converted to complex64 once (the estimator keeps a
    copy of the signal in any case). The GIL is released while the estimator
    runs, so that calls from several threads run in parallel.

    Examples
    --------
    >>> import numpy as np, kwsiglib
    >>> rng = np.random.default_rng(1)
    >>> nfft, cp, count = 64, 16, 6
    >>> symbols = np.exp(2j * np.pi * rng.random((count, nfft)))
    >>> time = np.fft.ifft(np.fft.ifftshift(symbols, axes=1), axis=1)
    >>> x = np.concatenate([np.r_[s[-cp:], s] for s in time])[cp:]
    >>> freq, phase = kwsiglib.devtrace(x, symbols, count - 1, nfft, cp, 0.0, 0.0,
    ...                                 np.ones(nfft), 1e-2, 1e-8, 1e-6)
    >>> freq.shape == phase.shape, bool(np.abs(phase).max() < 1e-3)
    (True, True)
    """
    x = numeric_array(x, "x")
    if x.ndim != 1:
        raise ValueError(f"x must be a 1-D array, not one of shape {x.shape}")
    symbols = numeric_array(symbols, "symbols")
    if symbols.ndim != 2:
        raise ValueError(f"symbols must be a 2-D array, one row per symbol, not one of "
                         f"shape {symbols.shape}")
    if symbols.dtype not in (np.complex64, np.complex128, np.float32, np.float64):
        symbols = symbols.astype(np.complex128)
    inputs = (
        signal_as_core_reads_it(x),
        np.ascontiguousarray(symbols.T),  # the core reads matrices column-major
        scalar(num_symbols, "num_symbols"),
        scalar(nfft, "nfft"),
        vector(cp_lengths, "cp_lengths"),
        scalar(freq_offset_bins, "freq_offset_bins"),
        scalar(sample_rate_offset, "sample_rate_offset"),
        vector(bin_weights, "bin_weights", np.complex128),
        scalar(meas_noise_var, "meas_noise_var"),
        scalar(freq_noise_var, "freq_noise_var"),
        scalar(phase_noise_var, "phase_noise_var"),
    )
    options = [item for name, value in more.items()
               for item in (plugin_name(name), option_value(value))]
    return _core.devtrace(inputs, options)
