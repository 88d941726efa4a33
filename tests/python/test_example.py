"""examples/python/map_pictures.py runs and writes the pictures Map.image gives."""

import os
import subprocess
import sys

import numpy as np

import dozidadad
from conftest import python_environment
from png_reader import read_png


def test_the_example_writes_every_maps_picture(tmp_path, maphost):
    script = os.path.join(os.environ["DOZIDADAD_EXAMPLES_DIR"], "map_pictures.py")
    done = subprocess.run([sys.executable, script, str(tmp_path)], capture_output=True,
                          text=True, env=python_environment())
    assert done.returncode == 0, done.stderr
    lines = dict(line.split(" ", 1) for line in done.stdout.splitlines())
    assert lines["RIDGEMAP"].startswith("(direction): ")
    assert lines["SWIRLMAP"].startswith("(colour): ")
    # maphost's picture, written by the example's own PNG writer.
    maphost("render", "CHEQUER", "-o", tmp_path / "maphost.png", "--size", 128)
    np.testing.assert_array_equal(read_png(tmp_path / "CHEQUER.png"),
                                  read_png(tmp_path / "maphost.png"))
    m = dozidadad.load("SWIRLMAP")
    with m.block() as b:
        b.colours = [(0.9, 0.6, 0.1), (0.1, 0.4, 0.8), (0.3, 0.7, 0.3)]
        np.testing.assert_array_equal(read_png(tmp_path / "SWIRLMAP-own.png"),
                                      m.image(128, b, alpha=True))
