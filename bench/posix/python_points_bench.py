#!/usr/bin/python3
"""m.colours and m.directions for 10^6 points beside a C loop over the export, in one process.

The C loop is bench/posix/export_loop.c built as a library of its own (export_loop.so), called
once through ctypes with the export's address, so that both sides pay one call from Python and the
rest is per point. Repetitions alternate between the two sides; the medians and their ratio are
printed per map.

Usage: bench/posix/python_points_bench.py [build dir] [repetitions]   (a Release build)
"""
import ctypes
import os
import statistics
import sys
import time

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
repetitions = int(sys.argv[2]) if len(sys.argv) > 2 else 15
sys.path.insert(0, os.path.join(build, "python"))
os.environ.setdefault("DOZIDADAD_MAP_PATH", os.path.join(build, "bin"))

import numpy as np  # noqa: E402

import dozidadad  # noqa: E402

COUNT = 1_000_000
loop = ctypes.CDLL(os.path.join(build, "bench", "export_loop.so"))
pointer = ctypes.POINTER(ctypes.c_float)
loop.ColoursByExport.argtypes = [ctypes.c_void_p, ctypes.c_uint16, pointer, pointer,
                                 ctypes.c_size_t]
loop.DirectionsByExport.argtypes = [ctypes.c_void_p, pointer, pointer, ctypes.c_size_t]


def points():
    """Points on spheres of several radii and of any magnitude, as the map benchmark mixes."""
    rng = np.random.default_rng(1)
    directions = rng.normal(size=(COUNT, 3))
    directions /= np.linalg.norm(directions, axis=1, keepdims=True)
    radii = 10.0 ** rng.uniform(-3, 3, size=(COUNT, 1))
    return np.ascontiguousarray(directions * radii, dtype=np.float32)


def export_address(path, name):
    return ctypes.cast(getattr(ctypes.CDLL(path), name), ctypes.c_void_p).value


def median_ns_per_point(runs):
    return statistics.median(runs) / COUNT * 1e9


def measure(package_call, loop_call):
    package, c_loop = [], []
    for _ in range(repetitions):
        for side, call in ((package, package_call), (c_loop, loop_call)):
            start = time.perf_counter()
            call()
            side.append(time.perf_counter() - start)
    return median_ns_per_point(c_loop), median_ns_per_point(package)


def main():
    xyz = points()
    out = np.empty_like(xyz)
    expected = np.empty_like(xyz)
    as_floats = lambda a: a.ctypes.data_as(pointer)  # noqa: E731
    print(f"{'map':10} {'C loop ns/point':>16} {'m.colours ns/point':>19} {'ratio':>6}")
    for name in ("SWIRLMAP", "CHEQUER", "RIDGEMAP"):
        m = dozidadad.load(name)
        path = m.path
        if m.kind == "colour":
            with m.block() as b:
                colour = export_address(path, "GETMAPCOLOR")
                c, p = measure(lambda: m.colours(xyz, b, out=out),
                               lambda: loop.ColoursByExport(colour, b.handle, as_floats(xyz),
                                                            as_floats(expected), COUNT))
        else:
            direction = export_address(path, "GETMAPDIRECTION")
            c, p = measure(lambda: m.directions(xyz, out=out),
                           lambda: loop.DirectionsByExport(direction, as_floats(xyz),
                                                           as_floats(expected), COUNT))
        if not np.array_equal(out.view(np.uint32), expected.view(np.uint32)):
            sys.exit(f"{name}: the package and the C loop differ")
        print(f"{name:10} {c:16.2f} {p:19.2f} {p / c:6.3f}")


main()
