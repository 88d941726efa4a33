#!/usr/bin/python3
"""examples/rings and examples/waves, built against the installed SDK by mapkit_example_build.sh,
as a host meets them.

Usage: mapkit_example_test.py WORK_DIR (the build script's). Checked:
  - `maphost check` of the SDK passes every check on RINGS.so and on WAVES.so, starting
    DUOPICK.EXE on RINGS's block where there is a display;
  - each exports exactly the eight names of its kind (GETMAPCOLOR, GETMAPDIRECTION), has no
    run-path and needs no deliverable of the pack (the kit is linked in), and its installation
    is in the plug-in folder;
  - `maphost info WAVES` shows a direction map without block or editor, and `maphost sample`
    gives WAVES's direction (s / 32, 0, 1) for every one of its 49 latitude steps, at any
    longitude and scale, the same for a point's mirror image, flat (0, 0, 1) on the y axis and
    for coordinates the kit does not hand to the map;
  - under X (DISPLAY set): `maphost edit RINGS` starts DUOPICK.EXE beside RINGS.so on a block
    that the editor opens by its number; three clicks on the shaft of colour 2's red bar and a
    click on Ok put 30/255 into the block, which maphost prints, and the picture it renders
    afterwards has the new colour wherever it had colour 2, every other pixel as it was.
    Without DISPLAY that part is skipped with one line.
"""
import math
import os
import re
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

WORK = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else ""
PLUGIN = os.path.join(WORK, "rings", "RINGS.so")
DIRECTION_PLUGIN = os.path.join(WORK, "waves", "WAVES.so")
MAPHOST = os.path.join(WORK, "sdk", "bin", "maphost")
HANG = 60
COMMON = ["LIBVERSION", "INITPARAMETER", "SETSIZE", "GETSIZE", "DONELIBRARY", "GETDIALOGNAME",
          "WEP"]
EIGHT = {PLUGIN: sorted(COMMON + ["GETMAPCOLOR"]),
         DIRECTION_PLUGIN: sorted(COMMON + ["GETMAPDIRECTION"])}


def run(argv, **kwargs):
    return subprocess.run(argv, capture_output=True, text=True, timeout=HANG, **kwargs)


def float32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def ppm(data):
    """Rows of (r, g, b) from a binary PPM."""
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    width, height = int(header[1]), int(header[2])
    pixels = data[header.end():]
    return [[tuple(pixels[3 * (y * width + x):3 * (y * width + x) + 3]) for x in range(width)]
            for y in range(height)]


def picture(path):
    return ppm(subprocess.run(["/usr/bin/convert", path, "-depth", "8", "ppm:-"],
                              capture_output=True, timeout=HANG, check=True).stdout)


class Plugin(unittest.TestCase):
    def test_maphost_check_passes(self):
        for plugin in (PLUGIN, DIRECTION_PLUGIN):
            with self.subTest(plugin=os.path.basename(plugin)):
                r = run([MAPHOST, "check", plugin])
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                self.assertIn("all checks passed", r.stdout)
                if plugin == PLUGIN:
                    rings = r.stdout
        # With a display the editor beside RINGS.so is started on its block and ends by itself.
        editor = re.search(r"^ok   editor        (.*)$", rings, re.M)
        self.assertIsNotNone(editor, rings)
        if os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY"):
            self.assertRegex(editor[1], r"^DUOPICK\.EXE next to the plug-in, started on block "
                                        r"\d+: its window shown, it ended$")
        else:
            self.assertEqual(editor[1], "DUOPICK.EXE next to the plug-in; not started: no "
                                        "display: DISPLAY and WAYLAND_DISPLAY are not set")

    def test_eight_exports_no_run_path_no_other_deliverable(self):
        for plugin in (PLUGIN, DIRECTION_PLUGIN):
            with self.subTest(plugin=os.path.basename(plugin)):
                nm = run(["nm", "-D", "--defined-only", "--format=just-symbols", plugin])
                self.assertEqual(nm.returncode, 0, nm.stderr)
                self.assertEqual(sorted(nm.stdout.split()), EIGHT[plugin])
                dynamic = run(["readelf", "-d", plugin])
                self.assertEqual(dynamic.returncode, 0, dynamic.stderr)
                self.assertIn("libc.so", dynamic.stdout)
                for word in ("RPATH", "RUNPATH", "dozidadad", "SWIRLMAP", "CHEQUER", "DUOPICK",
                             "RIDGEMAP"):
                    self.assertNotIn(word, dynamic.stdout)

    def test_installed_into_the_plug_in_folder(self):
        for name in ("RINGS.so", "WAVES.so"):
            with self.subTest(plugin=name):
                found = [os.path.join(folder, name) for folder, _, files in
                         os.walk(os.path.join(WORK, "installed")) if name in files]
                self.assertEqual(len(found), 1, found)
                self.assertEqual(os.path.basename(os.path.dirname(found[0])), "dozidadad")


def waves_first(t):
    """WAVES's first component at latitude step t (0 .. 48): s / 32, s = |t mod 8 - 4| - 2."""
    return (abs(t % 8 - 4) - 2) / 32


