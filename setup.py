"""Builds kwsiglib's extension module with the project's CMake.

The metadata are in pyproject.toml; this file supplies the project's version
(from CMakeLists.txt) and a build step that configures a CMake tree of its
own (release, no plug-ins, no tests), builds the target _core and places the
module in the package. Nothing is downloaded: CMake, a C++ compiler, FFTW,
pybind11 and Python's headers come from the system (scripts/install-deps).
CMAKE_BUILD_PARALLEL_LEVEL sets the build's jobs (default: all cores).
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(KwSigLib VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, extension):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DKW_PYTHON=ON", "-DKW_MEX=OFF", "-DKW_TESTS=OFF", "-DKW_BENCH=OFF",
                        f"-DPython3_EXECUTABLE={sys.executable}"],
                       check=True, stdout=subprocess.DEVNULL)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 1))
        subprocess.run(["cmake", "--build", str(build), "--target", "_core", "-j", jobs],
                       check=True)
        built = next((build / "python" / "kwsiglib").glob("_core*.so"))
        target = pathlib.Path(self.get_ext_fullpath(extension.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(built, target)


setup(version=project_version(),
      ext_modules=[Extension("kwsiglib._core", sources=[])],
      cmdclass={"build_ext": CMakeBuild})
