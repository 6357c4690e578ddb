"""kwsiglib: the Welch spectrum and the OFDM deviation traces of KwSigLib.

The numbers come from the same C++ estimators as the Octave/MATLAB plug-ins
``welchspec`` and ``devtrace``:

- :func:`welchspec` -- the plug-in's Welch power spectrum, centred on zero
  frequency, bit for bit.
- :class:`WelchStream` -- the same estimate fed a block at a time (live
  sources, files beyond memory).
- :func:`welch`, :func:`spectrogram` -- drop-ins for scipy.signal's.
- :func:`devtrace` -- the instantaneous frequency and phase deviation of an
  OFDM-like signal against the reference built from its symbols.
- :func:`wisdom` -- FFTW wisdom for the transforms, planned once and given
  to later processes through ``KWSIGLIB_WISDOM``.

The module :mod:`kwsiglib.dask` (imported on its own; needs dask) computes
the same Welch estimates of dask arrays chunk by chunk on any dask
scheduler, and runs a call over archives of captures on a cluster.

The command ``kwsiglib welch RECORDING`` (also ``python3 -m kwsiglib``)
estimates the spectrum of a SigMF or raw recording on disk.
"""

from kwsiglib._core import __version__
from kwsiglib._devtrace import devtrace
from kwsiglib._scipy import spectrogram, welch
from kwsiglib._welch import WelchStream, welchspec
from kwsiglib._wisdom import wisdom

__all__ = ["__version__", "WelchStream", "devtrace", "spectrogram", "welch", "welchspec",
           "wisdom"]
