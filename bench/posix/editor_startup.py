#!/usr/bin/env python3
"""TRIPICK's start-up beside a bare Qt 6 Widgets window with one button, in one interleaved run.

Builds TRIPICK.EXE, SWIRLMAP.so, bench/posix/bare_qt_window.cpp and the watcher
bench/posix/x11_first_pixels.c, then starts the programs in turns, in a new random order each
round, under an X server, each with DZ_EXIT_AFTER_FIRST_PAINT set: once its window's first paint is
done, it prints the CLOCK_MONOTONIC time and ends. The start is taken just before the spawn,
on the same clock; the watcher adds when the X server maps the window and when it first sees
the window's pixels.

TRIPICK is started as a host starts it, with the handle of a live SWIRLMAP block as argument 1:
a holder process loads SWIRLMAP.so, takes a block with INITPARAMETER and keeps it for the whole
run, as the host that started the editor would. TRIPICK without a handle (it then opens with
zeros) is timed beside it.

Two settings, interleaved in the same run:
  - no session bus (DBUS_SESSION_BUS_ADDRESS unset, as under a bare Xvfb): a bare Qt program
    then autolaunches a D-Bus daemon, which the editors do not, so the bare window is also
    timed with autolaunch turned off (DBUS_SESSION_BUS_ADDRESS=disabled:);
  - a session bus, started privately for the run, as under a desktop session.
Prints the median and spread of each figure and each TRIPICK start's ratio to the bare window.

Each start runs in a PID namespace of its own where one can be had (root, or user
namespaces), so that nothing it leaves (an autolaunched daemon) outlives it or slows the next.

Usage: bench/posix/editor_startup.py [build dir] [runs]
  DISPLAY set: that X server is used; otherwise a private Xvfb is started.

Figures (Release, `Xvfb :N -screen 0 1024x768x24 -nolisten tcp`, then
`DISPLAY=:N bench/posix/editor_startup.py build 15`; first pixels at the X server, the median and
the range of five runs' medians, the 15-vCPU VM with a load average of 6-15 from other builds;
the build before and after alternating run by run):
  - before the block layer put off its membarrier registration to its first barrier, the
    registration waited for an RCU grace period inside the editor's block read, before the
    window was shown: TRIPICK with a live block 64.9 ms (63.1 .. 69.9) without a session bus
    and 66.6 ms (60.7 .. 71.9) with one, against 38.3 and 38.9 ms without a handle; ratio to
    the bare window 1.74 (1.69 .. 1.82) with its autolaunch off, 1.69 (1.61 .. 1.76) on a bus;
  - after: with a live block 40.1 ms (37.7 .. 45.9) and 40.7 ms (36.2 .. 44.7), without a
    handle 38.9 and 41.3 ms; ratio 1.07 (0.94 .. 1.25) and 0.98 (0.90 .. 1.12), level with
    TRIPICK without a handle (1.01 and 1.05).
"""
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
bin_dir = os.path.join(build, "bin")
editor = os.path.join(bin_dir, "TRIPICK.EXE")
swirlmap = os.path.join(bin_dir, "SWIRLMAP.so")
bare = os.path.join(bin_dir, "bare_qt_window")
watcher_path = os.path.join(bin_dir, "x11_first_pixels")
cleanup = []