class Directions(unittest.TestCase):
    """WAVES through maphost, as a host meets a direction map."""

    def sample(self, x, y, z):
        r = run([MAPHOST, "sample", DIRECTION_PLUGIN] + [repr(float32(v)) for v in (x, y, z)])
        self.assertEqual(r.returncode, 0, r.stderr)
        return [float32(float(v)) for v in r.stdout.split()]

    def test_info_shows_a_direction_map_without_block_or_editor(self):
        r = run([MAPHOST, "info", DIRECTION_PLUGIN])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("kind: BML1 (direction map)\n", r.stdout)
        self.assertIn("block size: 0 bytes\n", r.stdout)
        self.assertIn("editor: (none)\n", r.stdout)
        self.assertNotIn("default colour", r.stdout)

    def test_every_latitude_step_at_any_longitude_and_scale(self):
        for t in range(49):
            # The middle of step t (a quarter step inwards at the poles), at a longitude and a
            # scale of its own; the middle lies half a step from either edge.
            steps = max(-23.75, min(23.75, t - 24))
            latitude = steps * math.pi / 48
            longitude = 0.7 * t - 3
            scale = 10.0 ** (t % 9 - 4)
            rho = scale * math.cos(latitude)
            point = (rho * math.cos(longitude), scale * math.sin(latitude),
                     rho * math.sin(longitude))
            with self.subTest(t=t, point=point):
                want = [float32(waves_first(t)), 0, 1]
                self.assertEqual(self.sample(*point), want)
                if t % 6 == 0:  # the mirror image through the y axis
                    self.assertEqual(self.sample(-point[0], point[1], -point[2]), want)

    def test_flat_on_the_y_axis_and_where_the_kit_answers(self):
        for point in ((0, 0, 0), (0, 1, 0), (0, -1e-30, 0), (0, 3e38, 0),
                      (math.nan, 0, 0), (1, math.inf, 0), (0, 0, -math.inf), (3e38, 3e38, 0)):
            with self.subTest(point=point):
                self.assertEqual(self.sample(*point), [0, 0, 1])


class Edit(unittest.TestCase):
    def setUp(self):
        if not os.environ.get("DISPLAY"):
            self.skipTest("no X server (DISPLAY is not set)")
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.env = dict(os.environ, DOZIDADAD_MAP_PATH=os.path.dirname(PLUGIN))

    def maphost(self, *arguments):
        return subprocess.Popen([MAPHOST, *arguments], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, cwd=self.folder.name,
                                env=self.env, start_new_session=True)

    def swatch(self, window):
        """Colour 2's swatch in DUOPICK's client area."""
        shot = subprocess.run(["/usr/bin/import", "-window", window, "-depth", "8", "ppm:-"],
                              capture_output=True, timeout=HANG, check=True).stdout
        return ppm(shot)[190][55]

    def test_duopick_edits_the_block_and_the_next_render_shows_it(self):
        before = self.maphost("render", "RINGS", "-o", "before.png", "--size", "64")
        _, err = before.communicate(timeout=HANG)
        self.assertEqual(before.returncode, 0, err)
        host = self.maphost("edit", "RINGS", "-o", "after.png", "--size", "64")
        try:
            found = run(["/usr/bin/timeout", "20", "/usr/bin/xdotool", "search", "--sync",
                         "--onlyvisible", "--name", "Dozidadad Parameter"])
            self.assertEqual(found.returncode, 0, "no editor window appeared")
            window = found.stdout.split()[0]
            # Colour 2's red bar: three pages right of the thumb, 0 → 30, then Ok.
            click = ["/usr/bin/xdotool", "mousemove", "--sync", "--window", window]
            self.assertEqual(run(click + ["250", "157", "click", "1", "click", "1", "click",
                                          "1"]).returncode, 0)
            for _ in range(100):  # the editor takes the clicks in at its own pace
                if self.swatch(window)[0] == 30:
                    break
                time.sleep(0.1)
            self.assertEqual(self.swatch(window)[:2], (30, 0))
            self.assertEqual(run(click + ["70", "270", "click", "1"]).returncode, 0)
            out, err = host.communicate(timeout=HANG)
        finally:
            if host.returncode is None:  # the test failed: maphost and the editor it started
                os.killpg(host.pid, signal.SIGKILL)
                host.communicate()
        self.assertEqual(host.returncode, 0, err)
        values = [float32(float(v)) for v in out.splitlines()[0].split()]
        self.assertEqual(values, [1, float32(0.8), 0, float32(30 / 255), 0, float32(0.6)])
        # Colour 2 was blue, 0 0 0.6, shaded: (0, 0, b). It is now (b × 30/255 / 0.6, 0, b), ±1
        # for rounding; every other pixel is as it was.
        old = picture(os.path.join(self.folder.name, "before.png"))
        new = picture(os.path.join(self.folder.name, "after.png"))
        self.assertEqual(len(old), len(new))
        navy = 0
        for y, (row_old, row_new) in enumerate(zip(old, new)):
            for x, (b, a) in enumerate(zip(row_old, row_new)):
                if b[0] == 0 and b[1] == 0 and b[2] > 0:
                    navy += 1
                    self.assertEqual(a[1:], b[1:], (x, y))
                    self.assertLessEqual(abs(a[0] - b[2] * 30 / 255 / 0.6), 1, (x, y, b, a))
                else:
                    self.assertEqual(a, b, (x, y))
        self.assertGreater(navy, len(old) ** 2 // 20)


if __name__ == "__main__":
    for built in (PLUGIN, DIRECTION_PLUGIN):
        if not os.path.exists(built):
            print("no %s: run mapkit_example_build.sh first" % built)
            sys.exit(1)
    result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
    sys.exit(0 if result.wasSuccessful() else 1)
