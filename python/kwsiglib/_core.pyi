"""Type hints of the compiled core. Its calls take arrays the Python layer has
checked and laid out; call the functions of the package kwsiglib instead."""

from typing import Tuple

import numpy as np
import numpy.typing as npt

__version__: str

def devtrace(inputs: Tuple[npt.NDArray, ...]) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]: ...
