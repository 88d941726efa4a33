#!/usr/bin/env python3
"""TRIPICK.EXE and DUOPICK.EXE under Wine on an X display, used as a person uses them.

Run by CTest in a Windows build with the build's bin folder as the argument, WINEPREFIX set,
and DISPLAY naming an X server on which Wine shows a virtual desktop (run-windows-tests.sh sets
both up). The editors' blocks are made and read back by editor_probe.exe, a Windows program in
the same Wine session, which also tells where the editor's window is. Input is real: xdotool
moves the X pointer and clicks; pixels are read from screenshots of the Wine desktop (import).

Checked for each editor:
  - the swatches are the block's colours at the layout table's client coordinates, outlined
    in black, and the numbers stand in their cells;
  - a scroll changes only the pixels of that bar, its number and its colour's swatch;
  - arrows move by 1, the shaft by 10 on each side of the thumb, the thumb to where it is
    dragged; Ok writes v / 255, Cancel and the caption's close button write nothing; exit 0;
  - the drawing calls hold no GDI object after 1000 scroll actions;
  - a handle argument the editor cannot edit is refused in one line and a message box, exit 1;
  - the table of command tails (tests/handle_argument_cases.inc) read by each editor from its
    own command line, as a host writes it: bare program name or quoted path, then the tail;
  - the whole road: maphost.exe edit starts TRIPICK.EXE beside SWIRLMAP.DLL, and the colour set
    there with clicks and Ok is in the block maphost prints and in the picture it renders;
  - the same road, and maphost.exe check starting DUOPICK.EXE on its block, for a map of one's
    own made with the map kit (KitMap, run by CTest with DZ_KIT_MAP_DIR naming the folder of
    examples/rings built against the installed SDK).
Exit code 77 (skipped) without a display.
"""
import ast
import gc
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

BIN = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "bin"
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PROBE = os.path.join(BIN, "editor_probe.exe")
HANG = 60  # seconds after which a step is taken to hang


def layout(file_name):
    """The layout table of editors/<file_name>: swatches, slots and buttons in client pixels."""
    with open(os.path.join(SOURCE, "editors", file_name)) as f:
        text = f.read()
    number = r"\s*(-?\d+)\s*"
    slots = [
        {"id": int(m[0]), "bar": tuple(map(int, m[1:5])), "label": (int(m[6]), int(m[7])),
         "value": (int(m[8]), int(m[9]))}
        for m in re.findall(r"\{" + ",".join([number] * 5) + r',\s*"(\w+)",\s*\{' + number + ","
                            + number + r"\},\s*\{" + number + "," + number + r"\}\s*\}", text)
    ]
    swatches = [tuple(map(int, m)) for m in
                re.findall(r"\{\{" + ",".join([number] * 4) + r"\},", text)]
    buttons = {m[1]: tuple(map(int, m[2:])) for m in
               re.findall(r"\{" + number + r',\s*"(Ok|Cancel)",' + ",".join([number] * 4) + r"\}",
                          text)}
    assert slots and swatches and buttons, file_name
    return {"slots": slots, "swatches": swatches, "buttons": buttons}


EDITORS = [("TRIPICK.EXE", layout("tripick_layout.cpp")),
           ("DUOPICK.EXE", layout("duopick_layout.cpp"))]


def run(argv, **kwargs):
    """argv run to its end, as a CompletedProcess with its output as text."""
    with Started(argv, **kwargs) as started:
        code, out, err = started.wait()
    return subprocess.CompletedProcess(argv, code, out, err)


# Wine's own error messages, for the probe's runs (which start no editor, whose streams the tests
# read): shown when a step fails.
PROBE_ENV = dict(os.environ, WINEDEBUG="-all,err+all")


def probe(*arguments):
    """editor_probe.exe run to its end with these arguments."""
    return run(["wine", PROBE, *arguments], env=PROBE_ENV)


def said(result):
    """What a finished run printed, for a failure message."""
    return "exit %s, stdout %r, stderr %r" % (result.returncode, result.stdout, result.stderr)


