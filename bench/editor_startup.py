#!/usr/bin/env python3
"""Time from process start to the first painted window of TRIPICK, offscreen and under Xvfb.

Each run starts TRIPICK.EXE with DZ_EXIT_AFTER_FIRST_PAINT set: the editor prints the
CLOCK_MONOTONIC time of its first paint and ends. The start is taken just before the spawn,
on the same clock. Prints the median and the spread of several runs.

Usage: bench/editor_startup.py [build dir] [runs]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
editor = os.path.join(build, "bin", "TRIPICK.EXE")
runtime = tempfile.mkdtemp()
os.chmod(runtime, 0o700)


def measure(env):
    times = []
    for _ in range(runs):
        start = time.monotonic_ns()
        out = subprocess.run([editor], env=env, capture_output=True, text=True, check=True).stdout
        painted = int(out.split("first-paint-ns")[1].split()[0])
        times.append((painted - start) / 1e6)
    return times


def report(name, times):
    print(f"{name:9} median {statistics.median(times):6.1f} ms  "
          f"(min {min(times):.1f}, max {max(times):.1f}, {len(times)} runs)")


base = dict(os.environ, DZ_EXIT_AFTER_FIRST_PAINT="1", XDG_RUNTIME_DIR=runtime)
base.pop("DISPLAY", None)
report("offscreen", measure(dict(base, QT_QPA_PLATFORM="offscreen")))

xvfb = None
display = os.environ.get("DISPLAY")
if display is None and shutil.which("Xvfb"):
    display = ":87"
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.0)
try:
    if display:
        report("Xvfb", measure(dict(base, DISPLAY=display)))
finally:
    if xvfb:
        xvfb.terminate()
shutil.rmtree(runtime, ignore_errors=True)
