"""Type hints of the compiled core. Its calls take arrays the Python layer has
checked and laid out; call the functions of the package kwsiglib instead."""

from typing import List, Tuple, Union

import numpy as np
import numpy.typing as npt

__version__: str

# A name-value list: option names (str) followed by their values (str or a
# numpy array), as the plug-in takes them.
_Options = List[Union[str, npt.NDArray]]

def devtrace(
    inputs: Tuple[npt.NDArray, ...], options: _Options
) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]: ...
def welchspec(
    x: npt.NDArray,
    L: npt.NDArray,
    window_code: npt.NDArray,
    overlap: npt.NDArray,
    N: npt.NDArray,
    options: _Options,
) -> Tuple[npt.NDArray, npt.NDArray[np.float64], npt.NDArray[np.float64]]: ...  # float32 or complex64 spectra

def wisdom(path: str, lengths: List[int], patient: bool) -> None: ...
def wisdom_default_lengths() -> List[int]: ...

WISDOM_MAX_LENGTH: int

class WelchStream:
    def __init__(
        self,
        L: npt.NDArray,
        window_code: npt.NDArray,
        overlap: npt.NDArray,
        N: npt.NDArray,
        options: _Options,
    ) -> None: ...
    def feed(self, block: npt.NDArray[np.complex64]) -> None: ...
    def spectrum(self) -> npt.NDArray[np.float32]: ...
    def frequencies(self) -> npt.NDArray[np.float64]: ...
    @property
    def segments(self) -> int: ...
    def reset(self) -> None: ...

# Partial estimates of one signal (kwsiglib.dask): a run's accumulation as
# bytes, states of consecutive stretches merged in order by runs configured
# for a signal like `template`, and the spectra of a merged state.
def welch_state(
    x: npt.NDArray,
    L: npt.NDArray,
    window_code: npt.NDArray,
    overlap: npt.NDArray,
    N: npt.NDArray,
    options: _Options,
) -> bytes: ...
def welch_merge_states(
    states: List[bytes],
    template: npt.NDArray,
    L: npt.NDArray,
    window_code: npt.NDArray,
    overlap: npt.NDArray,
    N: npt.NDArray,
    options: _Options,
) -> bytes: ...
def welch_deliver_state(
    state: bytes,
    length: int,
    template: npt.NDArray,
    L: npt.NDArray,
    window_code: npt.NDArray,
    overlap: npt.NDArray,
    N: npt.NDArray,
    options: _Options,
) -> Tuple[npt.NDArray, npt.NDArray[np.float64], npt.NDArray[np.float64]]: ...
def segment_shift(L: int, overlap: float) -> int: ...