def namespace_prefix():
    """unshare(1) arguments that give a run a PID namespace of its own, or none."""
    if not shutil.which("unshare"):
        return []
    for prefix in (["unshare", "--pid", "--fork", "--kill-child"],
                   ["unshare", "--user", "--map-current-user", "--pid", "--fork", "--kill-child"]):
        if subprocess.run(prefix + ["true"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0:
            return prefix
    return []


class Watcher:
    """The X server's side: map and first-pixel times of every new top-level window."""

    def __init__(self, env):
        self.process = subprocess.Popen([watcher_path], env=env, stdout=subprocess.PIPE,
                                        text=True)
        cleanup.append(self.stop)
        if self.process.stdout.readline().strip() != "ready":
            raise SystemExit("x11_first_pixels did not start")
        self.events = []
        self.lock = threading.Lock()
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for line in self.process.stdout:
            kind, _, ns = line.split()
            with self.lock:
                self.events.append((kind, int(ns)))

    def first(self, kind, since, timeout=5.0):
        """The first event of this kind at or after `since`, waited for at most `timeout` s."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.lock:
                for k, ns in self.events:
                    if k == kind and ns >= since:
                        return ns
            time.sleep(0.002)
        return None

    def stop(self):
        self.process.terminate()
        self.process.wait()


# The host's side: a SWIRLMAP block taken as a host takes one, kept until standard input closes.
HOLDER = """
import ctypes, sys
map_library = ctypes.CDLL(sys.argv[1])
map_library.INITPARAMETER.restype = ctypes.c_uint16
handle = map_library.INITPARAMETER()
print(handle, flush=True)
sys.stdin.read()
map_library.DONELIBRARY(ctypes.c_uint16(handle))
"""


def hold_block(env):
    """Starts the holder in `env`; the live block's handle, kept until the run's end."""
    holder = subprocess.Popen([sys.executable, "-c", HOLDER, swirlmap], env=env,
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    cleanup.append(lambda: (holder.stdin.close(), holder.wait()))
    handle = holder.stdout.readline().strip()
    if not handle.isdigit() or handle == "0":
        raise SystemExit(f"the holder got no SWIRLMAP block ({handle!r})")
    return handle


def start_session_bus(env):
    """A private session bus for the run; it starts with no display to publish anything on."""
    bus_env = {k: v for k, v in env.items() if k != "DISPLAY"}
    out = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                          "--print-pid=1"], env=bus_env, capture_output=True, text=True,
                         check=True).stdout.split()
    cleanup.append(lambda: os.kill(int(out[1]), 15))
    return out[0]


def run_once(command, env, prefix, watcher):
    start = time.monotonic_ns()
    out = subprocess.run(prefix + command, env=env, capture_output=True, text=True,
                         check=True).stdout
    figures = {"paint": (int(out.split("first-paint-ns")[1].split()[0]) - start) / 1e6}
    if watcher:
        for kind in ("map", "pixels"):
            at = watcher.first(kind, start)
            if at is not None:
                figures[kind] = (at - start) / 1e6
    return figures


def main():
    subprocess.run(["cmake", "--build", build, "--target", "TRIPICK", "SWIRLMAP",
                    "bare_qt_window", "x11_first_pixels"], check=True, stdout=subprocess.DEVNULL)
    runtime = tempfile.mkdtemp()
    os.chmod(runtime, 0o700)
    cleanup.append(lambda: shutil.rmtree(runtime, ignore_errors=True))
    env = dict(os.environ, DZ_EXIT_AFTER_FIRST_PAINT="1", XDG_RUNTIME_DIR=runtime)
    for name in ("QT_QPA_PLATFORM", "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE",
                 "DBUS_SESSION_BUS_ADDRESS"):
        env.pop(name, None)
    display = os.environ.get("DISPLAY")
    if not display:
        if not shutil.which("Xvfb"):
            raise SystemExit("no DISPLAY and no Xvfb")
        display = ":87"
        # -noreset: a server that resets when its last client leaves refuses a client that
        # connects meanwhile.
        xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten",
                                 "tcp", "-noreset"], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        cleanup.append(lambda: (xvfb.terminate(), xvfb.wait()))
        socket = "/tmp/.X11-unix/X" + display[1:]
        for _ in range(300):  # until the server listens
            if os.path.exists(socket):
                break
            time.sleep(0.1)
        else:
            raise SystemExit("Xvfb %s did not start" % display)
    env["DISPLAY"] = display

    handle = hold_block(env)
    no_bus = "no session bus"
    subjects = [  # (setting, name, command, environment)
        (no_bus, "TRIPICK HANDLE", [editor, handle], env),
        (no_bus, "TRIPICK, no handle", [editor], env),
        (no_bus, "bare Qt", [bare], env),
        (no_bus, "bare Qt, no autolaunch", [bare],
         dict(env, DBUS_SESSION_BUS_ADDRESS="disabled:")),
    ]
    if shutil.which("dbus-daemon"):
        bus_env = dict(env, DBUS_SESSION_BUS_ADDRESS=start_session_bus(env))
        subjects += [("session bus", "TRIPICK HANDLE", [editor, handle], bus_env),
                     ("session bus", "TRIPICK, no handle", [editor], bus_env),
                     ("session bus", "bare Qt", [bare], bus_env)]
    prefix = namespace_prefix()
    watcher = Watcher(env) if os.path.exists(watcher_path) else None

    for _, _, command, environment in subjects:  # one start each to warm the caches
        run_once(command, environment, prefix, watcher)
    results = [[] for _ in subjects]
    for _ in range(runs):
        order = list(range(len(subjects)))
        random.shuffle(order)
        for i in order:
            results[i].append(run_once(subjects[i][2], subjects[i][3], prefix, watcher))

    print(f"{runs} interleaved runs each on {display}; own PID namespace: "
          f"{'yes' if prefix else 'no'}; HANDLE: the live SWIRLMAP block {handle}, held by "
          f"another process; times from the spawn, median (min .. max)")
    labels = {"paint": "first paint done", "map": "window mapped",
              "pixels": "first pixels at the X server"}
    for setting in dict.fromkeys(s[0] for s in subjects):
        print(f"{setting}:")
        for kind, label in labels.items():
            medians = {}
            for (s, name, _, _), figures in zip(subjects, results):
                times = [f[kind] for f in figures if kind in f]
                if s != setting or not times:
                    continue
                medians[name] = statistics.median(times)
                print(f"  {label:29} {name:23} {medians[name]:6.1f} ms "
                      f"({min(times):.1f} .. {max(times):.1f})")
            editors = [name for name in medians if name.startswith("TRIPICK")]
            for name in editors:
                for other in medians:
                    if other not in editors:
                        print(f"  {label:29} {name + ' / ' + other:46} "
                              f"{medians[name] / medians[other]:.2f}")


try:
    main()
finally:
    for step in reversed(cleanup):
        step()
