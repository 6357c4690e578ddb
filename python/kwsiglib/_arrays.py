"""numpy arrays checked and laid out the way the compiled core reads them."""

from __future__ import annotations

import numpy as np

# Element types the core's signal readers take (native byte order): devtrace's
# the floating ones, welchspec's also the integers. float16, extended
# precision and other byte orders are converted first.
FLOATING_SIGNAL_TYPES = tuple(np.dtype(t) for t in (np.complex64, np.complex128, np.float32,
                                                   np.float64))
NUMERIC_SIGNAL_TYPES = FLOATING_SIGNAL_TYPES + tuple(
    np.dtype(t) for t in (np.int8, np.uint8, np.int16, np.uint16, np.int32, np.uint32, np.int64,
                          np.uint64))


def numeric_array(value, name: str) -> np.ndarray:
    """``value`` as a numpy array of real or complex numbers (no copy when it
    is one already); TypeError naming ``name`` for booleans, text, objects
    and anything else that is not a number."""
    array = np.asarray(value)
    if array.dtype.kind not in "iufc":
        raise TypeError(f"{name} must be an array of real or complex numbers, "
                        f"not of dtype {array.dtype}")
    return array


def core_numbers(array: np.ndarray) -> np.ndarray:
    """A small numeric argument (a scalar, taps, a list) in an element type
    the core's readers know: native byte order; float16 and extended
    precision as double."""
    if array.dtype.kind == "f" and array.dtype.itemsize != 4:
        return array.astype(np.float64)
    if array.dtype.kind == "c" and array.dtype.itemsize != 8:
        return array.astype(np.complex128)
    if not array.dtype.isnative:
        return array.astype(array.dtype.newbyteorder("="))
    return array


def signal_as_core_reads_it(x: np.ndarray) -> np.ndarray:
    """The whole signal ``x`` in a layout the core reads directly: itself when
    it is contiguous of a type the core reads, otherwise one conversion to
    complex64 (the precision the estimators compute in, rounded once)."""
    if x.dtype in FLOATING_SIGNAL_TYPES and x.dtype.isnative and x.flags.c_contiguous:
        return x
    return x.astype(np.complex64, order="C")


def scalar(value, name: str) -> np.ndarray:
    """A number as a 0-d array for the core's scalar readers, which check its
    value and say what they accept; TypeError for what is not a number."""
    array = numeric_array(value, name)
    if array.ndim != 0:
        raise ValueError(f"{name} must be a scalar, not an array of shape {array.shape}")
    return core_numbers(array)


def vector(value, name: str, dtype=None) -> np.ndarray:
    """A scalar or 1-D array of numbers as a contiguous 1-D array."""
    array = numeric_array(value, name)
    if array.ndim > 1:
        raise ValueError(f"{name} must be a 1-D array, not one of shape {array.shape}")
    array = core_numbers(array) if dtype is None else array.astype(dtype, copy=False)
    return np.ascontiguousarray(array.reshape(-1))


def plugin_name(name: str) -> str:
    """The plug-in's name of a snake_case option: sample_rate -> SampleRate."""
    return "".join(part.capitalize() for part in name.split("_"))


def option_value(value):
    """An option's value as the core's readers take it: text as it is,
    numbers as contiguous arrays of a class they read."""
    if isinstance(value, str):
        return value
    array = np.asarray(value)
    return np.ascontiguousarray(core_numbers(array)) if array.dtype.kind in "iufc" else array
