"""Recordings on disk: SigMF (a .sigmf-meta JSON beside its .sigmf-data) and
raw sample files, read a block at a time as complex64 samples.

Integer samples are scaled to +-1 full scale: signed types divided by 2^(bits
- 1) (int16 32767 gives 0.99997), unsigned 8-bit as (v - 127.5) / 127.5.
"""

from __future__ import annotations

import dataclasses
import json
import os
import pathlib

import numpy as np


class RecordingError(Exception):
    """A recording that cannot be read; its text is one line for the user."""


# The sample types: element dtype, complex, and the scale and offset that
# bring integers to +-1 full scale (value - offset) * scale.
@dataclasses.dataclass(frozen=True)
class SampleType:
    element: np.dtype
    complex: bool
    scale: float = 1.0
    offset: float = 0.0

    @property
    def sample_bytes(self) -> int:
        return self.element.itemsize * (2 if self.complex else 1)


def _types():
    table = {}
    for kind in "cr":
        is_complex = kind == "c"
        table[f"{kind}f32_le"] = SampleType(np.dtype("<f4"), is_complex)
        table[f"{kind}f64_le"] = SampleType(np.dtype("<f8"), is_complex)
        table[f"{kind}i32_le"] = SampleType(np.dtype("<i4"), is_complex, 2.0**-31)
        table[f"{kind}i16_le"] = SampleType(np.dtype("<i2"), is_complex, 2.0**-15)
        table[f"{kind}i8"] = SampleType(np.dtype("i1"), is_complex, 2.0**-7)
        table[f"{kind}u8"] = SampleType(np.dtype("u1"), is_complex, 1 / 127.5, 127.5)
    return table


SAMPLE_TYPES = _types()
# The raw formats of --format, by their SigMF names.
RAW_FORMATS = {"cf32": "cf32_le", "cf64": "cf64_le", "ci16": "ci16_le", "ci8": "ci8",
               "cu8": "cu8", "rf32": "rf32_le", "ri16": "ri16_le"}


@dataclasses.dataclass
class Recording:
    name: str
    data_path: pathlib.Path
    sample_type: SampleType
    sample_rate: float
    centre_frequency: float
    samples: int

    def blocks(self, block_samples: int):
        """The samples as complex64 blocks of at most block_samples each."""
        sample_type = self.sample_type
        per_sample = 2 if sample_type.complex else 1
        with open(self.data_path, "rb") as data:
            left = self.samples
            while left > 0:
                count = min(left, block_samples)
                values = np.fromfile(data, dtype=sample_type.element, count=count * per_sample)
                if values.size != count * per_sample:
                    raise RecordingError(f"{self.data_path}: the data file ended early")
                left -= count
                yield _as_complex(values, sample_type)


def _as_complex(values: np.ndarray, sample_type: SampleType) -> np.ndarray:
    """Elements of the file as complex64 samples at +-1 full scale."""
    values = values.astype(np.float64 if values.dtype == np.float64 else np.float32)
    if sample_type.offset or sample_type.scale != 1.0:
        values = (values - values.dtype.type(sample_type.offset)) * values.dtype.type(
            sample_type.scale)
    if not sample_type.complex:
        return values.astype(np.complex64)
    samples = np.empty(values.size // 2, np.complex64)
    samples.real = values[0::2]
    samples.imag = values[1::2]
    return samples


def _count_samples(data_path: pathlib.Path, sample_type: SampleType) -> int:
    try:
        size = os.stat(data_path).st_size
    except OSError as error:
        raise RecordingError(f"{data_path}: the data file cannot be read "
                             f"({error.strerror})") from None
    if size % sample_type.sample_bytes:
        raise RecordingError(f"{data_path}: {size} bytes are not a whole number of "
                             f"{sample_type.sample_bytes}-byte samples (truncated?)")
    return size // sample_type.sample_bytes


def open_sigmf(path: pathlib.Path) -> Recording:
    """A SigMF recording from either of its two file names."""
    base = str(path)
    for suffix in (".sigmf-meta", ".sigmf-data", ".sigmf"):
        if base.endswith(suffix):
            base = base[: -len(suffix)]
            break
    meta_path = pathlib.Path(base + ".sigmf-meta")
    data_path = pathlib.Path(base + ".sigmf-data")
    try:
        meta = json.loads(meta_path.read_text())
        info = meta["global"]
    except OSError as error:
        raise RecordingError(f"{meta_path}: the metadata cannot be read "
                             f"({error.strerror})") from None
    except (ValueError, KeyError, TypeError) as error:
        raise RecordingError(f"{meta_path}: not SigMF metadata ({error})") from None
    datatype = info.get("core:datatype")
    if datatype not in SAMPLE_TYPES:
        raise RecordingError(f"{meta_path}: unknown datatype {datatype!r}; known are "
                             f"{', '.join(SAMPLE_TYPES)}")
    rate = info.get("core:sample_rate")
    if not isinstance(rate, (int, float)) or isinstance(rate, bool) or not rate > 0:
        raise RecordingError(f"{meta_path}: no sample rate (core:sample_rate) above 0")
    captures = meta.get("captures") or [{}]
    centre = captures[0].get("core:frequency", 0.0) if isinstance(captures[0], dict) else 0.0
    sample_type = SAMPLE_TYPES[datatype]
    return Recording(pathlib.Path(base).name, data_path, sample_type, float(rate),
                     float(centre), _count_samples(data_path, sample_type))


def open_raw(path: pathlib.Path, raw_format: str, rate: float, centre: float) -> Recording:
    """A raw file of the samples of --format."""
    sample_type = SAMPLE_TYPES[RAW_FORMATS[raw_format]]
    return Recording(path.name, path, sample_type, rate, centre,
                     _count_samples(path, sample_type))
