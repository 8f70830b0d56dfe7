# SPDX-License-Identifier: Apache-2.0 OR MIT
"""Builds the Python package zandi: the project's own CMake build makes the
extension module (zandi._zandi, with the library linked in), and setuptools
packs it with the Python sources of python/zandi.

    python3 -m venv --system-site-packages VENV
    VENV/bin/pip install --no-build-isolation .

CMake, a C++20 compiler, the Python headers and pybind11 must be present
(Debian: cmake g++ python3-dev python3-pybind11)."""
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def project_version():
    """major.minor.update, from the version macros of include/zandi.h (the
    one place the version is written)."""
    text = (ROOT / "include" / "zandi.h").read_text()
    parts = []
    for name in ("MAJOR", "MINOR", "UPDATE"):
        found = re.search(rf"^#define ZANDI_VERSION_{name} +([0-9]+) *$", text, re.M)
        if not found:
            raise RuntimeError(f"include/zandi.h defines no ZANDI_VERSION_{name}")
        parts.append(found.group(1))
    return ".".join(parts)


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build_dir = Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build_dir),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DZANDI_BUILD_PYTHON=ON", "-DZANDI_BUILD_TESTS=OFF", "-DZANDI_BUILD_TOOLS=OFF",
            f"-DPython_EXECUTABLE={sys.executable}",
        ]
        subprocess.run(configure, check=True)
        build = ["cmake", "--build", str(build_dir), "--target", "_zandi"]
        if "CMAKE_BUILD_PARALLEL_LEVEL" not in os.environ:
            build += ["-j", str(os.cpu_count() or 1)]
        subprocess.run(build, check=True)
        built = sorted((build_dir / "python" / "zandi").glob("_zandi*"))
        if not built:
            raise RuntimeError(f"the CMake build made no extension module in {build_dir}")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


setup(
    version=project_version(),
    # Everything setuptools builds stays under the tree's build/ folder.
    options={"build": {"build_base": "build/python/setuptools"}},
    ext_modules=[CMakeExtension("zandi._zandi")],
    cmdclass={"build_ext": CMakeBuild},
)
