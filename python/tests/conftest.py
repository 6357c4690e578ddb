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
PYTHON_TIMEOUT_SECONDS = 300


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


# FFTW's own libraries through ctypes, for code run by FreshPython:
# covered(tag, n) says whether the process holds measured wisdom of
# precision tag ("fftwf", "fftw") for the layer's complex forward transform
# of n points (aligned, out of place, input preserved), since
# FFTW_WISDOM_ONLY gives no plan otherwise. They are the libraries the
# package uses, so that in its process they show what it imported or
# measured.
FFTW_PRELUDE = """
import ctypes
def library(tag):
    return ctypes.CDLL({"fftwf": "libfftw3f.so.3", "fftw": "libfftw3.so.3"}[tag])
def covered(tag, n):
    fftw = library(tag)
    plan = getattr(fftw, tag + "_plan_dft_1d")
    plan.restype = ctypes.c_void_p
    plan.argtypes = [ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int, ctypes.c_uint]
    malloc = getattr(fftw, tag + "_malloc")
    malloc.restype = ctypes.c_void_p
    size = ctypes.c_size_t(16 * n)
    return plan(n, malloc(size), malloc(size), -1, (1 << 4) | (1 << 21)) is not None
"""


class FreshPython:
    """Runs code in a fresh Python interpreter that imports the package of
    this session, KWSIGLIB_WISDOM unset unless given: for a process's first
    transforms (when wisdom is imported), and for measured planning, whose
    plans and FFTW wisdom would stay in this process and change the bits of
    later tests. The code may call library and covered (FFTW_PRELUDE)."""

    def run(self, code: str, wisdom=None) -> str:
        environment = {name: value for name, value in os.environ.items()
                       if name != "KWSIGLIB_WISDOM"}
        environment["PYTHONPATH"] = os.pathsep.join(sys.path)
        if wisdom is not None:
            environment["KWSIGLIB_WISDOM"] = str(wisdom)
        done = subprocess.run([sys.executable, "-c", FFTW_PRELUDE + code], capture_output=True,
                              text=True,
                              env=environment, timeout=PYTHON_TIMEOUT_SECONDS)
        assert done.returncode == 0, done.stderr
        return done.stdout


@pytest.fixture
def fresh_python():
    return FreshPython()