class Started:
    """A program started with its output going to files. Under Wine a program's end need not be
    the end of its output pipes: a process that Wine starts on the program's behalf inherits
    them (the desktop's explorer, started by the first program that needs a desktop, keeps its
    standard error) and may run long after it. So a run ends when the program ends, and its
    output is read from the files then."""

    def __init__(self, argv, **kwargs):
        self.files = tempfile.TemporaryFile("w+"), tempfile.TemporaryFile("w+")
        self.process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=self.files[0],
                                        stderr=self.files[1], text=True, **kwargs)
        self.said = None

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.ended()

    def wait(self, within=HANG):
        """The exit code, output and errors once it ends; TimeoutExpired after `within` s."""
        if self.said is None:
            self.process.wait(timeout=within)
            for f in self.files:
                f.seek(0)
            self.said = tuple(f.read() for f in self.files)
            for f in self.files:
                f.close()
        return (self.process.returncode,) + self.said

    def running(self):
        return self.process.poll() is None

    def ended(self):
        """As wait, ended first if it still runs: its Windows program, which a killed wine
        launcher leaves running, by the probe's sweep."""
        if self.said is None and self.running():
            argv = self.process.args
            if argv[0] == "wine" and (argv[1] != PROBE or argv[2] == "start"):
                probe("sweep")
            self.process.kill()
        return self.wait()


def float32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


class Block:
    """A block of float values held by editor_probe.exe in Wine until closed."""

    def __init__(self, values):
        self.process = subprocess.Popen(
            ["wine", PROBE, "hold"] + ["%.9g" % v for v in values], stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, text=True)
        self.number = self.process.stdout.readline().strip()
        if not self.number.isdigit():
            self.process.kill()
            self.process.communicate()
            raise AssertionError("no block: %r" % self.number)

    def read(self):
        self.process.stdin.write("read\n")
        self.process.stdin.flush()
        return [float32(float(v)) for v in self.process.stdout.readline().split()]

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=HANG)
        self.process.stdout.close()


class Editor(Started):
    """An editor started under Wine, its window as editor_probe.exe finds it."""

    def __init__(self, program, *arguments, cwd=None):
        super().__init__(["wine", os.path.join(BIN, program), *arguments], cwd=cwd)

    def find_window(self):
        r = probe("window")
        if r.returncode != 0:
            code, _, err = self.ended()
            raise AssertionError("no editor window appeared: %s; the editor (exit %s) said %r"
                                 % (said(r), code, err))
        v = list(map(int, r.stdout.split()))
        self.origin, self.size, self.pid, self.outer = (v[0], v[1]), (v[2], v[3]), v[4], v[5:9]
        return self


def desktop_window():
    return DESKTOP.get("window")


class Screen:
    """A screenshot of the Wine desktop, read as client-area pixels of one editor."""

    def __init__(self, desktop, origin):
        data = subprocess.run(["import", "-window", desktop, "-depth", "8", "ppm:-"],
                              capture_output=True, timeout=HANG, check=True).stdout
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
        self.width, self.height = int(header[1]), int(header[2])
        self.pixels = data[header.end():]
        self.origin = origin

    def __call__(self, x, y):
        i = 3 * ((self.origin[1] + y) * self.width + self.origin[0] + x)
        return tuple(self.pixels[i:i + 3])


WHITE, BLACK = (255, 255, 255), (0, 0, 0)


