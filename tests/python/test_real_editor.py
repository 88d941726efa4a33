"""Block.edit with the real editor, DUOPICK, under the X server of the test run: a click on a
scroll bar's shaft and Ok write the block; Cancel leaves it. Skipped without DISPLAY."""

import os
import shutil
import subprocess
import threading
import time

import numpy as np
import pytest

import dozidadad

pytestmark = pytest.mark.skipif(not os.environ.get("DISPLAY") or not shutil.which("xdotool"),
                                reason="no X server (DISPLAY) or no xdotool")

# DUOPICK's layout: the first colour's red bar's shaft, left of the thumb at 255; Ok; Cancel.
RED_SHAFT = (150, 27)
OK = (70, 270)
CANCEL = (195, 270)


def editor_child(name, deadline):
    """The pid of this process's child running `name`, once it runs."""
    me = str(os.getpid())
    while time.monotonic() < deadline:
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                with open(f"/proc/{entry}/comm") as f:
                    comm = f.read().strip()
            except OSError:
                continue
            if fields[1] == me and comm == name:
                return entry
        time.sleep(0.05)
    raise AssertionError(f"no {name} was started")


def click(window, *places):
    for x, y in places:
        subprocess.run(["xdotool", "mousemove", "--sync", "--window", window, str(x), str(y),
                        "click", "1"], check=True)


@pytest.mark.parametrize("clicks, changed", [((RED_SHAFT, OK), True), ((RED_SHAFT, CANCEL), False)])
def test_the_editor_writes_the_block_on_ok(clicks, changed):
    m = dozidadad.load("CHEQUER")
    with m.block() as b:
        outcome = {}
        edit = threading.Thread(target=lambda: outcome.update(changed=b.edit()))
        edit.start()
        try:
            pid = editor_child("DUOPICK.EXE", time.monotonic() + 20)
            window = subprocess.run(
                ["timeout", "20", "xdotool", "search", "--sync", "--onlyvisible", "--pid", pid,
                 "--name", "Dozidadad Parameter"], capture_output=True, text=True,
                check=True).stdout.split()[0]
            click(window, *clicks)
        finally:
            edit.join(30)
        assert not edit.is_alive(), "the editor did not end"
        assert outcome["changed"] is changed
        colours = b.colours
        np.testing.assert_array_equal(colours[1], [0, 0, 0])
        np.testing.assert_array_equal(colours[0, 1:], [1, 1])
        if changed:
            # One page down from 255, written as v / 255.
            red = colours[0, 0]
            assert red < 1 and red == np.float32(round(red * 255) / 255)
        else:
            assert colours[0, 0] == 1
