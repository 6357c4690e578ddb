"""Shared fixtures: the package from the build tree, and the Octave plug-ins
of the same build for comparisons bit for bit.

KW_BUILD_DIR names the build tree (default build/release): its python/
folder holds the package, its mex/ folder the plug-ins.
"""

import os
import pathlib
import subprocess
import sys
import tempfile

import numpy as np
import pytest
import scipy.io

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]
BUILD = pathlib.Path(os.environ.get("KW_BUILD_DIR", REPOSITORY / "build" / "release"))
if (BUILD / "python" / "kwsiglib").is_dir():
    sys.path.insert(0, str(BUILD / "python"))

OCTAVE_TIMEOUT_SECONDS = 300


class Octave:
    """Runs code in a fresh octave-cli with the built plug-ins on its path:
    the given arrays are its variables, the named outputs come back."""

    def __init__(self, mex_dir: pathlib.Path):
        self.mex_dir = mex_dir

    def run(self, code: str, outputs, **arrays):
        with tempfile.TemporaryDirectory() as scratch:
            inputs = os.path.join(scratch, "in.mat")
            results = os.path.join(scratch, "out.mat")
            scipy.io.savemat(inputs, arrays)
            script = (f"addpath('{self.mex_dir}'); load('{inputs}'); {code}; "
                      f"save('-mat7-binary', '{results}', {', '.join(repr(o) for o in outputs)});")
            subprocess.run(["octave-cli", "--no-gui", "--norc", "--quiet", "--eval", script],
                           check=True, timeout=OCTAVE_TIMEOUT_SECONDS, capture_output=True)
            loaded = scipy.io.loadmat(results)
        return {name: loaded[name] for name in outputs}


@pytest.fixture(scope="session")
def octave():
    mex_dir = BUILD / "mex"
    if not (mex_dir / "welchspec.mex").is_file():
        pytest.skip(f"no built plug-ins in {mex_dir}")
    return Octave(mex_dir)


@pytest.fixture
def rng():
    return np.random.default_rng(20261231)