class Session(unittest.TestCase):
    """One editor run: a block, the editor on it, helpers to look and to click."""

    def start(self, program, values):
        self.doCleanups()  # what an earlier, failed case left open
        probe("sweep")
        self.block = Block(values)
        self.addCleanup(self.block.close)
        self.attach(Editor(program, self.block.number))

    def attach(self, editor):
        """Takes the editor's window, once it shows, as the one to look at and click on."""
        self.editor = editor
        self.addCleanup(self.editor.ended)
        self.editor.find_window()
        self.desktop = desktop_window()
        self.assertIsNotNone(self.desktop)
        metrics = probe("metrics").stdout.split()
        self.arrow, self.thumb = int(metrics[0]), int(metrics[1])
        self.frame, self.button = (int(metrics[2]), int(metrics[3])), (int(metrics[4]),
                                                                         int(metrics[5]))

    def screen(self):
        return Screen(self.desktop, self.editor.origin)

    def screen_showing(self, x, y, colour, within=10):
        """Screenshots until the client pixel has the colour, for at most `within` seconds."""
        for _ in range(10 * within):
            shot = self.screen()
            if shot(x, y) == colour:
                return shot
            time.sleep(0.1)
        return shot

    def pointer(self, x, y):
        """xdotool arguments that move the pointer to client pixel (x, y)."""
        return ["mousemove", "--window", self.desktop, str(self.editor.origin[0] + x),
                str(self.editor.origin[1] + y)]

    def click(self, x, y, times=1):
        argv = ["xdotool"] + self.pointer(x, y)
        for _ in range(times):
            argv += ["click", "1", "sleep", "0.05"]
        self.assertEqual(run(argv).returncode, 0)

    def drag(self, x0, y, x1):
        argv = ["xdotool"] + self.pointer(x0, y) + ["mousedown", "1", "sleep", "0.1"]
        for step in range(1, 6):
            argv += self.pointer(x0 + (x1 - x0) * step // 5, y) + ["sleep", "0.05"]
        self.assertEqual(run(argv + ["mouseup", "1"]).returncode, 0)

    def thumb_left(self, slot, position):
        """Where the thumb of the slot's bar starts at a position of 0 .. 255."""
        x, _, width, _ = slot["bar"]
        travel = width - 2 * self.arrow - self.thumb
        return x + self.arrow + (2 * travel * position + 255) // (2 * 255)  # rounded

    def close_box(self):
        """The caption's close button, in client coordinates."""
        left, top, right, _ = self.editor.outer
        x = right - self.frame[0] - self.button[0] // 2 - 2
        y = top + self.frame[1] + self.button[1] // 2
        return x - self.editor.origin[0], y - self.editor.origin[1]

    def finish(self, expected_exit=0, within=HANG):
        try:
            code, out, err = self.editor.wait(within)
        except subprocess.TimeoutExpired:
            # What the screen showed: a message box the editor waits on, if there is one.
            box = probe("box")
            still = self.editor.running()
            code, out, err = self.editor.ended()
            raise AssertionError("the editor did not end within %d s; message box: %s; the "
                                 "editor (%s, exit %s) said %r" %
                                 (within, said(box), "ended by the test" if still else
                                  "ended by itself after that", code, err))
        self.assertEqual(code, expected_exit, err)
        return out, err


def inked(shot, left, top, right, bottom):
    """The columns of non-white pixels in the rectangle."""
    return {x for x in range(left, right) for y in range(top, bottom) if shot(x, y) != WHITE}


class Pixels(Session):
    def test_swatches_numbers_and_only_the_scrolled_colour_changes(self):
        for program, table in EDITORS:
            with self.subTest(program):
                values = [((37 * k + 20) % 256) / 255 for k in range(3 * len(table["swatches"]))]
                components = [round(v * 255) for v in values]
                self.start(program, values)
                first = table["swatches"][0]
                colour = lambda g: tuple(components[3 * g:3 * g + 3])
                before = self.screen_showing(first[0] + 5, first[1] + 5, colour(0))
                for g, (left, top, right, bottom) in enumerate(table["swatches"]):
                    for x, y in [(left + 1, top + 1), (right - 2, bottom - 2),
                                 ((left + right) // 2, (top + bottom) // 2)]:
                        self.assertEqual(before(x, y), colour(g), (g, x, y))
                    for x, y in [(left, top), (right - 1, bottom - 1), (left, bottom - 1)]:
                        self.assertEqual(before(x, y), BLACK, ("outline", g, x, y))
                    self.assertEqual(before(left - 1, top + 5), WHITE, ("outside", g))
                    self.assertEqual(before(right, bottom - 5), WHITE, ("outside", g))
                for slot, v in zip(table["slots"], components):
                    x, y = slot["value"]
                    digits = len(str(v))
                    ink = inked(before, x - 3, y, x + 8 * 6 + 3, y + 11)
                    # "%4u": the digits fill the last cells of four at the value's origin.
                    self.assertTrue(ink, ("no number", slot["id"]))
                    self.assertGreaterEqual(min(ink), x + (4 - digits) * 6, slot["id"])
                    self.assertLess(max(ink), x + 4 * 6 + 1, slot["id"])
                    self.assertTrue(inked(before, *slot["label"], slot["label"][0] + 18,
                                          slot["label"][1] + 11), ("no label", slot["id"]))
                # One page right on the second colour's red bar: that bar, its number and the
                # second swatch change, nothing else.
                slot = table["slots"][3]
                bx, by, bw, bh = slot["bar"]
                self.click(bx + bw - self.arrow - 3, by + bh // 2)
                changed = list(colour(1))
                changed[0] = min(255, changed[0] + 10)
                s = table["swatches"][1]
                after = self.screen_showing(s[0] + 5, s[1] + 5, tuple(changed))
                vx, vy = slot["value"]
                allowed = [(bx, by, bx + bw, by + bh), (vx, vy, vx + 8 * 6, vy + 11), s]
                differing = [(x, y) for y in range(self.editor.size[1])
                             for x in range(self.editor.size[0]) if before(x, y) != after(x, y)
                             and not any(a <= x < c and b <= y < d for a, b, c, d in allowed)]
                self.assertEqual(differing[:10], [], "pixels changed outside the scrolled slot")
                cells = [(x, y) for x in range(vx, vx + 24) for y in range(vy, vy + 11)]
                self.assertNotEqual([before(*p) for p in cells], [after(*p) for p in cells],
                                    "the number did not change")
                self.click(*self.close_box())
                self.finish()
                self.doCleanups()


class Input(Session):
    def test_arrows_shaft_and_thumb_then_ok_cancel_or_close(self):
        start = 100
        # (what is done to the second colour's red bar, how it ends, its expected value)
        cases = [("left arrow", "Ok", start - 1), ("right arrow", "Ok", start + 1),
                 ("shaft left", "Ok", start - 10), ("shaft right", "Ok", start + 10),
                 ("thumb drag", "Ok", None), ("shaft right", "Cancel", start),
                 ("right arrow", "close", start)]
        for program, table in EDITORS:
            for action, end, expected in cases:
                with self.subTest(program=program, action=action, end=end):
                    count = 3 * len(table["swatches"])
                    self.start(program, [start / 255] * count)
                    slot = table["slots"][3]
                    bx, by, bw, bh = slot["bar"]
                    y = by + bh // 2
                    thumb = self.thumb_left(slot, start)
                    # The window has painted the block: its second swatch shows the colour.
                    swatch = table["swatches"][1]
                    self.screen_showing(swatch[0] + 5, swatch[1] + 5, (start, start, start))
                    if action == "left arrow":
                        self.click(bx + self.arrow // 2, y)
                    elif action == "right arrow":
                        self.click(bx + bw - self.arrow // 2, y)
                    elif action == "shaft left":
                        self.click((bx + self.arrow + thumb) // 2, y)
                    elif action == "shaft right":
                        self.click((thumb + self.thumb + bx + bw - self.arrow) // 2, y)
                    else:
                        grab = thumb + self.thumb // 2
                        self.drag(grab, y, grab + 15)
                        travel = bw - 2 * self.arrow - self.thumb
                        # The position under the thumb's new place, rounded.
                        expected = ((thumb - bx - self.arrow + 15) * 255 + travel // 2) // travel
                    if end == "Ok":
                        ok = table["buttons"]["Ok"]
                        self.click(ok[0] + ok[2] // 2, ok[1] + ok[3] // 2)
                    elif end == "Cancel":
                        cancel = table["buttons"]["Cancel"]
                        self.click(cancel[0] + cancel[2] // 2, cancel[1] + cancel[3] // 2)
                    else:
                        self.click(*self.close_box())
                    self.finish()
                    values = self.block.read()
                    got = round(values[3] * 255)
                    if action == "thumb drag":
                        self.assertLessEqual(abs(got - expected), 1, (got, expected))
                        expected = got
                    self.assertEqual(values[3], float32(expected / 255))
                    self.assertEqual(values[:3] + values[4:], [float32(start / 255)] * (count - 1))
                    self.doCleanups()


class DrawingObjects(Session):
    def test_no_gdi_object_is_kept_after_a_thousand_scroll_actions(self):
        for program, table in EDITORS:
            with self.subTest(program):
                self.start(program, [0.0] * (3 * len(table["swatches"])))
                slot = table["slots"][0]
                bx, by, bw, bh = slot["bar"]
                self.screen_showing(slot["value"][0] + 23, slot["value"][1] + 5, WHITE)
                objects = lambda: probe("objects", str(self.editor.pid)).stdout
                before = objects()
                self.assertRegex(before, r"^drawing 0 system \d+")
                right_arrow = (bx + bw - self.arrow // 2, by + bh // 2)
                argv = ["xdotool"] + self.pointer(*right_arrow)
                argv += ["click", "--repeat", "1000", "--delay", "10", "1"]
                self.assertEqual(subprocess.run(argv, timeout=10 * HANG).returncode, 0)
                # The clicks reach the editor in order, and a loaded machine may leave it far
                # behind: one click on the left arrow, seen as red 254 in the first swatch,
                # comes after all 1000, and one more on the right arrow brings 255 back. Only
                # then has the editor taken every action in.
                swatch = table["swatches"][0]
                for arrow, red in [((bx + self.arrow // 2, by + bh // 2), 254), (right_arrow, 255)]:
                    self.click(*arrow)
                    shown = self.screen_showing(swatch[0] + 5, swatch[1] + 5, (red, 0, 0),
                                                within=10 * HANG)
                    self.assertEqual(shown(swatch[0] + 5, swatch[1] + 5), (red, 0, 0))
                ok = table["buttons"]["Ok"]
                after = objects()
                self.click(ok[0] + ok[2] // 2, ok[1] + ok[3] // 2)
                self.finish(within=10 * HANG)  # as slow as the clicks were to be taken in
                self.assertEqual(self.block.read()[0], 1.0)
                print("%s GDI objects before and after 1000 scroll actions: %s / %s" %
                      (program, before.strip(), after.strip()), file=sys.stderr)
                self.assertEqual(after, before)
                self.doCleanups()


class Arguments(Session):
    def test_what_it_cannot_edit_is_refused_in_one_line_and_a_box(self):
        small = Block([0.5, 0.5])
        self.addCleanup(small.close)
        cases = [("TRIPICK.EXE", ["99999"], "outside 0 .. 65535"),
                 ("DUOPICK.EXE", ["-7"], "outside 0 .. 65535"),
                 ("TRIPICK.EXE", ["999999"], "99999 is outside 0 .. 65535"),
                 ("DUOPICK.EXE", ["-$10"], "-16 is outside 0 .. 65535"),
                 ("TRIPICK.EXE", ["0"], "no parameter block 0"),
                 ("DUOPICK.EXE", ["$"], "no parameter block 0"),
                 ("TRIPICK.EXE", [small.number], "is too small"),
                 ("DUOPICK.EXE", [small.number, "trailing"], "is too small")]
        for program, arguments, says in cases:
            with self.subTest(program=program, arguments=arguments):
                editor = Editor(program, *arguments)
                self.addCleanup(editor.ended)
                # The box's text as it stands, then its Ok button pressed through the box.
                box = probe("box", "ok")
                if box.returncode != 0:
                    self.fail("no message box: %s; the editor said %r" % (said(box),
                                                                          editor.ended()[2]))
                self.assertIn(says, box.stdout.split("\n")[0])
                code, _, err = editor.wait()
                self.assertEqual(code, 1)
                self.assertIn(says, err)
                self.assertEqual(err.count("\n"), 1, err)


def handle_argument_cases():
    """The command tails of tests/handle_argument_cases.inc and their numbers (None: none)."""
    with open(os.path.join(SOURCE, "tests", "handle_argument_cases.inc")) as f:
        text = f.read()
    literal = r'"(?:[^"\\]|\\.)*"'
    cases = []
    for literals, number in re.findall(r"^\{((?:%s\s*)+),\s*(-?\d+|std::nullopt)\}" % literal,
                                       text, re.M):
        tail = "".join(ast.literal_eval(part) for part in re.findall(literal, literals))
        cases.append((tail, None if number == "std::nullopt" else int(number)))
    assert len(cases) == text.count("\n{"), "a line of the table was not read"
    return cases


class CommandTail(Session):
    def test_each_editor_reads_the_handle_table_from_its_own_command_line(self):
        probe("sweep")
        for tail, number in handle_argument_cases():
            for program in ("TRIPICK.EXE", "DUOPICK.EXE"):
                with self.subTest(program=program, tail=tail):
                    path = "Z:" + os.path.join(BIN, program).replace("/", "\\")
                    # As hosts write it: the bare name, or the path in quotes; then a blank.
                    line = (program if program == "TRIPICK.EXE" else '"%s"' % path) + " " + tail
                    # A failed case's window or box goes when the editor is ended.
                    with Started(["wine", PROBE, "start", path,
                                  line.encode("latin-1").hex()]) as editor:
                        self.expect_reading(editor, number)

    def expect_reading(self, editor, number):
        """The started editor shows that it read `number` (None: no handle) from its tail."""
        if number is None:
            # No handle: the editor opens on no block, and closes as asked.
            close = probe("close")
            if close.returncode != 0:
                self.fail("no editor window: %s; the editor said %r" % (said(close),
                                                                        editor.ended()[2]))
            says, expected_exit = "", 0
        else:
            says = ("there is no parameter block %d that this user may open" % number
                    if 0 <= number <= 65535 else
                    "the block handle %d is outside 0 .. 65535" % number)
            box = probe("box", "ok")
            if box.returncode != 0:
                self.fail("no message box: %s; the editor said %r" % (said(box), editor.ended()[2]))
            self.assertIn(says, box.stdout.split("\n")[0])
            expected_exit = 1
        code, _, err = editor.wait()
        self.assertEqual(code, expected_exit, err)
        if says:
            self.assertIn(says, err)
        else:
            self.assertEqual(err, "")


def picture(path):
    """A PNG's pixels as rows of (r, g, b), read by ImageMagick."""
    data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True,
                          timeout=HANG, check=True).stdout
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    width, height = int(header[1]), int(header[2])
    pixels = data[header.end():]
    return [[tuple(pixels[3 * (y * width + x):3 * (y * width + x) + 3]) for x in range(width)]
            for y in range(height)]


class WholeRoad(Session):
    def test_maphost_edit_starts_tripick_and_the_picture_shows_the_new_colour(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        maphost = os.path.join(BIN, "maphost.exe")
        rendered = run(["wine", maphost, "render", "SWIRLMAP", "-o", "before.png"], cwd=folder)
        self.assertEqual(rendered.returncode, 0, rendered.stderr)
        probe("sweep")
        # maphost finds SWIRLMAP.DLL in its own folder and TRIPICK.EXE beside it.
        self.attach(Editor("maphost.exe", "edit", "SWIRLMAP", "-o", "after.png", cwd=folder))
        table = dict(EDITORS)["TRIPICK.EXE"]
        metrics = probe("metrics").stdout.split()
        self.arrow, self.thumb = int(metrics[0]), int(metrics[1])
        self.desktop = desktop_window()
        # The first colour starts red, 1 0 0: four pages on its blue bar make it 1 0 40/255.
        slot = table["slots"][2]
        bx, by, bw, bh = slot["bar"]
        self.screen_showing(table["swatches"][0][0] + 5, table["swatches"][0][1] + 5,
                            (255, 0, 0))
        self.click((self.thumb_left(slot, 0) + self.thumb + bx + bw - self.arrow) // 2,
                   by + bh // 2, times=4)
        swatch = table["swatches"][0]
        self.screen_showing(swatch[0] + 5, swatch[1] + 5, (255, 0, 40))
        ok = table["buttons"]["Ok"]
        self.click(ok[0] + ok[2] // 2, ok[1] + ok[3] // 2)
        out, _ = self.finish()
        values, colours, written = out.splitlines()
        self.assertEqual([float32(float(v)) for v in values.split()],
                         [1, 0, float32(40 / 255), 0, 1, 0, 0, 0, 1])
        # The same colours as the line render and block take back: all of them editor steps.
        self.assertEqual(colours, "colours=#ff0028,#00ff00,#0000ff")
        self.assertEqual(written, "after.png")
        # Where the sphere was shaded red it is now red with a 40/255 part of blue; every other
        # pixel is as it was.
        before = picture(os.path.join(folder, "before.png"))
        after = picture(os.path.join(folder, "after.png"))
        self.assertEqual(len(before), len(after))
        reds = 0
        for y, (row_before, row_after) in enumerate(zip(before, after)):
            for x, (b, a) in enumerate(zip(row_before, row_after)):
                if b[0] > 0 and b[1:] == (0, 0):
                    reds += 1
                    self.assertEqual(a[:2], b[:2], (x, y))
                    self.assertLessEqual(abs(a[2] - b[0] * 40 / 255), 1, (x, y, b, a))
                else:
                    self.assertEqual(a, b, (x, y))
        self.assertGreater(reds, len(before) ** 2 // 20)


class KitMap(Session):
    """A map of one's own, examples/rings built against the installed SDK (DZ_KIT_MAP_DIR holds
    RINGS.DLL and the DUOPICK.EXE its build put beside it): the SDK's maphost.exe checks it,
    the editor check starting DUOPICK.EXE on its block, finds it on DOZIDADAD_MAP_PATH, starts
    DUOPICK.EXE on its block, and renders what was set there."""

    def test_maphost_check_starts_duopick_on_a_kit_block(self):
        kit = os.environ.get("DZ_KIT_MAP_DIR")
        if not kit:
            self.skipTest("no kit map built (DZ_KIT_MAP_DIR is not set)")
        maphost = os.path.join(os.path.dirname(kit), "sdk", "bin", "maphost.exe")
        plugin = run(["winepath", "-w", os.path.join(kit, "RINGS.DLL")]).stdout.strip()
        checked = run(["wine", maphost, "check", plugin])
        self.assertEqual(checked.returncode, 0, said(checked))
        self.assertRegex(checked.stdout.replace("\r", ""),
                         r"\nok   editor        DUOPICK\.EXE next to the plug-in, started on "
                         r"block \d+: its window shown, it ended\n", said(checked))

    def test_maphost_edit_starts_duopick_on_a_kit_block_and_the_picture_shows_it(self):
        kit = os.environ.get("DZ_KIT_MAP_DIR")
        if not kit:
            self.skipTest("no kit map built (DZ_KIT_MAP_DIR is not set)")
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        maphost = os.path.join(os.path.dirname(kit), "sdk", "bin", "maphost.exe")
        where = run(["winepath", "-w", kit]).stdout.strip()
        os.environ["DOZIDADAD_MAP_PATH"] = where
        self.addCleanup(os.environ.pop, "DOZIDADAD_MAP_PATH")
        rendered = run(["wine", maphost, "render", "RINGS", "-o", "before.png"], cwd=folder)
        self.assertEqual(rendered.returncode, 0, rendered.stderr)
        probe("sweep")
        self.attach(Editor(maphost, "edit", "RINGS", "-o", "after.png", cwd=folder))
        table = dict(EDITORS)["DUOPICK.EXE"]
        # Colour 2 starts 0 0 0.6: three pages on its red bar make it 30/255 0 0.6.
        slot = table["slots"][3]
        bx, by, bw, bh = slot["bar"]
        swatch = table["swatches"][1]
        self.screen_showing(swatch[0] + 5, swatch[1] + 5, (0, 0, 153))
        self.click((self.thumb_left(slot, 0) + self.thumb + bx + bw - self.arrow) // 2,
                   by + bh // 2, times=3)
        self.screen_showing(swatch[0] + 5, swatch[1] + 5, (30, 0, 153))
        ok = table["buttons"]["Ok"]
        self.click(ok[0] + ok[2] // 2, ok[1] + ok[3] // 2)
        out, _ = self.finish()
        values, colours, written = out.splitlines()
        self.assertEqual([float32(float(v)) for v in values.split()],
                         [1, float32(0.8), 0, float32(30 / 255), 0, float32(0.6)])
        # The same colours as the line render and block take back: 0.8 and 0.6 are editor steps
        # too (204 / 255, 153 / 255).
        self.assertEqual(colours, "colours=#ffcc00,#1e0099")
        self.assertEqual(written, "after.png")
        # Where colour 2 was, (0, 0, b) shaded, it is now (b × 30/255 / 0.6, 0, b); every other
        # pixel is as it was.
        before = picture(os.path.join(folder, "before.png"))
        after = picture(os.path.join(folder, "after.png"))
        self.assertEqual(len(before), len(after))
        blues = 0
        for y, (row_before, row_after) in enumerate(zip(before, after)):
            for x, (b, a) in enumerate(zip(row_before, row_after)):
                if b[:2] == (0, 0) and b[2] > 0:
                    blues += 1
                    self.assertEqual(a[1:], b[1:], (x, y))
                    self.assertLessEqual(abs(a[0] - b[2] * 30 / 255 / 0.6), 1, (x, y, b, a))
                else:
                    self.assertEqual(a, b, (x, y))
        self.assertGreater(blues, len(before) ** 2 // 20)


DESKTOP = {}  # the X window of the Wine desktop the tests use


def desktop_windows():
    return run(["xdotool", "search", "--name", "Wine desktop"]).stdout.split()


def wait_until(condition, what):
    """Waits for the condition, checked every 0.1 s; fails after HANG seconds."""
    deadline = time.monotonic() + HANG
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("waited %d s for %s" % (HANG, what))
        time.sleep(0.1)


def setUpModule():
    # Wine ends a desktop, and its explorer, a second after the last program on it ends; the
    # next program that needs one starts a new explorer, which keeps the standard streams of
    # that program open for as long as it runs, while the old desktop may still be going. One
    # desktop is kept for the whole run instead, by a probe that holds it: its explorer starts
    # once, from the probe, after any desktop of an earlier run has gone.
    wait_until(lambda: not desktop_windows(), "the Wine desktop of an earlier run to end")
    errors = tempfile.TemporaryFile("w+")
    unittest.addModuleCleanup(errors.close)
    keeper = subprocess.Popen(["wine", PROBE, "desktop"], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=errors, text=True, env=PROBE_ENV)
    unittest.addModuleCleanup(lambda: (keeper.stdin.close(), keeper.wait(timeout=HANG),
                                       keeper.stdout.close()))
    if keeper.stdout.readline().strip() != "ready":
        keeper.wait(timeout=HANG)
        errors.seek(0)
        raise AssertionError("no Wine desktop: exit %s, stderr %r" % (keeper.returncode,
                                                                   errors.read()))
    wait_until(lambda: len(desktop_windows()) == 1, "one Wine desktop window on the display")
    DESKTOP["window"] = desktop_windows()[0]


if __name__ == "__main__":
    if not os.environ.get("DISPLAY"):
        print("skipped: no X display (DISPLAY is not set)")
        sys.exit(77)
    if not os.path.exists(os.path.join(BIN, "TRIPICK.EXE")):
        print("no editors in " + BIN)
        sys.exit(1)
    # An unclosed file or pipe is reported when its object is collected, outside any test (with
    # -W error::ResourceWarning as an exception nobody can catch): each one fails the run.
    unraisable = []
    sys.unraisablehook = lambda report: (unraisable.append(report),
                                         sys.__unraisablehook__(report))
    result = unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[2:], exit=False).result
    gc.collect()
    if unraisable:
        print("%d unclosed or unraisable object(s) reported" % len(unraisable), file=sys.stderr)
    sys.exit(0 if result.wasSuccessful() and not unraisable else 1)
