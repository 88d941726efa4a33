"""Fixtures of the package's tests. CTest sets DOZIDADAD_TEST_BIN_DIR to the build's bin folder
(maphost, the plug-ins and the editors) and DOZIDADAD_MAP_PATH to the same folder; PYTHONPATH
holds the build's copy of the package, which finds the build's libdozidadad-host."""

import os
import shutil
import stat
import subprocess
import sys

import numpy as np
import pytest

sys.path.insert(0, os.path.dirname(__file__))

# In a sanitizer build this python3 was started with the sanitizer's runtime preloaded, for the
# sanitized library it loads. The programs the tests start (maphost, the editors, through the
# library too) bring their own runtime, which a preloaded one may clash with: only the Python
# processes the tests start get it again (python_environment).
_PRELOAD = os.environ.pop("LD_PRELOAD", None)


def python_environment(**changes):
    """The environment for a python3 the tests start: this one's, the preload included, with
    `changes` (None removes a variable)."""
    environment = dict(os.environ)
    if _PRELOAD:
        environment["LD_PRELOAD"] = _PRELOAD
    for name, value in changes.items():
        if value is None:
            environment.pop(name, None)
        else:
            environment[name] = value
    return environment


@pytest.fixture(scope="session")
def bin_dir():
    folder = os.environ.get("DOZIDADAD_TEST_BIN_DIR")
    if not folder:
        pytest.fail("DOZIDADAD_TEST_BIN_DIR is not set: run the tests through ctest")
    return folder


@pytest.fixture(scope="session")
def maphost(bin_dir):
    """Runs maphost with arguments, returning its standard output; fails on an error."""
    program = os.path.join(bin_dir, "maphost")

    def run(*arguments):
        done = subprocess.run([program, *map(str, arguments)], capture_output=True, text=True)
        assert done.returncode == 0, f"maphost {' '.join(map(str, arguments))}: {done.stderr}"
        return done.stdout

    return run


@pytest.fixture(scope="session")
def points():
    """Points on spheres and planes at several scales, the origin and the y axis included."""
    generator = np.random.default_rng(20261221)
    sphere = generator.normal(size=(400, 3))
    sphere /= np.linalg.norm(sphere, axis=1)[:, None]
    scaled = sphere * generator.choice([1e-3, 0.5, 1.0, 7.0, 1e4], size=(400, 1))
    plane = np.column_stack([generator.uniform(-3, 3, 300), np.full(300, 0.25),
                             generator.uniform(-3, 3, 300)])
    special = np.array([[0, 0, 0], [0, 1, 0], [0, -2, 0], [1, 0, 0], [0, 0, -1]])
    return np.concatenate([scaled, plane, special]).astype(np.float32)


def write_editor(folder, name, script):
    """An editor program of the test's own: a shell script that gets the handle as $1."""
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + script + "\n")
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


@pytest.fixture
def map_copy(bin_dir, tmp_path):
    """A copy of a plug-in in a folder of the test's own, beside an editor the test writes."""

    def copy(name, editor_name=None, editor_script=None):
        shutil.copy(os.path.join(bin_dir, name + ".so"), tmp_path)
        if editor_name:
            write_editor(str(tmp_path), editor_name, editor_script)
        return str(tmp_path / (name + ".so"))

    return copy
