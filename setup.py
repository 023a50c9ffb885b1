"""The compiled half of the Python package, evtmotif._evtmotif, comes from the
project's CMake build: configured in a scratch folder without the tests and
benchmarks, for the interpreter that runs this build, and only the module
target built. The pure-Python part is python/evtmotif as it stands; the
version is the one of project(VERSION) in CMakeLists.txt, as the programs
print it."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"^project\(evtmotif VERSION ([0-9]+\.[0-9]+\.[0-9]+)", text, re.MULTILINE)
    if not match:
        raise SystemExit("CMakeLists.txt holds no project(evtmotif VERSION major.minor.patch)")
    return match.group(1)


class CMakeBuild(build_ext):
    """Builds the extension with CMake instead of setuptools' compiler calls."""

    def build_extension(self, ext):
        cmake = shutil.which("cmake")
        if cmake is None:
            raise SystemExit("evtmotif needs cmake to build (Debian: scripts/install-dependencies --all)")
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        with tempfile.TemporaryDirectory(prefix="evtmotif_wheel_") as build_dir:
            configure = subprocess.run(
                [cmake, "-S", str(ROOT), "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                 "-DEVTMOTIF_BUILD_TESTS=OFF", "-DEVTMOTIF_BUILD_BENCH=OFF",
                 f"-DPython3_EXECUTABLE={sys.executable}"],
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, check=False)
            print(configure.stdout, end="")
            if configure.returncode != 0:
                raise SystemExit("evtmotif: CMake could not configure the build (see above)")
            # The configure step leaves out the package, with a line saying
            # why, when pybind11 or the Python headers are missing.
            skipped = re.search(r"^-- (Python package: skipped.*)$", configure.stdout, re.MULTILINE)
            if skipped:
                raise SystemExit(f"evtmotif: {skipped.group(1)}")
            subprocess.run([cmake, "--build", build_dir, "--target", "_evtmotif", "-j", jobs], check=True)
            built = sorted((Path(build_dir) / "python" / "evtmotif").glob("_evtmotif*"))
            if len(built) != 1:
                raise SystemExit(f"evtmotif: expected one built module, found {[str(p) for p in built]}")
            target = Path(self.get_ext_fullpath(ext.name))
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(built[0], target)


setup(
    version=project_version(),
    ext_modules=[Extension("evtmotif._evtmotif", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    # Apart from CMake's build folders (build/, build-asan/, ...).
    options={"build": {"build_base": "build-wheel"}},
)
