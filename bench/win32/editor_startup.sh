#!/usr/bin/env bash
# First paint of TRIPICK.EXE and DUOPICK.EXE under Wine: each started in turn with
# DZ_EXIT_AFTER_FIRST_PAINT set prints, once its window and every control have painted, the
# milliseconds since its process was created (Wine's start of the process included), and ends.
# Prints each editor's median, lowest and highest.
#
# Usage: bench/win32/editor_startup.sh [Windows build dir] [runs]
#   with WINEPREFIX naming a prefix set up as scripts/run-windows-tests.sh sets one up (its
#   virtual desktop); DISPLAY set: that X server is used, otherwise a private Xvfb is started.
set -euo pipefail
build=${1:-build-win-x86_64}
runs=${2:-15}
export WINEDEBUG=-all
if [ -z "${DISPLAY:-}" ]; then
    for n in $(seq 170 199); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
        # -noreset: an X server resets when its last client leaves, and a client that connects
        # during the reset is refused (Wine's programs then end with exit code 1).
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset </dev/null >/dev/null 2>&1 &
        trap "kill $! 2>/dev/null || true" EXIT
        export DISPLAY=":$n"
        for _ in $(seq 300); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
        [ -e "/tmp/.X11-unix/X$n" ] || { echo "Xvfb :$n did not start" >&2; exit 1; }
        break
    done
fi
# The first window starts Wine's desktop, which keeps the streams it inherits: on /dev/null,
# and not timed.
for program in TRIPICK.EXE DUOPICK.EXE; do
    DZ_EXIT_AFTER_FIRST_PAINT=1 wine "$build/bin/$program" </dev/null >/dev/null 2>&1
done
results=$(mktemp)
for _ in $(seq "$runs"); do
    for program in TRIPICK.EXE DUOPICK.EXE; do
        out=$(DZ_EXIT_AFTER_FIRST_PAINT=1 wine "$build/bin/$program" </dev/null 2>/dev/null)
        echo "$program ${out#first-paint-ms }" >>"$results"
    done
done
for program in TRIPICK.EXE DUOPICK.EXE; do
    grep "^$program " "$results" | cut -d' ' -f2 | sort -n | awk -v p="$program" \
        '{ v[NR] = $1 } END { printf "%s first paint: median %s ms, lowest %s, highest %s (%d runs)\n", p, v[int((NR + 1) / 2)], v[1], v[NR], NR }'
done
rm -f "$results"
